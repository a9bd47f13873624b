#include "csub/elf_to_csub.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "common/paths.h"
#include "common/read_file.h"
#include "csub/basic_limits.h"
#include "csub/csub_text_writer.h"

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
    ElfExpected<ElfImage> loaded = ElfImage::Load(m_ElfPath, m_Services.files);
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
    chosen.reserve(m_Image->SymbolCount());  // only the part filled costs memory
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
    m_Written = WrittenCsub{};
    m_Written.layout = m_Layout;
    m_BlockImages.clear();
    m_CallFormats = CallFormats{};
    m_LongLines = LongLineFinder{};
    m_OutputPath.clear();
    if (!m_Image) {
        if (!m_ElfOpened) m_Errors.ShowError("File Could Not Be Opened, Does it Exist!!");
        ReportNotWritten(m_ElfOpened);
        return 0;
    }

    std::vector<std::int32_t> chosen = SymbolsToWrite();
    if (m_Layout == Layout::Merge) {
        m_Written.blocks.push_back(WrittenBlock{m_CsubName, {}});
        m_Written.blocks.front().functions.reserve(chosen.size());
    } else {
        m_Written.blocks.reserve(chosen.size());
    }

    // Those that are not written leave the list (in place: no second list of thousands).
    std::erase_if(chosen, [&](std::int32_t i) {
        if (m_Image->SymbolNameTableIndex() < 0) {
            m_Errors.ShowError("String Table Could Not Be found");
            return true;
        }
        const std::string_view name = NameOf(i);
        if (!IsConvertibleName(name)) return true;
        if (name == "main" && m_Layout == Layout::Join) return true;
        if (m_Layout == Layout::Join && !IsBasicName(name)) {
            m_Errors.ShowError(BasicNameProblem(name) +
                               " (JOIN names each CSUB after its function: rename the function, or use MERGE)");
            return true;
        }
        return false;
    });
    if (m_Layout == Layout::Merge)
        WriteMerged(chosen);
    else
        WriteJoined(chosen);

    if (m_Errors.count == 0) ReportNothingToWrite();
    if (m_Errors.count > 0) {
        ReportNotWritten(true);
        return 0;
    }
    InsertCallFormats();
    m_OutputPath = OutputPath();
    const std::string fileName = m_Services.codePage.ToAnsi(OutputFileName());
    const std::string timeStamp = CtimeText(m_Services.clock.LocalNow());
    try {
        return DeliverCsubText(
            [&](TextSink& out) { WriteCsubText(m_Written, {fileName, timeStamp, m_CsubName}, m_CallFormats, out); },
            m_OutputPath, m_Services.clipboard, m_LongLines);
    } catch (...) {
        m_OutputPath.clear();
        throw;
    }
}

void CElfToCsub::WriteFunction(std::string_view name, std::int32_t symIndex) {
    const Elf32_Sym s = m_Image->Symbol(static_cast<std::uint32_t>(symIndex));
    // The Thumb bit is taken off the address; the code is linked at 0, so the address
    // within the section plus the section's file position is the file position.
    const Elf32_Shdr& text = m_Image->Section(static_cast<std::size_t>(m_Image->CodeSectionIndex()));
    const std::uint32_t position = (text.sh_offset + s.st_value - 1) & 0xFFFFF;
    WriteWords(name, position, s.st_value & ~1u, s.st_size, s.st_size);
}

void CElfToCsub::WriteWords(std::string_view name, std::uint64_t position, std::uint32_t address,
                            std::uint32_t size, std::uint32_t bytes) {
    const std::uint32_t words = bytes / 4 + (bytes % 4 != 0 ? 1 : 0);
    const std::uint64_t length = std::uint64_t{words} * 4;
    if (!m_Image->Holds(position, length)) {
        m_Errors.ShowError(m_Image->BytesAt(position, length, "The code of " + std::string(name)).Error().message);
        return;
    }
    const std::span<const std::uint8_t> code = m_Image->Bytes().subspan(position, length);
    WrittenFunction function{name, address, size, code};
    if (m_Layout == Layout::Join)
        m_Written.blocks.push_back(WrittenBlock{name, {std::move(function)}});
    else
        m_Written.blocks.front().functions.push_back(std::move(function));
}

// MERGE: the chosen functions as linked and, when they call code that none of them
// holds, that code too.
void CElfToCsub::WriteMerged(const std::vector<std::int32_t>& chosen) {
    const CodeLayout code(*m_Image);
    if (code.CanDecode()) {  // otherwise no call can be found
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
        ranges.reserve(chosen.size());
        for (std::int32_t c : chosen) {
            const Elf32_Sym s = m_Image->Symbol(static_cast<std::uint32_t>(c));
            ranges.emplace_back(s.st_value & ~1u, (s.st_value & ~1u) + s.st_size);
        }
        const std::vector<CodeFunction> called = code.ReachedFrom(ranges);
        if (!called.empty()) return WriteMergedWithCalls(chosen, called, code);
    }
    for (std::int32_t c : chosen) WriteFunction(NameOf(c), c);
}

