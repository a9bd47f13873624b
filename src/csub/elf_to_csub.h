#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clipboard.h"
#include "common/clock.h"
#include "common/error_reporter.h"
#include "common/read_file.h"
#include "common/text.h"
#include "csub/block_linker.h"
#include "csub/call_format.h"
#include "csub/code_layout.h"
#include "csub/csub_output.h"
#include "csub/elf_image.h"
#include "csub/limit_warnings.h"
#include "csub/read_only_data.h"
#include "csub/source_places.h"
#include "csub/source_symbols.h"
#include "csub/written_csub.h"

namespace tarnwick {

// What a conversion needs from outside: where errors go, the clipboard, the
// clock for the time stamp, the 8-bit code page and how the ELF file comes into memory.
struct ConversionServices {
    ErrorReporter& errors;
    Clipboard& clipboard;
    Clock& clock;
    const AnsiCodePage& codePage = PlatformCodePage();
    const FileLoader& files = ReadingFileLoader();
    // Messages for a terminal: the file a message is about, with the system's reason,
    // where the message names none, and a failure always ends with what became of the
    // .bas file. The dialog's boxes keep their words alone.
    bool forTerminal = false;
};

// A function in a stretch of code that is written as linked.
struct StretchPiece {
    std::uint32_t address;  // where its code begins
    std::uint64_t end;      // of its own code: up to its last word, at most to the next function
    std::string_view name;  // in the image
    std::uint32_t size;     // for the record: st_size of a chosen function
};

// One conversion of a linked ELF32 file into the text of a .bas file that carries
// its functions as CSUB blocks. One object serves exactly one conversion:
// set the inputs, ReadElf, WriteCsub. The work is done by the pieces it holds: the ELF
// image, the CSUB text writer, the call-format pass and the output; this class decides
// what is written and says what went wrong.
//
// A conversion that reported an error writes no file: an older .bas file stays as it
// was, and one more message says so.
class ElfToCsubConversion {
public:
    explicit ElfToCsubConversion(ConversionServices services);
    ElfToCsubConversion(const ElfToCsubConversion&) = delete;
    ElfToCsubConversion& operator=(const ElfToCsubConversion&) = delete;

    // Reads and checks elfPath (ElfImage): true when it is a good file (elfImage), else
    // false with the fault reported.
    // Throws std::invalid_argument when e_shstrndx lies outside the section table.
    bool ReadElf(Layout chosenLayout);
    // Decides what is written (written), finds the call formats, and writes the text to
    // <base>_CSub.bas beside the ELF file and to the clipboard. Returns the file's length; 0 when no file was
    // written (the ELF file could not be read, or an error was reported).
    // MERGE also writes every function that a written one calls, directly or through
    // others, whatever its name (a libgcc routine such as __aeabi_ldivmod), with all code
    // between written functions, so that everything stays where it was linked. In JOIN,
    // with blockLinker, a function that calls another gets a block linked on its own
    // with what it calls.
    // Throws CsubFileError when the output cannot be written, and whatever blockLinker
    // throws.
    std::uint64_t WriteCsub();
    // Adds one function to what is written, its words taken from where the symbol points.
    void WriteFunction(std::string_view name, std::int32_t symIndex);
    // Reads sourceFile for the call-format comments that go into the text (callFormats).
    // A source that cannot be opened is a warning: the CSUB's words are complete without
    // it; so is a function that needs a comment and gets none.
    void InsertCallFormats();

    // Inputs.
    std::string elfPath;                       // UTF-8
    std::string csubName;                      // 8-bit
    std::string sourceFile;                    // UTF-8
    BlockLinker* blockLinker = nullptr;        // JOIN blocks with what they call; none: warnings
    std::optional<SymbolNames> sourceSymbols;  // when known, only these functions are chosen
    // Each function of the source had a section of its own (-ffunction-sections): with the
    // kept relocations, what main cannot reach is then known exactly, and a fault in such
    // code is a warning (it never runs) instead of an error.
    bool functionsApart = false;
    // Where the messages about the user's source are placed for a terminal
    // ("FILE:LINE: error: ..."); nullptr: they keep their words, as the dialog shows them.
    const SourcePlaces* places = nullptr;
    // A comment line after the file's first (the board it was built for); "": none, as the
    // dialog writes its files.
    std::string recordLine;

    // What the conversion found and made.
    Layout layout = Layout::Merge;
    std::optional<ElfImage> elfImage;   // once ReadElf has read a good file
    WrittenCsub written;                // what the text holds, for the checks
    CallFormats callFormats;            // the comments in the text, and the declarations they came from
    LongLineFinder longLines;           // the text's lines that MMBasic cannot read
    std::vector<std::string> warnings;  // "warning: " lines that do not stop the file
    std::string outputPath;             // the .bas file, once written

    // The name of the output file, "<ELF base name>_CSub.bas".
    std::string OutputFileName() const;
    int ErrorCount() const { return errors_.count; }

private:
    // Passes errors on and counts them: any error stops the file.
    struct CountingReporter final : ErrorReporter {
        explicit CountingReporter(ErrorReporter& to) : to(to) {}
        void ShowError(const std::string& message) override {
            ++count;
            to.ShowError(message);
        }
        ErrorReporter& to;
        int count = 0;
    };

    // The functions chosen for the file are symbol indices, named from the image's table.
    std::string_view NameOf(std::int32_t symbol) const {
        return elfImage->SymbolName(static_cast<std::uint32_t>(symbol));
    }
    std::vector<std::int32_t> SymbolsToWrite() const;
    void WarnAboutWeakFunctions();
    void WriteMerged(const std::vector<std::int32_t>& chosen);
    void WriteJoined(const std::vector<std::int32_t>& chosen);
    void WriteLinkedBlock(std::string_view name, std::int32_t symIndex);
    // Code written as linked, piece after piece, and the read-only data after it (none: nullptr).
    void WriteStretch(const ElfImage& image, const CodeLayout& code, const std::vector<StretchPiece>& pieces,
                      const ReadOnlyData* data, WrittenBlock& block);
    // The words of `bytes` bytes at `position` in `image`, under `name`; `address` and
    // `size` for the record. nullopt, with the error shown, when they are not all in the file.
    std::optional<WrittenFunction> Words(const ElfImage& image, std::string_view name, std::uint64_t position,
                                         std::uint32_t address, std::uint32_t size, std::uint32_t bytes);
    bool ReportNothingToWrite();
    void ReportNotWritten(bool elfWasRead);
    std::string OutputPath() const;

    ConversionServices services_;
    CountingReporter errors_;
    bool elfOpened_ = false;                              // ReadElf could open and read the file, good or not
    std::vector<std::unique_ptr<ElfImage>> blockImages_;  // what blockLinker linked; written views them
};

}  // namespace tarnwick
