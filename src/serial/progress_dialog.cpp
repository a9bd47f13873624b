/*
 * Runs a worker procedure on its own thread while a modal dialog shows its progress. RunModal
 * hands over to the host, whose dialog calls OnInitDialog to start the thread; WorkerStart runs
 * the procedure and posts its result back to the window. A cancel goes through StopSequence, which
 * waits for a limited time, and StopWorker later joins the thread. Both sides share shared_, which
 * has to outlive the worker.
 */
#include "serial/progress_dialog.h"

#include <chrono>
#include <system_error>

namespace tarnwick {

namespace {

// The first `maxChars` characters of UTF-8 text (a caption holds at most 255).
std::string FirstChars(const std::string& text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

}  // namespace

void ProgressShared::ReportStatus(const std::string& utf8) {
    // A report begun after a stop request is dropped, so it cannot replace the texts that
    // StopSequence shows.
    if (WindowExists() && !StopRequested()) window->SetStatus(utf8);
}

void ProgressShared::ReportProgress(int position) {
    if (WindowExists() && !StopRequested()) window->SetProgress(position);
}

void ProgressShared::ReportCaption(const std::string& utf8) {
    if (WindowExists() && !StopRequested()) window->SetCaption(utf8);
}

void ProgressShared::ReportTransfer(const TransferEvent& event) {
    if (WindowExists() && !StopRequested()) window->ShowTransfer(event);
}

ProgressDialog::ProgressDialog(ProgressDialogHost& host, const std::string& title, ProgressProc proc, int stopDelayMs,
                               bool cancelAllowed)
    : host_(host), stopDelay_(stopDelayMs), cancelAllowed_(cancelAllowed), title_(FirstChars(title, 255)) {
    shared_.proc = std::move(proc);
}

ProgressDialog::~ProgressDialog() { StopWorker(); }

ProgressResult ProgressDialog::RunModal() {
    StopWorker();
    shared_.running = false;
    shared_.stopRequested = false;
    shared_.window = nullptr;
    return host_.RunDialog(*this);
}

bool ProgressDialog::OnInitDialog(ProgressWindow& window) {
    if (!cancelAllowed_) window.EnableCancel(false);
    window.SetStatus("");
    window.SetProgress(0);
    window.SetCaption(title_);
    // Set before the thread starts, since the worker reads this plain pointer without a lock.
    shared_.window = &window;
    try {
        thread_ = std::thread(&ProgressDialog::WorkerStart, &shared_);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

ProgressResult ProgressDialog::StopSequence(ProgressWindow& window) {
    shared_.stopRequested = true;
    window.SetStatus(kTerminationInitiated);
    window.EnableCancel(false);
    // The wait must have a limit: the worker may be blocked in a report that only this thread
    // could carry out. With a delay of 500 the two waits take at most about a second, and the
    // worker may still be running afterwards.
    if (shared_.running.load() && !WaitForWorkerEnd(stopDelay_)) {
        window.SetStatus(kTerminationComplete);
        if (shared_.running.load()) WaitForWorkerEnd(stopDelay_);
    }
    return ProgressResult::Cancelled;
}

void ProgressDialog::WorkerStart(ProgressShared* shared) {
    shared->running = true;
    ProgressResult result = ProgressResult::Failed;
    // An empty procedure is not called, as std::function would throw; it counts as Failed.
    if (!shared->stopRequested.load() && shared->proc && shared->proc(shared) == 1) result = ProgressResult::Done;
    {
        // Cleared under the lock that the waiter holds while it tests `running`; otherwise the
        // notification could fall between its test and its sleep and be missed.
        std::lock_guard<std::mutex> guard(shared->endLock);
        shared->running = false;
    }
    shared->endCv.notify_all();
    if (!shared->stopRequested.load() && shared->window != nullptr) shared->window->PostDone(result);
}

bool ProgressDialog::WaitForWorkerEnd(int ms) {
    std::unique_lock<std::mutex> lock(shared_.endLock);
    return shared_.endCv.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                                  [this] { return !shared_.running.load(); });
}

// The join also lets RunModal start another thread, since assigning to a std::thread that is still
// joinable ends the program.
void ProgressDialog::StopWorker() {
    shared_.stopRequested = true;
    if (shared_.running.load()) WaitForWorkerEnd(stopDelay_);
    // The worker's waits are bounded and watch the stop request, so this join ends soon;
    // it is never cut short by killing the thread (no lock may be left held).
    if (thread_.joinable()) thread_.join();
    shared_.running = false;
    shared_.stopRequested = false;
    shared_.window = nullptr;
}

}  // namespace tarnwick
