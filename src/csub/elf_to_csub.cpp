#include "csub/elf_to_csub.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "common/paths.h"
#include "common/read_file.h"
#include "csub/basic_limits.h"

namespace tarnwick {
namespace {

// Names the writer never converts: the C library's and the compiler's own.
bool IsConvertibleName(std::string_view name) { return name.empty() || (name[0] != '_' && name != "atexit"); }

constexpr std::size_t kMostNamesListed = 20;

std::string NameList(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kMostNamesListed; ++i) list += (i ? ", " : "") + names[i];
    if (names.size() > kMostNamesListed) list += " and " + std::to_string(names.size() - kMostNamesListed) + " more";
    return list;
}

}  // namespace

CElfToCsub::CElfToCsub(ConversionServices services) : m_Services(services), m_Errors(services.errors) {}

std::string CElfToCsub::OutputFileName() const { return BaseName(m_ElfPath) + "_CSub.bas"; }

std::string CElfToCsub::OutputPath() const { return FolderPart(m_ElfPath) + OutputFileName(); }

int CElfToCsub::ReadElf(Layout layout) {
    m_Layout = layout;
    m_Image.reset();
    ElfExpected<ElfImage> loaded = ElfImage::Load(m_ElfPath);
    m_ElfOpened = loaded || loaded.Error().problem != ElfProblem::CannotOpen;
    if (loaded) {
        m_Image = std::move(*loaded);
        return 0;
    }
    // The faults the conversion has always named keep their words; every other check
    // speaks for itself, naming the field and where it is.
    const ElfError& fault = loaded.Error();
    switch (fault.problem) {
        case ElfProblem::CannotOpen:
            m_Errors.ShowError("File Could Not Be Opened, Re-Load another File!!");
            return -1;
        case ElfProblem::ShortHeader: m_Errors.ShowError("Header File read bytes Incorrect"); return 1;
        case ElfProblem::NotElf: m_Errors.ShowError("NOT a ELF File, Re-Load another File!!"); return 0;
        case ElfProblem::SectionHeaderSize:
            m_Errors.ShowError("Section Header Size Incorrect, should be 40 bytes");
            return 1;
        case ElfProblem::SectionTableOutside: m_Errors.ShowError("Section Header bytes read incorrect"); return 1;
        case ElfProblem::SectionNameIndex:
            throw std::invalid_argument("Invalid argument: the section-name index of the ELF file "
                                        "lies outside its section header table");
        case ElfProblem::SymbolEntrySize:
        case ElfProblem::SymbolTableOutside: m_Errors.ShowError("Symbol Table bytes read incorrect"); return 1;
        default: m_Errors.ShowError(fault.message); return 1;
    }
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
    std::vector<std::pair<std::uint32_t, std::int32_t>> chosen;  // address, symbol index
    const int text = m_Image->CodeSectionIndex();
    if (text <= 0) return {};
    for (std::uint32_t i = 0; i < m_Image->SymbolCount(); ++i) {
        const Elf32_Sym s = m_Image->Symbol(i);
        if (s.st_shndx != static_cast<std::uint32_t>(text) || s.Type() != STT_FUNC) continue;
        const bool global = s.Binding() == STB_GLOBAL;
        const bool mergeOnly = s.Binding() == STB_LOCAL || s.Binding() == STB_WEAK;
        if (global || (m_Layout == Layout::Merge && mergeOnly)) chosen.emplace_back(s.st_value, i);
    }
    // By address, and at one address in symbol-table order: the indices rise through
    // `chosen`, so sorting the pairs whole is the stable sort by address, without its
    // buffer; and a table that lists them in order already costs one pass.
    if (m_Layout == Layout::Merge && !std::is_sorted(chosen.begin(), chosen.end()))
        std::sort(chosen.begin(), chosen.end());
    std::vector<std::int32_t> order;
    order.reserve(chosen.size());
    for (const auto& c : chosen) order.push_back(c.second);
    return order;
}

std::uint64_t CElfToCsub::WriteCsub() {
    m_Writer = CsubTextWriter(m_Layout, m_CsubName);
    m_Written = WrittenCsub{};
    m_Written.layout = m_Layout;
    m_Declared.clear();
    m_OutputPath.clear();
    if (!m_Image) {
        if (!m_ElfOpened) m_Errors.ShowError("File Could Not Be Opened, Does it Exist!!");
        ReportNotWritten(m_ElfOpened);
        return 0;
    }

    // Room for the text with its comments, so that it grows in place: 9 characters a word
    // and some for each function's lines (room not written to costs no memory). A huge
    // file gets no more room at first than a large CSUB needs; the text grows if it must.
    const int text = m_Image->CodeSectionIndex();
    const std::uint64_t codeBytes = text > 0 ? m_Image->Section(static_cast<std::size_t>(text)).sh_size : 0;
    const std::vector<std::int32_t> order = SymbolsToWrite();
    constexpr std::uint64_t kMostRoomAtFirst = 64 << 20;
    m_Writer.Begin(m_Services.codePage.ToAnsi(OutputFileName()), CtimeText(m_Services.clock.LocalNow()),
                   std::min<std::uint64_t>(kMostRoomAtFirst, 10000 + codeBytes * 3 + order.size() * 512));
    if (m_Layout == Layout::Merge) {
        m_Written.blocks.push_back(WrittenBlock{m_CsubName, {}});
        m_Written.blocks.front().functions.reserve(order.size());
    } else {
        m_Written.blocks.reserve(order.size());
    }

    for (std::int32_t i : order) {
        if (m_Image->SymbolNameTableIndex() < 0) {
            m_Errors.ShowError("String Table Could Not Be found");
            continue;
        }
        const std::string name(m_Image->SymbolName(static_cast<std::uint32_t>(i)));
        if (!IsConvertibleName(name)) continue;
        if (name == "main") {
            if (m_Layout == Layout::Join) continue;
            m_Writer.MarkMain();
        }
        if (m_Layout == Layout::Join && !IsBasicName(name)) {
            m_Errors.ShowError(BasicNameProblem(name) +
                               " (JOIN names each CSUB after its function: rename the function, or use MERGE)");
            continue;
        }
        WriteFunction(name, i);
    }

    if (m_Errors.count == 0) ReportNothingToWrite();
    if (m_Errors.count > 0) {
        ReportNotWritten(true);
        return 0;
    }
    m_Writer.End();
    InsertCallFormats();
    m_OutputPath = OutputPath();
    try {
        return DeliverCsubText(m_Writer.Text(), m_OutputPath, m_Services.clipboard);
    } catch (...) {
        m_OutputPath.clear();
        throw;
    }
}

