#pragma once
#include <string>
#include <string_view>

namespace tarnwick {

struct ReplaceResult {
    enum class Status { Replaced, CannotCreate, CannotWrite };
    Status status = Status::Replaced;
    std::string reason;  // the system's words, when not Replaced
};

// Puts `bytes` at `pathUtf8` so that the file is never seen half-written: the bytes go
// to a new file of an unpredictable name in the same folder, which is renamed over the
// old file only once it is complete. On any failure the old file (if there is one) is as
// it was and the new file is gone.
ReplaceResult ReplaceFileContents(const std::string& pathUtf8, std::string_view bytes);

}  // namespace tarnwick
