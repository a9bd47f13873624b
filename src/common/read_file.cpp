#include "common/read_file.h"

#include <filesystem>
#include <fstream>

#include "common/paths.h"

namespace tarnwick {

ReadStatus ReadWholeFile(const std::string& pathUtf8, std::string& bytes, std::uint64_t maxBytes) {
    bytes.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(PathFromUtf8(pathUtf8), ec)) return ReadStatus::CannotOpen;
    std::ifstream in;
    // Unbuffered: the stream hands the request straight to the system, one read for the file.
    in.rdbuf()->pubsetbuf(nullptr, 0);
    in.open(PathFromUtf8(pathUtf8), std::ios::in | std::ios::binary);
    if (!in.is_open()) return ReadStatus::CannotOpen;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (!in || size < 0) return ReadStatus::CannotOpen;
    if (static_cast<std::uint64_t>(size) > maxBytes) return ReadStatus::TooLarge;
    in.seekg(0);
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(bytes.data(), size)) {
        bytes.clear();
        return ReadStatus::CannotOpen;
    }
    return ReadStatus::Ok;
}

}  // namespace tarnwick
