#pragma once
#include <termios.h>

// The POSIX side of platform::StopSignals, for the rest of the posix layer.
namespace tarnwick::posix {

// A descriptor that becomes readable (and stays so) once a stop signal has come; -1
// while no StopSignals lives. For poll() beside the descriptor a wait is about.
int StopSignalFd();

// The terminal settings that a stop signal's handler puts back at once on `fd`, before
// anything else runs: a raw terminal's owner names them while the terminal is raw, and
// passes -1 when it has put them back itself.
void SetTerminalToRestore(int fd, const termios* settings);

}  // namespace tarnwick::posix
