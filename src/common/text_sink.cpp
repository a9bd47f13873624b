#include "common/text_sink.h"

namespace tarnwick {

TextSink::TextSink(std::size_t bufferSize) : m_Buffer(new char[bufferSize]), m_Size(bufferSize) {}

void TextSink::Flush() {
    if (m_Used == 0) return;
    const std::size_t used = m_Used;
    m_Used = 0;
    Take(std::string_view(m_Buffer.get(), used));
}

void TextSink::Spill(std::string_view text) {
    Flush();
    if (text.size() >= m_Size) return Take(text);  // too large to buffer: handed on as it is
    std::memcpy(m_Buffer.get(), text.data(), text.size());
    m_Used = text.size();
}

}  // namespace tarnwick
