// The console session between a board and a local console, both played by the test: a
// port whose bytes the test sends, and a console whose keys the test types.
#include "console/console_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "console/board_wait.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// Plays both ends of a console session in memory: one fake takes the serial port's place, the
// other the user's terminal, and the code under test runs on its own thread between them. The test
// thread adds bytes or keys under a mutex and notifies, which wakes the blocked Read or ReadKeys;
// what comes back gathers in strings that the test waits on. A session has to be brought to an end
// in each test, because the future from std::async waits in its destructor until the task returns.
class FakePort final : public SerialPort {
public:
    bool Open(const std::string&, const LineSettings&) override { return true; }
    bool Write(const std::uint8_t* data, std::size_t length) override {
        std::lock_guard<std::mutex> guard(lock_);
        written_.append(reinterpret_cast<const char*>(data), length);
        cv_.notify_all();
        // The bytes are recorded even after Unplug; only the return value tells the writer that
        // the port is gone.
        return !failed_;
    }
    ReadResult Read(std::uint8_t* out, std::size_t max) override {
        std::unique_lock<std::mutex> lock(lock_);
        // There is no time limit here, so a reader sleeps until Send, Unplug or StopWaiting
        // notifies. A stop wins over queued bytes, and queued bytes win over a failure, so what
        // was sent before Unplug is still delivered.
        cv_.wait(lock, [&] { return stop_ || failed_ || !incoming_.empty(); });
        if (stop_) return {ReadEnd::Stopped};
        if (incoming_.empty()) return {ReadEnd::Failed};
        std::size_t n = 0;
        // What does not fit stays queued for the next call: 10 bytes read with max 4 come out as
        // 4, 4 and 2.
        while (n < max && !incoming_.empty()) {
            out[n++] = static_cast<std::uint8_t>(incoming_.front());
            incoming_.pop_front();
        }
        return {ReadEnd::Data, n};
    }
    void StopWaiting() override {
        std::lock_guard<std::mutex> guard(lock_);
        // Nothing resets this, so each later Read returns Stopped at once.
        stop_ = true;
        cv_.notify_all();
    }
    void Close() override {}
    std::string LastError() const override { return "fake: gone"; }

    // The board sends.
    void Send(const std::string& bytes) {
        std::lock_guard<std::mutex> guard(lock_);
        incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
        cv_.notify_all();
    }
    void Unplug() {
        std::lock_guard<std::mutex> guard(lock_);
        failed_ = true;
        cv_.notify_all();
    }
    std::string Written() {
        std::lock_guard<std::mutex> guard(lock_);
        return written_;
    }
    bool WaitForWritten(const std::string& bytes) {
        std::unique_lock<std::mutex> lock(lock_);
        // Compares everything written since the start, not just the latest bytes, so one byte too
        // many makes the wait run out after 5 s.
        return cv_.wait_for(lock, 5s, [&] { return written_ == bytes; });
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<char> incoming_;
    std::string written_;
    bool stop_ = false, failed_ = false;
};

class FakeConsole final : public LocalConsole {
public:
    Read ReadKeys(std::string& keys) override {
        std::unique_lock<std::mutex> lock(lock_);
        cv_.wait(lock, [&] { return interrupted_ || !keys_.empty(); });
        // An interrupt goes ahead of queued keys, which stay for the next call. The flag is
        // cleared here, so one Interrupt ends one ReadKeys, and two that come before a read count
        // as one.
        if (interrupted_) {
            interrupted_ = false;
            return Read::Interrupted;
        }
        // One Type call comes out as one read, which lets a test decide which keys arrive
        // together.
        keys = keys_.front();
        keys_.pop_front();
        return Read::Keys;
    }
    bool Show(std::string_view bytes) override {
        std::lock_guard<std::mutex> guard(lock_);
        screen_.append(bytes);
        cv_.notify_all();
        // The bytes reach screen_ even when the call reports failure.
        return showWorks;
    }
    void Interrupt() override {
        std::lock_guard<std::mutex> guard(lock_);
        interrupted_ = true;
        cv_.notify_all();
    }
    int StopSignal() const override { return signal.load(); }

