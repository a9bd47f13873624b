#pragma once
// The text of a .bas file that carries code as CSUB blocks: the header, the block lines
// of the chosen layout and the word lines, with CR LF line ends. This is the one place
// that knows the file format. The text goes to a TextSink as it is made, from the top
// down: the call-format comments and main's offset are therefore known before it starts.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/text_sink.h"
#include "csub/call_format.h"
#include "csub/written_csub.h"

namespace tarnwick {

class CsubTextWriter {
public:
    // csubName: the name of the one MERGE block (unused in JOIN).
    CsubTextWriter(TextSink& out, Layout layout, std::string_view csubName = {});

    // "'File <name> Written <time stamp> ", the second line (`secondLine`: in MERGE the
    // call-format comment of main, or nothing) and, in MERGE, "CSUB <name>" and a line
    // with main's offset in words for each of `mainOffsets`, the last first (a local main
    // beside the global one gets its line above the global one's). `recordLine`, when
    // given, is a line of its own right after the first.
    void Begin(std::string_view fileName, std::string_view timeStamp, std::string_view secondLine = {},
               std::span<const std::uint32_t> mainOffsets = {}, std::string_view recordLine = {});
    // One function: in JOIN a block of its own ("CSUB <name>" and `comments`, the offset
    // word 00000000, its words, "END CSUB "); in MERGE a "'<name>" line and its words.
    // `wordCount` words are taken from `code`, 4 bytes each, little-endian; where `code`
    // runs out, a word keeps the bytes of the word before that it did not get.
    void AddFunction(std::string_view name, std::span<const std::uint8_t> code, std::uint32_t wordCount,
                     std::string_view comments = {});
    // Words of code under a name: a function, or one of the parts of a JOIN block.
    struct CodePart {
        std::string_view name;
        std::span<const std::uint8_t> code;
        std::uint32_t wordCount = 0;
    };
    // MERGE: a "'<name>" line and its words, as AddFunction writes a function.
    void AddPart(std::string_view name, std::span<const std::uint8_t> code, std::uint32_t wordCount);
    // JOIN: one block named `name` holding `parts`: the function itself first (so the
    // offset word stays 00000000), then what was linked with it, each part after the
    // first under a "'<name>" line. With one part, the block AddFunction writes.
    void AddBlock(std::string_view name, std::span<const CodePart> parts, std::string_view comments = {});
    // The last empty line and, in MERGE, "END CSUB" without a line end; then everything
    // is handed on (TextSink::Flush).
    void End();

    // Code words written so far, over all functions.
    std::uint32_t WordCount() const { return wordCount_; }

private:
    void AppendWords(std::span<const std::uint8_t> code, std::uint32_t wordCount);

    TextSink& out_;
    Layout layout_;
    std::string_view csubName_;
    std::uint32_t wordCount_ = 0;
};

// The header of a written file: its name and time stamp, as the first line shows them.
struct CsubTextHeader {
    std::string_view fileName;
    std::string_view timeStamp;
    std::string_view csubName;  // MERGE: the block's name
    // A comment line after the first one (the board the file was built for); "": none.
    std::string_view recordLine = {};
};

// The whole text of `written`, from the record and its call-format comments: each
// function's words as the record holds them, main's offset where MERGE needs it.
void WriteCsubText(const WrittenCsub& written, const CsubTextHeader& header, const CallFormats& comments,
                   TextSink& out);

}  // namespace tarnwick
