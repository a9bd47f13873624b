/*
 * Makes a randomly named work folder and ties its life to an object: Create tries names until
 * create_directory makes one, and the destructor removes the tree.
 */
#include "common/scratch_folder.h"

#include <chrono>
#include <filesystem>
#include <random>

#include "common/paths.h"

namespace tarnwick {

Expected<std::unique_ptr<ScratchFolder>> ScratchFolder::Create(std::string_view tag) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        return Error{"no temporary folder: " + ec.message()};
    }
    // Mixing in the clock varies the seed even where random_device yields a fixed sequence.
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = base / PathFromUtf8("tarnwick-" + std::string(tag) + "-" + std::to_string(random()));
        // true only when this call made it: a name that is taken (by a folder, a file or a
        // link) is never used.
        if (!fs::create_directory(folder, ec)) {
            // A taken name shows as file_exists, or as false with no error when a folder is there;
            // both lead to another try. Other errors would recur with any name, so they end the
            // search.
            if (ec && ec != std::errc::file_exists) {
                return Error{"cannot make a folder in " + Utf8FromPath(base) + ": " + ec.message()};
            }
            continue;
        }
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
        std::string text = Utf8FromPath(folder);
        text += kPathSep;
        // The constructor is private, which rules out make_unique.
        return std::unique_ptr<ScratchFolder>(new ScratchFolder(std::move(text)));
    }
    return Error{"cannot find a free name for a folder in " + Utf8FromPath(base)};
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(PathFromUtf8(folder_), ignored);
}

}  // namespace tarnwick
