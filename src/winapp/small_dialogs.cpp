#include "winapp/small_dialogs.h"

#include "platform/win32/wide.h"
#include "resource.h"

namespace tarnwick::winapp {

using win32::Utf8;
using win32::Wide;

AboutDialog::AboutDialog(HWND owner) : Dialog(IDD_ABOUTBOX, owner) {}

NameDialog::NameDialog(HWND owner, CGetNameDlg& data) : Dialog(IDD_GETNAME, owner), m_Data(data) {}

void NameDialog::DoDataExchange(bool fromControls) {
    if (fromControls) m_Data.m_Name = Utf8(ItemText(IDC_NAME_EDIT));
    else SetItemText(IDC_NAME_EDIT, Wide(m_Data.m_Name));
}

OptionsDialog::OptionsDialog(HWND owner, CCompLinkOptionDlg& data) : Dialog(IDD_OPTIONS, owner), m_Data(data) {}

void OptionsDialog::DoDataExchange(bool fromControls) {
    if (fromControls) {
        m_Data.m_CompilerText = Utf8(ItemText(IDC_COMPILER_OPTIONS));
        m_Data.m_LinkerText = Utf8(ItemText(IDC_LINKER_OPTIONS));
    } else {
        SetItemText(IDC_COMPILER_OPTIONS, Wide(m_Data.m_CompilerText));
        SetItemText(IDC_LINKER_OPTIONS, Wide(m_Data.m_LinkerText));
    }
}

bool OptionsDialog::OnCommand(int id, int code) {
    if (code != BN_CLICKED) return false;
    if (id == IDC_COMPILER_DEFAULT) {
        m_Data.OnCompilerDefault();
        SetItemText(IDC_COMPILER_OPTIONS, Wide(m_Data.m_CompilerText));
        return true;
    }
    if (id == IDC_LINKER_DEFAULT) {
        m_Data.OnLinkerDefault();
        SetItemText(IDC_LINKER_OPTIONS, Wide(m_Data.m_LinkerText));
        return true;
    }
    return false;
}

ComPortDialog::ComPortDialog(HWND owner, CComPortSetUP& data) : Dialog(IDD_COMPORT, owner), m_Data(data) {}

BOOL ComPortDialog::OnInitDialog() {
    for (int i = 0; i < CComPortSetUP::kPortCount; ++i)
        SendMessageW(Item(IDC_PORT_LIST), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(CComPortSetUP::PortEntry(i)).c_str()));
    for (int i = 0; i < static_cast<int>(CComPortSetUP::kBaudRates.size()); ++i)
        SendMessageW(Item(IDC_BAUD_LIST), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(CComPortSetUP::BaudEntry(i)).c_str()));
    const BOOL result = m_Data.OnInitDialog();
    if (m_Data.m_PortSelection) SendMessageW(Item(IDC_PORT_LIST), LB_SETCURSEL, *m_Data.m_PortSelection, 0);
    if (m_Data.m_BaudSelection) SendMessageW(Item(IDC_BAUD_LIST), LB_SETCURSEL, *m_Data.m_BaudSelection, 0);
    return result;
}

void ComPortDialog::OnOK() {
    const auto selection = [this](int id) -> std::optional<int> {
        const LRESULT index = SendMessageW(Item(id), LB_GETCURSEL, 0, 0);
        if (index == LB_ERR) return std::nullopt;
        return static_cast<int>(index);
    };
    m_Data.TakeSelections(selection(IDC_PORT_LIST), selection(IDC_BAUD_LIST));
    EndDialog(IDOK);
}

}  // namespace tarnwick::winapp
