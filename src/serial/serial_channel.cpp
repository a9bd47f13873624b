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

SerialResult CSerialCommHelper::Open(const std::string& portName, const LineSettings& line) {
    if (!m_Port || m_State.load() != Closed) return SerialResult::WrongState;
    m_DataEvent.Reset();
    m_PortFailed = false;
    if (!m_Port->Open(portName, line)) {
        std::lock_guard<std::mutex> guard(m_ErrorLock);
        m_PortError = m_Port->LastError();
        return SerialResult::PortFailed;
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
    } catch (const std::system_error& e) {
        m_Port->Close();
        m_PortIsOpen = false;
        std::lock_guard<std::mutex> guard(m_ErrorLock);
        m_PortError = std::string("no reader thread: ") + e.what();
        return SerialResult::PortFailed;
    }
    running.wait();
    m_State = Opened;
    return SerialResult::Ok;
}

void CSerialCommHelper::Start() { m_State = Started; }

void CSerialCommHelper::Close() {
    if (m_Port) m_Port->StopWaiting();
    if (m_ReaderThread.joinable()) m_ReaderThread.join();
    if (m_Port && m_PortIsOpen) m_Port->Close();
    m_PortIsOpen = false;
    m_DataEvent.Reset();
    m_State = Closed;
}

// One byte per read, each announced on its own; the buffer's lock is never held while
// the port is waited for.
void CSerialCommHelper::ReaderThread() {
    for (;;) {
        std::uint8_t byte = 0;
        const SerialPort::ReadResult read = m_Port->Read(&byte, 1);
        switch (read.end) {
            case SerialPort::ReadEnd::Stopped:
                return;
            case SerialPort::ReadEnd::Failed:
                MarkFailed();
                return;
            case SerialPort::ReadEnd::Data:
                if (read.count == 1) Deliver(byte);
                break;
        }
    }
}

void CSerialCommHelper::Deliver(std::uint8_t byte) {
    m_Buffer.Lock();
    m_Buffer.Append(&byte, 1);
    if (m_State.load() == Started) {
        m_Buffer.Unlock();
        m_DataEvent.Set();
    } else {
        m_Buffer.Clear();
        m_Buffer.Unlock();
    }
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

SerialResult CSerialCommHelper::Write(const void* data, std::uint32_t length) {
    if (m_State.load() != Started) return SerialResult::WrongState;
    if (m_PortFailed.load()) return SerialResult::PortFailed;
    if (!m_Port->Write(static_cast<const std::uint8_t*>(data), length)) {
        MarkFailed();
        return SerialResult::PortFailed;
    }
    return SerialResult::Ok;
}

SerialResult CSerialCommHelper::ReadCount(std::string& out, std::int32_t count, int timeoutMs) {
    out.clear();
    if (m_State.load() != Started) return SerialResult::WrongState;
    std::string local;
    m_Buffer.Take(local, count, m_DataEvent);
    while (static_cast<std::int32_t>(local.size()) < count) {
        if (m_PortFailed.load() && m_Buffer.Unread() == 0) return SerialResult::PortFailed;
        if (!m_DataEvent.WaitFor(timeoutMs)) return SerialResult::TimedOut;
        m_Buffer.Take(local, count - static_cast<std::int32_t>(local.size()), m_DataEvent);
    }
    out = std::move(local);
    return SerialResult::Ok;
}

SerialResult CSerialCommHelper::ReadUntil(std::string& out, std::uint8_t delimiter) {
    return ReadUntil(out, delimiter, -1);
}

SerialResult CSerialCommHelper::ReadUntil(std::string& out, std::uint8_t delimiter, int maxTotalMs) {
    constexpr int kSilenceMs = 100;
    out.clear();
    if (m_State.load() != Started) return SerialResult::WrongState;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(maxTotalMs);
    std::string local;
    if (m_Buffer.TakeUntil(local, delimiter, m_DataEvent)) {
        out = std::move(local);
        return SerialResult::Ok;
    }
    for (;;) {
        if (m_PortFailed.load() && m_Buffer.Unread() == 0) return SerialResult::PortFailed;
        int wait = kSilenceMs;
        if (maxTotalMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
            if (left <= 0) return SerialResult::TimedOut;
            if (left < wait) wait = static_cast<int>(left);
        }
        if (!m_DataEvent.WaitFor(wait)) return SerialResult::TimedOut;  // silence, or the total limit
        if (m_Buffer.TakeUntil(local, delimiter, m_DataEvent)) {
            out = std::move(local);
            return SerialResult::Ok;
        }
    }
}

std::int32_t CSerialCommHelper::UnreadCount() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Buffer.Unread();
}

}  // namespace tarnwick
