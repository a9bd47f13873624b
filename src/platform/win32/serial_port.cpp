// The serial port on Windows: an overlapped handle with no read time-outs. The reader
// reads what the driver already holds, or else one byte whose read stays pending until
// the byte comes: a quiet line costs no CPU. (A comm-event wait would not do: under Wine
// a pending WaitCommEvent ends every few milliseconds and has to be started again.)
#include "serial/serial_port.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

#include "platform/win32/system_error.h"
#include "platform/win32/wide.h"

namespace tarnwick {
namespace {

// One overlapped request with an event of its own.
struct Overlapped {
    OVERLAPPED ov{};
    Overlapped() { ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() { CloseHandle(ov.hEvent); }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;
};

BYTE ParityCode(Parity parity) {
    switch (parity) {
        case Parity::Odd: return ODDPARITY;
        case Parity::Even: return EVENPARITY;
        case Parity::Mark: return MARKPARITY;
        case Parity::Space: return SPACEPARITY;
        default: return NOPARITY;
    }
}

BYTE StopBitsCode(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::Two: return TWOSTOPBITS;
        case StopBits::OneAndAHalf: return ONE5STOPBITS;
        default: return ONESTOPBIT;
    }
}

class WindowsSerialPort final : public SerialPort {
public:
    WindowsSerialPort() : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~WindowsSerialPort() override {
        Close();
        CloseHandle(stop_);
    }

    bool Open(const std::string& name, const LineSettings& line) override {
        Close();
        ResetEvent(stop_);
        const std::wstring device = win32::Wide(platform::SerialDeviceName(name));
        port_ = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
        if (port_ == INVALID_HANDLE_VALUE) return Fail();
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(port_, &dcb)) return FailAndClose();
        dcb.BaudRate = line.baudRate;
        dcb.ByteSize = line.dataBits;
        dcb.Parity = ParityCode(line.parity);
        dcb.StopBits = StopBitsCode(line.stopBits);
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        if (!SetCommState(port_, &dcb)) return FailAndClose();
        // No time-outs at all: a read ends when it has every byte it asked for. Reads ask
        // only for bytes the driver holds, or for one byte, whose read then sleeps until
        // it comes; writes are bounded by Write itself.
        COMMTIMEOUTS timeouts{};
        if (!SetCommTimeouts(port_, &timeouts)) return FailAndClose();
        // What came before the port was ours (the end of an earlier session) is not an answer.
        PurgeComm(port_, PURGE_RXCLEAR);
        return true;
    }

