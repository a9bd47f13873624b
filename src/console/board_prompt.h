#pragma once
#include <functional>
#include <string>
#include <vector>

#include "serial/serial_channel.h"

namespace tarnwick {

// How a wait for the board's prompt ended.
enum class PromptEnd {
    Prompt,    // the board shows "> " and waits for a command
    TimedOut,  // no prompt within the wait: a program runs, or the board does not answer
    Stopped,   // the stop check said stop
    PortLost,  // the port failed
};

struct PromptReply {
    PromptEnd end = PromptEnd::Prompt;
    // What the board printed after the echo of the command and before the prompt, one
    // entry a line, escape sequences and blank lines left out, a pause's text too.
    std::vector<std::string> lines;
};

// Commands typed at an MMBasic board's prompt, as a user types them, and their answers
// read back as text. Only for a board at its prompt (Wake says whether it is): a running
// program would take the keys as its input.
class BoardPrompt {
public:
    using StopCheck = std::function<bool()>;
    BoardPrompt(SerialChannel& line, StopCheck stopRequested);

    // Drops what the board sent before, types CR and waits up to `waitMs` for the prompt.
    PromptEnd Wake(int waitMs);
    // Types `command` and CR, a byte per write; false when the port failed.
    bool Type(const std::string& command);
    // Reads the echo of the command typed last, up to its CR (at most `waitMs`); false
    // when it did not come.
    bool SkipEcho(int waitMs);
    // Reads the answer to the command typed last until the prompt, for at most `limitMs`.
    // A line that starts with `pauseText` (FILES's "PRESS ANY KEY ...") is answered with
    // a space, at once and each time it shows.
    PromptReply AwaitPrompt(int limitMs, const std::string& pauseText = "");
    PromptReply Run(const std::string& command, int limitMs, const std::string& pauseText = "");
    // Brings a board that is busy with a command of ours back to its prompt: waits for it
    // (`waitMs`), then types Ctrl-C and waits again. True when the prompt shows.
    bool Recover(int waitMs);

private:
    SerialChannel& line_;
    StopCheck stop_;
    bool echoPending_ = false;  // the echo of the typed command has not been read yet
};

}  // namespace tarnwick
