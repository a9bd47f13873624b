#include "csub/elf_to_csub.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "common/hex.h"
#include "common/paths.h"
#include "common/read_file.h"
#include "csub/address_ranges.h"
#include "csub/basic_limits.h"
#include "csub/branch_check.h"
#include "csub/code_reach.h"
#include "csub/csub_file_name.h"
#include "csub/csub_text_writer.h"
#include "csub/linked_check.h"
#include "csub/position_check.h"
#include "csub/read_only_data.h"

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

ElfToCsubConversion::ElfToCsubConversion(ConversionServices services) : services_(services), errors_(services.errors) {}

std::string ElfToCsubConversion::OutputFileName() const { return CsubFileName(BaseName(elfPath)); }

std::string ElfToCsubConversion::OutputPath() const { return FolderPart(elfPath) + OutputFileName(); }

bool ElfToCsubConversion::ReadElf(Layout chosenLayout) {
    layout = chosenLayout;
    elfImage.reset();
    ElfExpected<ElfImage> loaded = ElfImage::Load(elfPath, services_.files);
    elfOpened_ = loaded || loaded.Error().problem != ElfProblem::CannotOpen;
    if (loaded) {
        elfImage = std::move(*loaded);
        return true;
    }
    // The faults the conversion has always named keep their words; every other check
    // speaks for itself, naming the field and where it is.
    const ElfError& fault = loaded.Error();
    switch (fault.problem) {
        case ElfProblem::CannotOpen:
            errors_.ShowError("File Could Not Be Opened, Re-Load another File!!");
            return false;
        case ElfProblem::ShortHeader: errors_.ShowError("Header File read bytes Incorrect"); return false;
        case ElfProblem::NotElf: errors_.ShowError("NOT a ELF File, Re-Load another File!!"); return false;
        case ElfProblem::SectionHeaderSize:
            errors_.ShowError("Section Header Size Incorrect, should be 40 bytes");
            return false;
        case ElfProblem::SectionTableOutside: errors_.ShowError("Section Header bytes read incorrect"); return false;
        case ElfProblem::SectionNameIndex:
            throw std::invalid_argument(
                "Invalid argument: the section-name index of the ELF file "
                "lies outside its section header table");
        case ElfProblem::SymbolEntrySize:
        case ElfProblem::SymbolTableOutside: errors_.ShowError("Symbol Table bytes read incorrect"); return false;
        default: errors_.ShowError(fault.message); return false;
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
std::vector<std::int32_t> ElfToCsubConversion::SymbolsToWrite() const {
    std::vector<std::pair<std::uint32_t, std::int32_t>> chosen;  // address, symbol index
    const int text = elfImage->CodeSectionIndex();
    if (text <= 0) return {};
    chosen.reserve(elfImage->SymbolCount());  // only the part filled costs memory
    for (std::uint32_t i = 0; i < elfImage->SymbolCount(); ++i) {
        const Elf32_Sym s = elfImage->Symbol(i);
        if (s.st_shndx != static_cast<std::uint32_t>(text) || s.Type() != STT_FUNC) continue;
        if (sourceSymbols && !sourceSymbols->contains(elfImage->SymbolName(s))) continue;
        const bool global = s.Binding() == STB_GLOBAL;
        const bool mergeOnly = s.Binding() == STB_LOCAL || s.Binding() == STB_WEAK;
        if (global || (layout == Layout::Merge && mergeOnly)) chosen.emplace_back(s.st_value, i);
    }
    // By address, and at one address in symbol-table order: the indices rise through
    // `chosen`, so sorting the pairs whole is the stable sort by address, without its
    // buffer; and a table that lists them in order already costs one pass.
    if (layout == Layout::Merge && !std::is_sorted(chosen.begin(), chosen.end()))
        std::sort(chosen.begin(), chosen.end());
    std::vector<std::int32_t> order;
    order.reserve(chosen.size());
    for (const auto& c : chosen) order.push_back(c.second);
    return order;
}

// JOIN writes global functions only; a weak one of the user's would go without a word.
void ElfToCsubConversion::WarnAboutWeakFunctions() {
    const int text = elfImage->CodeSectionIndex();
    for (std::uint32_t i = 0; text > 0 && i < elfImage->SymbolCount(); ++i) {
        const Elf32_Sym s = elfImage->Symbol(i);
        if (s.st_shndx != static_cast<std::uint32_t>(text) || s.Type() != STT_FUNC || s.Binding() != STB_WEAK) continue;
        const std::string_view name = elfImage->SymbolName(s);
        if (!IsConvertibleName(name) || (sourceSymbols && !sourceSymbols->contains(name))) continue;
        warnings.push_back("warning: " + Printable(name) +
                           " is weak (__attribute__((weak))): JOIN writes only global functions, so it has no "
                           "block of its own (MERGE writes it); leave the attribute out to give it one");
    }
}

std::uint64_t ElfToCsubConversion::WriteCsub() {
    written = WrittenCsub{};
    written.layout = layout;
    blockImages_.clear();
    callFormats = CallFormats{};
    longLines = LongLineFinder{};
    outputPath.clear();
    if (!elfImage) {
        if (!elfOpened_)
            errors_.ShowError(std::string("File Could Not Be Opened, Does it Exist!!") +
                              (services_.forTerminal ? "\n" + elfPath + ": " + WhyCannotRead(elfPath) : ""));
        ReportNotWritten(elfOpened_);
        return 0;
    }

    std::vector<std::int32_t> chosen = SymbolsToWrite();
    if (layout == Layout::Join) WarnAboutWeakFunctions();
    if (layout == Layout::Merge) {
        written.blocks.push_back(WrittenBlock{.name = csubName});
        written.blocks.front().functions.reserve(chosen.size());
    } else {
        written.blocks.reserve(chosen.size());
    }

    // Those that are not written leave the list (in place: no second list of thousands).
    std::erase_if(chosen, [&](std::int32_t i) {
        if (elfImage->SymbolNameTableIndex() < 0) {
            errors_.ShowError("String Table Could Not Be found");
            return true;
        }
        const std::string_view name = NameOf(i);
        if (!IsConvertibleName(name)) return true;
        if (name == "main" && layout == Layout::Join) return true;
        if (layout == Layout::Join && !IsBasicName(name)) {
            errors_.ShowError(BasicNameProblem(name) +
                              " (JOIN names each CSUB after its function: rename the function, or use MERGE)");
            return true;
        }
        // The assembler gives a function a size only when told: without one its CSUB would
        // hold no code at all.
        if (elfImage->Symbol(static_cast<std::uint32_t>(i)).st_size == 0) {
            errors_.ShowError(std::string(name) +
                              " has no size (st_size 0 in the symbol table), so its code cannot "
                              "be told: in an assembler source, end the function with \".size " +
                              std::string(name) + ", .-" + std::string(name) + "\"");
            return true;
        }
        return false;
    });
    if (layout == Layout::Merge)
        WriteMerged(chosen);
    else
        WriteJoined(chosen);
    if (errors_.count == 0) {
        const auto say = [&](const std::string& e) { errors_.ShowError(places ? places->Placed("error", e) : e); };
        for (const std::string& e :
             FindPositionErrors(*elfImage, written, sourceSymbols ? &*sourceSymbols : nullptr, &warnings))
            say(e);
        for (const std::string& e : FindSelfCallingMemoryRoutines(*elfImage, written)) say(e);
        // Whatever chose the contents, the CSUB must be the linked code, whole.
        LinkedCheckFindings linked = CheckAgainstLink(*elfImage, written);
        for (const std::string& e : linked.errors) say(e);
        for (std::string& w : linked.warnings) warnings.push_back(std::move(w));
    }

    if (errors_.count == 0) ReportNothingToWrite();
    if (errors_.count > 0) {
        ReportNotWritten(true);
        return 0;
    }
    InsertCallFormats();
    outputPath = OutputPath();
    const std::string fileName = services_.codePage.ToAnsi(OutputFileName());
    const std::string timeStamp = CtimeText(services_.clock.LocalNow());
    try {
        return DeliverCsubText(
            [&](TextSink& out) {
                WriteCsubText(written, {fileName, timeStamp, csubName, recordLine}, callFormats, out);
            },
            outputPath, services_.clipboard, longLines);
    } catch (...) {
        outputPath.clear();
        throw;
    }
}

void ElfToCsubConversion::WriteFunction(std::string_view name, std::int32_t symIndex) {
    const Elf32_Sym s = elfImage->Symbol(static_cast<std::uint32_t>(symIndex));
    // The Thumb bit is taken off the address; the code is linked at 0, so the address
    // within the section plus the section's file position is the file position.
    const Elf32_Shdr& text = elfImage->Section(static_cast<std::size_t>(elfImage->CodeSectionIndex()));
    const std::uint32_t position = (text.sh_offset + s.st_value - 1) & 0xFFFFF;
    const std::optional<WrittenFunction> function =
        Words(*elfImage, name, position, s.st_value & ~1u, s.st_size, s.st_size);
    if (!function) return;
    if (layout == Layout::Join)
        written.blocks.push_back(WrittenBlock{.name = name, .functions = {*function}});
    else
        written.blocks.front().functions.push_back(*function);
}

std::optional<WrittenFunction> ElfToCsubConversion::Words(const ElfImage& image, std::string_view name,
                                                          std::uint64_t position, std::uint32_t address,
                                                          std::uint32_t size, std::uint32_t bytes) {
    const std::uint32_t words = bytes / 4 + (bytes % 4 != 0 ? 1 : 0);
    const auto code = image.BytesAt(position, std::uint64_t{words} * 4, "The code of " + std::string(name));
    if (!code) {
        errors_.ShowError(code.Error().message);
        return std::nullopt;
    }
    return WrittenFunction{name, address, size, *code};
}

namespace {

using Piece = StretchPiece;

// A function as a piece of a stretch: from where its code begins; as the last piece it
// ends with its own last word (by its size, where it has one), not with the padding
// before the next function.
Piece PieceOf(const ElfImage& image, const CodeFunction& f) {
    const std::uint32_t size = image.Symbol(f.symbol).st_size;
    const std::uint64_t own = (std::uint64_t{f.address} + size + 3) & ~std::uint64_t{3};
    return {f.begin, size > 0 ? std::min<std::uint64_t>(own, f.end) : f.end, image.SymbolName(f.symbol),
            size > 0 ? static_cast<std::uint32_t>(std::min<std::uint64_t>(size, f.end - f.address)) : f.Bytes()};
}

AddressRanges RangesOf(const std::vector<CodeFunction>& functions) {
    std::vector<AddressRanges::Range> ranges;
    ranges.reserve(functions.size());
    for (const CodeFunction& f : functions) ranges.emplace_back(f.begin, f.end);
    return AddressRanges(std::move(ranges));
}

}  // namespace

// MERGE: one stretch of the code section as linked, from the first function it must hold
// to the last: main and everything main reaches (read from the relocations the linker
// kept), and the functions chosen for the file (those the source defines). The words
// follow each other on the board as they did in the link, so every call and every
// PC-relative reference lands where the linker aimed it; what lies between is written
// too, whatever its name, since leaving it out would move everything after it. With
// read-only data, the stretch runs on to the end of the code section and the data
// follows at its linked distance.
void ElfToCsubConversion::WriteMerged(const std::vector<std::int32_t>& chosen) {
    const CodeLayout code(*elfImage);
    const ReadOnlyData data(*elfImage);
    const CodeReach reach(*elfImage, code, data);
    std::vector<CodeFunction> roots, held;
    for (std::int32_t c : chosen) {
        const CodeFunction* f = code.FunctionAt(elfImage->Symbol(static_cast<std::uint32_t>(c)).st_value & ~1u);
        if (!f) continue;
        held.push_back(*f);
        if (NameOf(c) == "main") roots.push_back(*f);
    }
    // Where the source's functions share a section, the assembler resolved what one of
    // them refers to in another without a relocation: they stay together, whatever their
    // names.
    if (sourceSymbols && !functionsApart)
        for (const CodeFunction& f : code.Functions())
            if (sourceSymbols->contains(elfImage->SymbolName(f.symbol))) held.push_back(f);
    const CodeReach::Reached reached = reach.From(roots);
    held.insert(held.end(), reached.functions.begin(), reached.functions.end());
    if (held.empty()) return;
    std::uint32_t begin = held.front().begin, end = 0;
    for (const CodeFunction& f : held) {
        begin = std::min(begin, f.begin);
        end = std::max(end, f.end);
    }
    const bool carry = reach.ReachesData(begin, end);
    if (carry) end = code.SectionEnd();
    std::vector<Piece> pieces;
    for (const CodeFunction& f : code.Functions())
        if (f.begin >= begin && f.begin < end) pieces.push_back(PieceOf(*elfImage, f));
    // With the data the code runs on to the section's end, where the data is written from.
    if (carry && !pieces.empty()) pieces.back().end = end;
    WrittenBlock& block = written.blocks.front();
    WriteStretch(*elfImage, code, pieces, carry ? &data : nullptr, block);
    // What main cannot reach is known exactly only when the linker saw every reference:
    // it kept its relocations, and each of the source's functions had a section of its own.
    if (elfImage->KeptRelocations() && functionsApart) block.runs = RangesOf(reached.functions);
}

// The pieces' words one after the other, each from the word that holds its first byte to
// the word that holds the next one's (the last to its own end), and the data after them.
void ElfToCsubConversion::WriteStretch(const ElfImage& image, const CodeLayout& code, const std::vector<Piece>& pieces,
                                       const ReadOnlyData* data, WrittenBlock& block) {
    if (pieces.empty()) return;
    const std::uint32_t base = pieces.front().address;
    auto wordOf = [&](std::uint64_t address) { return (address - base + 3) / 4; };
    std::uint64_t words = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        const std::uint64_t from = (p.address - base) / 4;
        const std::uint64_t to = i + 1 < pieces.size() ? (pieces[i + 1].address - base) / 4 : wordOf(p.end);
        if (to <= from) continue;  // begins in the same word as the next one
        const std::uint32_t address = static_cast<std::uint32_t>(base + 4 * from);
        const std::optional<WrittenFunction> f = Words(image, p.name, code.FileOffset(address), address, p.size,
                                                       static_cast<std::uint32_t>(4 * (to - from)));
        if (!f) return;
        block.functions.push_back(*f);
        words = to;
    }
    if (!data) return;
    const std::uint32_t end = static_cast<std::uint32_t>(base + 4 * words);
    if (const std::optional<std::size_t> early = data->SectionBefore(end)) {
        errors_.ShowError("The read-only data of section " + std::string(image.SectionName(*early)) + " begins at " +
                          HexAddress(image.Section(*early).sh_addr) + ", inside the last code word (up to " +
                          HexAddress(end) +
                          "): the linker script must end the code section on a word boundary "
                          "(. = ALIGN(4);), as the shipped arm-gcc-link.ld does");
        return;
    }
    if (const std::optional<std::size_t> far = data->SectionFarFrom(end)) {
        errors_.ShowError("The read-only data of section " + std::string(image.SectionName(*far)) + " lies at " +
                          HexAddress(image.Section(*far).sh_addr) + ", far from the code, which ends at " +
                          HexAddress(end) +
                          ": the CSUB would carry everything in between; link with the shipped "
                          "arm-gcc-link.ld, which puts the read-only data right after the code");
        return;
    }
    block.data = WrittenData{end, data->BytesFrom(end)};
}

// JOIN: each function a block of its own; one that calls another function, or reaches
// read-only data, linked on its own with what it calls and the data it uses, when there
// is a BlockLinker to do that. Without one, a function that reaches read-only data takes
// the code after it and the data along, as linked.
void ElfToCsubConversion::WriteJoined(const std::vector<std::int32_t>& chosen) {
    const CodeLayout code(*elfImage);
    const ReadOnlyData data(*elfImage);
    const CodeReach reach(*elfImage, code, data);
    // Without relocations nothing says which function reaches the data: none takes it.
    const bool relocations = elfImage->KeptRelocations();
    enum class Kind { Alone, Linked, WithData };
    std::vector<Kind> kinds;
    std::vector<std::string> linked;  // the functions linked on their own, asked for at once
    for (std::int32_t c : chosen) {
        const CodeFunction* f = code.FunctionAt(elfImage->Symbol(static_cast<std::uint32_t>(c)).st_value & ~1u);
        const CodeReach::Reached reached = f ? reach.From(std::span(f, 1)) : CodeReach::Reached{};
        const bool callsOut = reached.functions.size() > 1;
        const bool usesData = relocations && reached.data;
        kinds.push_back((callsOut || usesData) && blockLinker ? Kind::Linked : usesData ? Kind::WithData : Kind::Alone);
        if (kinds.back() == Kind::Linked) linked.emplace_back(NameOf(c));
    }
    if (blockLinker && !linked.empty()) blockLinker->Prepare(linked);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const std::int32_t c = chosen[i];
        if (kinds[i] == Kind::Linked) {
            WriteLinkedBlock(NameOf(c), c);
        } else if (kinds[i] == Kind::WithData) {
            const CodeFunction* f = code.FunctionAt(elfImage->Symbol(static_cast<std::uint32_t>(c)).st_value & ~1u);
            std::vector<Piece> pieces;
            for (const CodeFunction& g : code.Functions())
                if (g.begin >= f->begin) pieces.push_back(PieceOf(*elfImage, g));
            pieces.front().name = NameOf(c);
            pieces.back().end = code.SectionEnd();
            written.blocks.push_back(WrittenBlock{.name = NameOf(c)});
            WriteStretch(*elfImage, code, pieces, &data, written.blocks.back());
        } else {
            WriteFunction(NameOf(c), c);
        }
    }
}

