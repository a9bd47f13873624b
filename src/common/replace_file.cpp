#include "common/replace_file.h"

#include <cerrno>
#include <filesystem>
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

// A symbolic link is followed to the file it names: renaming over the link itself would
// put a file of its own in its place, and the file it named would keep its old bytes.
// (A link that names nothing is replaced, as a missing file would be made.)
fs::path FileBehindLinks(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path file = fs::canonical(path, ec);
    return ec ? path : file;
}

}  // namespace

FileReplacement::FileReplacement(const std::string& pathUtf8)
    : target_(Utf8FromPath(FileBehindLinks(PathFromUtf8(pathUtf8)))) {
    const fs::path temporary = TemporaryBeside(PathFromUtf8(target_));
    temporary_ = Utf8FromPath(temporary);
    // Unbuffered: each Write goes to the system as it comes.
    out_.rdbuf()->pubsetbuf(nullptr, 0);
    out_.open(temporary, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out_.is_open()) createError_ = std::error_code(errno, std::generic_category()).message();
}

FileReplacement::~FileReplacement() {
    if (!done_) Abandon();
}

void FileReplacement::Abandon() {
    out_.close();
    std::error_code ignored;
    if (createError_.empty()) fs::remove(PathFromUtf8(temporary_), ignored);  // only a file we made
    done_ = true;
}

void FileReplacement::Write(std::string_view bytes) {
    if (out_.is_open() && out_) out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ReplaceResult FileReplacement::Commit() {
    auto failed = [&](ReplaceResult::Status status, std::string reason) {
        Abandon();
        return ReplaceResult{status, std::move(reason)};
    };
    if (done_) return {ReplaceResult::Status::CannotWrite, "the file was already replaced"};
    if (!out_.is_open()) return failed(ReplaceResult::Status::CannotCreate, createError_);
    out_.close();
    if (!out_) return failed(ReplaceResult::Status::CannotWrite, "the bytes could not all be written");
    std::error_code ec;
    // The file keeps its permissions (a program the user made group-writable, or private).
    const fs::file_status old = fs::status(PathFromUtf8(target_), ec);
    if (!ec && fs::is_regular_file(old)) fs::permissions(PathFromUtf8(temporary_), old.permissions(), ec);
    fs::rename(PathFromUtf8(temporary_), PathFromUtf8(target_), ec);
    if (ec) return failed(ReplaceResult::Status::CannotWrite, ec.message());
    done_ = true;
    return {};
}

ReplaceResult ReplaceFileContents(const std::string& pathUtf8, std::string_view bytes) {
    FileReplacement file(pathUtf8);
    file.Write(bytes);
    return file.Commit();
}

}  // namespace tarnwick
