#include "winapp/dialog_data.h"

#include "common/text.h"

namespace tarnwick {

std::string CComPortSetUP::PortEntry(int index) { return "COM" + std::to_string(index + 1); }

bool CComPortSetUP::OnInitDialog() {
    // The port number stands after "COM": the 4th character of a 4-character name, the 4th
    // and 5th of a 5-character one, the whole text otherwise; the first three characters
    // are never looked at, so "com7" finds COM7.
    const std::u32string port = DecodeUtf8(m_PortEntry);
    std::u32string part = port;
    if (port.size() == 4) part = port.substr(3, 1);
    if (port.size() == 5) part = port.substr(3, 2);
    const std::string digits = EncodeUtf8(part);
    const bool startsWithDigit = !digits.empty() && digits[0] >= '0' && digits[0] <= '9';
    const int index = (startsWithDigit ? ParseLeadingInt(digits) : 0) - 1;
    m_PortSelection.reset();
    if (index >= 0 && index < kPortCount) m_PortSelection = index;

    // A rate that is none of the seven selects nothing.
    m_BaudSelection.reset();
    const std::int32_t rate = ParseLeadingInt(m_BaudEntry);
    for (int i = 0; i < static_cast<int>(kBaudRates.size()); ++i)
        if (std::to_string(rate) == kBaudRates[static_cast<std::size_t>(i)]) m_BaudSelection = i;
    return true;
}

void CComPortSetUP::TakeSelections(std::optional<int> portSelection, std::optional<int> baudSelection) {
    m_PortEntry = portSelection && *portSelection >= 0 && *portSelection < kPortCount ? PortEntry(*portSelection) : "";
    m_BaudEntry = baudSelection && *baudSelection >= 0 && *baudSelection < static_cast<int>(kBaudRates.size())
                      ? BaudEntry(*baudSelection)
                      : "";
}

}  // namespace tarnwick
