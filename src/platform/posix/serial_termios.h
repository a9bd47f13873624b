#pragma once

// Line speeds that plain termios cannot name (128000, 256000, ...): Linux takes any rate
// through termios2 with BOTHER. Kept apart because <asm/termbits.h> clashes with <termios.h>.
namespace tarnwick::posix {

// True when the kernel took `baud` for both directions of the open tty `fd`.
bool SetArbitraryBaud(int fd, unsigned baud);
// The rates in force (0 where the kernel cannot tell); false when they cannot be read.
bool ReadBaud(int fd, unsigned& input, unsigned& output);

}  // namespace tarnwick::posix
