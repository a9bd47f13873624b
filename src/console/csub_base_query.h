#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "console/board_prompt.h"

namespace tarnwick {

// Where a CSUB lies on the board, asked at its prompt: the program just sent is loaded
// (LOAD "file", as RUN "file" would load it) and PEEK(CFUNADDR name) read. RUN alone then
// runs it from where it was asked. The board is at its prompt before and after.
struct CsubBaseAnswer {
    bool loaded = false;                // LOAD took the file: RUN alone runs it
    std::optional<std::uint32_t> base;  // where CSUB `name` starts
    std::string problem;                // why there is no base, for a note
};

CsubBaseAnswer AskCsubBase(BoardPrompt& prompt, const std::string& remoteName, const std::string& csubName);

// After a transfer that typed no RUN: waits for the board's prompt, asks as AskCsubBase
// does, then types RUN (RUN "file" when LOAD failed), so that the program runs as RUN
// "file" would have run it.
CsubBaseAnswer LoadLocateAndRun(SerialChannel& serial, const std::string& remoteName, const std::string& csubName);

// "CSUB NAME is at 0x10012340 on the board ..." or why its place is not known.
std::string DescribeCsubBase(const CsubBaseAnswer& answer, const std::string& csubName);

}  // namespace tarnwick
