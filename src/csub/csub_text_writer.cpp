#include "csub/csub_text_writer.h"

#include <algorithm>
#include <cstring>

#include "common/hex.h"

namespace tarnwick {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kIndent = "    ";
constexpr std::string_view kMainLinePlaceholder = "    00000000\r\n";

}  // namespace

CsubTextWriter::CsubTextWriter(Layout layout, std::string csubName)
    : m_Layout(layout), m_CsubName(std::move(csubName)) {}

void CsubTextWriter::Begin(std::string_view fileName, std::string_view timeStamp, std::size_t expectedSize) {
    m_Text.clear();
    m_Text.reserve(expectedSize);
    m_Text += "'File ";
    m_Text += fileName;
    m_Text += " Written ";
    m_Text += timeStamp;
    m_Text += " ";
    m_Text += kCrLf;
    m_CommentPos = static_cast<std::uint32_t>(m_Text.size());
    m_Text += kCrLf;
    m_WordCount = 0;
    m_Funcs.clear();
    if (m_Layout == Layout::Merge) {
        m_Text += "CSUB ";
        m_Text += m_CsubName;
        m_Text += kCrLf;
        m_MainPos = static_cast<std::uint32_t>(m_Text.size());
        // The line of main's offset has a fixed length: its place is kept here and filled
        // in by MarkMain, so that the words after it need not move.
        m_Text += kMainLinePlaceholder;
        m_MainLineFilled = false;
    }
}

void CsubTextWriter::MarkMain() {
    if (m_Layout == Layout::Merge && !m_MainLineFilled) {
        WriteHexWord(m_Text.data() + m_MainPos + kIndent.size(), m_WordCount);
        m_MainLineFilled = true;
        return;
    }
    // A second main (a local one beside the global one): its line goes above the first.
    std::string offset(kIndent);
    AppendHexWord(offset, m_WordCount);
    offset += kCrLf;
    m_Text.insert(m_MainPos, offset);
}

void CsubTextWriter::AddFunction(std::string_view name, std::int32_t symIndex, std::span<const std::uint8_t> code,
                                 std::uint32_t wordCount) {
    if (m_Layout == Layout::Join) {
        const CodePart whole{name, code, wordCount};
        AddBlock(name, symIndex, std::span(&whole, 1));
        return;
    }
    AddPart(name, code, wordCount);
}

void CsubTextWriter::AddBlock(std::string_view name, std::int32_t symIndex, std::span<const CodePart> parts) {
    m_Text += "CSUB ";
    m_Text += name;
    m_Funcs.push_back(FuncData{std::string(name), static_cast<std::int32_t>(m_Text.size()), symIndex});
    m_Text += "\r\n    00000000\r\n    ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i == 0)
            AppendWords(parts[i].code, parts[i].wordCount);
        else
            AddPart(parts[i].name, parts[i].code, parts[i].wordCount);
    }
    m_Text += "END CSUB \r\n\r\n";
}

void CsubTextWriter::AddPart(std::string_view name, std::span<const std::uint8_t> code, std::uint32_t wordCount) {
    m_Text += "    '";
    m_Text += name;
    m_Text += "\r\n    ";
    AppendWords(code, wordCount);
}

void CsubTextWriter::AppendWords(std::span<const std::uint8_t> code, std::uint32_t wordCount) {
    // Every word is 8 digits and a space, except that each 8th ends its line with CR LF and
    // the next line's indent instead. A line is put together here and appended whole, so
    // that the text is written once (growing it first would fill it with zeros to overwrite).
    constexpr std::size_t kWordsPerLine = 8;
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
            WriteHexWord(out, static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8 |
                                  static_cast<std::uint32_t>(word[2]) << 16 | static_cast<std::uint32_t>(word[3]) << 24);
            out += 8;
            *out++ = ' ';
        }
        if (last - first == kWordsPerLine) {  // the space after the 8th word becomes CR LF and the indent
            --out;
            std::memcpy(out, "\r\n    ", 6);
            out += 6;
        }
        m_Text.append(line, static_cast<std::size_t>(out - line));
    }
    m_WordCount += wordCount;
    m_Text += kCrLf;
}

void CsubTextWriter::End() {
    if (m_Layout == Layout::Merge && !m_MainLineFilled) m_Text.erase(m_MainPos, kMainLinePlaceholder.size());
    m_Text += kCrLf;
    if (m_Layout == Layout::Merge) m_Text += "END CSUB";
}

}  // namespace tarnwick
