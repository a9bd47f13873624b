/*
 * Words the lines that tell where a fault's PC and LR lie in a CSUB. The constructor reads and
 * parses the .bas file once. Describe works from that stored result: it either returns one line
 * saying why no place can be given, or has Place word one line for each register. Place relies on
 * what Describe has checked before the call: a single block and a known base.
 */
#include "csub/fault_notes.h"

#include "common/hex.h"
#include "common/paths.h"
#include "common/read_file.h"

namespace tarnwick {

namespace {

const char* const kPrefix = "tarnwick: ";

// addr2line's answer on one line: with inlining it gives one line per level.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Trailing line ends are gone by now, so no "; " is left at the end: "a.c:5\r\nb.c:9\n"
    // becomes "a.c:5; b.c:9".
    std::string joined;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n')
            joined += "; ";
        else
            joined += c;
    }
    return joined;
}

}  // namespace

FaultNotes::FaultNotes(std::string csubPath, std::optional<std::uint32_t> base, SourceLineFinder lines)
    : csubPath_(std::move(csubPath)), lines_(std::move(lines)), base_(base) {
    if (csubPath_.empty()) return;
    FileBytes text;
    if (ReadWholeFile(csubPath_, text, 64u << 20) != ReadStatus::Ok) {
        // Describe looks at this before blocks_; otherwise an unreadable file would be reported as
        // one that holds no CSUB.
        readProblem_ = csubPath_ + " cannot be read";
        return;
    }
    blocks_ = ParseCsubBlocks(text.View());
    elfPath_ = ElfBesideCsub(csubPath_);
}

std::string FaultNotes::Place(const char* what, std::uint32_t address, const CsubBlock& block) const {
    const std::uint32_t base = *base_;
    const CsubAddress found = LocateInCsub(block, base, address, elfPath_, lines_);
    std::string text = std::string(kPrefix) + what + " " + HexAddress(address);
    if (!found.inside)
        return text + " is not in CSUB " + block.name + " (" + HexAddress(base) + " to " +
               HexAddress(static_cast<std::uint32_t>(base + block.words.size() * 4)) +
               "): in the firmware or another CSUB";
    // Without a function name the word index has to do: offset 10 lies in word 2, and offsets 0 to
    // 3 are word 0, which holds the entry offset.
    if (found.function.empty())
        return text + " is word " + std::to_string(found.offset / 4) + " of CSUB " + block.name +
               (found.offset < 4 ? ", the entry offset (no code)" : "");
    text += " is " + found.function + " + " + HexOffset(found.inFunction) + " in CSUB " + block.name + " (" +
            HexAddress(base) + " + " + HexOffset(found.offset) + ")";
    // The source line is shown only when it came without notes. Failing that, one reason is given:
    // the ELF warning first, then the ELF note, then the first source note.
    if (!found.source.empty() && found.sourceNotes.empty()) return text + ", " + OneLine(found.source);
    if (!found.elfWarning.empty()) return text + "; " + found.elfWarning;
    if (!found.elfNote.empty()) return text + "; no source line: " + found.elfNote;
    if (!found.sourceNotes.empty()) return text + "; no source line: " + found.sourceNotes.front();
    return text;
}

std::vector<std::string> FaultNotes::Describe(std::uint32_t pc, std::uint32_t lr) const {
    const std::string registers = "PC " + HexAddress(pc) + " and LR " + HexAddress(lr);
    if (csubPath_.empty())
        return {kPrefix + registers +
                ": no CSUB sent from here is known; 'tarnwick where ADDRESS FILE --base ADDR' places them"};
    if (!readProblem_.empty()) return {kPrefix + registers + ": " + readProblem_};
    if (blocks_.empty()) return {kPrefix + registers + ": " + FilePart(csubPath_) + " holds no CSUB"};
    if (blocks_.size() > 1) {
        // One address for several CSUBs would be a guess at which one it is.
        return {kPrefix + registers + ": " + FilePart(csubPath_) + " holds " + std::to_string(blocks_.size()) +
                " CSUBs; 'tarnwick where ADDRESS " + FilePart(csubPath_) +
                " --name NAME --base ADDR' places them in one, with its PEEK(CFUNADDR NAME)"};
    }
    const CsubBlock& block = blocks_.front();
    if (!base_) {
        const std::uint32_t size = static_cast<std::uint32_t>(block.words.size() * 4);
        std::string text = kPrefix + registers + ": where CSUB " + block.name + " (" + std::to_string(size) +
                           " bytes) lies on the board is not known, so their offsets in it cannot be; give --base "
                           "with what PRINT HEX$(PEEK(CFUNADDR " +
                           block.name + ")) shows";
        // Bit 0 of LR marks Thumb state and is not part of the address, so it is cleared. Taking
        // the smaller from the larger keeps the unsigned difference from wrapping. Addresses
        // within 256 bytes are at most 255 apart, so PC 0x20000100 and LR 0x20000001, 256 apart,
        // cannot both lie in such a block.
        const std::uint32_t apart = pc > (lr & ~1u) ? pc - (lr & ~1u) : (lr & ~1u) - pc;
        if (apart >= size)
            text += " (they are " + std::to_string(apart) + " bytes apart: at most one of them is in it)";
        return {text};
    }
    return {Place("PC", pc, block), Place("LR", lr, block)};
}

}  // namespace tarnwick
