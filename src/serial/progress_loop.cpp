#include "serial/progress_loop.h"

#include <chrono>

namespace tarnwick {

bool ProgressLoop::Window::Exists() const {
    std::lock_guard<std::mutex> guard(m_Loop.m_Lock);
    return m_Loop.m_Exists;
}

void ProgressLoop::Window::SetStatus(const std::string& utf8) {
    m_Loop.Send([this, utf8] {
        {
            std::lock_guard<std::mutex> guard(m_Loop.m_Lock);
            m_Loop.m_Status = utf8;
        }
        if (m_Loop.m_Observer) m_Loop.m_Observer->OnStatus(utf8);
    });
}

void ProgressLoop::Window::SetProgress(int position) {
    m_Loop.Send([this, position] {
        {
            std::lock_guard<std::mutex> guard(m_Loop.m_Lock);
            m_Loop.m_Progress = position;
        }
        if (m_Loop.m_Observer) m_Loop.m_Observer->OnProgress(position);
    });
}

void ProgressLoop::Window::SetCaption(const std::string& utf8) {
    m_Loop.Send([this, utf8] {
        {
            std::lock_guard<std::mutex> guard(m_Loop.m_Lock);
            m_Loop.m_Caption = utf8;
        }
        if (m_Loop.m_Observer) m_Loop.m_Observer->OnCaption(utf8);
    });
}

void ProgressLoop::Window::ShowTransfer(const TransferEvent& event) {
    m_Loop.Send([this, event] {
        if (m_Loop.m_Observer) m_Loop.m_Observer->OnTransfer(event);
    });
}

void ProgressLoop::Window::EnableCancel(bool enabled) {
    m_Loop.Send([this, enabled] {
        {
            std::lock_guard<std::mutex> guard(m_Loop.m_Lock);
            m_Loop.m_CancelEnabled = enabled;
        }
        if (m_Loop.m_Observer) m_Loop.m_Observer->OnCancelEnabled(enabled);
    });
}

void ProgressLoop::Window::PostDone(ProgressResult result) {
    {
        std::lock_guard<std::mutex> guard(m_Loop.m_Lock);
        if (!m_Loop.m_Exists || m_Loop.m_DonePosted) return;
        m_Loop.m_DonePosted = true;
        m_Loop.m_DoneResult = result;
    }
    m_Loop.m_Cv.notify_all();
}

void ProgressLoop::Send(std::function<void()> apply) {
    std::unique_lock<std::mutex> lock(m_Lock);
    if (!m_Exists) return;
    if (std::this_thread::get_id() == m_DialogThread) {
        lock.unlock();
        apply();
        return;
    }
    bool done = false;
    m_Queue.emplace_back(std::move(apply), &done);
    m_Cv.notify_all();
    m_Cv.wait(lock, [&] { return done || !m_Exists; });
    if (!done) {
        // The window went away first: take the report back out, unapplied.
        for (auto it = m_Queue.begin(); it != m_Queue.end(); ++it)
            if (it->second == &done) {
                m_Queue.erase(it);
                break;
            }
    }
}

ProgressResult ProgressLoop::RunDialog(CUPDialog& dialog) {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Exists = true;
        m_DialogThread = std::this_thread::get_id();
        m_DonePosted = false;
        m_Queue.clear();
        m_Status.clear();
        m_Caption.clear();
        m_Progress = 0;
        m_CancelEnabled = true;
    }
    auto endWith = [this](ProgressResult result) {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Exists = false;
            m_DialogThread = {};
        }
        m_Cv.notify_all();
        return result;
    };
    if (!dialog.OnInitDialog(m_Window)) return endWith(ProgressResult::NoThread);

    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
        // Reports first, in order, as a message queue would deliver them.
        while (!m_Queue.empty()) {
            auto item = std::move(m_Queue.front());
            m_Queue.pop_front();
            lock.unlock();
            item.first();
            lock.lock();
            *item.second = true;
            m_Cv.notify_all();
        }
        if (m_DonePosted) {
            const ProgressResult result = m_DoneResult;
            lock.unlock();
            return endWith(result);
        }
        if (m_CancelPressed.exchange(false)) {
            if (!m_CancelEnabled) continue;  // a disabled Cancel button does nothing
            lock.unlock();
            const ProgressResult result = dialog.StopSequence(m_Window);
            return endWith(result);
        }
        // A short timeout, so that a cancel flag set from a signal handler is seen soon.
        m_Cv.wait_for(lock, std::chrono::milliseconds(10),
                      [this] { return !m_Queue.empty() || m_DonePosted || m_CancelPressed.load(); });
    }
}

std::string ProgressLoop::Status() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Status;
}
std::string ProgressLoop::Caption() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Caption;
}
int ProgressLoop::Progress() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Progress;
}
bool ProgressLoop::CancelEnabled() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_CancelEnabled;
}

}  // namespace tarnwick
