#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The small modal dialogs of the main window, as data and rules. The platform's dialog
// shows a field's text in its control when it opens and, on OK, puts the control's text
// back into the field; everything a user could observe beyond drawing lives here.

// MERGE CSUB NAME (template 132): one edit field, 1004.
struct NameDialogData {
    std::string name;  // UTF-8; exchanged with edit 1004
};

// COMPILER & LINKER OPTIONS (template 134): edits 1005 and 1007, DEFAULT buttons 1006 and 1008.
class OptionsDialogData {
public:
    std::string compilerText;  // exchanged with edit 1005
    std::string linkerText;    // exchanged with edit 1007
    std::string defaultCompilerText;
    std::string defaultLinkerText;

    // DEFAULT 1006 / 1008: put the default back into its edit field only (the field's
    // text, here standing for the edit's text until OK reads it back).
    void OnCompilerDefault() { compilerText = defaultCompilerText; }
    void OnLinkerDefault() { linkerText = defaultLinkerText; }
};

// COM PORT SETUP (template 136): port list 1010, baud list 1011.
class PortSetupData {
public:
    static constexpr int kPortCount = 64;
    static constexpr std::array<const char*, 7> kBaudRates = {"9600",   "19200",  "38400", "57600",
                                                              "115200", "128000", "256000"};

    std::string portEntry;  // the port to preselect; after OK the selected entry's text ("" for none)
    std::string baudEntry;  // the rate to preselect; after OK the selected entry's text ("" for none)

    // The ports the system has ("COM7"): listed first, marked, then every other port
    // in order. Empty: the list is COM1 .. COM64 in order.
    std::vector<std::string> presentPorts;

    // Selections made by Preselect: list rows, none when empty.
    std::optional<int> portSelection;
    std::optional<int> baudSelection;

    // "COM1" .. "COM64"; entry n-1 is port n.
    static std::string PortEntry(int index);
    // The port list, row by row: which port (its PortEntry index) and the row's text.
    int PortAtRow(int row) const;
    std::string PortRowText(int row) const;
    static std::string BaudEntry(int index) { return kBaudRates.at(static_cast<std::size_t>(index)); }

    // Preselects the entries that portEntry and baudEntry name.
    void Preselect();
    // What OK's data exchange does: each field takes its list's selected text, or "".
    void TakeSelections(std::optional<int> chosenPort, std::optional<int> chosenBaud);
};

}  // namespace tarnwick
