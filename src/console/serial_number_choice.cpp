/*
 * Sorts the devices into full and partial serial number matches, then lets the full ones, if there
 * are any, decide alone between One and Several.
 */
#include "console/serial_number_choice.h"

#include <cctype>

namespace tarnwick {

namespace {

// std::toupper is undefined for negative values other than EOF, which a plain char may give, hence
// the casts.
bool SameLetter(char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

bool StartsWith(const std::string& whole, const std::string& start) {
    if (start.size() > whole.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (!SameLetter(whole[i], start[i])) return false;
    return true;
}

}  // namespace

SerialNumberMatch MatchSerialNumber(const std::string& text, const std::vector<SerialDeviceInfo>& devices) {
    using Kind = SerialNumberMatch::Kind;
    std::vector<SerialDeviceInfo> exact, starting;
    // An empty text would start every serial number.
    if (text.empty()) return {};
    for (const SerialDeviceInfo& device : devices) {
        if (device.serialNumber.empty() || !StartsWith(device.serialNumber, text)) continue;
        (device.serialNumber.size() == text.size() ? exact : starting).push_back(device);
    }
    // Two devices of one serial number (cheap bridges share theirs) are no more told apart
    // by typing all of it.
    const std::vector<SerialDeviceInfo>& found = exact.empty() ? starting : exact;
    if (found.empty()) return {};
    if (found.size() == 1) return {Kind::One, found[0], {}};
    return {Kind::Several, {}, found};
}

}  // namespace tarnwick
