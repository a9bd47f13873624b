/*
 * Brings files into memory in two ways: ReadWholeFile fills one buffer that a FileBytes owns,
 * while ForEachLineHolding passes a reused buffer over the file and keeps nothing. Both open
 * through OpenFile, which turns away whatever is not a regular file. ReadingFileLoader offers the
 * first way behind the FileLoader interface.
 */
#include "common/read_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "common/paths.h"

namespace tarnwick {
namespace {

// Small enough to stay in the cache and to cost few fresh pages; large enough for few reads.
constexpr std::size_t kPieceSize = 32 * 1024;

// Opened unbuffered: the stream hands each request straight to the system, so that a
// read of n bytes is one read call, into the caller's buffer.
bool OpenFile(const std::string& pathUtf8, std::ifstream& in) {
    std::error_code ec;
    // Tested before opening, because opening a pipe for reading can block until a writer comes.
    if (!std::filesystem::is_regular_file(PathFromUtf8(pathUtf8), ec)) return false;
    // Has to precede open: the standard library may ignore a buffer change made later.
    in.rdbuf()->pubsetbuf(nullptr, 0);
    in.open(PathFromUtf8(pathUtf8), std::ios::in | std::ios::binary);
    return in.is_open();
}

class ReadingLoader final : public FileLoader {
public:
    ReadStatus Load(const std::string& pathUtf8, FileBytes& bytes, std::uint64_t maxBytes) const override {
        return ReadWholeFile(pathUtf8, bytes, maxBytes);
    }
};

}  // namespace

FileBytes::FileBytes(const char* data, std::size_t size, std::shared_ptr<const void> owner)
    : data(data), size(size), owner(std::move(owner)) {}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)), owner(std::move(other.owner)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        data = std::exchange(other.data, nullptr);
        size = std::exchange(other.size, 0);
        owner = std::move(other.owner);
    }
    return *this;
}

char* FileBytes::Allocate(std::size_t count) {
    std::shared_ptr<char[]> buffer(new char[count]);
    // Taken before the buffer is moved into the owner, which leaves `buffer` empty. The assignment
    // also lets go of the previous owner, so views of the old bytes end here unless another owner
    // shares them.
    char* const start = buffer.get();
    *this = FileBytes(start, count, std::move(buffer));
    return start;
}

const FileLoader& ReadingFileLoader() {
    // Made on the first call and shared by all callers; it holds no state.
    static const ReadingLoader loader;
    return loader;
}

std::string WhyCannotRead(const std::string& pathUtf8) {
    std::error_code ec;
    const auto status = std::filesystem::status(PathFromUtf8(pathUtf8), ec);
    if (ec) return ec.message();
    if (std::filesystem::is_directory(status)) return "it is a folder, not a file";
    if (!std::filesystem::exists(status)) return std::make_error_code(std::errc::no_such_file_or_directory).message();
    // Cleared so that an error left by an earlier call is not reported as the reason for this one.
    errno = 0;
    std::ifstream in(PathFromUtf8(pathUtf8), std::ios::binary);
    if (!in) return errno != 0 ? std::generic_category().message(errno) : "it cannot be read";
    return "it cannot be read";
}

ReadStatus ReadWholeFile(const std::string& pathUtf8, FileBytes& bytes, std::uint64_t maxBytes) {
    bytes = FileBytes{};
    std::ifstream in;
    if (!OpenFile(pathUtf8, in)) return ReadStatus::CannotOpen;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1, which must be caught before the cast below would make it a huge
    // unsigned size.
    if (!in || size < 0) return ReadStatus::CannotOpen;
    // Checked before Allocate, so a file over the limit costs no memory; one of exactly `maxBytes`
    // bytes is accepted.
    if (static_cast<std::uint64_t>(size) > maxBytes) return ReadStatus::TooLarge;
    in.seekg(0);
    char* const buffer = bytes.Allocate(static_cast<std::size_t>(size));
    // An empty file needs no read and is Ok with size 0. If the file has shrunk since its size was
    // taken, the read falls short and the partly filled buffer is dropped.
    if (size > 0 && !in.read(buffer, size)) {
        bytes = FileBytes{};
        return ReadStatus::CannotOpen;
    }
    return ReadStatus::Ok;
}

ReadStatus ForEachLineHolding(const std::string& pathUtf8, std::string_view needle,
                              const std::function<void(std::string_view line)>& onLine) {
    std::ifstream in;
    if (!OpenFile(pathUtf8, in)) return ReadStatus::CannotOpen;
    std::size_t capacity = kPieceSize;
    std::unique_ptr<char[]> buffer(new char[capacity]);
    std::size_t kept = 0;  // the start of a line that continues in the next piece
    for (bool atEnd = false; !atEnd;) {
        // Without more room the next read would ask for 0 bytes, `got < 0` would be false, and the
        // loop would never end.
        if (kept == capacity) {  // one line longer than the buffer
            std::unique_ptr<char[]> larger(new char[capacity * 2]);
            std::memcpy(larger.get(), buffer.get(), kept);
            buffer = std::move(larger);
            capacity *= 2;
        }
        in.read(buffer.get() + kept, static_cast<std::streamsize>(capacity - kept));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        // Only bad() is tested, as a short read at the end of the file sets the fail bit too.
        // Lines from earlier pieces have already gone to `onLine` when this returns.
        if (in.bad()) return ReadStatus::CannotOpen;
        // A file that exactly fills the buffer takes one more round, which reads 0 bytes and ends
        // the loop.
        atEnd = got < capacity - kept;
        const std::string_view filled(buffer.get(), kept + got);
        const std::size_t lastEnd = filled.rfind('\n');
        // Only whole lines are searched, so a needle cut by the edge of a piece is found once its
        // line is complete. At the end of the file the unterminated rest counts as a line.
        const std::size_t complete = atEnd ? filled.size() : lastEnd == std::string_view::npos ? 0 : lastEnd + 1;

        const std::string_view lines = filled.substr(0, complete);
        for (std::size_t from = 0, hit; (hit = lines.find(needle, from)) != std::string_view::npos;) {
            const std::size_t before = lines.rfind('\n', hit);
            // In "a\nxb\n" with needle "x", the hit is 2 and the feed before it is at 1, so the
            // line runs from 2 to 5.
            const std::size_t start = before == std::string_view::npos || before < from ? from : before + 1;
            const std::size_t feed = lines.find('\n', hit);
            const std::size_t end = feed == std::string_view::npos ? lines.size() : feed + 1;
            onLine(lines.substr(start, end - start));
            // Searching on from the line's end hands over a line once, however often it holds the
            // needle.
            from = end;
        }
        kept = filled.size() - complete;
        // The ranges may overlap, hence memmove. It overwrites the lines just handed out, so it
        // must follow the calls to `onLine`.
        std::memmove(buffer.get(), buffer.get() + complete, kept);
    }
    return ReadStatus::Ok;
}

}  // namespace tarnwick
