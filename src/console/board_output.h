#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

#include "console/board_report.h"
#include "serial/serial_channel.h"

namespace tarnwick {

// Why the board's output stopped being shown.
enum class OutputEnd {
    Running,       // not ended yet
    Stopped,       // Stop was called, or the pump was never started
    Prompt,        // the board showed its prompt "> " and then stayed quiet (endAtPrompt)
    TimedOut,      // the time limit passed first
    PortLost,      // the port failed (unplugged, hung up)
    ScreenClosed,  // what shows the output refused it (a closed pipe, a gone terminal)
    Faulted,       // the board printed a fault line (endAtFault): it resets, no prompt comes
};

struct BoardOutputOptions {
    // End once a line shows only the prompt and nothing follows for `promptQuiet`: a
    // program that printed "> " itself goes on writing at once.
    bool endAtPrompt = false;
    std::chrono::milliseconds promptQuiet{200};
    // End after this long (zero: no limit).
    std::chrono::milliseconds timeLimit{0};
    // A PicoMite resets after its fault line: nothing more of the program comes.
    bool endAtFault = false;
    // Gets each fault or error line the board prints, right after it was shown (on the
    // pump's thread), so that what is said about it follows it on the screen.
    std::function<void(const BoardReport&)> onReport;
};

// Shows what the board sends, as it comes and unchanged, on a thread of its own, from
// Start until Stop or one of the ends of the options. The channel must be started; its
// reader thread keeps what arrives meanwhile, so that nothing sent before Start is lost.
class BoardOutputPump {
public:
    // Gets each piece of output; false when it could not be shown (the pump then ends).
    using Show = std::function<bool(std::string_view)>;
    // `onEnd` runs on the pump's thread when it ends by itself (not after Stop).
    BoardOutputPump(SerialChannel& serial, Show show, const BoardOutputOptions& options,
                    std::function<void()> onEnd = {});
    BoardOutputPump(const BoardOutputPump&) = delete;
    BoardOutputPump& operator=(const BoardOutputPump&) = delete;
    ~BoardOutputPump() { Stop(); }

    void Start();
    // Ends the pump and waits for its thread; safe when it has ended or never started.
    void Stop();
    OutputEnd End() const { return end_.load(); }

private:
    void Pump();
    std::optional<OutputEnd> ShowWithReports(std::string_view bytes, BoardReportDetector& reports);
    void Finish(OutputEnd end);

    SerialChannel& serial_;
    Show show_;
    BoardOutputOptions options_;
    std::function<void()> onEnd_;
    std::thread thread_;
    std::atomic<bool> stopAsked_{false};
    std::atomic<OutputEnd> end_{OutputEnd::Stopped};
};

}  // namespace tarnwick