void ElfToCsubConversion::WriteLinkedBlock(std::string_view name, std::int32_t symIndex) {
    LinkedBlock linked = blockLinker->LinkAlone(std::string(name));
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
            std::vector<Piece> pieces;
            for (const CodeFunction& f : functions) pieces.push_back(PieceOf(*image, f));
            pieces.front().name = name;
            const ReadOnlyData data(*image);
            const CodeReach reach(*image, code, data);
            written.blocks.push_back(WrittenBlock{.name = name, .image = image.get()});
            WriteStretch(*image, code, pieces,
                         reach.ReachesData(code.SectionAddress(), code.SectionEnd()) ? &data : nullptr,
                         written.blocks.back());
            blockImages_.push_back(std::move(image));
            return;
        }
        problem = "the link did not put " + std::string(name) + " first";
    }
    warnings.push_back("warning: " + std::string(name) + " could not be linked on its own with what it calls (" +
                       problem + "): its block holds only its own code");
    WriteFunction(name, symIndex);
}

// A file with no code to carry is no CSUB: say why, and what the code section holds.
bool ElfToCsubConversion::ReportNothingToWrite() {
    const auto isMain = [](const WrittenFunction& f) { return f.name == "main"; };
    if (written.FunctionCount() > 0 &&
        (layout == Layout::Join ||
         std::any_of(written.blocks.front().functions.begin(), written.blocks.front().functions.end(), isMain)))
        return false;
    std::vector<std::string> found;  // every function of the code section
    const int text = elfImage->CodeSectionIndex();
    for (std::uint32_t i = 0; text > 0 && i < elfImage->SymbolCount(); ++i) {
        const Elf32_Sym s = elfImage->Symbol(i);
        if (s.st_shndx == static_cast<std::uint32_t>(text) && s.Type() == STT_FUNC)
            found.emplace_back(elfImage->SymbolName(s));
    }
    const bool hasMain = std::find(found.begin(), found.end(), "main") != found.end();
    const bool wroteMain = layout == Layout::Merge && hasMain &&
                           std::any_of(written.blocks.front().functions.begin(), written.blocks.front().functions.end(),
                                       [](const WrittenFunction& f) { return f.name == "main"; });

    if (text <= 0) {
        errors_.ShowError("Nothing to write: the ELF file has no code section (SHT_PROGBITS with flags AX)");
    } else if (found.empty()) {
        errors_.ShowError("Nothing to write: the code section holds no function");
    } else if (written.FunctionCount() == 0 && layout == Layout::Join) {
        errors_.ShowError(std::string("Nothing to write: JOIN leaves main out (MERGE keeps it) and writes only ") +
                          "global functions whose names do not begin with \"_\"; the code section holds " +
                          NameList(found));
    } else if (layout == Layout::Merge && !wroteMain) {
        errors_.ShowError(
            "MERGE needs a function named main: the board starts the CSUB there; the code section "
            "holds " +
            NameList(found));
    } else if (written.FunctionCount() == 0) {
        errors_.ShowError("Nothing to write: the code section holds " + NameList(found) +
                          ", and names beginning with \"_\" and atexit are never written");
    } else {
        return false;
    }
    return true;
}

