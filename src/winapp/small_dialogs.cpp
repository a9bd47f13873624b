/*
 * Connects the small modal dialogs to the data objects behind them. Each dialog with answers keeps
 * a reference to its caller's object, which must therefore outlive it. The name and options
 * dialogs copy text both ways in DoDataExchange, converting between the controls' wide text and
 * UTF-8. The port dialog fills its lists at start and hands the selected rows back on OK.
 */
#include "winapp/small_dialogs.h"

#include "platform/win32/wide.h"
#include "resource.h"

namespace tarnwick::winapp {

using win32::Utf8;
using win32::Wide;

AboutDialog::AboutDialog(HWND owner) : Dialog(IDD_ABOUTBOX, owner) {}

NameDialog::NameDialog(HWND owner, NameDialogData& data) : Dialog(IDD_GETNAME, owner), data_(data) {}

void NameDialog::DoDataExchange(bool fromControls) {
    if (fromControls)
        data_.name = Utf8(ItemText(IDC_NAME_EDIT));
    else
        SetItemText(IDC_NAME_EDIT, Wide(data_.name));
}

OptionsDialog::OptionsDialog(HWND owner, OptionsDialogData& data) : Dialog(IDD_OPTIONS, owner), data_(data) {}

void OptionsDialog::DoDataExchange(bool fromControls) {
    if (fromControls) {
        data_.compilerText = Utf8(ItemText(IDC_COMPILER_OPTIONS));
        data_.linkerText = Utf8(ItemText(IDC_LINKER_OPTIONS));
    } else {
        SetItemText(IDC_COMPILER_OPTIONS, Wide(data_.compilerText));
        SetItemText(IDC_LINKER_OPTIONS, Wide(data_.linkerText));
    }
}

// A default button refreshes only its own edit box, so what the user has typed in the other one
// stays.
bool OptionsDialog::OnCommand(int id, int code) {
    if (code != BN_CLICKED) return false;
    if (id == IDC_COMPILER_DEFAULT) {
        data_.OnCompilerDefault();
        SetItemText(IDC_COMPILER_OPTIONS, Wide(data_.compilerText));
        return true;
    }
    if (id == IDC_LINKER_DEFAULT) {
        data_.OnLinkerDefault();
        SetItemText(IDC_LINKER_OPTIONS, Wide(data_.linkerText));
        return true;
    }
    return false;
}

ComPortDialog::ComPortDialog(HWND owner, PortSetupData& data) : Dialog(IDD_COMPORT, owner), data_(data) {}

BOOL ComPortDialog::OnInitDialog() {
    for (int row = 0; row < PortSetupData::kPortCount; ++row)
        SendMessageW(Item(IDC_PORT_LIST), LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(Wide(data_.PortRowText(row)).c_str()));
    for (int i = 0; i < static_cast<int>(PortSetupData::kBaudRates.size()); ++i)
        SendMessageW(Item(IDC_BAUD_LIST), LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(Wide(PortSetupData::BaudEntry(i)).c_str()));
    // The rows must exist before LB_SETCURSEL can select one, so the lists are filled first. An
    // empty selection leaves its list without a chosen row.
    data_.Preselect();
    if (data_.portSelection) SendMessageW(Item(IDC_PORT_LIST), LB_SETCURSEL, *data_.portSelection, 0);
    if (data_.baudSelection) SendMessageW(Item(IDC_BAUD_LIST), LB_SETCURSEL, *data_.baudSelection, 0);
    return TRUE;
}

void ComPortDialog::OnOK() {
    const auto selection = [this](int id) -> std::optional<int> {
        const LRESULT index = SendMessageW(Item(id), LB_GETCURSEL, 0, 0);
        // A list without a selected row reaches TakeSelections as an empty optional, not as
        // LB_ERR's -1.
        if (index == LB_ERR) return std::nullopt;
        return static_cast<int>(index);
    };
    data_.TakeSelections(selection(IDC_PORT_LIST), selection(IDC_BAUD_LIST));
    EndDialog(IDOK);
}

}  // namespace tarnwick::winapp
