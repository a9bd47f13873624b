#pragma once
// SEND DATA's UI, faked: message boxes recorded, the progress dialog run by ProgressLoop
// (what it showed kept by a ProgressRecorder), and a cancel request that can be set.
#include <mutex>
#include <string>
#include <vector>

#include "progress_recorder.h"
#include "serial/progress_loop.h"
#include "serial/send_data.h"

namespace tarnwick::test {

struct FakeSendDataUi final : SendDataUi {
    ProgressRecorder recorder;
    ProgressLoop loop{&recorder};
    std::mutex lock;
    std::vector<std::string> mainMessages, errorBoxes;
    void MainWindowMessage(const std::string& t) override {
        std::lock_guard<std::mutex> guard(lock);
        mainMessages.push_back(t);
    }
    void ErrorBox(const std::string& t) override {
        std::lock_guard<std::mutex> guard(lock);
        errorBoxes.push_back(t);
    }
    ProgressDialogHost& ProgressHost() override { return loop; }
    bool CancelRequested() override { return loop.CancelPending(); }
};

}  // namespace tarnwick::test