void ElfToCsubConversion::ReportNotWritten(bool elfWasRead) {
    std::error_code ec;
    const bool oldFile = std::filesystem::exists(PathFromUtf8(OutputPath()), ec);
    // A missing ELF file says so itself; in a box the line is only for what might be taken
    // as this run's output, on a terminal it always ends the failure.
    if (!elfWasRead && !oldFile && !services_.forTerminal) return;
    if (!services_.forTerminal && !oldFile) {
        errors_.ShowError(OutputPath() + " was not written because of the errors above");
        return;
    }
    errors_.ShowError(NotWrittenMessage(OutputPath()));
}

void ElfToCsubConversion::InsertCallFormats() {
    const std::string extension = Utf8FromPath(PathFromUtf8(sourceFile).extension());
    if (extension == ".s" || extension == ".S") {
        warnings.push_back("warning: " + FilePart(sourceFile) +
                           " is an assembler source, which declares no C parameters: the CSUB has no call-format "
                           "comment (tarnwick run takes the argument types with --types)");
        return;
    }
    // The source as a whole (mapped where it is large): a declaration may run over lines.
    constexpr std::uint64_t kLargestSource = std::uint64_t{1} << 30;
    FileBytes source;
    if (services_.files.Load(sourceFile, source, kLargestSource) != ReadStatus::Ok) {
        warnings.push_back(std::string("warning: C Program File Open Error, skipping parameter insertin in CSUB") +
                           (services_.forTerminal ? "\n" + sourceFile + ": " + WhyCannotRead(sourceFile) : ""));
        return;
    }
    // Only the functions that get a comment are looked for: main in MERGE, each block's in JOIN.
    std::vector<std::string_view> wanted;
    if (layout == Layout::Merge)
        wanted.push_back("main");
    else
        for (const WrittenBlock& b : written.blocks) wanted.push_back(b.name);
    callFormats = FindCallFormats(written, csubName, FindFunctionDeclarations(source.View(), wanted));
    for (const std::string& missing : callFormats.missing)
        warnings.push_back("warning: no call-format comment for " + missing + " in " + FilePart(sourceFile) +
                           "; tarnwick run then takes the argument types with --types");
}

}  // namespace tarnwick
