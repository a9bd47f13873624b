/*
 * Tries to reopen the port on a helper thread while the calling thread reads keys. The helper
 * reports through `back` and `late` and wakes the reader with Interrupt; the reader reports
 * through `stop` and wakes the helper with `wake`. Every way out of the key loop passes the stop
 * and join at the end, because the helper works on this function's locals.
 */
#include "console/board_wait.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "console/console_keys.h"

namespace tarnwick {

std::optional<SessionResult> WaitForBoard(LocalConsole& console, const std::function<bool()>& reopen,
                                          std::chrono::milliseconds interval,
                                          std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    std::atomic<bool> back{false}, late{false};
    // The keys are read on this thread, as in the session: the console has one reader.
    std::thread looker([&] {
        std::unique_lock<std::mutex> guard(lock);
        while (!stop) {
            // Unlocked during reopen, so the reader can set `stop` meanwhile; the join still waits
            // for a running attempt to return.
            guard.unlock();
            const bool opened = reopen();
            guard.lock();
            if (opened) {
                // Set before Interrupt: a reader woken earlier would find no reason to end and go
                // back to ReadKeys.
                back = true;
                console.Interrupt();
                return;
            }
            auto next = std::chrono::steady_clock::now() + interval;
            if (deadline) {
                // Tested only after a failed attempt, so even a deadline already past gets one
                // try.
                if (std::chrono::steady_clock::now() >= *deadline) {
                    late = true;
                    console.Interrupt();
                    return;
                }
                // With 200 ms left and an interval of 500, the last try comes after 200.
                next = std::min(next, *deadline);
            }
            wake.wait_until(guard, next, [&] { return stop; });
        }
    });

    std::optional<SessionResult> ended;
    for (;;) {
        std::string typed;
        const LocalConsole::Read read = console.ReadKeys(typed);
        if (read == LocalConsole::Read::Closed) {
            ended = SessionResult{SessionEnd::ConsoleClosed};
            break;
        }
        if (read == LocalConsole::Read::Keys) {
            if (typed.find(kQuitKey) == std::string::npos) continue;
            ended = SessionResult{SessionEnd::Quit};
            break;
        }
        // Asked before `back`, so a stop signal wins over a board that returned at the same
        // moment.
        if (const int signal = console.StopSignal(); signal != 0) {
            ended = SessionResult{SessionEnd::Signalled, signal};
            break;
        }
        if (back.load()) break;
        if (late.load()) {
            ended = SessionResult{SessionEnd::TimedOut};
            break;
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    wake.notify_all();
    looker.join();
    return ended;
}

}  // namespace tarnwick
