#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarnwick {

// What a save changes about a file. An editor that writes a new file and renames it over
// the old one changes the time (and often the size) as a plain write does.
struct FileStamp {
    bool exists = false;
    std::int64_t time = 0;  // last write, in the file clock's ticks
    std::uint64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp ReadFileStamp(const std::string& utf8Path);

// Waits for something to happen to one file. Each platform has its own (inotify on
// Linux); PollingChangeWaiter serves everywhere.
class ChangeWaiter {
public:
    enum class Wait {
        Changed,  // the file may have changed (written, replaced, removed)
        Quiet,    // the time passed without a change
        Stopped,  // a stop signal came (Ctrl-C): the watch ends
    };
    virtual ~ChangeWaiter() = default;
    // `timeoutMs` < 0: no limit.
    virtual Wait WaitForChange(int timeoutMs) = 0;
};

// A monotonic millisecond clock, injected so that the debounce can be tested.
class WatchClock {
public:
    virtual ~WatchClock() = default;
    virtual std::uint64_t NowMs() = 0;
};

class SteadyWatchClock final : public WatchClock {
public:
    std::uint64_t NowMs() override;
};

// Looks at the file's stamp every `periodMs`.
class PollingChangeWaiter final : public ChangeWaiter {
public:
    PollingChangeWaiter(std::string utf8Path, std::function<bool()> stopRequested, int periodMs = 200);
    Wait WaitForChange(int timeoutMs) override;

private:
    std::string path_;
    std::function<bool()> stopRequested_;
    int periodMs_;
    FileStamp last_;
};

// The watch loop: one build at the start, then one after each save, once the file has
// been left alone for `quietMs` (an editor's save can be several writes, a rename and a
// backup; they make one build). A file that is not there is waited for, and `gone` is
// told once each time it goes (so that the user knows why nothing is built); a stamp
// that is the one already built makes no build. Ends when the waiter is stopped.
class SaveWatch {
public:
    SaveWatch(ChangeWaiter& waiter, WatchClock& clock, std::function<FileStamp()> stamp, std::function<void()> build,
              int quietMs = 300, std::function<void()> gone = {});
    void Run();

private:
    ChangeWaiter& waiter_;
    WatchClock& clock_;
    std::function<FileStamp()> stamp_;
    std::function<void()> build_;
    int quietMs_;
    std::function<void()> gone_;
};

}  // namespace tarnwick
