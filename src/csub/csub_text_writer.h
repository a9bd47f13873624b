#pragma once
// The text of a .bas file that carries code as CSUB blocks: the header, the block lines
// of the chosen layout and the word lines, with CR LF line ends. This is the one place
// that knows the file format; the call-format comments are spliced in afterwards at the
// positions it records.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csub/elf_types.h"
#include "csub/written_csub.h"

namespace tarnwick {

class CsubTextWriter {
public:
    // csubName: the name of the one MERGE block (unused in JOIN).
    explicit CsubTextWriter(Layout layout = Layout::Merge, std::string csubName = {});

    // "'File <name> Written <time stamp> ", the second line (empty until a MERGE call
    // format goes there) and, in MERGE, "CSUB <name>". `expectedSize` is reserved.
    void Begin(std::string_view fileName, std::string_view timeStamp, std::size_t expectedSize);
    // MERGE: the line with main's offset in words (the words written so far), at the top
    // of the block.
    void MarkMain();
    // One function: in JOIN a block of its own ("CSUB <name>", the offset word 00000000,
    // its words, "END CSUB "); in MERGE a "'<name>" line and its words. `wordCount` words
    // are taken from `code`, 4 bytes each, little-endian; where `code` runs out, a word
    // keeps the bytes of the word before that it did not get.
    void AddFunction(std::string_view name, std::int32_t symIndex, std::span<const std::uint8_t> code,
                     std::uint32_t wordCount);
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
    void AddBlock(std::string_view name, std::int32_t symIndex, std::span<const CodePart> parts);
    // The last empty line and, in MERGE, "END CSUB" without a line end. (A MERGE text
    // without MarkMain holds the place of main's line until then.)
    void End();

    std::string& Text() { return m_Text; }
    const std::string& Text() const { return m_Text; }
    Layout GetLayout() const { return m_Layout; }
    const std::string& CsubName() const { return m_CsubName; }
    // Where the MERGE call-format comment goes: the start of the second line.
    std::uint32_t CommentPos() const { return m_CommentPos; }
    // Code words written so far, over all functions.
    std::uint32_t WordCount() const { return m_WordCount; }
    // The JOIN blocks in text order, each with the place for its call-format comments.
    const std::vector<FuncData>& Blocks() const { return m_Funcs; }

private:
    void AppendWords(std::span<const std::uint8_t> code, std::uint32_t wordCount);

    Layout m_Layout;
    std::string m_CsubName;
    std::string m_Text;
    std::uint32_t m_CommentPos = 0;
    std::uint32_t m_MainPos = 0;
    bool m_MainLineFilled = false;  // MERGE: MarkMain has written the line kept for main's offset
    std::uint32_t m_WordCount = 0;
    std::vector<FuncData> m_Funcs;
};

}  // namespace tarnwick