    bool Write(const std::uint8_t* data, std::size_t length) override {
        std::size_t done = 0;
        while (done < length) {
            Overlapped request;
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, 1 << 20));
            if (!WriteFile(port_, data + done, chunk, &written, &request.ov)) {
                if (GetLastError() != ERROR_IO_PENDING) return Fail();
                if (WaitForSingleObject(request.ov.hEvent, kWriteLimitMs) != WAIT_OBJECT_0) {
                    // The device took nothing for the whole time: give the request up.
                    CancelIoEx(port_, &request.ov);
                    GetOverlappedResult(port_, &request.ov, &written, TRUE);
                    return Fail("the port took no data for 10 s");
                }
                // Wine may signal the event a moment before the request's status is final:
                // collect the result with a wait rather than a peek.
                if (!GetOverlappedResult(port_, &request.ov, &written, TRUE)) return Fail();
            }
            done += written;
        }
        return true;
    }

    ReadResult Read(std::uint8_t* out, std::size_t max) override {
        if (max == 0) return {ReadEnd::Data, 0};
        for (;;) {
            if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return {ReadEnd::Stopped};
            const long waiting = Waiting();
            if (waiting < 0) return {ReadEnd::Failed};
            // What the driver holds comes at once; on an empty line, one byte is asked for.
            const DWORD wanted =
                waiting > 0 ? static_cast<DWORD>(std::min<std::size_t>(max, static_cast<std::size_t>(waiting))) : 1;
            Overlapped request;
            DWORD got = 0;
            if (!ReadFile(port_, out, wanted, &got, &request.ov)) {
                if (GetLastError() != ERROR_IO_PENDING) return Fail(), ReadResult{ReadEnd::Failed};
                const HANDLE handles[2] = {stop_, request.ov.hEvent};
                const DWORD which = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
                if (which != WAIT_OBJECT_0 + 1) {
                    // Stopped (or the wait broke): the request must end before its record
                    // goes, and a byte it took in the meantime is not lost.
                    CancelIoEx(port_, &request.ov);
                    if (GetOverlappedResult(port_, &request.ov, &got, TRUE) && got > 0) return {ReadEnd::Data, got};
                    if (which == WAIT_OBJECT_0) return {ReadEnd::Stopped};
                    return Fail(), ReadResult{ReadEnd::Failed};
                }
                if (!GetOverlappedResult(port_, &request.ov, &got, TRUE)) {
                    if (GetLastError() == ERROR_OPERATION_ABORTED) continue;  // ended by the system: ask again
                    return Fail(), ReadResult{ReadEnd::Failed};
                }
            }
            if (got > 0) return {ReadEnd::Data, got};
        }
    }

    void StopWaiting() override { SetEvent(stop_); }

    void Close() override {
        if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
        port_ = INVALID_HANDLE_VALUE;
    }

    std::string LastError() const override {
        std::lock_guard<std::mutex> guard(errorLock_);
        return error_;
    }

private:
    static constexpr DWORD kWriteLimitMs = 10000;

    // Bytes the driver holds for reading, or -1 when the port failed.
    long Waiting() {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(port_, &errors, &status)) return Fail(), -1;
        return static_cast<long>(status.cbInQue);
    }

    bool Fail() { return Fail(win32::DescribeSystemError(GetLastError())); }
    bool Fail(const std::string& why) {
        std::lock_guard<std::mutex> guard(errorLock_);
        error_ = why;
        return false;
    }

    bool FailAndClose() {
        Fail();
        Close();
        return false;
    }

    HANDLE port_ = INVALID_HANDLE_VALUE;
    HANDLE stop_;                   // manual-reset: once set, every Read ends until the next Open
    mutable std::mutex errorLock_;  // the reader and the writer may fail at the same time
    std::string error_;
};

}  // namespace

namespace platform {

std::unique_ptr<SerialPort> MakeSerialPort() { return std::make_unique<WindowsSerialPort>(); }

std::string SerialDeviceName(const std::string& portName) {
    // "COM10" and above open only through the device namespace; it serves COM1..COM9 as well.
    if (portName.size() > 3 && _strnicmp(portName.c_str(), "COM", 3) == 0 &&
        portName.find_first_not_of("0123456789", 3) == std::string::npos)
        return "\\\\.\\" + portName;
    return portName;
}

bool SerialPortPresent(const std::string& portName) {
    if (portName.size() <= 3 || _strnicmp(portName.c_str(), "COM", 3) != 0) return true;  // a path: Open tells
    wchar_t target[1024];
    return QueryDosDeviceW(win32::Wide(portName).c_str(), target, static_cast<DWORD>(std::size(target))) != 0;
}

std::vector<SerialDeviceInfo> ListSerialPorts() {
    std::vector<SerialDeviceInfo> ports;
    wchar_t target[1024];
    for (int n = 1; n <= 256; ++n) {
        const std::wstring name = L"COM" + std::to_wstring(n);
        if (QueryDosDeviceW(name.c_str(), target, static_cast<DWORD>(std::size(target))) != 0) {
            SerialDeviceInfo info;
            info.device = win32::Utf8(name);
            ports.push_back(std::move(info));
        }
    }
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.device < b.device; });
    return ports;
}

}  // namespace platform
}  // namespace tarnwick
