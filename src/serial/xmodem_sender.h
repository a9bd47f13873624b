#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "serial/serial_channel.h"
#include "serial/transfer_event.h"

namespace tarnwick {

// XMODEM control bytes.
inline constexpr std::uint8_t kSoh = 0x01, kEot = 0x04, kAck = 0x06, kNak = 0x15, kCan = 0x18;

// One 132-byte checksum block: SOH, number, inverse, 128 data bytes (filled with 0x00), sum.
std::string MakeXmodemBlock(std::uint8_t number, const std::string& data);

// Where the data of a transfer comes from, up to 128 bytes a block.
class XmodemSource {
public:
    virtual ~XmodemSource() = default;
    // Copies up to `max` bytes into `out`: how many (a short count fills one block), 0 at
    // the end of the data, nothing when the data cannot be read.
    virtual std::optional<std::size_t> Read(std::uint8_t* out, std::size_t max) = 0;
};

struct XmodemTiming {
    int replyWaitMs = 10000;  // how long a block waits for its answer before it goes again
    int tries = 10;           // sends of one block before the sender gives up
    // A receiver asks with NAK within about 2 s (the CMM2 every 2 s, rx at once), and answers
    // a block within about 2 s (the CMM2's 1.5 s of quiet before a NAK): silence this long
    // means none started.
    int startWaitMs = 10000;       // for the receiver's first NAK
    int firstBlockReplyMs = 3000;  // for an answer to the first block, until one is taken
};

// How a transfer ended. Every end other than Delivered, SourceFailed and the receiver's
// own cancel has told the receiver with a CAN.
enum class XmodemEnd {
    Delivered,          // every block and the EOT were taken
    Stopped,            // the stop check said stop
    CancelledAtStart,   // the receiver cancelled before the first block (answered with ACK)
    CancelledInBlocks,  // the receiver cancelled during the blocks (answered with ACK)
    NoReceiver,         // the receiver's NAKs never let up: it is not ready for data
    NotStarted,         // no receiver started: no NAK came, or the first block got no answer at all
    Rejected,           // the receiver refused a block with NAK on some of its tries, and took none
    NoAnswer,           // a block, or the EOT, got no answer on any try
    PortLost,           // the port failed (unplugged, closed)
    SourceFailed,       // the data could not be read; the receiver is left to its own time-out
};

struct XmodemOutcome {
    XmodemEnd end = XmodemEnd::Delivered;
    std::uint32_t block = 0;      // Rejected, NoAnswer: the block it ended on, counted from 1
    std::uint32_t refusals = 0;   // Rejected: how often that block was refused (NAK)
    std::uint32_t silences = 0;   // Rejected: how often it got no answer at all
    std::uint32_t delivered = 0;  // blocks acknowledged
};

// The sending side of XMODEM in its checksum form, for a receiver that has just been
// started: it waits for the receiver's first NAK (up to `startWaitMs`; once one came,
// 100 ms of quiet is the go-ahead), sends 128-byte blocks numbered from 1, each again on
// NAK or after `replyWaitMs` without an answer, then EOT. Until a block is taken, a try
// waits `firstBlockReplyMs`, and two tries without any answer mean no receiver started.
// CAN CAN from the receiver cancels. It reports each step as a
// TransferEvent (stage, block, bytes, retries; the caller knows the totals); a block's
// Delivered comes once the next block is on the wire (or the EOT, or the end).
class XmodemSender {
public:
    using StopCheck = std::function<bool()>;
    using EventSink = std::function<void(const TransferEvent&)>;

    XmodemSender(SerialChannel& line, XmodemSource& source, StopCheck stopRequested, EventSink events,
                 XmodemTiming timing = {});
    // `receiverAsked`: the caller has read the receiver's first NAK already (while it looked
    // for the receiver's refusal); 100 ms of quiet is then the go-ahead.
    XmodemOutcome Send(bool receiverAsked = false);

private:
    XmodemOutcome SendBlocks(bool receiverAsked);
    std::optional<XmodemOutcome> AwaitReceiver(int replies);
    // The next block's data: up to 128 bytes, empty at the end, nothing when unreadable.
    std::optional<std::string> ReadData();
    // `onTheWire` runs once, right after the block's first write.
    std::optional<XmodemOutcome> DeliverBlock(const std::string& block, const std::function<void()>& onTheWire);
    XmodemOutcome EndOfTransmission();
    // The one way out for every end that tells the receiver: CAN, then the outcome.
    XmodemOutcome Abort(XmodemEnd end, std::uint32_t refusals = 0, std::uint32_t silences = 0);
    // The receiver cancelled: its cancel is acknowledged.
    XmodemOutcome AcknowledgeCancel(XmodemEnd end);
    XmodemOutcome End(XmodemEnd end, std::uint32_t refusals = 0, std::uint32_t silences = 0) const;
    void Put(std::uint8_t byte) { line_.Write(&byte, 1); }
    TransferEvent MakeEvent(TransferStage stage) const;
    // Reports the acknowledged block still unreported, first, then `stage`.
    void Emit(TransferStage stage);
    void ReportDelivered();

    SerialChannel& line_;
    XmodemSource& source_;
    StopCheck stop_;
    EventSink events_;
    XmodemTiming timing_;
    std::uint32_t block_ = 0;  // the block going out now, from 1
    std::uint32_t delivered_ = 0;
    std::uint64_t bytesSent_ = 0;
    std::uint32_t retries_ = 0;
    bool taken_ = false;                             // the receiver has taken a block
    std::optional<TransferEvent> pendingDelivered_;  // reported once the next block is on the wire
};

}  // namespace tarnwick
