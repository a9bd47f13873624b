#pragma once
#include "winapp/dialog_data.h"
#include "winapp/dialog.h"

namespace tarnwick::winapp {

// About Tarnwick (template 100): texts only.
class AboutDialog final : public Dialog {
public:
    explicit AboutDialog(HWND owner);
};

// MERGE CSUB NAME (template 132).
class NameDialog final : public Dialog {
public:
    NameDialog(HWND owner, CGetNameDlg& data);

protected:
    void DoDataExchange(bool fromControls) override;

private:
    CGetNameDlg& m_Data;
};

// COMPILER & LINKER OPTIONS (template 134).
class OptionsDialog final : public Dialog {
public:
    OptionsDialog(HWND owner, CCompLinkOptionDlg& data);

protected:
    void DoDataExchange(bool fromControls) override;
    bool OnCommand(int id, int code) override;

private:
    CCompLinkOptionDlg& m_Data;
};

// COM PORT SETUP (template 136).
class ComPortDialog final : public Dialog {
public:
    ComPortDialog(HWND owner, CComPortSetUP& data);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CComPortSetUP& m_Data;
};

}  // namespace tarnwick::winapp
