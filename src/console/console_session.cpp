/*
 * Runs a board's output and the user's keys side by side. The pump hands the board's bytes to the
 * log and the screen, while this thread blocks in ReadKeys. An Interrupt only wakes the loop,
 * which then asks the console and the pump for the reason. Each end leaves the loop with its
 * result set and stops the pump before returning.
 */
#include "console/console_session.h"

#include "console/console_keys.h"

namespace tarnwick {

namespace {

SessionEnd FromOutputEnd(OutputEnd end) {
    switch (end) {
        case OutputEnd::Prompt: return SessionEnd::Prompt;
        case OutputEnd::TimedOut: return SessionEnd::TimedOut;
        case OutputEnd::PortLost: return SessionEnd::PortLost;
        case OutputEnd::ScreenClosed: return SessionEnd::ConsoleClosed;
        case OutputEnd::Faulted: return SessionEnd::Faulted;
        // Neither has an end of its own here; the session asks only once End() is no longer
        // Running.
        case OutputEnd::Running:
        case OutputEnd::Stopped: break;
    }
    return SessionEnd::Quit;
}

}  // namespace

SessionResult RunConsoleSession(SerialChannel& serial, LocalConsole& console, const ConsoleSessionOptions& options) {
    BoardOutputPump pump(
        serial,
        [&](std::string_view bytes) {
            // Logged first, so bytes the screen fails to show are in the log all the same.
            if (options.log) options.log(bytes);
            return console.Show(bytes);
        },
        options.output, [&console] { console.Interrupt(); });
    pump.Start();

    SessionResult result;
    KeyTranslator translator;
    for (;;) {
        std::string typed;
        const LocalConsole::Read read = console.ReadKeys(typed);
        if (read == LocalConsole::Read::Closed) {
            result.end = SessionEnd::ConsoleClosed;
            break;
        }
        if (read == LocalConsole::Read::Interrupted) {
            // The signal is asked for first and so wins when the pump has ended too.
            if (const int signal = console.StopSignal(); signal != 0) {
                result = {SessionEnd::Signalled, signal};
            } else if (pump.End() != OutputEnd::Running) {
                result.end = FromOutputEnd(pump.End());
            } else {
                continue;  // a wake-up with nothing behind it
            }
            break;
        }
        // Without takeKeys the translator never sees the bytes, so Ctrl-] does not end the session
        // either.
        if (!options.takeKeys) continue;
        const KeyTranslator::Keys keys = translator.Translate(typed);
        // Written before `quit` is looked at: "ab" and Ctrl-] in one read sends "ab", then quits.
        // If that write fails, the result is PortLost, not Quit. A lone Ctrl-] leaves nothing to
        // write.
        if (!keys.toBoard.empty() &&
            serial.Write(keys.toBoard.data(), static_cast<std::uint32_t>(keys.toBoard.size())) != SerialResult::Ok) {
            result.end = SessionEnd::PortLost;
            break;
        }
        if (keys.quit) {
            result.end = SessionEnd::Quit;
            break;
        }
    }
    pump.Stop();
    return result;
}

}  // namespace tarnwick
