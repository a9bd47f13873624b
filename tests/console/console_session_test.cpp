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
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Written.append(reinterpret_cast<const char*>(data), length);
        m_Cv.notify_all();
        return !m_Failed;
    }
    ReadResult Read(std::uint8_t* out, std::size_t max) override {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Cv.wait(lock, [&] { return m_Stop || m_Failed || !m_Incoming.empty(); });
        if (m_Stop) return {ReadEnd::Stopped};
        if (m_Incoming.empty()) return {ReadEnd::Failed};
        std::size_t n = 0;
        while (n < max && !m_Incoming.empty()) {
            out[n++] = static_cast<std::uint8_t>(m_Incoming.front());
            m_Incoming.pop_front();
        }
        return {ReadEnd::Data, n};
    }
    void StopWaiting() override {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Stop = true;
        m_Cv.notify_all();
    }
    void Close() override {}
    std::string LastError() const override { return "fake: gone"; }

    // The board sends.
    void Send(const std::string& bytes) {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Incoming.insert(m_Incoming.end(), bytes.begin(), bytes.end());
        m_Cv.notify_all();
    }
    void Unplug() {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Failed = true;
        m_Cv.notify_all();
    }
    std::string Written() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Written;
    }
    bool WaitForWritten(const std::string& bytes) {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Cv.wait_for(lock, 5s, [&] { return m_Written == bytes; });
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Cv;
    std::deque<char> m_Incoming;
    std::string m_Written;
    bool m_Stop = false, m_Failed = false;
};

class FakeConsole final : public LocalConsole {
public:
    Read ReadKeys(std::string& keys) override {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Cv.wait(lock, [&] { return m_Interrupted || !m_Keys.empty(); });
        if (m_Interrupted) {
            m_Interrupted = false;
            return Read::Interrupted;
        }
        keys = m_Keys.front();
        m_Keys.pop_front();
        return Read::Keys;
    }
    bool Show(std::string_view bytes) override {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Screen.append(bytes);
        m_Cv.notify_all();
        return showWorks;
    }
    void Interrupt() override {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Interrupted = true;
        m_Cv.notify_all();
    }
    int StopSignal() const override { return signal.load(); }

    void Type(const std::string& keys) {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Keys.push_back(keys);
        m_Cv.notify_all();
    }
    std::string Screen() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Screen;
    }
    bool WaitForScreen(const std::string& bytes) {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Cv.wait_for(lock, 5s, [&] { return m_Screen == bytes; });
    }

    std::atomic<int> signal{0};
    std::atomic<bool> showWorks{true};

private:
    std::mutex m_Lock;
    std::condition_variable m_Cv;
    std::deque<std::string> m_Keys;
    std::string m_Screen;
    bool m_Interrupted = false;
};

struct Session {
    FakePort* port;
    CSerialCommHelper serial;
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
