#include "common/replace_file.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "common/paths.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// "<folder>.<name>.<16 hex digits>.tmp": hidden, beside the target, and not guessable,
// so that nothing another program placed in the folder is opened by mistake.
fs::path TemporaryBeside(const fs::path& target) {
    std::random_device device;
    std::mt19937_64 random((std::uint64_t{device()} << 32) ^ device());
    for (;;) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string suffix;
        for (std::uint64_t v = random(), i = 0; i < 16; ++i, v >>= 4) suffix += kDigits[v & 0xF];
        std::string name = ".";
        name += Utf8FromPath(target.filename());
        name += '.';
        name += suffix;
        name += ".tmp";
        fs::path candidate = target;
        candidate.replace_filename(PathFromUtf8(name));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

}  // namespace

ReplaceResult ReplaceFileContents(const std::string& pathUtf8, std::string_view bytes) {
    const fs::path target = PathFromUtf8(pathUtf8);
    const fs::path temporary = TemporaryBeside(target);
    auto failed = [&](ReplaceResult::Status status, std::string reason) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return ReplaceResult{status, std::move(reason)};
    };

    std::ofstream out(temporary, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return failed(ReplaceResult::Status::CannotCreate, std::error_code(errno, std::generic_category()).message());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return failed(ReplaceResult::Status::CannotWrite, "the bytes could not all be written");

    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) return failed(ReplaceResult::Status::CannotWrite, ec.message());
    return {};
}

}  // namespace tarnwick
