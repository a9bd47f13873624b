#include "serial/xmodem_sender.h"

#include <algorithm>
#include <chrono>

#include "common/deadline.h"

namespace tarnwick {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Start handshake: NAK-ended replies this many times in a row, without a quiet moment,
// are no receiver that is ready.
constexpr int kStartReplies = 30;
// A receiver that answers EOT with NAK gets the EOT again, this many times.
constexpr int kEotNaks = 10;

}  // namespace

std::string MakeXmodemBlock(std::uint8_t number, const std::string& data) {
    std::string block(132, '\0');
    block[0] = static_cast<char>(kSoh);
    block[1] = static_cast<char>(number);
    block[2] = static_cast<char>(255 - number);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 128 && i < data.size(); ++i) {
        block[3 + i] = data[i];
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(data[i]));
    }
    block[131] = static_cast<char>(sum);
    return block;
}

XmodemSender::XmodemSender(SerialChannel& line, XmodemSource& source, StopCheck stopRequested, EventSink events,
                           XmodemTiming timing)
    : line_(line), source_(source), stop_(std::move(stopRequested)), events_(std::move(events)), timing_(timing) {
    if (!stop_) stop_ = [] { return false; };
    if (timing_.tries < 1) timing_.tries = 1;
}

XmodemOutcome XmodemSender::Send(bool receiverAsked) {
    const XmodemOutcome outcome = SendBlocks(receiverAsked);
    ReportDelivered();  // a block taken just before the end is still reported
    return outcome;
}

// Each block goes out as soon as the one before it is acknowledged: the next block's data
// is read, and the report of the block before it made, while the block is on the wire
// (a report may wait for a window's thread; on a 115200 line a block takes 11.5 ms).
XmodemOutcome XmodemSender::SendBlocks(bool receiverAsked) {
    if (auto ended = AwaitReceiver(receiverAsked ? 1 : 0)) return *ended;
    block_ = 1;
    Emit(TransferStage::Sending);
    std::optional<std::string> next = ReadData();
    for (std::uint8_t number = 1;; ++number) {
        if (stop_()) return Abort(XmodemEnd::Stopped);
        if (!next) return End(XmodemEnd::SourceFailed);
        if (next->empty()) return EndOfTransmission();
        const std::size_t size = next->size();
        const std::string block = MakeXmodemBlock(number, *next);
        const auto onTheWire = [&] {
            ReportDelivered();
            next = ReadData();
        };
        if (auto ended = DeliverBlock(block, onTheWire)) return *ended;
        ++delivered_;
        bytesSent_ += size;
        pendingDelivered_ = MakeEvent(TransferStage::Delivered);
        ++block_;
    }
}

std::optional<std::string> XmodemSender::ReadData() {
    std::uint8_t data[128];
    const std::optional<std::size_t> got = source_.Read(data, sizeof data);
    if (!got) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data), *got);
}

// Until the receiver's first NAK, silence is waiting (up to `startWaitMs`: a board that
// took the command but started no receiver says nothing more); after it, NAK-ended replies
// make us wait again and 100 ms of quiet is the go-ahead.
std::optional<XmodemOutcome> XmodemSender::AwaitReceiver(int replies) {
    const auto deadline = SteadyClock::now() + Millis(timing_.startWaitMs);
    for (;;) {
        if (stop_()) return Abort(XmodemEnd::Stopped);
        std::string chunk;
        const SerialResult read = line_.ReadUntil(chunk, kNak, 3000);
        if (read == SerialResult::Ok) {
            if (static_cast<std::uint8_t>(chunk[0]) == kCan) return AcknowledgeCancel(XmodemEnd::CancelledAtStart);
            if (stop_()) return Abort(XmodemEnd::Stopped);
            if (++replies == kStartReplies) return Abort(XmodemEnd::NoReceiver);
            continue;
        }
        if (read == SerialResult::PortFailed) return End(XmodemEnd::PortLost);
        if (replies == 0) {
            if (MsLeft(deadline) == 0) return Abort(XmodemEnd::NotStarted);
            continue;
        }
        if (replies == kStartReplies - 1) return Abort(XmodemEnd::NoReceiver);
        return std::nullopt;
    }
}

