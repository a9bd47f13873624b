// Building the CSUB text and writing the .bas file.
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "common/paths.h"
#include "csub/elf_to_csub.h"

namespace tarnwick {
namespace {

constexpr const char* kCrLf = "\r\n";

void AppendHex8(std::string& text, std::uint32_t value) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(value));
    text.append(buf, 8);
}

bool IsConvertibleName(const std::string& name) { return name.empty() || (name[0] != '_' && name != "atexit"); }

}  // namespace

std::string CElfToCsub::OutputPath() const {
    return FolderPart(m_ElfPath) + BaseName(m_ElfPath) + "_CSub.bas";
}

// The symbols whose code goes into the file, in the order it is written.
//
// JOIN writes the global functions of the code section in symbol-table order; each
// block stands alone. MERGE puts all functions into one block that runs from the
// address the CMM2 copies it to, and the functions call each other with PC-relative
// branches: the words must therefore sit exactly as linked. The linker lists global
// symbols in hash order, so MERGE sorts by address, and it also takes local and weak
// functions (a static helper that main calls must be in the block).
std::vector<std::int32_t> CElfToCsub::SymbolsToWrite() const {
    std::vector<std::int32_t> order;
    for (std::uint32_t i = 0; i < m_SymCount && i < m_Syms.size(); ++i) {
        const Elf32_Sym& s = m_Syms[i];
        if (s.st_shndx != static_cast<std::uint32_t>(m_TextIndex) || s.Type() != STT_FUNC) continue;
        const bool global = s.Binding() == STB_GLOBAL;
        const bool mergeOnly = s.Binding() == STB_LOCAL || s.Binding() == STB_WEAK;
        if (global || (m_Mode == kModeMerge && mergeOnly)) order.push_back(static_cast<std::int32_t>(i));
    }
    if (m_Mode == kModeMerge) {
        std::stable_sort(order.begin(), order.end(), [this](std::int32_t a, std::int32_t b) {
            return m_Syms[a].st_value < m_Syms[b].st_value;
        });
    }
    return order;
}

std::uint64_t CElfToCsub::WriteCsub() {
    const AnsiCodePage& codePage = m_Services.codePage;
    m_Text.clear();
    m_Text.reserve(10000);
    m_Text += "'File ";
    m_Text += codePage.ToAnsi(BaseName(m_ElfPath) + "_CSub.bas");
    m_Text += " Written ";
    m_Text += CtimeText(m_Services.clock.LocalNow());
    m_Text += " ";
    m_Text += kCrLf;
    m_CommentPos = static_cast<std::uint32_t>(m_Text.size());
    m_Text += kCrLf;

    m_WordCount = 0;
    if (m_Mode == kModeMerge) {
        m_Text += "CSUB " + m_CsubName + kCrLf;
        m_MainPos = static_cast<std::uint32_t>(m_Text.size());
    }

    if (!OpenElf()) {
        m_Services.errors.ShowError("File Could Not Be Opened, Does it Exist!!");
        return 0;
    }
    m_ElfFile.seekg(0, std::ios::end);
    m_ElfSize = static_cast<std::uint64_t>(m_ElfFile.tellg());

    for (std::int32_t i : SymbolsToWrite()) {
        if (m_StrtabIndex == -1) {
            m_Services.errors.ShowError("String Table Could Not Be found");
            continue;
        }
        const std::string name =
            ReadName(std::uint64_t{m_Shdrs[m_StrtabIndex].sh_offset} + m_Syms[i].st_name);
        if (!IsConvertibleName(name)) continue;
        if (name == "main") {
            if (m_Mode == kModeJoin) continue;
            std::string offset = "    ";
            AppendHex8(offset, m_WordCount);
            offset += kCrLf;
            m_Text.insert(m_MainPos, offset);
        }
        WriteFunction(name, i);
    }

    m_Text += kCrLf;
    if (m_Mode == kModeMerge) m_Text += "END CSUB";

    InsertCallFormats();
    m_Services.clipboard.SetText(m_Text);

    m_OutputPath = OutputPath();
    std::ofstream out(PathFromUtf8(m_OutputPath), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out) throw CsubFileError("Cannot create the file " + m_OutputPath);
    out.write(m_Text.data(), static_cast<std::streamsize>(m_Text.size()));
    out.flush();
    if (!out) throw CsubFileError("Cannot write the file " + m_OutputPath);
    const auto length = static_cast<std::uint64_t>(out.tellp());
    out.close();
    if (!out) throw CsubFileError("Cannot write the file " + m_OutputPath);
    return length;
}

void CElfToCsub::WriteFunction(const std::string& name, std::int32_t symIndex) {
    const Elf32_Sym& s = m_Syms[symIndex];
    std::uint32_t words = s.st_size / 4 + (s.st_size % 4 != 0 ? 1 : 0);
    // A damaged size must not make the text grow without bound: no function is longer
    // than the whole file.
    words = static_cast<std::uint32_t>(std::min<std::uint64_t>(words, (m_ElfSize + 3) / 4));
    // The Thumb bit is taken off the address; the code is linked at 0, so the address
    // within the section plus the section's file position is the file position.
    const std::uint32_t position = (m_Shdrs[m_TextIndex].sh_offset + s.st_value - 1) & 0xFFFFF;
    m_ElfFile.clear();
    m_ElfFile.seekg(position);
    std::uint8_t word[4] = {0, 0, 0, 0};

    if (m_Mode == kModeJoin) {
        m_Text += "CSUB " + name;
        m_Funcs.push_back(FuncData{name, static_cast<std::int32_t>(m_Text.size()), symIndex});
        m_Text += "\r\n    00000000\r\n    ";
    } else {
        m_Text += "    '" + name + "\r\n    ";
    }

    for (std::uint32_t k = 1; k <= words; ++k) {
        // A read past the end of the file leaves the bytes it did not get as they were.
        char bytes[4];
        m_ElfFile.read(bytes, 4);
        const auto got = static_cast<std::size_t>(m_ElfFile.gcount());
        for (std::size_t b = 0; b < got; ++b) word[b] = static_cast<std::uint8_t>(bytes[b]);
        AppendHex8(m_Text, static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8 |
                               static_cast<std::uint32_t>(word[2]) << 16 |
                               static_cast<std::uint32_t>(word[3]) << 24);
        ++m_WordCount;
        m_Text += k % 8 == 0 ? "\r\n    " : " ";
    }
    m_Text += kCrLf;
    if (m_Mode == kModeJoin) m_Text += "END CSUB \r\n\r\n";

    m_Written.push_back(WrittenFunction{name, s.st_value & ~1u, words * 4, symIndex});
}

}  // namespace tarnwick
