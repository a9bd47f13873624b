// The console session between a board and a local console, both played by the test: a
// port whose bytes the test sends, and a console whose keys the test types.
#include "console/console_session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <future>
#include <mutex>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

class FakePort final : public SerialPort {
public:
    bool Open(const std::string&, const LineSettings&) override { return true; }
    bool Write(const std::uint8_t* data, std::size_t length) override {
        std::lock_guard<std::mutex> guard(lock_);
        written_.append(reinterpret_cast<const char*>(data), length);
        cv_.notify_all();
        return !failed_;
    }
    ReadResult Read(std::uint8_t* out, std::size_t max) override {
        std::unique_lock<std::mutex> lock(lock_);
        cv_.wait(lock, [&] { return stop_ || failed_ || !incoming_.empty(); });
        if (stop_) return {ReadEnd::Stopped};
        if (incoming_.empty()) return {ReadEnd::Failed};
        std::size_t n = 0;
        while (n < max && !incoming_.empty()) {
            out[n++] = static_cast<std::uint8_t>(incoming_.front());
            incoming_.pop_front();
        }
        return {ReadEnd::Data, n};
    }
    void StopWaiting() override {
        std::lock_guard<std::mutex> guard(lock_);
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
        if (interrupted_) {
            interrupted_ = false;
            return Read::Interrupted;
        }
        keys = keys_.front();
        keys_.pop_front();
        return Read::Keys;
    }
    bool Show(std::string_view bytes) override {
        std::lock_guard<std::mutex> guard(lock_);
        screen_.append(bytes);
        cv_.notify_all();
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
    const std::string reply = "PRINT 42\r\n 42\r\n\x1b[?7h> ";
    s.port->Send(reply);
    ASSERT_TRUE(s.console.WaitForScreen(reply));
    s.console.Type("\x1d");
    ASSERT_EQ(session.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(session.get().end, SessionEnd::Quit);
    EXPECT_EQ(s.port->Written(), "PRINT 42\r") << "Ctrl-] itself is not sent";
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
        s.console.signal = SIGTERM;
        s.console.Interrupt();
        ASSERT_EQ(session.wait_for(5s), std::future_status::ready);
        const SessionResult result = session.get();
        EXPECT_EQ(result.end, SessionEnd::Signalled);
        EXPECT_EQ(result.signal, SIGTERM);
    }
    {  // The output cannot be shown (a closed pipe).
        Session s;
        s.console.showWorks = false;
        auto session = s.Run({});
        s.port->Send("x");
        ASSERT_EQ(session.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(session.get().end, SessionEnd::ConsoleClosed);
    }
}

}  // namespace
}  // namespace tarnwick