// ACK moves on; NAK, or no answer within the reply wait, sends the block again; two CANs
// in a row are the receiver giving up.
std::optional<XmodemOutcome> XmodemSender::DeliverBlock(const std::string& block,
                                                        const std::function<void()>& onTheWire) {
    std::uint32_t refusals = 0, silences = 0;
    for (int attempt = 1; attempt <= timing_.tries; ++attempt) {
        if (attempt > 1) {
            // Whatever came after the NAK or the silence belongs to the failed try.
            const std::int32_t stale = line_.UnreadCount();
            std::string discard;
            if (stale > 0) line_.ReadCount(discard, stale, 5);
            ++retries_;
            Emit(TransferStage::Retrying);
        }
        if (line_.Write(block.data(), static_cast<std::uint32_t>(block.size())) != SerialResult::Ok)
            return End(XmodemEnd::PortLost);
        if (attempt == 1) onTheWire();
        // Until a block is taken, the receiver is known to answer within about 2 s.
        const int wait = taken_ ? timing_.replyWaitMs : std::min(timing_.replyWaitMs, timing_.firstBlockReplyMs);
        const auto deadline = SteadyClock::now() + Millis(wait);
        bool lastWasCan = false;
        for (;;) {
            if (stop_()) return Abort(XmodemEnd::Stopped);
            const int left = MsLeft(deadline);
            if (left == 0) {  // no answer: the block goes again
                // Twice silent before any block was taken: no receiver ever started.
                if (++silences == 2 && !taken_) return Abort(XmodemEnd::NotStarted);
                break;
            }
            std::string reply;
            const SerialResult read = line_.ReadCount(reply, 1, std::min(left, 100));
            if (read == SerialResult::PortFailed) return End(XmodemEnd::PortLost);
            if (read != SerialResult::Ok) continue;
            const std::uint8_t c = static_cast<std::uint8_t>(reply[0]);
            if (c == kAck) {
                taken_ = true;
                return std::nullopt;
            }
            if (c == kNak) {
                ++refusals;
                break;
            }
            if (c == kCan && lastWasCan) return AcknowledgeCancel(XmodemEnd::CancelledInBlocks);
            lastWasCan = c == kCan;
        }
    }
    return Abort(refusals > 0 ? XmodemEnd::Rejected : XmodemEnd::NoAnswer, refusals, silences);
}

// EOT; a NAK asks for it again (up to ten times), an ACK or 100 ms of quiet completes.
// The data is never sent a second time.
XmodemOutcome XmodemSender::EndOfTransmission() {
    if (line_.Write(&kEot, 1) != SerialResult::Ok) return End(XmodemEnd::PortLost);
    ReportDelivered();
    int naks = 0;
    const auto limit = SteadyClock::now() + Millis(3000);  // bytes that are neither ACK nor NAK
    for (;;) {
        std::string reply;
        const SerialResult read = line_.ReadCount(reply, 1, 100);
        if (read == SerialResult::PortFailed) return End(XmodemEnd::PortLost);
        if (read != SerialResult::Ok) break;
        const std::uint8_t c = static_cast<std::uint8_t>(reply[0]);
        if (c == kAck) break;
        if (c == kNak) {
            if (stop_()) return Abort(XmodemEnd::Stopped);
            if (++naks > kEotNaks) return Abort(XmodemEnd::NoAnswer);
            if (line_.Write(&kEot, 1) != SerialResult::Ok) return End(XmodemEnd::PortLost);
            continue;
        }
        if (SteadyClock::now() >= limit) break;
    }
    Emit(TransferStage::Done);
    return End(XmodemEnd::Delivered);
}

XmodemOutcome XmodemSender::Abort(XmodemEnd end, std::uint32_t refusals, std::uint32_t silences) {
    Put(kCan);
    return End(end, refusals, silences);
}

XmodemOutcome XmodemSender::AcknowledgeCancel(XmodemEnd end) {
    Put(kAck);
    return End(end);
}

XmodemOutcome XmodemSender::End(XmodemEnd end, std::uint32_t refusals, std::uint32_t silences) const {
    XmodemOutcome outcome;
    outcome.end = end;
    outcome.block = block_;
    outcome.refusals = refusals;
    outcome.silences = silences;
    outcome.delivered = delivered_;
    return outcome;
}

TransferEvent XmodemSender::MakeEvent(TransferStage stage) const {
    TransferEvent event;
    event.stage = stage;
    event.block = stage == TransferStage::Done ? delivered_ : block_;
    event.bytesSent = bytesSent_;
    event.retries = retries_;
    return event;
}

void XmodemSender::Emit(TransferStage stage) {
    ReportDelivered();
    if (events_) events_(MakeEvent(stage));
}

void XmodemSender::ReportDelivered() {
    if (!pendingDelivered_) return;
    const TransferEvent event = *pendingDelivered_;
    pendingDelivered_.reset();
    if (events_) events_(event);
}

}  // namespace tarnwick
