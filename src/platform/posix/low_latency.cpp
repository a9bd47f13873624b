#include "platform/posix/low_latency.h"

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace tarnwick::posix {

#ifdef __linux__
void LowLatencyMode::Enter(int fd) {
    changed_ = false;
    serial_struct info{};
    // ENOTTY and EINVAL: a tty without serial settings (a pty, a USB ACM port).
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0 || (info.flags & ASYNC_LOW_LATENCY) != 0) return;
    info.flags |= ASYNC_LOW_LATENCY;
    changed_ = ::ioctl(fd, TIOCSSERIAL, &info) == 0;
}

void LowLatencyMode::Leave(int fd) {
    if (!changed_) return;
    changed_ = false;
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0) return;
    info.flags &= ~ASYNC_LOW_LATENCY;
    ::ioctl(fd, TIOCSSERIAL, &info);
}
#else
void LowLatencyMode::Enter(int /*fd*/) {}
void LowLatencyMode::Leave(int /*fd*/) {}
#endif

}  // namespace tarnwick::posix