void CElfToCsub::WriteFunction(const std::string& name, std::int32_t symIndex) {
    const Elf32_Sym s = m_Image->Symbol(static_cast<std::uint32_t>(symIndex));
    const std::uint32_t words = s.st_size / 4 + (s.st_size % 4 != 0 ? 1 : 0);
    // The Thumb bit is taken off the address; the code is linked at 0, so the address
    // within the section plus the section's file position is the file position.
    const Elf32_Shdr& text = m_Image->Section(static_cast<std::size_t>(m_Image->CodeSectionIndex()));
    const std::uint32_t position = (text.sh_offset + s.st_value - 1) & 0xFFFFF;
    const std::uint64_t length = std::uint64_t{words} * 4;
    if (!m_Image->Holds(position, length)) {
        m_Errors.ShowError(m_Image->BytesAt(position, length, "The code of " + name).Error().message);
        return;
    }
    const std::span<const std::uint8_t> code = m_Image->Bytes().subspan(position, length);
    m_Writer.AddFunction(name, symIndex, code, words);
    WrittenFunction function{name, s.st_value & ~1u, s.st_size, code};
    if (m_Layout == Layout::Join)
        m_Written.blocks.push_back(WrittenBlock{name, {std::move(function)}});
    else
        m_Written.blocks.front().functions.push_back(std::move(function));
}

// A file with no code to carry is no CSUB: say why, and what the code section holds.
bool CElfToCsub::ReportNothingToWrite() {
    const auto isMain = [](const WrittenFunction& f) { return f.name == "main"; };
    if (m_Written.FunctionCount() > 0 &&
        (m_Layout == Layout::Join || std::any_of(m_Written.blocks.front().functions.begin(),
                                                 m_Written.blocks.front().functions.end(), isMain)))
        return false;
    std::vector<std::string> found;  // every function of the code section
    const int text = m_Image->CodeSectionIndex();
    for (std::uint32_t i = 0; text > 0 && i < m_Image->SymbolCount(); ++i) {
        const Elf32_Sym s = m_Image->Symbol(i);
        if (s.st_shndx == static_cast<std::uint32_t>(text) && s.Type() == STT_FUNC)
            found.emplace_back(m_Image->SymbolName(s));
    }
    const bool hasMain = std::find(found.begin(), found.end(), "main") != found.end();
    const bool wroteMain = m_Layout == Layout::Merge && hasMain &&
                           std::any_of(m_Written.blocks.front().functions.begin(),
                                       m_Written.blocks.front().functions.end(),
                                       [](const WrittenFunction& f) { return f.name == "main"; });

    if (text <= 0) {
        m_Errors.ShowError("Nothing to write: the ELF file has no code section (SHT_PROGBITS with flags AX)");
    } else if (found.empty()) {
        m_Errors.ShowError("Nothing to write: the code section holds no function");
    } else if (m_Written.FunctionCount() == 0 && m_Layout == Layout::Join) {
        m_Errors.ShowError(std::string("Nothing to write: JOIN leaves main out (MERGE keeps it) and writes only ") +
                           "global functions whose names do not begin with \"_\"; the code section holds " +
                           NameList(found));
    } else if (m_Layout == Layout::Merge && !wroteMain) {
        m_Errors.ShowError("MERGE needs a function named main: the board starts the CSUB there; the code section "
                           "holds " + NameList(found));
    } else if (m_Written.FunctionCount() == 0) {
        m_Errors.ShowError("Nothing to write: the code section holds " + NameList(found) +
                           ", and names beginning with \"_\" and atexit are never written");
    } else {
        return false;
    }
    return true;
}

void CElfToCsub::ReportNotWritten(bool elfWasRead) {
    std::error_code ec;
    const bool oldFile = std::filesystem::exists(PathFromUtf8(OutputPath()), ec);
    // A missing ELF file says so itself; the line is for what might be taken as this run's output.
    if (!elfWasRead && !oldFile) return;
    m_Errors.ShowError(OutputPath() + " was not written because of the errors above" +
                       (oldFile ? "; the file already there is left as it was" : ""));
}

void CElfToCsub::InsertCallFormats() {
    DeclarationLines declarations(m_Layout);
    if (ForEachLineHolding(m_SourceFile, "void ", [&](std::string_view line) { declarations.Add(line); }) !=
        ReadStatus::Ok) {
        m_Warnings.push_back("warning: C Program File Open Error, skipping parameter insertin in CSUB");
        return;
    }
    m_Declared = InsertCallFormatComments(m_Writer, declarations);
}

std::string CElfToCsub::BuildCallFormat(const std::string& line, const std::string& name) const {
    return CallFormatOf(line, name, m_Layout == Layout::Merge ? m_CsubName : name);
}

}  // namespace tarnwick
