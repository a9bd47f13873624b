#pragma once
#include <string>

#include "cli/cli_support.h"
#include "common/board.h"
#include "csub/conversion.h"

namespace tarnwick::cli {

// Runs one conversion with the command line's services (stderr, the desktop clipboard,
// the local clock), prints the warnings and where the file went, and returns the exit code.
// result, when given, receives what the conversion wrote. `board`, when given, is recorded
// in the written file (a comment line after its first: see csub/board_record.h).
int ConvertAndReport(const ConversionRequest& request, ConversionResult* result = nullptr,
                     const Board* board = nullptr);

}  // namespace tarnwick::cli
