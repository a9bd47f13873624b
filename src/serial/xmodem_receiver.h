#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "serial/serial_channel.h"

namespace tarnwick {

// Where the data of a received transfer goes, block by block (128 bytes each, the last
// one with the sender's fill: the length of the data is not part of XMODEM).
class XmodemSink {
public:
    virtual ~XmodemSink() = default;
    // False when the bytes could not be kept (a full disk): the transfer is cancelled.
    virtual bool Write(const std::uint8_t* data, std::size_t length) = 0;
};

struct XmodemReceiveTiming {
    // Until the first block, a NAK goes out this often; after `startNaks` of them without a
    // block the sender is given up. The MMBasic boards wait about 2 s for each NAK, lrzsz
    // sz about 10 s.
    int nakIntervalMs = 3000;
    int startNaks = 10;
    // After an ACK or a NAK, the next block (or the EOT) is waited for this long before the
    // NAK goes again: a sender times out on its own answer within about 1 s (CMM2) to 3 s
    // (PicoMite) and sends again.
    int blockWaitMs = 10000;
    // A gap this long inside a block makes it a damaged block.
    int byteWaitMs = 1000;
    // A damaged block is answered only once the line has been quiet this long, so that the
    // rest of it is not read as the start of the next.
    int purgeQuietMs = 200;
    // One block damaged or missing this many times in a row ends the transfer.
    int tries = 10;
};

// How a receive ended. Stopped, NoSender, TooManyErrors, OutOfSequence and SinkFailed have
// told the sender with CAN CAN; the others needed no word to it.
enum class XmodemReceiveEnd {
    Received,         // every block and the EOT came; the EOT was acknowledged
    Stopped,          // the stop check said stop
    SenderCancelled,  // the sender sent CAN where a block was to start, or ended a damaged one with CANs
    NoSender,         // no block came after every NAK of the start
    NotStarted,       // the chatter check said the sender will not start (it printed an error)
    TooManyErrors,    // one block came damaged, or not at all, on every try
    OutOfSequence,    // a block came that is neither the next nor the last one again
    PortLost,         // the port failed (unplugged, closed)
    SinkFailed,       // the data could not be kept
};

struct XmodemReceiveOutcome {
    XmodemReceiveEnd end = XmodemReceiveEnd::Received;
    std::uint32_t blocks = 0;   // blocks taken (repeats not counted)
    std::uint32_t retries = 0;  // NAKs sent after the first block was asked for
    std::uint32_t naks = 0;     // NAKs sent before the first block came (the start's)
};

// The receiving side of XMODEM in its checksum form: NAK starts the transfer and refuses a
// damaged block, 128-byte SOH blocks numbered from 1, each ACKed once its checksum and
// number are right (a repeat of the last block is ACKed and dropped), EOT ends it, CAN
// from the sender cancels it.
class XmodemReceiver {
public:
    using StopCheck = std::function<bool()>;
    // Bytes that came before the first block and belong to none (a command's echo, an
    // error message); true when they say that no transfer will come.
    using ChatterCheck = std::function<bool(std::string_view)>;
    // After each block taken: blocks so far, bytes so far.
    using Progress = std::function<void(std::uint32_t blocks, std::uint64_t bytes)>;

    XmodemReceiver(SerialChannel& line, XmodemSink& sink, StopCheck stopRequested, XmodemReceiveTiming timing = {});
    void OnChatter(ChatterCheck check) { chatter_ = std::move(check); }
    void OnProgress(Progress progress) { progress_ = std::move(progress); }

    XmodemReceiveOutcome Receive();

private:
    enum class Wait { Soh, Eot, Can, Quiet, Garbage, Stopped, PortLost, NotStarted };
    // Waits up to `ms` for the byte that starts a block, the EOT or a CAN.
    Wait AwaitStart(int ms);
    // Reads the 131 bytes after SOH into `body`; Good when they are a good block.
    enum class Body { Good, Damaged, PortLost };
    Body ReadBody(std::uint8_t& number, std::uint8_t* data, std::string& body);
    // Drops bytes until the line has been quiet for purgeQuietMs, adding them to `dropped`;
    // false when the port failed.
    bool Purge(std::string& dropped);
    static bool EndsInCancel(std::string_view seen);
    // The one way out that tells the sender: CAN CAN, then the outcome.
    XmodemReceiveOutcome Abort(XmodemReceiveEnd end);
    XmodemReceiveOutcome End(XmodemReceiveEnd end) const;
    bool Put(std::uint8_t byte) { return line_.Write(&byte, 1) == SerialResult::Ok; }

    SerialChannel& line_;
    XmodemSink& sink_;
    StopCheck stop_;
    XmodemReceiveTiming timing_;
    ChatterCheck chatter_;
    Progress progress_;
    std::uint32_t blocks_ = 0;
    std::uint32_t retries_ = 0;
    std::uint32_t naks_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace tarnwick
