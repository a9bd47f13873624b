#include "serial/xmodem_receiver.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "common/deadline.h"
#include "serial/xmodem_sender.h"

namespace tarnwick {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Reads are cut into pieces this long so that a stop is seen soon.
constexpr int kPollMs = 100;
constexpr std::size_t kBlockData = 128;
constexpr std::int32_t kBodyLength = 2 + kBlockData + 1;  // number, inverse, data, sum

}  // namespace

XmodemReceiver::XmodemReceiver(SerialChannel& line, XmodemSink& sink, StopCheck stopRequested,
                               XmodemReceiveTiming timing)
    : line_(line), sink_(sink), stop_(std::move(stopRequested)), timing_(timing) {
    if (!stop_) stop_ = [] { return false; };
    timing_.tries = std::max(timing_.tries, 1);
    timing_.startNaks = std::max(timing_.startNaks, 1);
}

XmodemReceiveOutcome XmodemReceiver::Receive() {
    if (!Put(kNak)) return End(XmodemReceiveEnd::PortLost);
    ++naks_;
    std::uint8_t expected = 1;
    bool started = false;  // a block has begun to come: the sender heard us
    int failures = 0;      // of the block expected now, in a row
    // A damaged or missing block is refused with NAK, until it has failed too often.
    const auto refuse = [&](std::string seen) -> std::optional<XmodemReceiveOutcome> {
        if (!Purge(seen)) return End(XmodemReceiveEnd::PortLost);
        if (EndsInCancel(seen)) return End(XmodemReceiveEnd::SenderCancelled);
        if (++failures >= timing_.tries) return Abort(XmodemReceiveEnd::TooManyErrors);
        if (!Put(kNak)) return End(XmodemReceiveEnd::PortLost);
        ++retries_;
        return std::nullopt;
    };
    for (;;) {
        switch (AwaitStart(started ? timing_.blockWaitMs : timing_.nakIntervalMs)) {
            case Wait::Stopped: return Abort(XmodemReceiveEnd::Stopped);
            case Wait::PortLost: return End(XmodemReceiveEnd::PortLost);
            case Wait::NotStarted: return End(XmodemReceiveEnd::NotStarted);
            case Wait::Can: return End(XmodemReceiveEnd::SenderCancelled);
            case Wait::Eot:
                if (!Put(kAck)) return End(XmodemReceiveEnd::PortLost);
                return End(XmodemReceiveEnd::Received);
            case Wait::Quiet:
                if (started) {
                    if (auto ended = refuse("")) return *ended;
                    continue;
                }
                if (naks_ >= static_cast<std::uint32_t>(timing_.startNaks)) return Abort(XmodemReceiveEnd::NoSender);
                if (!Put(kNak)) return End(XmodemReceiveEnd::PortLost);
                ++naks_;
                continue;
            case Wait::Garbage:
                if (auto ended = refuse("")) return *ended;
                continue;
            case Wait::Soh: break;
        }
        started = true;
        std::uint8_t number = 0;
        std::uint8_t data[kBlockData];
        std::string body;
        switch (ReadBody(number, data, body)) {
            case Body::PortLost: return End(XmodemReceiveEnd::PortLost);
            case Body::Damaged:
                if (auto ended = refuse(body)) return *ended;
                continue;
            case Body::Good: break;
        }
        if (number == expected) {
            if (!sink_.Write(data, kBlockData)) return Abort(XmodemReceiveEnd::SinkFailed);
            ++blocks_;
            bytes_ += kBlockData;
            ++expected;
            failures = 0;
            if (!Put(kAck)) return End(XmodemReceiveEnd::PortLost);
            if (progress_) progress_(blocks_, bytes_);
        } else if (number == static_cast<std::uint8_t>(expected - 1)) {
            // Our ACK of it was lost: the sender only needs to hear it again.
            if (!Put(kAck)) return End(XmodemReceiveEnd::PortLost);
        } else {
            return Abort(XmodemReceiveEnd::OutOfSequence);
        }
    }
}

