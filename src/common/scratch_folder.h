#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace tarnwick {

// A new, empty folder of our own under the system's temporary folder, for work files
// that must not appear beside the user's (the linker's files of a JOIN block). It is made
// with a name nobody has used (never a folder or link that is already there) and only
// its owner may use it; it is removed with everything in it when the object goes.
class ScratchFolder {
public:
    // The error says why no folder could be made.
    static Expected<std::unique_ptr<ScratchFolder>> Create(std::string_view tag);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, UTF-8, with a trailing separator.
    const std::string& Folder() const { return folder_; }

private:
    explicit ScratchFolder(std::string folder) : folder_(std::move(folder)) {}
    std::string folder_;
};

}  // namespace tarnwick
