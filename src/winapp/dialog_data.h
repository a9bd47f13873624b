#pragma once
#include <array>
#include <optional>
#include <string>

namespace tarnwick {

// The small modal dialogs of the main window, as data and rules. The platform's dialog
// shows a field's text in its control when it opens and, on OK, puts the control's text
// back into the field; everything a user could observe beyond drawing lives here.

// MERGE CSUB NAME (template 132): one edit field, 1004.
struct CGetNameDlg {
    std::string m_Name;  // UTF-8; exchanged with edit 1004
};

// COMPILER & LINKER OPTIONS (template 134): edits 1005 and 1007, DEFAULT buttons 1006 and 1008.
class CCompLinkOptionDlg {
public:
    std::string m_CompilerText;  // exchanged with edit 1005
    std::string m_LinkerText;    // exchanged with edit 1007
    std::string m_DefaultCompilerText;
    std::string m_DefaultLinkerText;

    // DEFAULT 1006 / 1008: put the default back into its edit field only (the field's
    // text, here standing for the edit's text until OK reads it back).
    void OnCompilerDefault() { m_CompilerText = m_DefaultCompilerText; }
    void OnLinkerDefault() { m_LinkerText = m_DefaultLinkerText; }
};

// COM PORT SETUP (template 136): port list 1010, baud list 1011.
class CComPortSetUP {
public:
    static constexpr int kPortCount = 64;
    static constexpr std::array<const char*, 7> kBaudRates = {"9600",   "19200",  "38400", "57600",
                                                               "115200", "128000", "256000"};

    std::string m_PortEntry;  // the port to preselect; after OK the selected entry's text ("" for none)
    std::string m_BaudEntry;  // the rate to preselect; after OK the selected entry's text ("" for none)

    // Selections made by OnInitDialog: list indexes, none when empty.
    std::optional<int> m_PortSelection;
    std::optional<int> m_BaudSelection;

    // "COM1" .. "COM64"; entry n-1 is port n.
    static std::string PortEntry(int index);
    static std::string BaudEntry(int index) { return kBaudRates.at(static_cast<std::size_t>(index)); }

    // Preselects the entries that m_PortEntry and m_BaudEntry name. Returns true.
    bool OnInitDialog();
    // What OK's data exchange does: each field takes its list's selected text, or "".
    void TakeSelections(std::optional<int> portSelection, std::optional<int> baudSelection);
};

}  // namespace tarnwick
