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

CUPDialog::CUPDialog(ProgressDialogHost& host, const std::string& title, ProgressProc proc, void* userData,
                     int stopDelayMs, bool cancelAllowed)
    : m_Host(host), m_StopDelay(stopDelayMs), m_CancelAllowed(cancelAllowed), m_Title(FirstChars(title, 255)) {
    m_Shared.proc = std::move(proc);
    m_Shared.userData = userData;
}

CUPDialog::~CUPDialog() { StopWorker(); }

ProgressResult CUPDialog::RunModal() {
    StopWorker();
    m_Shared.running = false;
    m_Shared.stopRequested = false;
    m_Shared.window = nullptr;
    return m_Host.RunDialog(*this);
}

bool CUPDialog::OnInitDialog(ProgressWindow& window) {
    if (!m_CancelAllowed) window.EnableCancel(false);
    window.SetStatus("");
    window.SetProgress(0);
    window.SetCaption(m_Title);
    m_Shared.window = &window;
    try {
        m_Thread = std::thread(&CUPDialog::WorkerStart, &m_Shared);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

ProgressResult CUPDialog::StopSequence(ProgressWindow& window) {
    m_Shared.stopRequested = true;
    window.SetStatus(kTerminationInitiated);
    window.EnableCancel(false);
    if (m_Shared.running.load() && !WaitForWorkerEnd(m_StopDelay)) {
        window.SetStatus(kTerminationComplete);
        if (m_Shared.running.load()) WaitForWorkerEnd(m_StopDelay);
    }
    return ProgressResult::Cancelled;
}

void CUPDialog::WorkerStart(ProgressShared* shared) {
    shared->running = true;
    ProgressResult result = ProgressResult::Failed;
    if (!shared->stopRequested.load() && shared->proc && shared->proc(shared) == 1) result = ProgressResult::Done;
    {
        std::lock_guard<std::mutex> guard(shared->endLock);
        shared->running = false;
    }
    shared->endCv.notify_all();
    if (!shared->stopRequested.load() && shared->window != nullptr) shared->window->PostDone(result);
}

bool CUPDialog::WaitForWorkerEnd(int ms) {
    std::unique_lock<std::mutex> lock(m_Shared.endLock);
    return m_Shared.endCv.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                                   [this] { return !m_Shared.running.load(); });
}

void CUPDialog::StopWorker() {
    m_Shared.stopRequested = true;
    if (m_Shared.running.load()) WaitForWorkerEnd(m_StopDelay);
    // The worker's waits are bounded and watch the stop request, so this join ends soon;
    // it is never cut short by killing the thread (no lock may be left held).
    if (m_Thread.joinable()) m_Thread.join();
    m_Shared.running = false;
    m_Shared.stopRequested = false;
    m_Shared.window = nullptr;
}

}  // namespace tarnwick
