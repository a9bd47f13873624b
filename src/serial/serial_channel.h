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
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

// The receive buffer: bytes the reader thread took from the port, until a read takes them.
class ReceiveBuffer {
public:
    ReceiveBuffer() = default;
    ReceiveBuffer(const ReceiveBuffer&) = delete;
    ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;
    virtual ~ReceiveBuffer() = default;

    // Adds n bytes at the end; the caller holds the lock.
    void Append(const std::uint8_t* bytes, std::int32_t n);
    // Moves up to `max` unread bytes to the end of `out`; returns how many. A take that
    // leaves nothing unread empties the buffer and resets `dataEvent`.
    std::int32_t Take(std::string& out, std::int32_t max, AutoResetEvent& dataEvent);
    // Moves unread bytes to `out` up to and including the first `delimiter`; true when it
    // was among them. Emptying rule as Take.
    bool TakeUntil(std::string& out, std::uint8_t delimiter, AutoResetEvent& dataEvent);
    void Clear();
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

    // Snapshots for the channel and for tests.
    std::int32_t Unread() const { return unread_.load(); }
    std::int32_t ReadPos();
    std::size_t StoredBytes();

private:
    std::string data_;
    std::recursive_mutex lock_;
    std::int32_t readPos_ = 0;
    std::atomic<std::int32_t> unread_{0};  // read without lock_ by UnreadCount
};

enum class ChannelState : std::int32_t {
    Unset = 0,    // destroyed
    Closed = 1,   // no port, no reader thread
    Opened = 2,   // port open, reader running, received bytes discarded
    Started = 3,  // as Opened, received bytes kept; writes and reads allowed
};

// The serial channel to the CMM2: one port, a reader thread that moves received bytes
// into the receive buffer, and synchronous writes. Not copyable. The reader thread sleeps
// in the port's Read while the line is quiet.
class SerialChannel {
public:
    explicit SerialChannel(std::unique_ptr<SerialPort> port);
    SerialChannel(const SerialChannel&) = delete;
    SerialChannel& operator=(const SerialChannel&) = delete;
    // Closes a channel that is still open (its reader thread must not outlive it).
    virtual ~SerialChannel();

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

    ChannelState State() const { return state_.load(); }
    // True once the port reported a failure (gone, hung up); reads then end at once
    // when no byte is left, and writes fail.
    bool PortFailed() const { return portFailed_.load(); }
    std::string PortError();
    // For tests: the buffer, and whether the reader thread still runs.
    ReceiveBuffer& Buffer() { return buffer_; }
    bool ReaderRunning() const { return readerRunning_.load(); }

private:
    void ReaderThread();
    // Keeps one received byte (Started) or drops it (Opened), and announces it.
    void Deliver(std::uint8_t byte);
    void MarkFailed();

    std::atomic<ChannelState> state_{ChannelState::Closed};
    std::unique_ptr<SerialPort> port_;
    bool portIsOpen_ = false;
    std::thread readerThread_;
    AutoResetEvent dataEvent_;
    ReceiveBuffer buffer_;
    std::mutex lock_;  // taken only by UnreadCount
    std::atomic<bool> portFailed_{false};
    std::atomic<bool> readerRunning_{false};
    std::mutex errorLock_;
    std::string portError_;
};

}  // namespace tarnwick
