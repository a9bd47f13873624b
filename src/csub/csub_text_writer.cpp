/*
 * Lays out a CSUB's machine code as MMBasic text: comment lines, CSUB headers and words of 8 hex
 * digits. WriteCsubText drives a CsubTextWriter through Begin, the parts or blocks, and End, which
 * must come in that order. In MERGE, Begin opens the single CSUB and End closes it; in JOIN,
 * AddBlock opens and closes one for each block. Both layouts send their code through AppendWords,
 * which also keeps the word count.
 */
#include "csub/csub_text_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/hex.h"

namespace tarnwick {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kIndent = "    ";

}  // namespace

CsubTextWriter::CsubTextWriter(TextSink& out, Layout layout, std::string_view csubName)
    : out_(out), layout_(layout), csubName_(csubName) {}

void CsubTextWriter::Begin(std::string_view fileName, std::string_view timeStamp, std::string_view secondLine,
                           std::span<const std::uint32_t> mainOffsets, std::string_view recordLine) {
    wordCount_ = 0;
    out_.Append("'File ");
    out_.Append(fileName);
    out_.Append(" Written ");
    out_.Append(timeStamp);
    out_.Append(" ");
    out_.Append(kCrLf);
    if (!recordLine.empty()) {
        out_.Append(recordLine);
        out_.Append(kCrLf);
    }
    // The line is written even when it is empty: JOIN passes no text and gets a blank line here.
    out_.Append(secondLine);
    out_.Append(kCrLf);
    // JOIN has no CSUB to open yet, as each block brings its own header.
    if (layout_ != Layout::Merge) return;
    out_.Append("CSUB ");
    out_.Append(csubName_);
    out_.Append(kCrLf);
    // The offsets are counted in words and go out last first: {0, 16} gives 00000010, then
    // 00000000. Without a main there is no offset line.
    for (auto offset = mainOffsets.rbegin(); offset != mainOffsets.rend(); ++offset) {
        // Holds exactly the 8 digits with no terminating null, hence the explicit length below.
        char line[8];
        WriteHexWord(line, *offset);
        out_.Append(kIndent);
        out_.Append(std::string_view(line, 8));
        out_.Append(kCrLf);
    }
}

// Only JOIN uses the comments, on the CSUB line of a block holding this one function. In MERGE the
// function is a marked part of the CSUB that Begin opened.
void CsubTextWriter::AddFunction(std::string_view name, std::span<const std::uint8_t> code, std::uint32_t wordCount,
                                 std::string_view comments) {
    if (layout_ == Layout::Join) {
        const CodePart whole{name, code, wordCount};
        AddBlock(name, std::span(&whole, 1), comments);
        return;
    }
    AddPart(name, code, wordCount);
}

// Writes a whole CSUB whose entry offset is 0, so the first part's code must follow that word
// directly. That part gets no name mark, while later ones do; LocateInCsub relies on this when it
// gives unmarked words the block's name. The comments follow the name with nothing between, so
// they must bring their own separator.
void CsubTextWriter::AddBlock(std::string_view name, std::span<const CodePart> parts, std::string_view comments) {
    out_.Append("CSUB ");
    out_.Append(name);
    out_.Append(comments);
    out_.Append("\r\n    00000000\r\n    ");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i == 0)
            AppendWords(parts[i].code, parts[i].wordCount);
        else
            AddPart(parts[i].name, parts[i].code, parts[i].wordCount);
    }
    out_.Append("END CSUB \r\n\r\n");
}

void CsubTextWriter::AddPart(std::string_view name, std::span<const std::uint8_t> code, std::uint32_t wordCount) {
    out_.Append("    '");
    out_.Append(name);
    out_.Append("\r\n    ");
    AppendWords(code, wordCount);
}

