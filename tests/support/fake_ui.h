#pragma once
// The main window's UI, faked for the window's logic (MainWindowLogic) without a window.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "winapp/main_window_ui.h"

namespace tarnwick::test {

// A main window with scripted answers: each picker or dialog takes the next answer of its
// queue (an unexpected one fails the test and cancels), every box and control change is
// recorded.
class FakeUi final : public MainWindowUi {
public:
    // "Tarnwick: text" for the main window's boxes, "ERROR: text" for the ownerless ones.
    std::vector<std::string> boxes;

    std::deque<std::optional<std::string>> folderAnswers;
    std::vector<std::pair<std::string, std::string>> folderRequests;  // title, start folder
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<FileOpenRequest> fileRequests;

    std::deque<std::function<bool(NameDialogData&)>> nameDialog;
    std::vector<std::string> namesShown;
    std::deque<std::function<bool(OptionsDialogData&)>> optionsDialog;
    std::deque<std::function<bool(PortSetupData&)>> comPortDialog;
    int aboutShown = 0;

    std::map<MainControl, std::string> texts;
    std::map<MainControl, bool> enabled;
    std::map<MainControl, bool> checked;
    std::vector<std::string> controlLog;  // every SetControlText / EnableControl in order

    void ShowMessage(const std::string& text) override { boxes.push_back("Tarnwick: " + text); }
    void ShowError(const std::string& text) override { boxes.push_back("ERROR: " + text); }

    std::optional<std::string> PickFolder(const std::string& title, const std::string& startFolder) override {
        folderRequests.emplace_back(title, startFolder);
        return Next(folderAnswers, "folder picker");
    }
    std::optional<std::string> PickFileToOpen(const FileOpenRequest& request) override {
        fileRequests.push_back(request);
        return Next(fileAnswers, "file-open dialog");
    }
    bool RunNameDialog(NameDialogData& dialog) override {
        namesShown.push_back(dialog.name);
        return Run(nameDialog, dialog, "name dialog");
    }
    bool RunOptionsDialog(OptionsDialogData& dialog) override { return Run(optionsDialog, dialog, "options dialog"); }
    bool RunComPortDialog(PortSetupData& dialog) override { return Run(comPortDialog, dialog, "COM port dialog"); }
    void ShowAbout() override { ++aboutShown; }

    void SetControlText(MainControl control, const std::string& text) override {
        texts[control] = text;
        controlLog.push_back("text " + std::to_string(static_cast<int>(control)) + " " + text);
    }
    void EnableControl(MainControl control, bool on) override {
        enabled[control] = on;
        controlLog.push_back((on ? "enable " : "disable ") + std::to_string(static_cast<int>(control)));
    }
    bool IsChecked(MainControl control) override { return checked[control]; }

private:
    template <typename T>
    static std::optional<std::string> Next(std::deque<T>& answers, const char* what) {
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected " << what;
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    template <typename Dialog>
    static bool Run(std::deque<std::function<bool(Dialog&)>>& script, Dialog& dialog, const char* what) {
        if (script.empty()) {
            ADD_FAILURE() << "unexpected " << what;
            return false;
        }
        auto step = script.front();
        script.pop_front();
        return step(dialog);
    }
};

}  // namespace tarnwick::test
