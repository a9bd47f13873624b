// The serial port on Windows: an overlapped handle, comm events for the reader, and
// reads of exactly what the driver reports waiting.
#include <windows.h>

#include <algorithm>

#include "platform/win32/wide.h"
#include "serial/serial_port.h"

namespace tarnwick {
namespace {

std::string ErrorText(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? win32::Utf8(text) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message + " (error " + std::to_string(code) + ")";
}

// One overlapped request with an event of its own.
struct Overlapped {
    OVERLAPPED ov{};
    Overlapped() { ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() { CloseHandle(ov.hEvent); }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;
};

class WindowsSerialPort final : public SerialPort {
public:
    WindowsSerialPort()
        : m_Stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_WaitEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~WindowsSerialPort() override {
        Close();
        CloseHandle(m_Stop);
        CloseHandle(m_WaitEvent);
    }

    bool Open(const std::string& name, std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits,
              std::uint8_t byteSize) override {
        Close();
        ResetEvent(m_Stop);
        const std::wstring device = win32::Wide(platform::SerialDeviceName(name));
        m_Port = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
        if (m_Port == INVALID_HANDLE_VALUE) return Fail();
        if (!SetCommMask(m_Port, EV_RXCHAR | EV_TXEMPTY)) return FailAndClose();
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(m_Port, &dcb)) return FailAndClose();
        dcb.BaudRate = baudRate;
        dcb.ByteSize = byteSize;
        dcb.Parity = parity;
        dcb.StopBits = stopBits == 1 ? ONESTOPBIT : stopBits == 2 ? TWOSTOPBITS : ONE5STOPBITS;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        if (!SetCommState(m_Port, &dcb)) return FailAndClose();
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;  // a read returns at once with what is there
        if (!SetCommTimeouts(m_Port, &timeouts)) return FailAndClose();
        return true;
    }

    bool Write(const std::uint8_t* data, std::size_t length) override {
        std::size_t done = 0;
        while (done < length) {
            Overlapped request;
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, 1 << 20));
            if (!WriteFile(m_Port, data + done, chunk, &written, &request.ov)) {
                if (GetLastError() != ERROR_IO_PENDING) return Fail();
                if (WaitForSingleObject(request.ov.hEvent, kWriteLimitMs) != WAIT_OBJECT_0) {
                    // The device took nothing for the whole time: give the request up.
                    CancelIoEx(m_Port, &request.ov);
                    GetOverlappedResult(m_Port, &request.ov, &written, TRUE);
                    m_Error = "the port took no data for 10 s";
                    return false;
                }
                // Wine may signal the event a moment before the request's status is final:
                // collect the result with a wait rather than a peek.
                if (!GetOverlappedResult(m_Port, &request.ov, &written, TRUE)) return Fail();
            }
            done += written;
        }
        return true;
    }

    Wait WaitForInput() override {
        for (;;) {
            if (WaitForSingleObject(m_Stop, 0) == WAIT_OBJECT_0) return Wait::Stopped;
            const long waiting = Waiting();
            if (waiting < 0) return Wait::Failed;
            if (waiting > 0) return Wait::Input;
            // One event serves every comm-event wait: under Wine a wait ends (error 995)
            // every few milliseconds and is started again.
            OVERLAPPED request{};
            request.hEvent = m_WaitEvent;
            ResetEvent(m_WaitEvent);
            DWORD events = 0;
            if (!WaitCommEvent(m_Port, &events, &request)) {
                const DWORD error = GetLastError();
                // An ended wait (error 995) is simply started again.
                if (error == ERROR_OPERATION_ABORTED) continue;
                if (error != ERROR_IO_PENDING) return Fail(), Wait::Failed;
                const HANDLE handles[2] = {m_Stop, m_WaitEvent};
                const DWORD which = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
                if (which != WAIT_OBJECT_0 + 1) {
                    // Stopped (or the wait broke): the request must end before its record goes.
                    CancelIoEx(m_Port, &request);
                    DWORD ignored = 0;
                    GetOverlappedResult(m_Port, &request, &ignored, TRUE);
                    return which == WAIT_OBJECT_0 ? Wait::Stopped : Wait::Failed;
                }
                DWORD ignored = 0;
                if (!GetOverlappedResult(m_Port, &request, &ignored, TRUE)) {
                    if (GetLastError() == ERROR_OPERATION_ABORTED) continue;
                    return Fail(), Wait::Failed;
                }
            }
            // A comm event came (a byte, or the transmit buffer ran empty): look again.
        }
    }

    void StopWaiting() override { SetEvent(m_Stop); }

    long ReadAvailable(std::uint8_t* out, std::size_t max) override {
        // Only what the driver holds: a read of an empty buffer need not return at once.
        const long waiting = Waiting();
        if (waiting <= 0) return waiting;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(max, static_cast<std::size_t>(waiting)));
        Overlapped request;
        DWORD got = 0;
        if (!ReadFile(m_Port, out, wanted, &got, &request.ov)) {
            if (GetLastError() != ERROR_IO_PENDING) return Fail(), -1;
            if (!GetOverlappedResult(m_Port, &request.ov, &got, TRUE)) return Fail(), -1;
        }
        return static_cast<long>(got);
    }

    void Close() override {
        if (m_Port != INVALID_HANDLE_VALUE) CloseHandle(m_Port);
        m_Port = INVALID_HANDLE_VALUE;
    }

    std::string LastError() const override { return m_Error; }

private:
    static constexpr DWORD kWriteLimitMs = 10000;

    // Bytes the driver holds for reading, or -1 when the port failed.
    long Waiting() {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(m_Port, &errors, &status)) return Fail(), -1;
        return static_cast<long>(status.cbInQue);
    }

    bool Fail() {
        m_Error = ErrorText(GetLastError());
        return false;
    }

    bool FailAndClose() {
        Fail();
        Close();
        return false;
    }

    HANDLE m_Port = INVALID_HANDLE_VALUE;
    HANDLE m_Stop;
    HANDLE m_WaitEvent;  // the reader's comm-event waits
    std::string m_Error;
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

std::vector<SerialDeviceInfo> ListSerialPorts() {
    std::vector<SerialDeviceInfo> ports;
    wchar_t target[1024];
    for (int n = 1; n <= 256; ++n) {
        const std::wstring name = L"COM" + std::to_wstring(n);
        if (QueryDosDeviceW(name.c_str(), target, static_cast<DWORD>(std::size(target))) != 0)
            ports.push_back({win32::Utf8(name), "", ""});
    }
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.device < b.device; });
    return ports;
}

}  // namespace platform
}  // namespace tarnwick
