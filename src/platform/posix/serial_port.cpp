// The serial port on POSIX: termios, and a reader that sleeps in poll() on the port and a
// self-pipe that stops it.
#include "serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/posix/low_latency.h"
#include "platform/posix/serial_devices.h"
#include "platform/posix/serial_termios.h"

namespace tarnwick {

namespace {

// B0 stands for "no constant for this rate". Open must not set it as a speed, because to termios
// B0 means hanging up the line.
speed_t StandardSpeed(std::uint32_t baud) {
    switch (baud) {
        case 50: return B50;
        case 75: return B75;
        case 110: return B110;
        case 134: return B134;
        case 150: return B150;
        case 200: return B200;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 1800: return B1800;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
#ifdef B460800
        // Where these constants do not exist, both rates fall to the default and Open tries them
        // through SetArbitraryBaud.
        case 460800: return B460800;
        case 921600: return B921600;
#endif
        default: return B0;
    }
}

// The system's reason, and for the two that have a usual cause what to do about it.
std::string OpenFailure(int error) {
    std::string reason = std::strerror(error);
    if (error == EACCES)
        reason +=
            " (serial ports usually belong to the group dialout, uucp on some systems: "
            "'sudo usermod -aG dialout $USER', then log in again)";
    if (error == EBUSY) reason += " (another program holds the port open: a terminal program, or ModemManager)";
    return reason;
}

// Read may sleep on one thread while another calls Write or StopWaiting: stop_ is atomic and
// error_ has its lock. fd_ and wake_ are plain integers, so Open and Close must not run while
// another call is using the port; end a waiting Read with StopWaiting and let it return first.
class PosixSerialPort final : public SerialPort {
public:
    ~PosixSerialPort() override { Close(); }

    bool Open(const std::string& name, const LineSettings& line) override {
        // Opening again gives up the earlier port first, even if the new one is then refused.
        Close();
        device_ = platform::SerialDeviceName(name);
        if (line.baudRate == 0) return Refuse("baud rate 0");
        // O_NONBLOCK keeps open() from waiting for a carrier and stays on afterwards: Read and
        // Write count on EAGAIN and do their waiting in poll(). O_NOCTTY keeps the port from
        // becoming the controlling terminal.
        fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return Refuse(OpenFailure(errno));
        if (!::isatty(fd_)) return Refuse("not a serial device");
        // Alone on the port: TIOCEXCL keeps other opens out (root excepted), the lock
        // covers programs that check it, root's included.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
            return Refuse(errno == EWOULDBLOCK ? "in use by another program" : std::strerror(errno));
        ::ioctl(fd_, TIOCEXCL);

        termios t{};
        if (::tcgetattr(fd_, &t) != 0) return Refuse(std::strerror(errno));
        // Raw bytes both ways. XON/XOFF goes too: with it the tty would swallow 0x11/0x13
        // in XMODEM data. RTS/CTS handshake stays as the port had it.
        t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
        t.c_oflag &= ~OPOST;
        t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        // CSIZE is a field of several bits, so it is cleared before a size is set: CS7 put on top
        // of an old CS8 would still read as CS8.
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CMSPAR
        t.c_cflag &= ~CMSPAR;
#endif
        switch (line.dataBits) {
            case 5: t.c_cflag |= CS5; break;
            case 6: t.c_cflag |= CS6; break;
            case 7: t.c_cflag |= CS7; break;
            case 8: t.c_cflag |= CS8; break;
            default: return Refuse("unsupported number of data bits");
        }
        switch (line.parity) {
            case Parity::None: break;
            case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
            case Parity::Even: t.c_cflag |= PARENB; break;
#ifdef CMSPAR
            // With CMSPAR the parity bit is constant, and PARODD chooses between mark (set) and
            // space (clear). Systems without it refuse both below.
            case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
            case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
#endif
            default: return Refuse("unsupported parity");
        }
        if (line.stopBits != StopBits::One) t.c_cflag |= CSTOPB;  // two (POSIX has no one and a half)
        // Modem status lines (DCD) play no part, as on Windows.
        t.c_cflag |= CREAD | CLOCAL;
        // read() returns at once with whatever is there; the waiting is left to poll() in Read.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        const speed_t speed = StandardSpeed(line.baudRate);
        if (speed != B0) {
            ::cfsetispeed(&t, speed);
            ::cfsetospeed(&t, speed);
        }
        if (::tcsetattr(fd_, TCSANOW, &t) != 0) return Refuse(std::strerror(errno));
        // After tcsetattr, which would otherwise put back the old speed that t still holds. A rate
        // of 250000, for instance, has no entry in StandardSpeed and comes this way.
        if (speed == B0 && !posix::SetArbitraryBaud(fd_, line.baudRate)) return Refuse("baud rate not supported");
        lowLatency_.Enter(fd_);
        // What came before the port was ours (the end of an earlier session) is not an answer.
        ::tcflush(fd_, TCIFLUSH);
        // DTR up while open. A pty has no modem lines: that is not an error.
        int dtr = TIOCM_DTR;
        ::ioctl(fd_, TIOCMBIS, &dtr);
        if (::pipe(wake_) != 0) return Refuse(std::strerror(errno));
        for (int fd : wake_) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
        }
        // Cleared only here: once StopWaiting was called, each Read returns Stopped until the port
        // is opened again.
        stop_ = false;
        return true;
    }