// The block runs from the first written function to the end of the last without a gap:
// the words follow each other on the board as they did in the link, so every call lands
// where the linker aimed it. What lies between written functions is therefore written
// too, whatever its name: a libgcc member can hold a routine that nothing calls
// (__aeabi_uidivmod beside __aeabi_uidiv) in front of one that is called, and leaving
// it out would move everything after it.
void CElfToCsub::WriteMergedWithCalls(const std::vector<std::int32_t>& chosen, const std::vector<CodeFunction>& called,
                                      const CodeLayout& code) {
    struct Item {
        std::uint32_t address;
        std::uint64_t end;   // of its own code: the chosen function's words, or up to the next function
        std::int32_t symbol;
        std::string_view name;  // in the image
        std::uint32_t size;     // for the record: st_size of a chosen function
    };
    std::vector<Item> items;
    for (std::int32_t c : chosen) {
        const Elf32_Sym s = m_Image->Symbol(static_cast<std::uint32_t>(c));
        const std::uint32_t address = s.st_value & ~1u;
        items.push_back({address, address + ((std::uint64_t{s.st_size} + 3) & ~std::uint64_t{3}), c, NameOf(c),
                         s.st_size});
    }
    auto addFunction = [&](const CodeFunction& f) {
        items.push_back({f.address, f.end, static_cast<std::int32_t>(f.symbol),
                         m_Image->SymbolName(f.symbol), f.Bytes()});
    };
    for (const CodeFunction& f : called) addFunction(f);
    // One function per address (main before an alias of it), in address order.
    auto byAddress = [](const Item& a, const Item& b) {
        return std::make_pair(a.address, a.name != "main") < std::make_pair(b.address, b.name != "main");
    };
    std::stable_sort(items.begin(), items.end(), byAddress);
    std::vector<Item> kept;
    for (Item& item : items)
        if (kept.empty() || item.address >= kept.back().end) kept.push_back(std::move(item));

    // The functions in the gaps.
    const std::size_t written = kept.size();
    for (std::size_t i = 0; i + 1 < written; ++i)
        for (const CodeFunction& f : code.Functions())
            if (f.address >= kept[i].end && f.address < kept[i + 1].address) {
                kept.push_back({f.address, f.end, static_cast<std::int32_t>(f.symbol),
                                std::string(m_Image->SymbolName(f.symbol)), f.Bytes()});
            }
    std::stable_sort(kept.begin(), kept.end(), byAddress);

    for (std::size_t i = 0; i < kept.size(); ++i) {
        const Item& item = kept[i];
        const std::uint64_t end = i + 1 < kept.size() ? kept[i + 1].address : item.end;
        WriteWords(item.name, code.FileOffset(item.address), item.address, item.size,
                   static_cast<std::uint32_t>(end - item.address));
    }
}

// JOIN: each function a block of its own; one that calls another function, linked on
// its own with what it calls, when there is a BlockLinker to do that.
void CElfToCsub::WriteJoined(const std::vector<std::int32_t>& chosen) {
    std::optional<CodeLayout> code;
    if (m_BlockLinker) code.emplace(*m_Image);
    for (std::int32_t c : chosen) {
        bool callsOut = false;
        if (code) {
            const Elf32_Sym s = m_Image->Symbol(static_cast<std::uint32_t>(c));
            const std::uint32_t begin = s.st_value & ~1u;
            const std::uint64_t end = begin + ((std::uint64_t{s.st_size} + 3) & ~std::uint64_t{3});
            for (const ThumbBranch& b : code->Branches(begin, s.st_size))
                callsOut = callsOut || b.target < begin || b.target >= end;
        }
        if (callsOut)
            WriteLinkedBlock(NameOf(c), c);
        else
            WriteFunction(NameOf(c), c);
    }
}

void CElfToCsub::WriteLinkedBlock(std::string_view name, std::int32_t symIndex) {
    LinkedBlock linked = m_BlockLinker->LinkAlone(std::string(name));
    std::string problem = linked.problem;
    if (linked.image) {
        auto image = std::make_unique<ElfImage>(std::move(*linked.image));
        const CodeLayout code(*image);
        const std::vector<CodeFunction>& functions = code.Functions();
        // The function must come first: MMBasic enters the block at its first code word.
        bool first = false;
        for (std::uint32_t i = 0; !functions.empty() && i < image->SymbolCount(); ++i) {
            const Elf32_Sym s = image->Symbol(i);
            first = first || (s.Type() == STT_FUNC && (s.st_value & ~1u) == functions.front().address &&
                              functions.front().address == code.SectionAddress() && image->SymbolName(s) == name);
        }
        if (first) {
            WrittenBlock block{name, {}, image.get()};
            for (const CodeFunction& f : functions) {
                const std::uint32_t words = f.Bytes() / 4 + (f.Bytes() % 4 != 0 ? 1 : 0);
                const std::string_view partName = block.functions.empty() ? name : image->SymbolName(f.symbol);
                const auto bytes = image->BytesAt(code.FileOffset(f.address), std::uint64_t{words} * 4,
                                                  "The code of " + std::string(partName) + " linked for " +
                                                      std::string(name));
                if (!bytes) {
                    m_Errors.ShowError(bytes.Error().message);
                    return;
                }
                block.functions.push_back(WrittenFunction{partName, f.address, f.Bytes(), *bytes});
            }
            m_Written.blocks.push_back(std::move(block));
            m_BlockImages.push_back(std::move(image));
            return;
        }
        problem = "the link did not put " + std::string(name) + " first";
    }
    m_Warnings.push_back("warning: " + std::string(name) + " could not be linked on its own with what it calls (" + problem +
                         "): its block holds only its own code");
    WriteFunction(name, symIndex);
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
    m_CallFormats = FindCallFormats(m_Written, m_CsubName, declarations);
}

std::string CElfToCsub::BuildCallFormat(const std::string& line, const std::string& name) const {
    return CallFormatOf(line, name, m_Layout == Layout::Merge ? m_CsubName : name);
}

}  // namespace tarnwick
