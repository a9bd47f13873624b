#include "common/text_sink.h"

namespace tarnwick {

TextSink::TextSink(std::size_t bufferSize) : buffer_(new char[bufferSize]), size_(bufferSize) {}

void TextSink::Flush() {
    if (used_ == 0) return;
    const std::size_t used = used_;
    used_ = 0;
    Take(std::string_view(buffer_.get(), used));
}

void TextSink::Spill(std::string_view text) {
    Flush();
    if (text.size() >= size_) return Take(text);  // too large to buffer: handed on as it is
    std::memcpy(buffer_.get(), text.data(), text.size());
    used_ = text.size();
}

}  // namespace tarnwick
