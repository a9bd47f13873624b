/*
 * Turns the byte stream of a serial port into blocking reads with time limits. A reader thread
 * blocks in the port, appends each byte to the receive buffer and sets the data event; ReadCount
 * and ReadUntil first drain the buffer, then sleep on that event until more comes. Open leaves
 * received bytes discarded, so Start must follow before reads and writes are accepted. A port
 * failure takes the same path: its flag is set before the event, so a sleeping read wakes, finds
 * the buffer empty and reports it.
 */
#include "serial/serial_channel.h"

#include <chrono>
#include <future>
#include <system_error>

namespace tarnwick {

using SteadyClock = std::chrono::steady_clock;

// ---- AutoResetEvent ----------------------------------------------------------------

void AutoResetEvent::Set() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Several sets before one wait merge into a single wake-up, so a woken read cannot count
        // bytes by events and has to look in the buffer.
        signalled_ = true;
    }
    cv_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = false;
}

bool AutoResetEvent::WaitFor(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate catches a Set made before the wait and ignores spurious wake-ups; a negative
    // timeout counts as 0 and just polls.
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs), [this] { return signalled_; }))
        return false;
    signalled_ = false;
    return true;
}

bool AutoResetEvent::IsSet() {
    std::lock_guard<std::mutex> guard(mutex_);
    return signalled_;
}

// ---- ReceiveBuffer -----------------------------------------------------------------

void ReceiveBuffer::Append(const std::uint8_t* bytes, std::int32_t n) {
    if (n <= 0) return;
    data_.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    unread_ += n;
}

std::int32_t ReceiveBuffer::Take(std::string& out, std::int32_t max, AutoResetEvent& dataEvent) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const std::int32_t unread = unread_.load();
    // With 3 bytes unread, a max of 5 gives 3, a max of 2 gives 2 and -1 gives 0.
    const std::int32_t k = max < unread ? (max < 0 ? 0 : max) : unread;
    out.append(data_, static_cast<std::size_t>(readPos_), static_cast<std::size_t>(k));
    readPos_ += k;
    unread_ -= k;
    // Taken bytes stay in data_ until nothing is unread, so readPos_ plus unread_ equals the
    // stored size. Resetting the event under the buffer lock cannot lose a byte: one appended
    // later brings its own Set.
    if (unread_.load() == 0) {
        Clear();
        dataEvent.Reset();
    }
    return k;
}

bool ReceiveBuffer::TakeUntil(std::string& out, std::uint8_t delimiter, AutoResetEvent& dataEvent) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (unread_.load() == 0) return false;
    bool found = false;
    std::int32_t moved = 0;
    // Without a delimiter all unread bytes move to out; ReadUntil keeps that piece and appends to
    // it after its next wait.
    while (unread_.load() > 0) {
        const char c = data_[static_cast<std::size_t>(readPos_) + static_cast<std::size_t>(moved)];
        out.push_back(c);
        ++moved;
        --unread_;
        if (static_cast<std::uint8_t>(c) == delimiter) {
            found = true;
            break;
        }
    }
    readPos_ += moved;
    if (unread_.load() == 0) {
        Clear();
        dataEvent.Reset();
    }
    return found;
}

void ReceiveBuffer::Clear() {
    // Take, TakeUntil and Deliver call this with the lock already held, which only a recursive
    // mutex allows.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    data_.clear();
    readPos_ = 0;
    unread_ = 0;
}

std::int32_t ReceiveBuffer::ReadPos() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return readPos_;
}

std::size_t ReceiveBuffer::StoredBytes() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return data_.size();
}

// ---- SerialChannel -------------------------------------------------------------

SerialChannel::SerialChannel(std::unique_ptr<SerialPort> port) : port_(std::move(port)) {}

SerialChannel::~SerialChannel() {
    if (readerThread_.joinable() || portIsOpen_) Close();
    state_ = ChannelState::Unset;
}

SerialResult SerialChannel::Open(const std::string& portName, const LineSettings& line) {
    if (!port_ || state_.load() != ChannelState::Closed) return SerialResult::WrongState;
    dataEvent_.Reset();
    portFailed_ = false;
    if (!port_->Open(portName, line)) {
        std::lock_guard<std::mutex> guard(errorLock_);
        portError_ = port_->LastError();
        return SerialResult::PortFailed;
    }
    portIsOpen_ = true;
    // The reader runs before Open returns, as a started-event handshake would ensure.
    std::promise<void> started;
    auto running = started.get_future();
    try {
        readerThread_ = std::thread([this, &started] {
            readerRunning_ = true;
            started.set_value();
            ReaderThread();
            readerRunning_ = false;
        });
    } catch (const std::system_error& e) {
        // Without a reader the port is closed again and the state stays Closed, so Open can be
        // tried anew.
        port_->Close();
        portIsOpen_ = false;
        std::lock_guard<std::mutex> guard(errorLock_);
        portError_ = std::string("no reader thread: ") + e.what();
        return SerialResult::PortFailed;
    }
    running.wait();
    // Bytes the reader gets before this line are dropped too, as Deliver keeps them only in
    // Started.
    state_ = ChannelState::Opened;
    return SerialResult::Ok;
}

