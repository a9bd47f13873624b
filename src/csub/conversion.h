#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csub/elf_to_csub.h"
#include "csub/source_symbols.h"

namespace tarnwick {

struct ConversionRequest {
    std::string elfPath;     // UTF-8
    std::string csubName;    // 8-bit, the name of the merged CSUB
    std::string sourceFile;  // UTF-8, the C source the call formats come from
    Layout layout = Layout::Merge;
    BlockLinker* blockLinker = nullptr;  // JOIN: links a function that calls others on its own
    // What the source defines, when known (from its object file): only its functions are
    // chosen, and library routines come in only as what they call. nullopt: every
    // function of the code section, as named.
    std::optional<SymbolNames> sourceSymbols{};
    // Each function of the source had a section of its own (FunctionsInSectionsOfTheirOwn):
    // code main cannot reach is then known, and its faults only warn.
    bool functionsApart = false;
    // A comment line after the file's first one, in the file and on the clipboard alike
    // (the command line records the board: BoardRecordLine); "": none.
    std::string recordLine{};
};

struct ConversionResult {
    std::uint64_t fileSize = 0;         // 0 when no file was written
    std::string outputPath;             // the .bas file, when written
    std::vector<std::string> warnings;  // problems that do not stop the CSUB from being written
    bool mainReturnsValue = false;      // MERGE: main is declared with a return type other than void
};

// One whole conversion: ReadElf (its result is not consulted), WriteCsub, then the
// warnings about MMBasic's limits and the checks of the CSUB. Errors are shown through
// the services as they are found; after any error no file is written. Throws
// std::invalid_argument (section-name index out of range) and CsubFileError (output not
// written), and passes on what the block linker throws; nothing is written in any case.
ConversionResult ConvertElfToCsub(const ConversionRequest& request, ConversionServices services);

}  // namespace tarnwick
