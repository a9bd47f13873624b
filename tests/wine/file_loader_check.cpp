// The Windows MappingFileLoader on real files under Wine, beside ReadingFileLoader: the
// same bytes and answers, a view of the file (not a copy) for a large file, unmapped
// when its last owner goes. Prints an "ok"/"FAIL" line per check; exit code: the number
// of failed checks.
//
// file_loader_check.exe <empty work folder, Windows>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/read_file.h"
#include "platform/platform.h"
#include "wine_unix.h"

namespace {

using tarnwick::FileBytes;
using tarnwick::FileLoader;
using tarnwick::ReadStatus;

int g_failures = 0;

// Flushing after each line keeps the results printed so far even if a later check crashes the
// process.
void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

// A linear congruential generator with a fixed seed, so every run gets the same bytes and a
// shorter result is a prefix of a longer one: `small` equals the first 1000 bytes of `large`. The
// top byte of the state is taken because the low bits of such a generator repeat after short
// periods.
std::string VariedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 0x12345678;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// The folder must already end in a separator. The stream is a temporary, destroyed at the end of
// its statement, so the file is flushed and closed before a loader opens it.
std::string Put(const std::string& folder, const std::string& name, const std::string& bytes) {
    const std::string path = folder + name;
    std::ofstream(std::filesystem::path(wine_unix::Wide(path)), std::ios::binary) << bytes;
    return path;
}

// Gives 0 when the query fails, which matches neither MEM_MAPPED nor MEM_PRIVATE. The address is
// only looked up, not read, so it may be one that is no longer mapped.
DWORD RegionType(const void* at) {
    MEMORY_BASIC_INFORMATION info{};
    return VirtualQuery(at, &info, sizeof info) ? info.Type : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::printf("usage: file_loader_check.exe <empty work folder>\n");
        return 1;
    }
    std::string folder = wine_unix::Utf8(argv[1]);
    if (folder.back() != '\\') folder += '\\';
    // 307323 bytes: 75 pages of 4096 and 123 bytes more, so the end of the data falls inside a
    // page and a view rounded up to whole pages would fail the comparison.
    const std::string large = VariedBytes(300 * 1024 + 123);
    const std::string small = VariedBytes(1000);
    CreateDirectoryW(wine_unix::Wide(folder + "sub").c_str(), nullptr);

    // Rows are initialised in order, so large.bin exists before the maxBytes row names it; its
    // limit of 307322 is one byte too few. The name beyond ASCII is split in two literals because
    // the "e" would otherwise be read as part of the hex escape.
    struct Case {
        const char* what;
        std::string path;
        std::uint64_t maxBytes;
        ReadStatus status;
        std::string bytes;
    } cases[] = {
        {"small file", Put(folder, "small.bin", small), UINT64_MAX, ReadStatus::Ok, small},
        {"large file", Put(folder, "large.bin", large), UINT64_MAX, ReadStatus::Ok, large},
        {"large file, name with spaces and letters beyond ASCII",
         Put(folder,
             "gr\xC3\xB6\xC3\x9F"
             "e x.elf",
             large),
         UINT64_MAX, ReadStatus::Ok, large},
        {"empty file", Put(folder, "empty.bin", ""), UINT64_MAX, ReadStatus::Ok, ""},
        {"large file over maxBytes", folder + "large.bin", large.size() - 1, ReadStatus::TooLarge, ""},
        {"folder", folder + "sub", UINT64_MAX, ReadStatus::CannotOpen, ""},
        {"missing file", folder + "absent.elf", UINT64_MAX, ReadStatus::CannotOpen, ""},
    };
    const struct {
        const char* name;
        const FileLoader& loader;
    } loaders[] = {{"reading", tarnwick::ReadingFileLoader()}, {"mapping", tarnwick::platform::MappingFileLoader()}};
    for (const auto& l : loaders) {
        for (const Case& c : cases) {
            // Fresh for each case, so rows that expect an error also check that no bytes are left
            // in it.
            FileBytes bytes;
            const ReadStatus status = l.loader.Load(c.path, bytes, c.maxBytes);
            Check(status == c.status && bytes.View() == c.bytes, std::string(l.name) + ": " + c.what);
        }
    }

    const void* start = nullptr;
    {
        FileBytes bytes;
        tarnwick::platform::MappingFileLoader().Load(folder + "large.bin", bytes, UINT64_MAX);
        start = bytes.data;
        Check(start && RegionType(start) == MEM_MAPPED, "mapping: a large file is a view of the file");
        // Declared in the inner block, so the last owner is gone when the block ends and the next
        // check can look at the bare address.
        const FileBytes moved = std::move(bytes);
        Check(RegionType(start) == MEM_MAPPED && moved.View() == large, "mapping: the view outlives a move");
    }
    Check(RegionType(start) != MEM_MAPPED, "mapping: the view goes with its last owner");
    FileBytes bytes;
    tarnwick::platform::MappingFileLoader().Load(folder + "small.bin", bytes, UINT64_MAX);
    Check(bytes.data && RegionType(bytes.data) == MEM_PRIVATE, "mapping: a small file is read");
    return g_failures;
}
