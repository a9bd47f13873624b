#include "console/board_prompt.h"

#include <algorithm>
#include <chrono>

#include "common/deadline.h"
#include "console/prompt_detector.h"
#include "console/screen_lines.h"

namespace tarnwick {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr int kPollMs = 100;
// A prompt followed by more output within this long was printed by something else.
constexpr int kPromptQuietMs = 100;

bool Blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

BoardPrompt::BoardPrompt(SerialChannel& line, StopCheck stopRequested) : line_(line), stop_(std::move(stopRequested)) {
    if (!stop_) stop_ = [] { return false; };
}

PromptEnd BoardPrompt::Wake(int waitMs) {
    // What came before (a program's last words, a prompt of an earlier session) is no
    // answer to us; a line that never pauses is given a second at most.
    const auto drainUntil = SteadyClock::now() + Millis(1000);
    for (std::string discard; MsLeft(drainUntil) > 0;) {
        discard.clear();
        const SerialResult read = line_.ReadCount(discard, 1, kPollMs);
        if (read == SerialResult::PortFailed) return PromptEnd::PortLost;
        if (read == SerialResult::TimedOut) break;
        if (const std::int32_t more = line_.UnreadCount(); more > 0) line_.ReadCount(discard, more, 5);
    }
    if (!Type("")) return PromptEnd::PortLost;
    return AwaitPrompt(waitMs).end;
}

bool BoardPrompt::Type(const std::string& command) {
    const std::string typed = command + "\r";  // CR alone: CR LF would give an empty line and a second prompt
    for (const char c : typed)
        if (line_.Write(&c, 1) != SerialResult::Ok) return false;
    echoPending_ = true;
    return true;
}

bool BoardPrompt::SkipEcho(int waitMs) {
    echoPending_ = false;
    // Byte by byte: the echo may pause (a USB console sends it in packets).
    const auto deadline = SteadyClock::now() + Millis(waitMs);
    for (std::string got; MsLeft(deadline) > 0;) {
        got.clear();
        const SerialResult read = line_.ReadCount(got, 1, std::min(MsLeft(deadline), kPollMs));
        if (read == SerialResult::PortFailed) return false;
        if (read == SerialResult::Ok && got[0] == '\r') return true;
    }
    return false;
}

PromptReply BoardPrompt::AwaitPrompt(int limitMs, const std::string& pauseText) {
    const auto deadline = SteadyClock::now() + Millis(limitMs);
    PromptDetector prompt;
    ScreenLines screen;
    PromptReply reply;
    std::size_t pausesSeen = 0;      // ended lines looked at for a pause
    std::size_t pausesShown = 0;     // pauses among them
    std::size_t pausesAnswered = 0;  // keys sent, one a pause
    bool quietAtPrompt = false;      // the prompt showed and nothing has come since one poll
    for (;;) {
        if (stop_()) {
            reply.end = PromptEnd::Stopped;
            break;
        }
        const int left = MsLeft(deadline);
        if (left == 0) {
            reply.end = PromptEnd::TimedOut;
            break;
        }
        std::string got;
        const SerialResult read = line_.ReadCount(got, 1, std::min(left, prompt.AtPrompt() ? kPromptQuietMs : kPollMs));
        if (read == SerialResult::PortFailed) {
            reply.end = PromptEnd::PortLost;
            break;
        }
        if (read == SerialResult::TimedOut) {
            if (prompt.AtPrompt()) {
                quietAtPrompt = true;
                break;
            }
            continue;
        }
        if (const std::int32_t more = line_.UnreadCount(); more > 0) {
            std::string rest;  // ReadCount fills a string of its own
            if (line_.ReadCount(rest, more, 5) == SerialResult::Ok) got += rest;
        }
        prompt.Feed(got);
        screen.Feed(got);
        // Counted, not looked at: one read may hold the end of a pause and the next one.
        if (!pauseText.empty()) {
            for (; pausesSeen < screen.Ended().size(); ++pausesSeen)
                if (screen.Ended()[pausesSeen].starts_with(pauseText)) ++pausesShown;
            const std::size_t showing = pausesShown + (screen.Current().starts_with(pauseText) ? 1 : 0);
            if (pausesAnswered < showing) {
                if (line_.Write(" ", 1) != SerialResult::Ok) {
                    reply.end = PromptEnd::PortLost;
                    break;
                }
                pausesAnswered = showing;
            }
        }
    }
    if (quietAtPrompt) reply.end = PromptEnd::Prompt;
    bool echo = echoPending_;
    for (const std::string& text : screen.Ended()) {
        if (echo) {  // the command as typed, ended by its CR
            echo = false;
            continue;
        }
        if (Blank(text) || (!pauseText.empty() && text.starts_with(pauseText))) continue;
        reply.lines.push_back(text);
    }
    echoPending_ = false;
    return reply;
}

PromptReply BoardPrompt::Run(const std::string& command, int limitMs, const std::string& pauseText) {
    if (!Type(command)) return {PromptEnd::PortLost, {}};
    return AwaitPrompt(limitMs, pauseText);
}

bool BoardPrompt::Recover(int waitMs) {
    echoPending_ = false;
    if (AwaitPrompt(waitMs).end == PromptEnd::Prompt) return true;
    if (line_.Write("\x03", 1) != SerialResult::Ok) return false;
    return AwaitPrompt(waitMs).end == PromptEnd::Prompt;
}

}  // namespace tarnwick
