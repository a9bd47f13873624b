#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class StopBits : std::uint8_t { One, OneAndAHalf, Two };

// How the line runs. SEND DATA always uses 8 data bits, no parity, one stop bit.
struct LineSettings {
    std::uint32_t baudRate = 115200;
    std::uint8_t dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
};

// One serial device, the way the channel (SerialChannel) drives it. Each platform
// implements it once: POSIX with termios, poll() and a self-pipe; Win32 with an
// overlapped handle whose one-byte read stays pending until a byte comes, and a stop event.
//
// Threads: the channel's reader thread calls Read; the sending thread (user interface or
// transfer worker) calls Write; the owner calls Open, StopWaiting and Close. Open and
// Close never run while another call is active, except that StopWaiting is made to
// interrupt a Read in progress.
class SerialPort {
public:
    enum class ReadEnd {
        Data,     // `count` bytes (at least one) were copied
        Stopped,  // StopWaiting was called (before or during the wait)
        Failed,   // the device reported an error or hung up (unplugged, pty closed)
    };
    struct ReadResult {
        ReadEnd end = ReadEnd::Failed;
        std::size_t count = 0;
    };

    virtual ~SerialPort() = default;

    // Opens `name` (UTF-8) for reading and writing, alone (a second opener is refused),
    // and sets the line (where the device has no one and a half stop bits, two). DTR is
    // asserted for as long as the port is open; DSR plays no part; hardware handshake
    // settings the device already had are kept. Bytes that arrived before the port was
    // opened are dropped. Writes have no time limit of their own.
    // Name mapping is the platform's ("COM3" is \\.\COM3 on Windows, /dev/ttyS2 on
    // POSIX; a device path is used as it is). False on failure, with LastError() set;
    // nothing stays open then.
    virtual bool Open(const std::string& name, const LineSettings& line) = 0;

    // Writes all `length` bytes, waiting until the device has taken them. False when
    // the device failed (gone, or took nothing for about 10 s).
    virtual bool Write(const std::uint8_t* data, std::size_t length) = 0;

    // Blocks until at least one byte has arrived, the device failed, or StopWaiting is
    // called, then copies at most `max` of the bytes that are there. A quiet line costs
    // no CPU: the wait is the system's, with no time-outs to restart.
    virtual ReadResult Read(std::uint8_t* out, std::size_t max) = 0;

    // Makes the current and every later Read return Stopped, until the next Open. Safe
    // to call from any thread.
    virtual void StopWaiting() = 0;

    // Closes the device (DTR drops). Safe on a port that is not open.
    virtual void Close() = 0;

    // Why the last Open, Write or Read failed (UTF-8).
    virtual std::string LastError() const = 0;
};

// A serial device found on this computer.
struct SerialDeviceInfo {
    std::string device;  // what Open takes: "/dev/ttyUSB0", "COM3"
    std::string alias;   // another name for it ("COM1" for /dev/ttyS0), or ""
    std::string byId;    // a stable name (/dev/serial/by-id/...), or ""
    // What the USB device behind it says of itself, where the system tells (Linux).
    bool usb = false;
    std::uint16_t vendorId = 0, productId = 0;
    std::string product;        // the device's product string ("Pico"), or ""
    std::string manufacturer;   // or ""
    std::string interfaceName;  // the serial interface's own string ("Board CDC"), or ""
    // The USB device's serial number ("E6614C311B4A8E2B" on a PicoMite, its chip's id), or ""
    // where the device has none or the system does not tell (Windows). It stays when the
    // device comes back under another name, which is why --port takes it.
    std::string serialNumber;
};

namespace platform {
std::unique_ptr<SerialPort> MakeSerialPort();
// The serial devices present, sorted by device name.
std::vector<SerialDeviceInfo> ListSerialPorts();
// Whether the port is there to be opened: the device exists (and, for a legacy ttyS
// name, has a UART behind it).
bool SerialPortPresent(const std::string& portName);
// The device a stored port name stands for: "COMn" -> /dev/ttyS(n-1) on POSIX;
// any other name as it is.
std::string SerialDeviceName(const std::string& portName);
}  // namespace platform

}  // namespace tarnwick
