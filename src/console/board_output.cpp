#include "console/board_output.h"

#include <string>

#include "console/prompt_detector.h"

namespace tarnwick {

using SteadyClock = std::chrono::steady_clock;

BoardOutputPump::BoardOutputPump(CSerialCommHelper& serial, Show show, const BoardOutputOptions& options,
                                 std::function<void()> onEnd)
    : m_Serial(serial), m_Show(std::move(show)), m_Options(options), m_OnEnd(std::move(onEnd)) {}

void BoardOutputPump::Start() {
    Stop();
    m_StopAsked = false;
    m_End = OutputEnd::Running;
    m_Thread = std::thread([this] { Pump(); });
}

void BoardOutputPump::Stop() {
    m_StopAsked = true;
    if (m_Thread.joinable()) m_Thread.join();
    OutputEnd running = OutputEnd::Running;
    m_End.compare_exchange_strong(running, OutputEnd::Stopped);
}

void BoardOutputPump::Finish(OutputEnd end) {
    m_End = end;
    if (m_OnEnd) m_OnEnd();
}

// Wakes at least every 50 ms to look at the stop request, the time limit and a prompt
// that has stayed quiet long enough.
void BoardOutputPump::Pump() {
    constexpr int kWakeMs = 50;
    const auto start = SteadyClock::now();
    auto lastByte = start;
    PromptDetector prompt;
    while (!m_StopAsked.load()) {
        std::string bytes;
        const SerialResult read = m_Serial.ReadCount(bytes, 1, kWakeMs);
        const auto now = SteadyClock::now();
        if (read == SerialResult::Ok) {
            if (const std::int32_t more = m_Serial.UnreadCount(); more > 0) {
                std::string rest;
                if (m_Serial.ReadCount(rest, more, 0) == SerialResult::Ok) bytes += rest;
            }
            lastByte = now;
            prompt.Feed(bytes);
            if (!m_Show(bytes)) return Finish(OutputEnd::ScreenClosed);
        } else if (read == SerialResult::PortFailed || read == SerialResult::WrongState) {
            return Finish(OutputEnd::PortLost);
        }
        if (m_Options.endAtPrompt && prompt.AtPrompt() && now - lastByte >= m_Options.promptQuiet)
            return Finish(OutputEnd::Prompt);
        if (m_Options.timeLimit.count() > 0 && now - start >= m_Options.timeLimit) return Finish(OutputEnd::TimedOut);
    }
}

}  // namespace tarnwick