    bool Write(const std::uint8_t* data, std::size_t length) override {
        using Clock = std::chrono::steady_clock;
        // The limit of 10 seconds runs from the last bytes taken, not from the start. At 300 baud,
        // about 30 bytes a second, 1000 bytes need over half a minute and still go through.
        auto lastProgress = Clock::now();
        while (length > 0) {
            const ssize_t n = ::write(fd_, data, length);
            if (n > 0) {
                data += n;
                length -= static_cast<std::size_t>(n);
                lastProgress = Clock::now();
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // EAGAIN and a write of 0 bytes go on to the wait below.
            if (n < 0 && errno != EAGAIN) return Fail(std::strerror(errno));
            if (Clock::now() - lastProgress > std::chrono::seconds(10)) return Fail("the port takes no more bytes");
            // Waits in slices of 100 ms so that the time limit is checked in between. stop_ is not
            // looked at, so StopWaiting does not cut a Write short.
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return Fail("the port hung up");
        }
        return true;
    }

    ReadResult Read(std::uint8_t* out, std::size_t max) override {
        for (;;) {
            if (stop_.load()) return {ReadEnd::Stopped};
            pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                Fail(std::strerror(errno));
                return {ReadEnd::Failed};
            }
            // A stop goes before bytes that arrived with it; those stay unread. The wake-up byte
            // is left in the pipe, so a later Read would not sleep either.
            if (stop_.load() || (p[1].revents & POLLIN) != 0) return {ReadEnd::Stopped};
            // Bytes first: a pty whose far end went away may still hold some.
            if ((p[0].revents & POLLIN) != 0) {
                // max must be above 0: a read of no bytes returns 0 and would be taken for a
                // hang-up.
                const ssize_t n = ::read(fd_, out, max);
                if (n > 0) return {ReadEnd::Data, static_cast<std::size_t>(n)};
                // The bytes announced by poll() may be gone, or a signal came in between; neither
                // is a failure, so wait again.
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                Fail(n == 0 ? "the port hung up" : std::strerror(errno));
                return {ReadEnd::Failed};
            }
            if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                Fail("the port hung up");
                return {ReadEnd::Failed};
            }
        }
    }

    void StopWaiting() override {
        // The flag is set before the byte is written, so a reader woken by the byte finds it set,
        // and one that has not reached poll() yet sees it there. Without an open port there is no
        // pipe and the flag alone is set.
        stop_ = true;
        if (wake_[1] >= 0) {
            const char c = 1;
            [[maybe_unused]] ssize_t ignored = ::write(wake_[1], &c, 1);
        }
    }

    void Close() override {
        if (fd_ >= 0) {
            // Leave talks to the driver through the descriptor, so it has to come before close().
            lowLatency_.Leave(fd_);
            ::close(fd_);  // HUPCL, when set, drops DTR
        }
        fd_ = -1;
        for (int& fd : wake_) {
            if (fd >= 0) ::close(fd);
            // With all descriptors at -1 a second Close does nothing; Open, Refuse and the
            // destructor rely on that.
            fd = -1;
        }
    }

    std::string LastError() const override {
        // Returns a copy made under the lock. A later success does not clear the text, so it means
        // something only after a failure.
        std::lock_guard<std::mutex> guard(errorLock_);
        return error_;
    }

private:
    // Returns false so that a caller can record the reason and leave in one statement. The port
    // stays open.
    bool Fail(const std::string& why) {
        std::lock_guard<std::mutex> guard(errorLock_);
        error_ = device_ + ": " + why;
        return false;
    }
    // For failures inside Open: records the reason, then closes whatever was opened so far, so a
    // refused port is left unlocked and free for others.
    bool Refuse(const std::string& why) {
        Fail(why);
        Close();
        return false;
    }

    std::string device_;
    int fd_ = -1;
    posix::LowLatencyMode lowLatency_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    mutable std::mutex errorLock_;
    std::string error_;
};

}  // namespace

namespace platform {

std::unique_ptr<SerialPort> MakeSerialPort() { return std::make_unique<PosixSerialPort>(); }

// Maps the Windows names onto the legacy ports, which count from 0: "COM3" or "com3" becomes
// "/dev/ttyS2". The limit of six characters allows numbers up to 999 and keeps stoi in range.
// "COM0" and all other names come back unchanged.
std::string SerialDeviceName(const std::string& portName) {
    if (portName.size() > 3 && std::toupper(static_cast<unsigned char>(portName[0])) == 'C' &&
        std::toupper(static_cast<unsigned char>(portName[1])) == 'O' &&
        std::toupper(static_cast<unsigned char>(portName[2])) == 'M' && portName.size() <= 6 &&
        std::all_of(portName.begin() + 3, portName.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int n = std::stoi(portName.substr(3));
        if (n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
    }
    return portName;
}

std::vector<SerialDeviceInfo> ListSerialPorts() { return posix::ListSerialDevices({}); }

bool SerialPortPresent(const std::string& portName) {
    const std::string device = SerialDeviceName(portName);
    std::error_code ec;
    if (!std::filesystem::exists(device, ec)) return false;
    const std::string name = std::filesystem::path(device).filename().string();
    // "COM1" becomes /dev/ttyS0, whose node may exist without hardware, so the UART is asked for.
    // For a name such as /dev/ttyUSB0 the node itself is enough.
    if (name.size() > 4 && name.compare(0, 4, "ttyS") == 0) return posix::LegacyPortHasUart(device);
    return true;
}

}  // namespace platform

}  // namespace tarnwick