void SerialChannel::Start() { state_ = ChannelState::Started; }

void SerialChannel::Close() {
    // The order matters: StopWaiting frees a reader blocked on a quiet line, or join would hang,
    // and the port is closed only once no Read can be running.
    if (port_) port_->StopWaiting();
    if (readerThread_.joinable()) readerThread_.join();
    if (port_ && portIsOpen_) port_->Close();
    portIsOpen_ = false;
    dataEvent_.Reset();
    state_ = ChannelState::Closed;
}

// One byte per read, each announced on its own; the buffer's lock is never held while
// the port is waited for.
void SerialChannel::ReaderThread() {
    for (;;) {
        std::uint8_t byte = 0;
        const SerialPort::ReadResult read = port_->Read(&byte, 1);
        switch (read.end) {
            case SerialPort::ReadEnd::Stopped: return;
            case SerialPort::ReadEnd::Failed: MarkFailed(); return;
            case SerialPort::ReadEnd::Data:
                if (read.count == 1) Deliver(byte);
                break;
        }
    }
}

void SerialChannel::Deliver(std::uint8_t byte) {
    buffer_.Lock();
    buffer_.Append(&byte, 1);
    if (state_.load() == ChannelState::Started) {
        // Unlocking before Set keeps the woken read from running into the buffer lock. A read may
        // take the byte in between and leave a stale event, which costs a later wait one empty
        // pass.
        buffer_.Unlock();
        dataEvent_.Set();
    } else {
        buffer_.Clear();
        buffer_.Unlock();
    }
}

void SerialChannel::MarkFailed() {
    {
        std::lock_guard<std::mutex> guard(errorLock_);
        portError_ = port_->LastError();
    }
    portFailed_ = true;
    dataEvent_.Set();  // a waiting read looks again and finds the failure
}

std::string SerialChannel::PortError() {
    std::lock_guard<std::mutex> guard(errorLock_);
    return portError_;
}

SerialResult SerialChannel::Write(const void* data, std::uint32_t length) {
    if (state_.load() != ChannelState::Started) return SerialResult::WrongState;
    if (portFailed_.load()) return SerialResult::PortFailed;
    if (!port_->Write(static_cast<const std::uint8_t*>(data), length)) {
        MarkFailed();
        return SerialResult::PortFailed;
    }
    return SerialResult::Ok;
}

SerialResult SerialChannel::ReadCount(std::string& out, std::int32_t count, int timeoutMs) {
    out.clear();
    if (state_.load() != ChannelState::Started) return SerialResult::WrongState;
    std::string local;
    // Bytes may already be there with their event consumed by an earlier call, so look before
    // waiting.
    buffer_.Take(local, count, dataEvent_);
    while (static_cast<std::int32_t>(local.size()) < count) {
        if (portFailed_.load() && buffer_.Unread() == 0) return SerialResult::PortFailed;
        // The timeout restarts with each wake-up: with a count of 3 and 100 ms, bytes arriving 90
        // ms apart succeed after 270 ms.
        if (!dataEvent_.WaitFor(timeoutMs)) return SerialResult::TimedOut;
        buffer_.Take(local, count - static_cast<std::int32_t>(local.size()), dataEvent_);
    }
    out = std::move(local);
    return SerialResult::Ok;
}

SerialResult SerialChannel::ReadUntil(std::string& out, std::uint8_t delimiter) {
    return ReadUntil(out, delimiter, -1);
}

SerialResult SerialChannel::ReadUntil(std::string& out, std::uint8_t delimiter, int maxTotalMs) {
    constexpr int kSilenceMs = 100;
    out.clear();
    if (state_.load() != ChannelState::Started) return SerialResult::WrongState;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(maxTotalMs);
    std::string local;
    if (buffer_.TakeUntil(local, delimiter, dataEvent_)) {
        out = std::move(local);
        return SerialResult::Ok;
    }
    for (;;) {
        if (portFailed_.load() && buffer_.Unread() == 0) return SerialResult::PortFailed;
        int wait = kSilenceMs;
        // A negative limit means none. With a limit of 250 ms and 180 gone, 70 are left, so the
        // wait shrinks from 100 to 70.
        if (maxTotalMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
            if (left <= 0) return SerialResult::TimedOut;
            if (left < wait) wait = static_cast<int>(left);
        }
        if (!dataEvent_.WaitFor(wait)) return SerialResult::TimedOut;  // silence, or the total limit
        if (buffer_.TakeUntil(local, delimiter, dataEvent_)) {
            out = std::move(local);
            return SerialResult::Ok;
        }
    }
}

std::int32_t SerialChannel::UnreadCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return buffer_.Unread();
}

}  // namespace tarnwick
