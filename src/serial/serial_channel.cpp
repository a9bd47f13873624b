#include "serial/serial_channel.h"

#include <chrono>
#include <future>
#include <system_error>

namespace tarnwick {

using SteadyClock = std::chrono::steady_clock;

// ---- AutoResetEvent ----------------------------------------------------------------

void AutoResetEvent::Set() {
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Signalled = true;
    }
    m_Cv.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Signalled = false;
}

bool AutoResetEvent::WaitFor(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!m_Cv.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                       [this] { return m_Signalled; }))
        return false;
    m_Signalled = false;
    return true;
}

bool AutoResetEvent::IsSet() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Signalled;
}

// ---- CSerialBuffer -----------------------------------------------------------------

void CSerialBuffer::Append(const std::uint8_t* bytes, std::int32_t n) {
    if (n <= 0) return;
    m_Data.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    m_Unread += n;
}

std::int32_t CSerialBuffer::Take(std::string& out, std::int32_t max, AutoResetEvent& dataEvent) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    const std::int32_t unread = m_Unread.load();
    const std::int32_t k = max < unread ? (max < 0 ? 0 : max) : unread;
    out.append(m_Data, static_cast<std::size_t>(m_ReadPos), static_cast<std::size_t>(k));
    m_ReadPos += k;
    m_Unread -= k;
    if (m_Unread.load() == 0) {
        Clear();
        dataEvent.Reset();
    }
    return k;
}

bool CSerialBuffer::TakeUntil(std::string& out, std::uint8_t delimiter, AutoResetEvent& dataEvent) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (m_Unread.load() == 0) return false;
    bool found = false;
    std::int32_t moved = 0;
    while (m_Unread.load() > 0) {
        const char c = m_Data[static_cast<std::size_t>(m_ReadPos + moved)];
        out.push_back(c);
        ++moved;
        --m_Unread;
        if (static_cast<std::uint8_t>(c) == delimiter) {
            found = true;
            break;
        }
    }
    m_ReadPos += moved;
    if (m_Unread.load() == 0) {
        Clear();
        dataEvent.Reset();
    }
    return found;
}

void CSerialBuffer::Clear() {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_Data.clear();
    m_ReadPos = 0;
    m_Unread = 0;
}

std::int32_t CSerialBuffer::ReadPos() {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_ReadPos;
}

std::size_t CSerialBuffer::StoredBytes() {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_Data.size();
}

// ---- CSerialCommHelper -------------------------------------------------------------

CSerialCommHelper::CSerialCommHelper(std::unique_ptr<SerialPort> port) : m_Port(std::move(port)) {}

CSerialCommHelper::~CSerialCommHelper() {
    if (m_ReaderThread.joinable() || m_PortIsOpen) Close();
    m_State = Unset;
}

SerialStatus CSerialCommHelper::Open(const std::string& portName, std::uint32_t baudRate, std::uint8_t parity,
                                     std::uint8_t stopBits, std::uint8_t byteSize) {
    if (!m_Port || m_State.load() != Closed) return E_FAIL;
    m_DataEvent.Reset();
    m_PortFailed = false;
    if (!m_Port->Open(portName, baudRate, parity, stopBits, byteSize)) {
        std::lock_guard<std::mutex> guard(m_ErrorLock);
        m_PortError = m_Port->LastError();
        return E_FAIL;
    }
    m_PortIsOpen = true;
    // The reader runs before Open returns, as a started-event handshake would ensure.
    std::promise<void> started;
    auto running = started.get_future();
    try {
        m_ReaderThread = std::thread([this, &started] {
            m_ReaderRunning = true;
            started.set_value();
            ReaderThread();
            m_ReaderRunning = false;
        });
    } catch (const std::system_error&) {
        m_Port->Close();
        m_PortIsOpen = false;
        return E_FAIL;
    }
    running.wait();
    m_State = Opened;
    return kSerialOk;
}

void CSerialCommHelper::Start() { m_State = Started; }