XmodemReceiver::Wait XmodemReceiver::AwaitStart(int ms) {
    const auto deadline = SteadyClock::now() + Millis(ms);
    for (;;) {
        if (stop_()) return Wait::Stopped;
        const int left = MsLeft(deadline);
        if (left == 0) return Wait::Quiet;
        std::string got;
        const SerialResult read = line_.ReadCount(got, 1, std::min(left, kPollMs));
        if (read == SerialResult::PortFailed) return Wait::PortLost;
        if (read != SerialResult::Ok) continue;
        const auto c = static_cast<std::uint8_t>(got[0]);
        if (c == kSoh) return Wait::Soh;
        if (c == kEot) return Wait::Eot;
        if (c == kCan) return Wait::Can;
        // Before the first block the sender may still be talking as a console (the echo of
        // the command that starts it, or its refusal); after it, a stray byte is a block
        // whose start was damaged.
        if (blocks_ == 0 && retries_ == 0) {
            if (chatter_ && chatter_(got)) return Wait::NotStarted;
            continue;
        }
        return Wait::Garbage;
    }
}

// In pieces, so that what came of a block cut short is kept: a sender that gives up in the
// middle of a block ends it with its CANs.
XmodemReceiver::Body XmodemReceiver::ReadBody(std::uint8_t& number, std::uint8_t* data, std::string& body) {
    while (body.size() < static_cast<std::size_t>(kBodyLength)) {
        std::string piece;
        const auto missing = static_cast<std::int32_t>(kBodyLength - body.size());
        const std::int32_t ready = std::clamp(line_.UnreadCount(), std::int32_t{1}, missing);
        const SerialResult read = line_.ReadCount(piece, ready, timing_.byteWaitMs);
        if (read == SerialResult::PortFailed) return Body::PortLost;
        if (read != SerialResult::Ok) return Body::Damaged;
        body += piece;
    }
    number = static_cast<std::uint8_t>(body[0]);
    if (static_cast<std::uint8_t>(number ^ static_cast<std::uint8_t>(body[1])) != 0xFF) return Body::Damaged;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kBlockData; ++i) {
        data[i] = static_cast<std::uint8_t>(body[2 + i]);
        sum = static_cast<std::uint8_t>(sum + data[i]);
    }
    return sum == static_cast<std::uint8_t>(body[kBodyLength - 1]) ? Body::Good : Body::Damaged;
}

bool XmodemReceiver::Purge(std::string& dropped) {
    for (;;) {
        std::string piece;
        const SerialResult read = line_.ReadCount(piece, 1, timing_.purgeQuietMs);
        if (read == SerialResult::PortFailed) return false;
        if (read == SerialResult::TimedOut) return true;
        dropped += piece;
        if (const std::int32_t more = line_.UnreadCount();
            more > 0 && line_.ReadCount(piece, more, 5) == SerialResult::Ok)
            dropped += piece;
    }
}

// Two CANs or more, and after them nothing but backspaces (lrzsz rubs its CANs out on a
// terminal), before the line went quiet: the sender's last words.
bool XmodemReceiver::EndsInCancel(std::string_view seen) {
    std::size_t end = seen.size();
    while (end > 0 && seen[end - 1] == '\b') --end;
    return end >= 2 && static_cast<std::uint8_t>(seen[end - 1]) == kCan &&
           static_cast<std::uint8_t>(seen[end - 2]) == kCan;
}

XmodemReceiveOutcome XmodemReceiver::Abort(XmodemReceiveEnd end) {
    // Two: lrzsz and the firmware's sender both take a single CAN for line noise.
    Put(kCan);
    Put(kCan);
    return End(end);
}

XmodemReceiveOutcome XmodemReceiver::End(XmodemReceiveEnd end) const {
    XmodemReceiveOutcome outcome;
    outcome.end = end;
    outcome.blocks = blocks_;
    outcome.retries = retries_;
    outcome.naks = naks_;
    return outcome;
}

}  // namespace tarnwick
