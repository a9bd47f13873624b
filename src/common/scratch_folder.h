#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace tarnwick {

// A new, empty folder of our own under the system's temporary folder, for work files
// that must not appear beside the user's (the linker's files of a JOIN block). It is made
// with a name nobody has used (never a folder or link that is already there) and only
// its owner may use it; it is removed with everything in it when the object goes.
class ScratchFolder {
public:
    // nullptr, with the reason in `problem`, when no folder can be made.
    static std::unique_ptr<ScratchFolder> Create(std::string_view tag, std::string& problem);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, UTF-8, with a trailing separator.
    const std::string& Folder() const { return m_Folder; }

private:
    explicit ScratchFolder(std::string folder) : m_Folder(std::move(folder)) {}
    std::string m_Folder;
};

}  // namespace tarnwick