    void Type(const std::string& keys) {
        std::lock_guard<std::mutex> guard(lock_);
        keys_.push_back(keys);
        cv_.notify_all();
    }
    std::string Screen() {
        std::lock_guard<std::mutex> guard(lock_);
        return screen_;
    }
    bool WaitForScreen(const std::string& bytes) {
        std::unique_lock<std::mutex> lock(lock_);
        return cv_.wait_for(lock, 5s, [&] { return screen_ == bytes; });
    }

    // Atomic because the test sets these while the session's thread may read them, and neither
    // side takes lock_ for them.
    std::atomic<int> signal{0};
    std::atomic<bool> showWorks{true};

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<std::string> keys_;
    std::string screen_;
    bool interrupted_ = false;
};

struct Session {
    // Set by MakePort while serial is being constructed, hence declared before it. It only borrows
    // the port, whose ownership goes to serial.
    FakePort* port;
    SerialChannel serial;
    FakeConsole console;
    Session() : serial(MakePort()) {
        EXPECT_EQ(serial.Open("fake", {}), SerialResult::Ok);
        serial.Start();
    }
    std::unique_ptr<SerialPort> MakePort() {
        auto p = std::make_unique<FakePort>();
        port = p.get();
        return p;
    }
    std::future<SessionResult> Run(ConsoleSessionOptions options) {
        // The options are copied into the task, as a caller may pass a temporary. The Session
        // itself is captured by pointer and must outlive the task; the tests declare the future
        // after it, so the future is destroyed first.
        return std::async(std::launch::async, [this, options] { return RunConsoleSession(serial, console, options); });
    }
};

TEST(ConsoleSession, KeysGoToTheBoardAndItsBytesAreShownUnchangedUntilCtrlBracket) {
    Session s;
    std::string log;
    ConsoleSessionOptions options;
    options.log = [&](std::string_view bytes) { log.append(bytes); };
    auto session = s.Run(options);
    s.console.Type("PRINT 42\r");
    ASSERT_TRUE(s.port->WaitForWritten("PRINT 42\r"));
    // The reply ends in a prompt, yet the session has to go on until Ctrl-], since endAtPrompt is
    // not set here.
    const std::string reply = "PRINT 42\r\n 42\r\n\x1b[?7h> ";
    s.port->Send(reply);
    ASSERT_TRUE(s.console.WaitForScreen(reply));
    s.console.Type("\x1d");
    ASSERT_EQ(session.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(session.get().end, SessionEnd::Quit);
    EXPECT_EQ(s.port->Written(), "PRINT 42\r") << "Ctrl-] itself is not sent";
    // Read only after get() has returned, when the session no longer appends to it.
    EXPECT_EQ(log, reply);
}

TEST(ConsoleSession, AScriptsSessionEndsAtThePromptAfterTheProgramsOutput) {
    Session s;
    ConsoleSessionOptions options;
    options.takeKeys = false;
    options.output.endAtPrompt = true;
    auto session = s.Run(options);
    s.console.Type("ignored\r");  // a console that takes no keys sends none
    s.port->Send("RUN \"add_CSub.bas\"\r\n 5\r\n");
    // Gives a session that ends too early the time to do so; the check after it only polls and
    // does not wait.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(session.wait_for(0s), std::future_status::timeout) << "no prompt yet";
    s.port->Send("\r\n> ");
    ASSERT_EQ(session.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(session.get().end, SessionEnd::Prompt);
    EXPECT_EQ(s.console.Screen(), "RUN \"add_CSub.bas\"\r\n 5\r\n\r\n> ");
    EXPECT_EQ(s.port->Written(), "");
}

TEST(ConsoleSession, EndsWithoutAPromptAfterTheTimeLimit) {
    Session s;
    ConsoleSessionOptions options;
    options.takeKeys = false;
    options.output.endAtPrompt = true;
    // Far below the 5 s allowed for the session to end, so a slow machine does not fail the test.
    options.output.timeLimit = 300ms;
    auto session = s.Run(options);
    s.port->Send("tick 1\r\n");
    ASSERT_EQ(session.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(session.get().end, SessionEnd::TimedOut);
}

TEST(ConsoleSession, OtherEnds) {
    {  // The port is unplugged.
        Session s;
        auto session = s.Run({});
        s.port->Unplug();
        ASSERT_EQ(session.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(session.get().end, SessionEnd::PortLost);
    }
    {  // A stop signal (SIGTERM) wakes the console.
        Session s;
        auto session = s.Run({});
        // Set before Interrupt, so that the woken session already finds the signal number.
        s.console.signal = SIGTERM;
        s.console.Interrupt();
        ASSERT_EQ(session.wait_for(5s), std::future_status::ready);
        const SessionResult result = session.get();
        EXPECT_EQ(result.end, SessionEnd::Signalled);
        EXPECT_EQ(result.signal, SIGTERM);
    }
    {  // The output cannot be shown (a closed pipe).
        Session s;
        // Set before the session starts, so the very first Show fails.
        s.console.showWorks = false;
        auto session = s.Run({});
        s.port->Send("x");
        ASSERT_EQ(session.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(session.get().end, SessionEnd::ConsoleClosed);
    }
}

// The wait for a board whose port went away, on the same local console: the board
// coming back ends it, and so do the console's own ways out, with no board there.
TEST(BoardWait, EndsWhenTheBoardIsBackOrTheUserLeaves) {
    const struct {
        const char* label;
        std::function<void(FakeConsole&, std::atomic<bool>& boardBack)> then;
        std::optional<SessionEnd> end;  // none: the board is back
        int signal;
    } cases[] = {
        {"board back", [](FakeConsole&, std::atomic<bool>& back) { back = true; }, std::nullopt, 0},
        // What was typed before Ctrl-] in the same read does not matter.
        {"Ctrl-]", [](FakeConsole& console, std::atomic<bool>&) { console.Type("PRINT 1\x1d"); }, SessionEnd::Quit, 0},
        {"stop signal",
         [](FakeConsole& console, std::atomic<bool>&) {
             console.signal = SIGHUP;
             console.Interrupt();
         },
         SessionEnd::Signalled, SIGHUP},
    };
    for (const auto& c : cases) {
        FakeConsole console;
        std::atomic<bool> boardBack{false};
        std::atomic<int> looks{0};
        // The task uses the locals above by reference, so they are declared before the future and
        // outlive it.
        auto wait = std::async(std::launch::async, [&] {
            return WaitForBoard(
                console,
                [&] {
                    // Counted on the waiting thread and read by the test, hence atomic.
                    ++looks;
                    return boardBack.load();
                },
                10ms);
        });
        // Keys without Ctrl-] go nowhere and the looks go on.
        console.Type("RUN\r");
        // Three looks show that the wait repeats its check; the deadline keeps this loop from
        // spinning forever if the looks stop.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (looks.load() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        ASSERT_GE(looks.load(), 3) << c.label << ": the port is looked at again and again";
        ASSERT_EQ(wait.wait_for(0s), std::future_status::timeout) << c.label << ": ended with the board away";
        c.then(console, boardBack);
        ASSERT_EQ(wait.wait_for(5s), std::future_status::ready) << c.label;
        const std::optional<SessionResult> result = wait.get();
        // Has to hold before c.end is dereferenced below: once both are known to agree, a result
        // means an expected end too.
        ASSERT_EQ(result.has_value(), c.end.has_value()) << c.label;
        // With the board back there is no result, so no end or signal to compare.
        if (!result) continue;
        EXPECT_EQ(result->end, *c.end) << c.label;
        EXPECT_EQ(result->signal, c.signal) << c.label;
    }
}

}  // namespace
}  // namespace tarnwick
