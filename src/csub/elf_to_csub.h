#pragma once
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/clipboard.h"
#include "common/clock.h"
#include "common/error_reporter.h"
#include "common/text.h"
#include "csub/elf_types.h"

namespace tarnwick {

inline constexpr int kModeMerge = 1;
inline constexpr int kModeJoin = 2;

// Raised when the output file cannot be created or written; the request ends.
class CsubFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a conversion needs from outside: where errors go, the clipboard, the
// clock for the time stamp and the 8-bit code page.
struct ConversionServices {
    ErrorReporter& errors;
    Clipboard& clipboard;
    Clock& clock;
    const AnsiCodePage& codePage = PlatformCodePage();
};

// One conversion of a linked ELF32 file into the text of a .bas file that carries
// its functions as CSUB blocks. One object serves exactly one conversion:
// set the inputs, ReadElf, WriteCsub.
class CElfToCsub {
public:
    explicit CElfToCsub(ConversionServices services) : m_Services(services) {}
    CElfToCsub(const CElfToCsub&) = delete;
    CElfToCsub& operator=(const CElfToCsub&) = delete;

    // Reads header, section headers and symbol table of m_ElfPath.
    // -1: cannot open; 0: read to the end, or not an ELF file; 1: short read or wrong sizes.
    // Throws std::invalid_argument when e_shstrndx lies outside the section table.
    int ReadElf(int mode);
    // Builds m_Text, copies it to the clipboard and writes <base>_CSub.bas beside the ELF
    // file. Returns the file's length, 0 when the ELF file could not be opened.
    // Throws CsubFileError when the output cannot be written.
    std::uint64_t WriteCsub();
    void WriteFunction(const std::string& name, std::int32_t symIndex);
    void InsertCallFormats();
    std::string BuildCallFormat(const std::string& line, const std::string& name) const;

    // Inputs.
    std::string m_ElfPath;     // UTF-8
    std::string m_CsubName;    // 8-bit
    std::string m_SourceFile;  // UTF-8

    // State, filled by ReadElf and WriteCsub.
    std::int32_t m_Mode = 0;
    std::ifstream m_ElfFile;
    Elf32_Ehdr m_Ehdr;
    std::vector<Elf32_Shdr> m_Shdrs;
    std::vector<Elf32_Sym> m_Syms;
    std::vector<FuncData> m_Funcs;
    std::uint32_t m_SymCount = 0;
    std::int32_t m_StrtabIndex = -1;
    std::int32_t m_TextIndex = 0;
    std::uint32_t m_CommentPos = 0;
    std::uint32_t m_WordCount = 0;
    std::string m_Text;

    // Functions in the order their words were written (for the checks after the conversion).
    std::vector<WrittenFunction> m_Written;
    // Path of the .bas file once written.
    std::string m_OutputPath;

    // Names are kept to at most this many characters.
    static constexpr std::size_t kMaxNameLength = 255;

private:
    bool OpenElf();
    std::string ReadName(std::uint64_t position);
    std::vector<std::int32_t> SymbolsToWrite() const;
    std::string OutputPath() const;

    ConversionServices m_Services;
    std::uint32_t m_MainPos = 0;
    std::uint64_t m_ElfSize = 0;
};

// Removes C comment text from one source line, the way the call-format search needs it.
std::string StripComments(const std::string& line);

}  // namespace tarnwick
