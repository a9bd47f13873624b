/*
 * Runs a thread that reads the serial channel, passes the bytes to show_ and records why it ended.
 * Pump feeds each successful read to the prompt detector, then ShowWithReports splits it at report
 * lines. An end the pump finds itself goes through Finish, which stores the reason and calls
 * onEnd_; a stop request only leaves the loop, and Stop settles the reason after the join.
 * stopAsked_ and end_ are atomic because both threads use them.
 */
#include "console/board_output.h"

#include <optional>
#include <string>

#include "console/prompt_detector.h"

namespace tarnwick {

using SteadyClock = std::chrono::steady_clock;

BoardOutputPump::BoardOutputPump(SerialChannel& serial, Show show, const BoardOutputOptions& options,
                                 std::function<void()> onEnd)
    : serial_(serial), show_(std::move(show)), options_(options), onEnd_(std::move(onEnd)) {}

void BoardOutputPump::Start() {
    // Joins the thread of an earlier run: assigning over a joinable std::thread terminates the
    // program.
    Stop();
    stopAsked_ = false;
    // Set before the thread exists, or it could overwrite the reason of a pump that ended at once.
    end_ = OutputEnd::Running;
    thread_ = std::thread([this] { Pump(); });
}

void BoardOutputPump::Stop() {
    stopAsked_ = true;
    if (thread_.joinable()) thread_.join();
    OutputEnd running = OutputEnd::Running;
    // Replaces only Running, so a reason the pump stored itself, such as Prompt, survives a later
    // Stop.
    end_.compare_exchange_strong(running, OutputEnd::Stopped);
}

void BoardOutputPump::Finish(OutputEnd end) {
    // Stored first, so that onEnd_ can already read the reason through End.
    end_ = end;
    if (onEnd_) onEnd_();
}

// The bytes, cut after each report's line so that what is said about it comes right there.
std::optional<OutputEnd> BoardOutputPump::ShowWithReports(std::string_view bytes, BoardReportDetector& reports) {
    std::size_t shown = 0;
    for (const BoardReport& report : reports.Feed(bytes)) {
        if (!show_(bytes.substr(shown, report.end - shown))) return OutputEnd::ScreenClosed;
        shown = report.end;
        if (options_.onReport) options_.onReport(report);
        if (report.kind == BoardReport::Kind::Fault && options_.endAtFault) return OutputEnd::Faulted;
    }
    if (shown < bytes.size() && !show_(bytes.substr(shown))) return OutputEnd::ScreenClosed;
    return std::nullopt;
}

// Wakes at least every 50 ms to look at the stop request, the time limit and a prompt
// that has stayed quiet long enough.
void BoardOutputPump::Pump() {
    constexpr int kWakeMs = 50;
    const auto start = SteadyClock::now();
    auto lastByte = start;
    PromptDetector prompt;
    BoardReportDetector reports;
    while (!stopAsked_.load()) {
        std::string bytes;
        const SerialResult read = serial_.ReadCount(bytes, 1, kWakeMs);
        const auto now = SteadyClock::now();
        if (read == SerialResult::Ok) {
            if (const std::int32_t more = serial_.UnreadCount(); more > 0) {
                std::string rest;
                if (serial_.ReadCount(rest, more, 0) == SerialResult::Ok) bytes += rest;
            }
            lastByte = now;
            prompt.Feed(bytes);
            if (const std::optional<OutputEnd> end = ShowWithReports(bytes, reports)) return Finish(*end);
        } else if (read == SerialResult::PortFailed || read == SerialResult::WrongState) {
            // The PicoMite's USB console goes with the reset right after its fault line.
            if (const std::optional<BoardReport> last = reports.Finish(); last && options_.onReport)
                options_.onReport(*last);
            return Finish(OutputEnd::PortLost);
        }
        // With promptQuiet at 200 ms and the last byte at 1000 ms, no wake before 1200 ms ends the
        // pump here; a new byte moves lastByte on.
        if (options_.endAtPrompt && prompt.AtPrompt() && now - lastByte >= options_.promptQuiet)
            return Finish(OutputEnd::Prompt);
        if (options_.timeLimit.count() > 0 && now - start >= options_.timeLimit) return Finish(OutputEnd::TimedOut);
    }
}

}  // namespace tarnwick
