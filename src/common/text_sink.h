#pragma once
// Text made in many small pieces and used a buffer at a time. The maker appends; the sink
// collects the pieces in a buffer of its own and hands it on whole to Take. So a large
// text (a .bas file of a megabyte) need never exist whole in memory, and appending a
// few bytes costs a copy, not a call through a virtual function.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tarnwick {

class TextSink {
public:
    explicit TextSink(std::size_t bufferSize = 64 * 1024);
    virtual ~TextSink() = default;
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    void Append(std::string_view text) {
        if (text.empty()) return;  // an empty view may have no data pointer for memcpy
        if (text.size() > size_ - used_) return Spill(text);
        std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }
    // Hands on what is buffered: after Flush, Take has seen the whole text so far.
    void Flush();

protected:
    // The next piece of the text, valid only during the call.
    virtual void Take(std::string_view piece) = 0;

private:
    void Spill(std::string_view text);

    std::unique_ptr<char[]> buffer_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// Keeps the whole text, for a text that is wanted whole.
class StringSink final : public TextSink {
public:
    StringSink() : TextSink(4096) {}
    const std::string& Text() {
        Flush();
        return text_;
    }

private:
    void Take(std::string_view piece) override { text_.append(piece); }
    std::string text_;
};

}  // namespace tarnwick
