#include "console/save_watch.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/paths.h"

namespace tarnwick {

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
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

PollingChangeWaiter::PollingChangeWaiter(std::string utf8Path, std::function<bool()> stopRequested, int periodMs)
    : m_Path(std::move(utf8Path)), m_StopRequested(std::move(stopRequested)), m_PeriodMs(periodMs),
      m_Last(ReadFileStamp(m_Path)) {}

ChangeWaiter::Wait PollingChangeWaiter::WaitForChange(int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (m_StopRequested && m_StopRequested()) return Wait::Stopped;
        if (const FileStamp now = ReadFileStamp(m_Path); !(now == m_Last)) {
            m_Last = now;
            return Wait::Changed;
        }
        int sleepMs = m_PeriodMs;
        if (timeoutMs >= 0) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (spent >= timeoutMs) return Wait::Quiet;
            if (timeoutMs - spent < sleepMs) sleepMs = static_cast<int>(timeoutMs - spent);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    }
}

SaveWatch::SaveWatch(ChangeWaiter& waiter, WatchClock& clock, std::function<FileStamp()> stamp,
                     std::function<void()> build, int quietMs, std::function<void()> gone)
    : m_Waiter(waiter),
      m_Clock(clock),
      m_Stamp(std::move(stamp)),
      m_Build(std::move(build)),
      m_QuietMs(quietMs),
      m_Gone(std::move(gone)) {}

void SaveWatch::Run() {
    std::optional<FileStamp> built;
    bool missing = false;  // said to be gone, and not back since
    // The first build is due at once; later ones `quietMs` after the last change.
    std::optional<std::uint64_t> dueAt = m_Clock.NowMs();
    for (;;) {
        if (dueAt && m_Clock.NowMs() >= *dueAt) {
            dueAt.reset();
            // Taken before the build: a save during the build is a change after it.
            const FileStamp stamp = m_Stamp();
            if (!stamp.exists && !missing) {
                missing = true;
                if (m_Gone) m_Gone();
            }
            if (stamp.exists) missing = false;
            if (stamp.exists && (!built || !(stamp == *built))) {
                built = stamp;
                m_Build();
            }
        }
        int timeout = -1;
        if (dueAt) {
            const std::uint64_t now = m_Clock.NowMs();
            timeout = now >= *dueAt ? 0 : static_cast<int>(*dueAt - now);
        }
        switch (m_Waiter.WaitForChange(timeout)) {
            case ChangeWaiter::Wait::Stopped: return;
            case ChangeWaiter::Wait::Changed: dueAt = m_Clock.NowMs() + static_cast<std::uint64_t>(m_QuietMs); break;
            case ChangeWaiter::Wait::Quiet: break;
        }
    }
}

}  // namespace tarnwick
