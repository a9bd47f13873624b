/*
 * Plays a progress dialog on the thread that calls RunDialog, without a window. The worker's calls
 * on Window become closures that Send queues; the dialog thread applies them in order and wakes
 * the sender. PostDone or a pressed Cancel ends the loop, and clearing exists_ releases a sender
 * that still waits. lock_ guards the shared state and is not recursive, so it is released before
 * closures, observers or StopSequence run.
 */
#include "serial/progress_loop.h"

#include <chrono>

namespace tarnwick {

// The answer may be out of date at once, so Send and PostDone check exists_ again under the lock.
bool ProgressLoop::Window::Exists() const {
    std::lock_guard<std::mutex> guard(loop_.lock_);
    return loop_.exists_;
}

void ProgressLoop::Window::SetStatus(const std::string& utf8) {
    // The lock covers just the store, so an observer may call Status() from OnStatus without
    // deadlock.
    loop_.Send([this, utf8] {
        {
            std::lock_guard<std::mutex> guard(loop_.lock_);
            loop_.status_ = utf8;
        }
        if (loop_.observer_) loop_.observer_->OnStatus(utf8);
    });
}

void ProgressLoop::Window::SetProgress(int position) {
    loop_.Send([this, position] {
        {
            std::lock_guard<std::mutex> guard(loop_.lock_);
            loop_.progress_ = position;
        }
        if (loop_.observer_) loop_.observer_->OnProgress(position);
    });
}

void ProgressLoop::Window::SetCaption(const std::string& utf8) {
    loop_.Send([this, utf8] {
        {
            std::lock_guard<std::mutex> guard(loop_.lock_);
            loop_.caption_ = utf8;
        }
        if (loop_.observer_) loop_.observer_->OnCaption(utf8);
    });
}

void ProgressLoop::Window::ShowTransfer(const TransferEvent& event) {
    loop_.Send([this, event] {
        if (loop_.observer_) loop_.observer_->OnTransfer(event);
    });
}

void ProgressLoop::Window::EnableCancel(bool enabled) {
    loop_.Send([this, enabled] {
        {
            std::lock_guard<std::mutex> guard(loop_.lock_);
            loop_.cancelEnabled_ = enabled;
        }
        if (loop_.observer_) loop_.observer_->OnCancelEnabled(enabled);
    });
}

void ProgressLoop::Window::PostDone(ProgressResult result) {
    {
        std::lock_guard<std::mutex> guard(loop_.lock_);
        // The first result wins, and the caller does not wait for it to be taken, so the worker
        // thread can end while the dialog is busy.
        if (!loop_.exists_ || loop_.donePosted_) return;
        loop_.donePosted_ = true;
        loop_.doneResult_ = result;
    }
    loop_.cv_.notify_all();
}

void ProgressLoop::Send(std::function<void()> apply) {
    std::unique_lock<std::mutex> lock(lock_);
    if (!exists_) return;
    // OnInitDialog and StopSequence come here on the dialog's own thread. Queuing would wait
    // forever, as no other thread empties the queue.
    if (std::this_thread::get_id() == dialogThread_) {
        lock.unlock();
        apply();
        return;
    }
    // The queue holds the address of this local, so the entry must be gone before Send returns. An
    // entry already taken out is finished first, because the same dialog thread clears exists_.
    bool done = false;
    queue_.emplace_back(std::move(apply), &done);
    cv_.notify_all();
    cv_.wait(lock, [&] { return done || !exists_; });
    if (!done) {
        // The window went away first: take the report back out, unapplied.
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (it->second == &done) {
                queue_.erase(it);
                break;
            }
    }
}

ProgressResult ProgressLoop::RunDialog(ProgressDialog& dialog) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Must be true before OnInitDialog, or Send would drop the first texts.
        exists_ = true;
        dialogThread_ = std::this_thread::get_id();
        donePosted_ = false;
        queue_.clear();
        status_.clear();
        caption_.clear();
        progress_ = 0;
        cancelEnabled_ = true;
    }
    auto endWith = [this](ProgressResult result) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            exists_ = false;
            dialogThread_ = {};
        }
        // Wakes a worker blocked in Send; without this the later join in StopWorker could hang.
        cv_.notify_all();
        return result;
    };
    if (!dialog.OnInitDialog(window_)) return endWith(ProgressResult::NoThread);

    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        // Reports first, in order, as a message queue would deliver them.
        while (!queue_.empty()) {
            auto item = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            item.first();
            lock.lock();
            *item.second = true;
            cv_.notify_all();
        }
        // Reached with the queue empty, so reports made before PostDone are shown first. A result
        // also beats a Cancel pressed at the same time, which then stays pending.
        if (donePosted_) {
            const ProgressResult result = doneResult_;
            lock.unlock();
            return endWith(result);
        }
        // Taking the flag here also uses up a press made while Cancel is disabled.
        if (cancelPressed_.exchange(false)) {
            if (!cancelEnabled_) continue;  // a disabled Cancel button does nothing
            lock.unlock();
            const ProgressResult result = dialog.StopSequence(window_);
            return endWith(result);
        }
        // A short timeout, so that a cancel flag set from a signal handler is seen soon.
        cv_.wait_for(lock, std::chrono::milliseconds(10),
                     [this] { return !queue_.empty() || donePosted_ || cancelPressed_.load(); });
    }
}

// These getters copy under the lock, so other threads may call them; the values stay after the
// dialog ends, until the next RunDialog resets them.
std::string ProgressLoop::Status() {
    std::lock_guard<std::mutex> guard(lock_);
    return status_;
}
std::string ProgressLoop::Caption() {
    std::lock_guard<std::mutex> guard(lock_);
    return caption_;
}
int ProgressLoop::Progress() {
    std::lock_guard<std::mutex> guard(lock_);
    return progress_;
}
bool ProgressLoop::CancelEnabled() {
    std::lock_guard<std::mutex> guard(lock_);
    return cancelEnabled_;
}

}  // namespace tarnwick