SerialStatus CSerialCommHelper::Close() {
    if (m_Port) m_Port->StopWaiting();
    if (m_ReaderThread.joinable()) m_ReaderThread.join();
    if (m_Port && m_PortIsOpen) m_Port->Close();
    m_PortIsOpen = false;
    m_DataEvent.Reset();
    m_State = Closed;
    return kSerialOk;
}

void CSerialCommHelper::ReaderThread() {
    for (;;) {
        switch (m_Port->WaitForInput()) {
            case SerialPort::Wait::Stopped:
                return;
            case SerialPort::Wait::Failed:
                MarkFailed();
                return;
            case SerialPort::Wait::Input:
                if (!ReadPass()) {
                    MarkFailed();
                    return;
                }
                break;
        }
    }
}

// One wake-up moves at most one byte, so that every byte added is announced on its own.
bool CSerialCommHelper::ReadPass() {
    m_Buffer.Lock();
    std::uint8_t byte = 0;
    const long got = m_Port->ReadAvailable(&byte, 1);
    if (got == 1) m_Buffer.Append(&byte, 1);
    if (m_State.load() == Started) {
        m_Buffer.Unlock();
        if (got == 1) m_DataEvent.Set();
    } else {
        m_Buffer.Clear();
        m_Buffer.Unlock();
    }
    return got >= 0;
}

void CSerialCommHelper::MarkFailed() {
    {
        std::lock_guard<std::mutex> guard(m_ErrorLock);
        m_PortError = m_Port->LastError();
    }
    m_PortFailed = true;
    m_DataEvent.Set();  // a waiting read looks again and finds the failure
}

std::string CSerialCommHelper::PortError() {
    std::lock_guard<std::mutex> guard(m_ErrorLock);
    return m_PortError;
}

SerialStatus CSerialCommHelper::Write(const void* data, std::uint32_t length) {
    if (m_State.load() != Started || m_PortFailed.load()) return E_FAIL;
    if (!m_Port->Write(static_cast<const std::uint8_t*>(data), length)) {
        MarkFailed();
        return E_FAIL;
    }
    return kSerialOk;
}

SerialStatus CSerialCommHelper::ReadCount(std::string& out, std::int32_t count, int timeoutMs) {
    out.clear();
    if (m_State.load() != Started) return E_FAIL;
    std::string local;
    m_Buffer.Take(local, count, m_DataEvent);
    while (static_cast<std::int32_t>(local.size()) < count) {
        if (m_PortFailed.load() && m_Buffer.Unread() == 0) return E_FAIL;
        if (!m_DataEvent.WaitFor(timeoutMs)) return E_FAIL;
        m_Buffer.Take(local, count - static_cast<std::int32_t>(local.size()), m_DataEvent);
    }
    out = std::move(local);
    return kSerialOk;
}

SerialStatus CSerialCommHelper::ReadUntil(std::string& out, std::uint8_t delimiter) {
    return ReadUntil(out, delimiter, -1);
}

SerialStatus CSerialCommHelper::ReadUntil(std::string& out, std::uint8_t delimiter, int maxTotalMs) {
    constexpr int kSilenceMs = 100;
    out.clear();
    if (m_State.load() != Started) return E_FAIL;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(maxTotalMs);
    std::string local;
    if (m_Buffer.TakeUntil(local, delimiter, m_DataEvent)) {
        out = std::move(local);
        return kSerialOk;
    }
    for (;;) {
        if (m_PortFailed.load() && m_Buffer.Unread() == 0) return E_FAIL;
        int wait = kSilenceMs;
        if (maxTotalMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
            if (left <= 0) return E_FAIL;
            if (left < wait) wait = static_cast<int>(left);
        }
        if (!m_DataEvent.WaitFor(wait)) return E_FAIL;  // silence, or the total limit
        if (m_Buffer.TakeUntil(local, delimiter, m_DataEvent)) {
            out = std::move(local);
            return kSerialOk;
        }
    }
}

std::int32_t CSerialCommHelper::UnreadCount() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Buffer.Unread();
}

}  // namespace tarnwick