void CsubTextWriter::AppendWords(std::span<const std::uint8_t> code, std::uint32_t wordCount) {
    // Every word is 8 digits and a space, except that each 8th ends its line with CR LF and
    // the next line's indent instead. A line is put together here and appended whole.
    constexpr std::size_t kWordsPerLine = 8;
    // Room for a full line: 8 words of 9 characters make 72, less the last space, plus 6 for CR LF
    // and the indent, which is 77.
    char line[kWordsPerLine * 9 + 5];
    std::uint8_t word[4] = {0, 0, 0, 0};
    for (std::uint32_t first = 0; first < wordCount; first += kWordsPerLine) {
        const std::uint32_t last = std::min<std::uint32_t>(first + kWordsPerLine, wordCount);
        char* out = line;
        for (std::uint32_t k = first; k < last; ++k) {
            const std::size_t from = std::size_t{k} * 4;
            if (from + 4 <= code.size()) {
                std::memcpy(word, code.data() + from, 4);
            } else {
                for (std::size_t b = 0; from + b < code.size(); ++b) word[b] = code[from + b];
            }
            // Puts the bytes together lowest first, whatever the host's byte order: 01 20 70 47
            // becomes 47702001.
            WriteHexWord(out, static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8 |
                                  static_cast<std::uint32_t>(word[2]) << 16 |
                                  static_cast<std::uint32_t>(word[3]) << 24);
            out += 8;
            *out++ = ' ';
        }
        if (last - first == kWordsPerLine) {  // the space after the 8th word becomes CR LF and the indent
            --out;
            std::memcpy(out, "\r\n    ", 6);
            out += 6;
        }
        out_.Append(std::string_view(line, static_cast<std::size_t>(out - line)));
    }
    // Counts the words given to this method since Begin; the entry offset that AddBlock writes as
    // text is not among them.
    wordCount_ += wordCount;
    // Ends a partly filled line. After a multiple of 8 words the indent is already out, so a line
    // of four spaces remains.
    out_.Append(kCrLf);
}

// Must come last, as the flush passes on what the sink still buffers. JOIN's blocks have already
// closed themselves.
void CsubTextWriter::End() {
    out_.Append(kCrLf);
    if (layout_ == Layout::Merge) out_.Append("END CSUB");
    out_.Flush();
}

void WriteCsubText(const WrittenCsub& written, const CsubTextHeader& header, const CallFormats& comments,
                   TextSink& out) {
    CsubTextWriter writer(out, written.layout, header.csubName);
    if (written.layout == Layout::Merge) {
        // Begin writes main's offset ahead of any code, so a first pass over the functions has to
        // find it: one function of 16 words before main gives 16.
        std::vector<std::uint32_t> mainOffsets;
        std::uint32_t words = 0;
        for (const WrittenBlock& block : written.blocks)
            for (const WrittenFunction& f : block.functions) {
                if (f.name == "main") mainOffsets.push_back(words);
                words += f.WordCount();
            }
        writer.Begin(header.fileName, header.timeStamp, comments.mergeComment, mainOffsets, header.recordLine);
        for (const WrittenBlock& block : written.blocks) {
            for (const WrittenFunction& f : block.functions) writer.AddPart(f.name, f.code, f.WordCount());
            if (!block.data.Empty()) writer.AddPart(kDataMark, block.data.bytes, block.data.WordCount());
        }
    } else {
        writer.Begin(header.fileName, header.timeStamp, {}, {}, header.recordLine);
        std::vector<CsubTextWriter::CodePart> parts;
        for (std::size_t b = 0; b < written.blocks.size(); ++b) {
            const WrittenBlock& block = written.blocks[b];
            // The vector is reused from block to block, so the previous block's parts must go
            // first.
            parts.clear();
            for (const WrittenFunction& f : block.functions) parts.push_back({f.name, f.code, f.WordCount()});
            if (!parts.empty()) parts.front().name = block.name;
            if (!block.data.Empty()) parts.push_back({kDataMark, block.data.bytes, block.data.WordCount()});
            // Comments are matched to blocks by index; a block beyond the end of the list gets
            // none.
            writer.AddBlock(block.name, parts,
                            b < comments.blockComments.size() ? std::string_view(comments.blockComments[b]) : "");
        }
    }
    writer.End();
}

}  // namespace tarnwick
