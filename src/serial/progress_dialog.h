#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "serial/transfer_event.h"

namespace tarnwick {

// How a progress dialog ended.
enum class ProgressResult {
    Done,       // the worker procedure returned 1
    Failed,     // it returned anything else, or a stop came before it began
    NoThread,   // the worker thread could not be started
    Cancelled,  // the user cancelled (Cancel button, Escape, close box, Ctrl-C)
    NoWindow,   // the platform could not make the dialog
};

// The three things a progress dialog shows.
class ProgressTexts {
public:
    virtual ~ProgressTexts() = default;
    virtual void SetStatus(const std::string& utf8) = 0;
    virtual void SetProgress(int position) = 0;  // 0..100; more shows a full bar
    virtual void SetCaption(const std::string& utf8) = 0;
};

// The progress window as the worker and the dialog logic see it. Called from the worker
// thread, each call returns only once the window's thread has carried it out (or at once,
// doing nothing, when the window is gone); PostDone only hands the result over.
class ProgressWindow : public ProgressTexts {
public:
    virtual bool Exists() const = 0;
    // One step of a transfer: the window shows it in its own way.
    virtual void ShowTransfer(const TransferEvent& event) = 0;
    virtual void EnableCancel(bool enabled) = 0;  // Cancel button and the close box
    virtual void PostDone(ProgressResult result) = 0;
};

struct ProgressShared;
using ProgressProc = std::function<std::uint8_t(ProgressShared*)>;

// What the worker thread sees (ProgressDialog's shared block).
struct ProgressShared {
    ProgressWindow* window = nullptr;  // the window while it exists
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    ProgressProc proc;

    // Lets the dialog wait for the worker's end instead of sleeping blindly.
    std::mutex endLock;
    std::condition_variable endCv;

    bool StopRequested() const { return stopRequested.load(); }
    // The worker's reports: sent only while the window exists and no stop was requested.
    void ReportStatus(const std::string& utf8);
    void ReportProgress(int position);
    void ReportCaption(const std::string& utf8);
    void ReportTransfer(const TransferEvent& event);
    bool WindowExists() const { return window != nullptr && window->Exists(); }
};

class ProgressDialog;

// The platform's modal dialog. RunDialog shows the window (owned by the main window),
// then, on the window's own thread:
//  - once it exists: `if (!dialog.OnInitDialog(window)) end the dialog with NoThread`;
//  - Cancel button, Escape, close box: end the dialog with dialog.StopSequence(window);
//  - PostDone(result): end the dialog with result;
//  - the worker's reports, carried out synchronously.
// It returns what the dialog ended with, or NoWindow when no window could be made.
// ProgressLoop (progress_loop.h) is the window-less one; the Win32 one is a dialog from
// the in-memory template whose ProgressDlgProc forwards to these calls.
class ProgressDialogHost {
public:
    virtual ~ProgressDialogHost() = default;
    virtual ProgressResult RunDialog(ProgressDialog& dialog) = 0;
};

// A modal progress dialog that runs a worker procedure on a thread of its own. No
// thread is ever killed: a stop asks the worker (stopRequested) and the worker's waits
// are all bounded and look at that request, so it ends by itself soon after.
class ProgressDialog {
public:
    static constexpr const char* kTerminationInitiated = "Termination Initiated..";
    static constexpr const char* kTerminationComplete = "Termination Complete ..Shutting Down !!";

    ProgressDialog(ProgressDialogHost& host, const std::string& title, ProgressProc proc, int stopDelayMs = 500,
                   bool cancelAllowed = true);
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;
    // Stops a worker that still runs (StopWorker).
    virtual ~ProgressDialog();

    ProgressResult RunModal();
    // Asks a running worker to stop, waits for it (at most stopDelay_ in the normal case:
    // its waits are bounded) and resets the thread members.
    void StopWorker();

    // For the platform dialog (see ProgressDialogHost).
    bool OnInitDialog(ProgressWindow& window);
    ProgressResult StopSequence(ProgressWindow& window);

    // The worker thread's start routine.
    static void WorkerStart(ProgressShared* shared);

    const std::string& Title() const { return title_; }
    bool CancelAllowed() const { return cancelAllowed_; }
    int StopDelay() const { return stopDelay_; }
    ProgressShared& Shared() { return shared_; }

private:
    // Waits up to `ms` for the worker to clear `running`; true when it did.
    bool WaitForWorkerEnd(int ms);

    ProgressDialogHost& host_;
    int stopDelay_;
    bool cancelAllowed_;
    std::thread thread_;
    std::string title_;  // at most 255 characters of the caller's text
    ProgressShared shared_;
};

}  // namespace tarnwick
