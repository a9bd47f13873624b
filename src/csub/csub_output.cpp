/*
 * Streams a CSUB's text to the replacement file, the long-line finder and, where wanted, a copy
 * for the clipboard, and turns a failed commit into an exception. The writer sees only a TextSink,
 * whose pieces CsubOutput hands to each of them.
 */
#include "csub/csub_output.h"

#include <filesystem>

#include "common/paths.h"
#include "common/replace_file.h"

namespace tarnwick {
namespace {

// Hands the text on, a buffer at a time, to everything that wants it.
class CsubOutput final : public TextSink {
public:
    // A null clipboardText means that no copy is kept; the other two are references and must
    // outlive the sink.
    CsubOutput(FileReplacement& file, LongLineFinder& longLines, std::string* clipboardText)
        : file_(file), longLines_(longLines), clipboardText_(clipboardText) {}
    std::uint64_t Length() const { return length_; }

private:
    void Take(std::string_view piece) override {
        file_.Write(piece);
        longLines_.Scan(piece);
        if (clipboardText_) clipboardText_->append(piece);
        length_ += piece.size();
    }

    FileReplacement& file_;
    LongLineFinder& longLines_;
    std::string* clipboardText_;
    std::uint64_t length_ = 0;
};

}  // namespace

std::uint64_t DeliverCsubText(const std::function<void(TextSink&)>& write, const std::string& path,
                              Clipboard& clipboard, LongLineFinder& longLines) {
    FileReplacement file(path);
    std::string clipboardText;
    const bool copy = clipboard.TakesText();
    CsubOutput out(file, longLines, copy ? &clipboardText : nullptr);
    write(out);
    // Text still in the buffer has to reach Take before the finder is finished and the clipboard
    // copy and the length are used.
    out.Flush();
    longLines.Finish();
    // Set ahead of Commit, whose failure throws below: the user then still has the text on the
    // clipboard.
    if (copy) clipboard.SetText(clipboardText);
    const ReplaceResult result = file.Commit();
    switch (result.status) {
        case ReplaceResult::Status::Replaced: return out.Length();
        case ReplaceResult::Status::CannotCreate:
            throw CsubFileError("Cannot create the file " + path + ": " + result.reason);
        case ReplaceResult::Status::CannotWrite: break;
    }
    throw CsubFileError("Cannot write the file " + path + ": " + result.reason);
}

std::string NotWrittenMessage(const std::string& path) {
    std::error_code ec;
    // With the error_code form a failed lookup does not throw while an error is already being
    // reported.
    const bool old = std::filesystem::exists(PathFromUtf8(path), ec);
    return path + " was not written because of the errors above" +
           (old ? "; the file already there is left as it was" : "; there was none before");
}

}  // namespace tarnwick
