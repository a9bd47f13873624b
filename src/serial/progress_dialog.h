#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tarnwick {

// The progress window as the worker and the dialog logic see it. On Windows this is the
// dialog window (HWND): the setters are SendMessage(PDM_SET_STATUS / PDM_SET_PROGRESS) and
// SetWindowTextW, PostDone is PostMessage(PDM_DONE), EnableCancel is PDM_DISABLE_CANCEL /
// PDM_ENABLE_CANCEL. Called from the worker thread, each setter returns only once the
// window's thread has carried it out (or at once, doing nothing, when the window is gone).
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual bool Exists() const = 0;
    virtual void SetStatus(const std::string& utf8) = 0;
    virtual void SetProgress(int position) = 0;  // 0..100; more shows a full bar
    virtual void SetCaption(const std::string& utf8) = 0;
    virtual void EnableCancel(bool enabled) = 0;  // Cancel button and the close box
    virtual void PostDone(std::intptr_t result) = 0;
};

struct ProgressShared;
using ProgressProc = std::function<std::uint8_t(ProgressShared*)>;

// What the worker thread sees (CUPDialog's shared block).
struct ProgressShared {
    ProgressWindow* hwnd = nullptr;  // the window while it exists
    void* userData = nullptr;        // the caller's, passed through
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
    bool WindowExists() const { return hwnd != nullptr && hwnd->Exists(); }
};

class CUPDialog;

// The platform's modal dialog. RunDialog shows the window (owned by the main window),
// then, on the window's own thread:
//  - once it exists: `if (!dialog.OnInitDialog(window)) end the dialog with 3`;
//  - Cancel button, Escape, close box: end the dialog with dialog.StopSequence(window);
//  - PostDone(result): end the dialog with result;
//  - the worker's setters, carried out synchronously.
// It returns the value the dialog ended with, or -1 when no window could be made.
// ProgressLoop (progress_loop.h) is the window-less one; the Win32 one is a dialog from
// the in-memory template whose ProgressDlgProc forwards to these calls.
class ProgressDialogHost {
public:
    virtual ~ProgressDialogHost() = default;
    virtual std::intptr_t RunDialog(CUPDialog& dialog) = 0;
};

// A modal progress dialog that runs a worker procedure on a thread of its own. No
// thread is ever killed: a stop asks the worker (stopRequested) and the worker's waits
// are all bounded and look at that request, so it ends by itself soon after.
class CUPDialog {
public:
    static constexpr std::intptr_t kResultDone = 1;        // the procedure returned 1
    static constexpr std::intptr_t kResultFailed = 2;      // it returned anything else
    static constexpr std::intptr_t kResultNoThread = 3;    // the thread could not start
    static constexpr std::intptr_t kResultCancelled = 0x10002;
    static constexpr int kStatusId = 1026, kProgressId = 1018, kCancelId = 2;

    static constexpr const char* kTerminationInitiated = "Termination Initiated..";
    static constexpr const char* kTerminationComplete = "Termination Complete ..Shutting Down !!";

    CUPDialog(ProgressDialogHost& host, const std::string& title, ProgressProc proc, void* userData,
              int stopDelayMs = 500, bool cancelAllowed = true);
    CUPDialog(const CUPDialog&) = delete;
    CUPDialog& operator=(const CUPDialog&) = delete;
    // Stops a worker that still runs (StopWorker).
    virtual ~CUPDialog();

    // Runs the dialog; see the kResult* values, -1 when the platform made no window.
    std::intptr_t RunModal();
    // Asks a running worker to stop, waits for it (at most m_StopDelay in the normal case:
    // its waits are bounded) and resets the thread members.
    void StopWorker();

    // For the platform dialog (see ProgressDialogHost).
    bool OnInitDialog(ProgressWindow& window);
    std::intptr_t StopSequence(ProgressWindow& window);

    // The worker thread's start routine.
    static void WorkerStart(ProgressShared* shared);

    const std::string& Title() const { return m_Title; }
    bool CancelAllowed() const { return m_CancelAllowed; }
    int StopDelay() const { return m_StopDelay; }
    ProgressShared& Shared() { return m_Shared; }

    int m_StatusId = kStatusId;
    int m_ProgressId = kProgressId;
    int m_CancelId = kCancelId;

private:
    // Waits up to `ms` for the worker to clear `running`; true when it did.
    bool WaitForWorkerEnd(int ms);

    ProgressDialogHost& m_Host;
    int m_StopDelay;
    bool m_CancelAllowed;
    std::thread m_Thread;
    std::string m_Title;  // at most 255 characters of the caller's text
    ProgressShared m_Shared;
};

}  // namespace tarnwick
