#pragma once
#include <fstream>
#include <string>
#include <string_view>

namespace tarnwick {

struct ReplaceResult {
    enum class Status { Replaced, CannotCreate, CannotWrite };
    Status status = Status::Replaced;
    std::string reason;  // the system's words, when not Replaced
};

// A file replaced so that it is never seen half-written: the bytes go to a new file of an
// unpredictable name in the same folder, which Commit renames over the old file once it
// is complete. Without Commit (or after any failure) the new file is removed and the old
// file (if there is one) is as it was. A symbolic link is followed: the file it names is
// replaced, the link stays. The new file takes the old one's permissions. Each Write is
// one write to the system: the writer buffers, not this class.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& pathUtf8);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False when the new file could not be created; Commit then says why.
    bool IsOpen() const { return out_.is_open(); }
    // Bytes written after a failure are dropped; Commit reports the failure.
    void Write(std::string_view bytes);
    ReplaceResult Commit();

private:
    // Closes and removes the new file; the old one stays as it was.
    void Abandon();

    std::string target_;
    std::string temporary_;
    std::ofstream out_;
    std::string createError_;  // why the new file could not be created
    bool done_ = false;        // renamed, or given up
};

// The whole of `bytes` at `pathUtf8`, through a FileReplacement.
ReplaceResult ReplaceFileContents(const std::string& pathUtf8, std::string_view bytes);

}  // namespace tarnwick
