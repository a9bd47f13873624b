#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "serial/progress_dialog.h"

namespace tarnwick {

// What a window-less progress dialog shows; called on the thread that runs the dialog.
class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;
    virtual void OnStatus(const std::string& /*utf8*/) {}
    virtual void OnProgress(int /*position*/) {}
    virtual void OnCaption(const std::string& /*utf8*/) {}
    virtual void OnCancelEnabled(bool /*enabled*/) {}
    // One step of a transfer, as the worker reported it.
    virtual void OnTransfer(const TransferEvent& /*event*/) {}
};

// The progress dialog without a window system: RunDialog's thread plays the dialog's
// thread and its message loop. The worker's reports are handed over and waited for,
// as SendMessage would; RequestCancel plays the Cancel button. Used by the command line
// and by the tests. One dialog at a time; the loop outlives the dialogs it runs.
class ProgressLoop final : public ProgressDialogHost {
public:
    explicit ProgressLoop(ProgressObserver* observer = nullptr) : observer_(observer), window_(*this) {}
    ProgressLoop(const ProgressLoop&) = delete;
    ProgressLoop& operator=(const ProgressLoop&) = delete;

    ProgressResult RunDialog(ProgressDialog& dialog) override;

    // Presses Cancel. Only stores a flag (lock-free), so a signal handler may call it;
    // the dialog sees it within a few milliseconds. A cancel pressed while no dialog
    // runs is kept for the next one until ClearCancel.
    void RequestCancel() { cancelPressed_.store(true); }
    void ClearCancel() { cancelPressed_.store(false); }
    // Whether Cancel was pressed and no dialog has taken it yet.
    bool CancelPending() const { return cancelPressed_.load(); }

    // What the window shows now (its own texts; transfer steps go to the observer).
    std::string Status();
    std::string Caption();
    int Progress();
    bool CancelEnabled();

private:
    class Window final : public ProgressWindow {
    public:
        explicit Window(ProgressLoop& loop) : loop_(loop) {}
        bool Exists() const override;
        void SetStatus(const std::string& utf8) override;
        void SetProgress(int position) override;
        void SetCaption(const std::string& utf8) override;
        void ShowTransfer(const TransferEvent& event) override;
        void EnableCancel(bool enabled) override;
        void PostDone(ProgressResult result) override;

    private:
        ProgressLoop& loop_;
    };

    // Runs `apply` on the dialog's thread: at once when called there, otherwise handed
    // over and waited for; dropped when no window exists.
    void Send(std::function<void()> apply);

    ProgressObserver* observer_;
    Window window_;
    std::atomic<bool> cancelPressed_{false};

    std::mutex lock_;
    std::condition_variable cv_;
    bool exists_ = false;
    std::thread::id dialogThread_;
    std::deque<std::pair<std::function<void()>, bool*>> queue_;
    bool donePosted_ = false;
    ProgressResult doneResult_ = ProgressResult::Failed;

    std::string status_, caption_;
    int progress_ = 0;
    bool cancelEnabled_ = true;
};

}  // namespace tarnwick
