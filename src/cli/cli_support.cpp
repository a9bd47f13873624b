#include "cli/cli_support.h"

#include <cstdlib>

#include "common/text.h"
#include "console/sent_csubs.h"
#include "settings/choice_rules.h"

namespace tarnwick::cli {

bool UserSaysYes(const std::string& question) {
    std::cerr << question << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    return EqualsIgnoringAsciiCase(answer, "y") || EqualsIgnoringAsciiCase(answer, "yes");
}

std::string UserStateFolder() {
    return StateFolder([](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::string(value) : std::string();
    });
}

void AddBaudOption(CLI::App* cmd, std::optional<std::int32_t>& baud) {
    // Our own check and words: CLI11's range for a positive number ends in a number of 309
    // digits, and would take 10 baud, which no port runs at.
    const CLI::Validator rate([](std::string& value) { return BaudRateProblem("", value); }, "50 to 4000000");
    cmd->add_option("--baud", baud, "Baud rate, 50 to 4000000 (default: saved, 115200)")->check(rate);
}

CLI::Option* AddNoReconnectFlag(CLI::App* cmd, bool& noReconnect) {
    return cmd->add_flag("--no-reconnect", noReconnect,
                         "End when the port goes away, instead of waiting for the same board to come back (a reset, "
                         "the cable plugged in again) and going on");
}

}  // namespace tarnwick::cli
