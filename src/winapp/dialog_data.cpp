#include "winapp/dialog_data.h"

#include "common/text.h"

namespace tarnwick {

std::string PortSetupData::PortEntry(int index) { return "COM" + std::to_string(index + 1); }

namespace {

bool IsPresent(const std::vector<std::string>& present, int index) {
    const std::string name = PortSetupData::PortEntry(index);
    for (const std::string& p : present)
        if (EqualsIgnoringAsciiCase(p, name)) return true;  // "com7" is COM7
    return false;
}

// The port indexes in list order: the present ones first, each group in number order.
std::vector<int> RowOrder(const std::vector<std::string>& present) {
    std::vector<int> order;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < PortSetupData::kPortCount; ++i)
            if (IsPresent(present, i) == (pass == 0)) order.push_back(i);
    return order;
}

}  // namespace

int PortSetupData::PortAtRow(int row) const { return RowOrder(presentPorts).at(static_cast<std::size_t>(row)); }

std::string PortSetupData::PortRowText(int row) const {
    const int index = PortAtRow(row);
    return PortEntry(index) + (IsPresent(presentPorts, index) ? "  (found)" : "");
}

void PortSetupData::Preselect() {
    // The port number stands after "COM": the 4th character of a 4-character name, the 4th
    // and 5th of a 5-character one, the whole text otherwise; the first three characters
    // are never looked at, so "com7" finds COM7.
    const std::u32string port = DecodeUtf8(portEntry);
    std::u32string part = port;
    if (port.size() == 4) part = port.substr(3, 1);
    if (port.size() == 5) part = port.substr(3, 2);
    const std::string digits = EncodeUtf8(part);
    const bool startsWithDigit = !digits.empty() && digits[0] >= '0' && digits[0] <= '9';
    const int index = (startsWithDigit ? ParseLeadingInt(digits) : 0) - 1;
    portSelection.reset();
    if (index >= 0 && index < kPortCount) {
        const std::vector<int> order = RowOrder(presentPorts);
        for (int row = 0; row < kPortCount; ++row)
            if (order[static_cast<std::size_t>(row)] == index) portSelection = row;
    }

    // A rate that is none of the seven selects nothing.
    baudSelection.reset();
    const std::int32_t rate = ParseLeadingInt(baudEntry);
    for (int i = 0; i < static_cast<int>(kBaudRates.size()); ++i)
        if (std::to_string(rate) == kBaudRates[static_cast<std::size_t>(i)]) baudSelection = i;
}

void PortSetupData::TakeSelections(std::optional<int> chosenPort, std::optional<int> chosenBaud) {
    portEntry = chosenPort && *chosenPort >= 0 && *chosenPort < kPortCount ? PortEntry(PortAtRow(*chosenPort)) : "";
    baudEntry = chosenBaud && *chosenBaud >= 0 && *chosenBaud < static_cast<int>(kBaudRates.size())
                    ? BaudEntry(*chosenBaud)
                    : "";
}

}  // namespace tarnwick
