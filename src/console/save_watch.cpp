/*
 * Turns changes to one file into builds. SaveWatch::Run alternates between waiting for news and,
 * once a due time has passed, comparing the file's stamp with the one last built.
 * PollingChangeWaiter compares stamps of its own, so there are two separate memories: the waiter's
 * tells that something moved, Run's tells whether a build is still owed.
 */
#include "console/save_watch.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/paths.h"

namespace tarnwick {

// A failure of either query gives the default stamp, so a file removed between the two reads as
// absent, not as half filled.
FileStamp ReadFileStamp(const std::string& utf8Path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path = PathFromUtf8(utf8Path);
    FileStamp stamp;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return stamp;
    const auto size = fs::file_size(path, ec);
    if (ec) return stamp;
    stamp.exists = true;
    stamp.time = static_cast<std::int64_t>(time.time_since_epoch().count());
    stamp.size = static_cast<std::uint64_t>(size);
    return stamp;
}

std::uint64_t SteadyWatchClock::NowMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The first stamp is taken here, so a change between construction and the first wait is still
// reported. last_ must stay declared after path_, because it reads the member; the parameter has
// been moved from by then.
PollingChangeWaiter::PollingChangeWaiter(std::string utf8Path, std::function<bool()> stopRequested, int periodMs)
    : path_(std::move(utf8Path)),
      stopRequested_(std::move(stopRequested)),
      periodMs_(periodMs),
      last_(ReadFileStamp(path_)) {}

ChangeWaiter::Wait PollingChangeWaiter::WaitForChange(int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (stopRequested_ && stopRequested_()) return Wait::Stopped;
        // Looked at before the time, so a timeout of 0 still checks the file once.
        if (const FileStamp now = ReadFileStamp(path_); !(now == last_)) {
            last_ = now;
            return Wait::Changed;
        }
        int sleepMs = periodMs_;
        if (timeoutMs >= 0) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (spent >= timeoutMs) return Wait::Quiet;
            // The last sleep is cut to what is left: with a period of 200 and a timeout of 300 the
            // sleeps are about 200 and 100 ms.
            if (timeoutMs - spent < sleepMs) sleepMs = static_cast<int>(timeoutMs - spent);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    }
}

SaveWatch::SaveWatch(ChangeWaiter& waiter, WatchClock& clock, std::function<FileStamp()> stamp,
                     std::function<void()> build, int quietMs, std::function<void()> gone)
    : waiter_(waiter),
      clock_(clock),
      stamp_(std::move(stamp)),
      build_(std::move(build)),
      quietMs_(quietMs),
      gone_(std::move(gone)) {}

void SaveWatch::Run() {
    std::optional<FileStamp> built;
    bool missing = false;  // said to be gone, and not back since
    // The first build is due at once; later ones `quietMs` after the last change.
    std::optional<std::uint64_t> dueAt = clock_.NowMs();
    for (;;) {
        if (dueAt && clock_.NowMs() >= *dueAt) {
            dueAt.reset();
            // Taken before the build: a save during the build is a change after it.
            const FileStamp stamp = stamp_();
            if (!stamp.exists && !missing) {
                missing = true;
                if (gone_) gone_();
            }
            if (stamp.exists) missing = false;
            // `built` outlives an absence: a file that goes and comes back with the same stamp is
            // not built again.
            if (stamp.exists && (!built || !(stamp == *built))) {
                built = stamp;
                build_();
            }
        }
        int timeout = -1;
        if (dueAt) {
            const std::uint64_t now = clock_.NowMs();
            timeout = now >= *dueAt ? 0 : static_cast<int>(*dueAt - now);
        }
        switch (waiter_.WaitForChange(timeout)) {
            case ChangeWaiter::Wait::Stopped: return;
            // A further change moves the due time on: with quietMs 300, changes seen at 0 and 200
            // ms give a build at 500, not at 300.
            case ChangeWaiter::Wait::Changed: dueAt = clock_.NowMs() + static_cast<std::uint64_t>(quietMs_); break;
            case ChangeWaiter::Wait::Quiet: break;
        }
    }
}

}  // namespace tarnwick
