#pragma once
// Records what the progress window showed, in order, as "status:...", "progress:N",
// "caption:..." and "cancel:on/off", each with the time it was shown. Transfer steps are
// kept as they came and shown the way the SEND DATA dialog shows them.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "serial/progress_loop.h"
#include "serial/send_data_texts.h"

namespace tarnwick::test {

struct ProgressRecorder final : ProgressObserver, ProgressTexts {
    std::mutex lock;
    std::vector<std::string> shown;
    std::vector<std::chrono::steady_clock::time_point> when;  // when each was shown
    std::vector<TransferEvent> events;
    void Add(std::string s) {
        std::lock_guard<std::mutex> guard(lock);
        shown.push_back(std::move(s));
        when.push_back(std::chrono::steady_clock::now());
    }
    void OnStatus(const std::string& t) override { Add("status:" + t); }
    void OnProgress(int p) override { Add("progress:" + std::to_string(p)); }
    void OnCaption(const std::string& t) override { Add("caption:" + t); }
    void OnCancelEnabled(bool e) override { Add(e ? "cancel:on" : "cancel:off"); }
    void OnTransfer(const TransferEvent& e) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            events.push_back(e);
        }
        ShowTransferOnDialog(e, *this);
    }
    // The dialog's view of a transfer step lands here.
    void SetStatus(const std::string& t) override { OnStatus(t); }
    void SetProgress(int p) override { OnProgress(p); }
    void SetCaption(const std::string& t) override { OnCaption(t); }

    std::vector<std::string> Shown() {
        std::lock_guard<std::mutex> guard(lock);
        return shown;
    }
    std::vector<TransferEvent> Events() {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
    bool Has(const std::string& s) {
        for (const auto& x : Shown())
            if (x == s) return true;
        return false;
    }
};

}  // namespace tarnwick::test
