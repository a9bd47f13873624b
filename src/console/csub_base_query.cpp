/*
 * Finds a CSUB's address by typing commands at the board's prompt and reading the replies. The
 * query comes after LOAD, since it asks about the program then in memory. A failed step is told in
 * `problem` rather than thrown, so LoadLocateAndRun can still start the program.
 */
#include "console/csub_base_query.h"

#include <cctype>
#include <cstdio>

namespace tarnwick {

namespace {

constexpr int kLoadLimitMs = 20000;  // a long program from a slow card
constexpr int kQueryLimitMs = 3000;

// "10012340" as HEX$ prints it; nothing for any other answer (an error line).
std::optional<std::uint32_t> HexWord(const std::string& line) {
    // Spaces are dropped wherever they stand, so padding around the number does no harm.
    std::string digits;
    for (char c : line)
        if (c != ' ') digits += c;
    // Eight hex digits are the most that fit 32 bits; with this limit stoul cannot go out of
    // range.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    // Needed because stoul stops at the first character it cannot use: "Error" would otherwise
    // read as 0xE.
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
}

std::string Said(const PromptReply& reply) {
    return reply.lines.empty() ? std::string("no answer") : "\"" + reply.lines.back() + "\"";
}

}  // namespace

CsubBaseAnswer AskCsubBase(BoardPrompt& prompt, const std::string& remoteName, const std::string& csubName) {
    CsubBaseAnswer answer;
    const PromptReply load = prompt.Run("LOAD \"" + remoteName + "\"", kLoadLimitMs);
    // A LOAD that worked prints nothing, so one printed line counts as failure even when the
    // prompt came back.
    if (load.end != PromptEnd::Prompt || !load.lines.empty()) {
        answer.problem = "LOAD \"" + remoteName + "\" said " + Said(load);
        return answer;
    }
    answer.loaded = true;
    const PromptReply query = prompt.Run("PRINT HEX$(PEEK(CFUNADDR " + csubName + "))", kQueryLimitMs);
    // Exactly one line is accepted; with more, it would be unclear which is the answer.
    if (query.end == PromptEnd::Prompt && query.lines.size() == 1) answer.base = HexWord(query.lines.front());
    if (!answer.base) answer.problem = "PEEK(CFUNADDR " + csubName + ") said " + Said(query);
    return answer;
}

CsubBaseAnswer LoadLocateAndRun(SerialChannel& serial, const std::string& remoteName, const std::string& csubName) {
    constexpr int kPromptAfterTransferMs = 5000;
    BoardPrompt prompt(serial, [] { return false; });
    prompt.AwaitPrompt(kPromptAfterTransferMs);
    CsubBaseAnswer answer = AskCsubBase(prompt, remoteName, csubName);
    // Depends on `loaded`, not on `base`: when only the PEEK failed, the program is in memory and
    // RUN alone will do.
    prompt.Type(answer.loaded ? std::string("RUN") : "RUN \"" + remoteName + "\"");
    return answer;
}

std::string DescribeCsubBase(const CsubBaseAnswer& answer, const std::string& csubName) {
    if (!answer.base)
        return "where CSUB " + csubName + " lies on the board is not known (" + answer.problem +
               "): a fault line's PC and LR are not placed in it; --base gives the place";
    // "0x", eight digits and the closing NUL take 11 of the 16 bytes.
    char at[16];
    std::snprintf(at, sizeof at, "0x%08X", static_cast<unsigned>(*answer.base));
    return "CSUB " + csubName + " is at " + at + " on the board (PEEK(CFUNADDR " + csubName +
           ")): a fault is placed in it";
}

}  // namespace tarnwick
