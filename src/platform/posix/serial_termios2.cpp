#include "platform/posix/serial_termios.h"

#ifdef __linux__
#include <asm/ioctls.h>
#include <asm/termbits.h>
// <sys/ioctl.h> would drag in the glibc termios types that clash with termios2.
extern "C" int ioctl(int fd, unsigned long request, ...);
#endif

namespace tarnwick::posix {

#ifdef __linux__
bool SetArbitraryBaud(int fd, unsigned baud) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    if (ioctl(fd, TCSETS2, &t) != 0) return false;
    // TCSETS2 can succeed although the driver settled on a different rate, so the settings are
    // read back and compared before the answer is given.
    struct termios2 check {};
    return ioctl(fd, TCGETS2, &check) == 0 && check.c_ospeed == baud;
}

bool ReadBaud(int fd, unsigned& input, unsigned& output) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    input = t.c_ispeed;
    output = t.c_ospeed;
    return true;
}
#else
bool SetArbitraryBaud(int, unsigned) { return false; }
bool ReadBaud(int, unsigned& input, unsigned& output) {
    input = output = 0;
    return false;
}
#endif

}  // namespace tarnwick::posix
