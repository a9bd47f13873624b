#pragma once
#include <cstdint>

namespace tarnwick {

// Where a transfer to the CMM2 stands.
enum class TransferStage {
    Connecting,  // the receiver command was typed; waiting for the receiver to ask for data
    Sending,     // the receiver is ready: the blocks go out
    Retrying,    // `block` goes again (refused, or not answered in time)
    Delivered,   // `block` was acknowledged
    Done,        // every block and the end of the transfer were taken
};

// One step of a transfer, as every front end gets it: the Windows progress dialog turns it
// into its status texts and bar, the command line into its progress line.
struct TransferEvent {
    TransferStage stage = TransferStage::Connecting;
    std::uint32_t block = 0;       // the block concerned, counted from 1 (not the 8-bit number on the line)
    std::uint32_t blocks = 0;      // how many blocks the data makes, 0 when unknown
    std::uint64_t bytesSent = 0;   // data bytes acknowledged so far (without the fill of the last block)
    std::uint64_t bytesTotal = 0;  // data bytes to send, 0 when unknown
    std::uint32_t retries = 0;     // blocks sent again so far in this transfer
    std::int32_t percent = 0;      // the progress bar's position, as SEND DATA computes it (may pass 100)
};

}  // namespace tarnwick
