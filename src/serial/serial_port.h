#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

// One serial device, the way the channel (CSerialCommHelper) drives it. Each platform
// implements it once: POSIX with termios, a poll()-woken reader and a self-pipe;
// Win32 with an overlapped handle, WaitCommEvent and a stop event.
//
// Threads: the channel's reader thread calls WaitForInput and ReadAvailable; the
// sending thread (user interface or transfer worker) calls Write; the owner calls
// Open, StopWaiting and Close. Open and Close never run while another call is active,
// except that StopWaiting is made to interrupt a WaitForInput in progress.
class SerialPort {
public:
    enum class Wait {
        Input,    // bytes may be waiting: call ReadAvailable
        Stopped,  // StopWaiting was called (before or during the wait)
        Failed,   // the device reported an error or hung up (unplugged, pty closed)
    };

    virtual ~SerialPort() = default;

    // Opens `name` (UTF-8) for reading and writing, alone (a second opener is refused),
    // and sets the line: `baudRate` bits per second, `byteSize` data bits, `parity`
    // with the Win32 codes (0 none, 1 odd, 2 even, 3 mark, 4 space), `stopBits`
    // 1 = one, 2 = two, anything else one and a half (where the device has no 1.5,
    // two). DTR is asserted for as long as the port is open; DSR plays no part;
    // hardware handshake settings the device already had are kept. Reads return at
    // once with whatever has arrived; writes have no time limit of their own.
    // Name mapping is the platform's ("COM3" is \\.\COM3 on Windows, /dev/ttyS2 on
    // POSIX; a device path is used as it is). False on failure, with LastError() set;
    // nothing stays open then.
    virtual bool Open(const std::string& name, std::uint32_t baudRate, std::uint8_t parity,
                      std::uint8_t stopBits, std::uint8_t byteSize) = 0;

    // Writes all `length` bytes, waiting until the device has taken them. False when
    // the device failed (gone, or took nothing for about 10 s).
    virtual bool Write(const std::uint8_t* data, std::size_t length) = 0;

    // Blocks until input may be waiting, the device failed, or StopWaiting is called.
    // May return Input spuriously (a read then finds nothing); never returns Input
    // for ever without data (no busy loop on a quiet line).
    virtual Wait WaitForInput() = 0;

    // Makes the current and every later WaitForInput return Stopped, until the next
    // Open. Safe to call from any thread.
    virtual void StopWaiting() = 0;

    // Copies at most `max` bytes that have already arrived into `out` without
    // waiting: the number copied (0 when none), or -1 when the device failed.
    virtual long ReadAvailable(std::uint8_t* out, std::size_t max) = 0;

    // Closes the device (DTR drops). Safe on a port that is not open.
    virtual void Close() = 0;

    // Why the last Open, Write, WaitForInput or ReadAvailable failed (UTF-8).
    virtual std::string LastError() const = 0;
};

// A serial device found on this computer.
struct SerialDeviceInfo {
    std::string device;  // what Open takes: "/dev/ttyUSB0", "COM3"
    std::string alias;   // another name for it ("COM1" for /dev/ttyS0), or ""
    std::string byId;    // a stable name (/dev/serial/by-id/...), or ""
};

namespace platform {
std::unique_ptr<SerialPort> MakeSerialPort();
// The serial devices present, sorted by device name.
std::vector<SerialDeviceInfo> ListSerialPorts();
// The device a stored port name stands for: "COMn" -> /dev/ttyS(n-1) on POSIX;
// any other name as it is.
std::string SerialDeviceName(const std::string& portName);
}  // namespace platform

}  // namespace tarnwick
