#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "serial/serial_port.h"

namespace tarnwick {

// How a channel operation ended.
enum class SerialResult {
    Ok,
    WrongState,  // the channel is not in the state the call needs (Open: Closed; the rest: Started)
    TimedOut,    // the line stayed quiet for the whole wait
    PortFailed,  // the port would not open, or failed (gone, hung up): PortError() says why
};

// An auto-reset event: Set wakes one wait (or the next one), a wait consumes it.
class AutoResetEvent {
public:
    void Set();
    void Reset();
    // True when the event was set within `timeoutMs` (and is now reset again).
    bool WaitFor(int timeoutMs);
    bool IsSet();

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    bool m_Signalled = false;
};

// The receive buffer: bytes the reader thread took from the port, until a read takes them.
class CSerialBuffer {
public:
    CSerialBuffer() = default;
    CSerialBuffer(const CSerialBuffer&) = delete;
    CSerialBuffer& operator=(const CSerialBuffer&) = delete;
    virtual ~CSerialBuffer() = default;

    // Adds n bytes at the end; the caller holds the lock.
    void Append(const std::uint8_t* bytes, std::int32_t n);
    // Moves up to `max` unread bytes to the end of `out`; returns how many. A take that
    // leaves nothing unread empties the buffer and resets `dataEvent`.
    std::int32_t Take(std::string& out, std::int32_t max, AutoResetEvent& dataEvent);
    // Moves unread bytes to `out` up to and including the first `delimiter`; true when it
    // was among them. Emptying rule as Take.
    bool TakeUntil(std::string& out, std::uint8_t delimiter, AutoResetEvent& dataEvent);
    void Clear();
    void Lock() { m_Lock.lock(); }
    void Unlock() { m_Lock.unlock(); }

    // Snapshots for the channel and for tests.
    std::int32_t Unread() const { return m_Unread.load(); }
    std::int32_t ReadPos();
    std::size_t StoredBytes();

private:
    std::string m_Data;
    std::recursive_mutex m_Lock;
    std::int32_t m_ReadPos = 0;
    std::atomic<std::int32_t> m_Unread{0};  // read without m_Lock by UnreadCount
};

enum ChannelState : std::int32_t {
    Unset = 0,    // destroyed
    Closed = 1,   // no port, no reader thread
    Opened = 2,   // port open, reader running, received bytes discarded
    Started = 3,  // as Opened, received bytes kept; writes and reads allowed
};

// The serial channel to the CMM2: one port, a reader thread that moves received bytes
// into the receive buffer, and synchronous writes. Not copyable. The reader thread sleeps
// in the port's Read while the line is quiet.
class CSerialCommHelper {
public:
    explicit CSerialCommHelper(std::unique_ptr<SerialPort> port);
    CSerialCommHelper(const CSerialCommHelper&) = delete;
    CSerialCommHelper& operator=(const CSerialCommHelper&) = delete;
    // Closes a channel that is still open (its reader thread must not outlive it).
    virtual ~CSerialCommHelper();

    // portName is UTF-8. Ok with the state Opened, or PortFailed with nothing left open
    // (WrongState when the channel is open already).
    SerialResult Open(const std::string& portName, const LineSettings& line);
    void Start();
    void Close();
    // WrongState outside Started; PortFailed when the port failed to take the bytes.
    SerialResult Write(const void* data, std::uint32_t length);
    // Ok with exactly `count` bytes in `out`, or TimedOut with `out` empty after a wait
    // of `timeoutMs` without a byte (bytes taken by the call are then lost); PortFailed
    // at once when the port has failed and nothing is left to take.
    SerialResult ReadCount(std::string& out, std::int32_t count, int timeoutMs);
    // Ok with the bytes up to and including `delimiter`, or TimedOut with `out` empty
    // after 100 ms without a byte (bytes taken by the call are then lost).
    SerialResult ReadUntil(std::string& out, std::uint8_t delimiter);
    // As ReadUntil, but also TimedOut once `maxTotalMs` have passed since the call began,
    // so that a line that never pauses cannot hold the caller.
    SerialResult ReadUntil(std::string& out, std::uint8_t delimiter, int maxTotalMs);
    std::int32_t UnreadCount();

    ChannelState State() const { return m_State.load(); }
    // True once the port reported a failure (gone, hung up); reads then end at once
    // when no byte is left, and writes fail.
    bool PortFailed() const { return m_PortFailed.load(); }
    std::string PortError();
    // For tests: the buffer, and whether the reader thread still runs.
    CSerialBuffer& Buffer() { return m_Buffer; }
    bool ReaderRunning() const { return m_ReaderRunning.load(); }

private:
    void ReaderThread();
    // Keeps one received byte (Started) or drops it (Opened), and announces it.
    void Deliver(std::uint8_t byte);
    void MarkFailed();

    std::atomic<ChannelState> m_State{Closed};
    std::unique_ptr<SerialPort> m_Port;
    bool m_PortIsOpen = false;
    std::thread m_ReaderThread;
    AutoResetEvent m_DataEvent;
    CSerialBuffer m_Buffer;
    std::mutex m_Lock;  // taken only by UnreadCount
    std::atomic<bool> m_PortFailed{false};
    std::atomic<bool> m_ReaderRunning{false};
    std::mutex m_ErrorLock;
    std::string m_PortError;
};

}  // namespace tarnwick
