#pragma once
#include "winapp/dialog.h"
#include "winapp/dialog_data.h"

namespace tarnwick::winapp {

// About Tarnwick (template 100): texts only.
class AboutDialog final : public Dialog {
public:
    explicit AboutDialog(HWND owner);
};

// MERGE CSUB NAME (template 132).
class NameDialog final : public Dialog {
public:
    NameDialog(HWND owner, NameDialogData& data);

protected:
    void DoDataExchange(bool fromControls) override;

private:
    NameDialogData& data_;
};

// COMPILER & LINKER OPTIONS (template 134).
class OptionsDialog final : public Dialog {
public:
    OptionsDialog(HWND owner, OptionsDialogData& data);

protected:
    void DoDataExchange(bool fromControls) override;
    bool OnCommand(int id, int code) override;

private:
    OptionsDialogData& data_;
};

// COM PORT SETUP (template 136).
class ComPortDialog final : public Dialog {
public:
    ComPortDialog(HWND owner, PortSetupData& data);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    PortSetupData& data_;
};

}  // namespace tarnwick::winapp
