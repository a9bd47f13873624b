// The two ways a whole file comes into memory, reading (ReadingFileLoader) and mapping
// (the platform's MappingFileLoader), on the same real files: the same bytes and the same
// answers for what is not a file, and an ElfImage that cannot tell them apart.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/read_file.h"
#include "csub/elf_image.h"
#include "elf_builder.h"
#include "platform/platform.h"
#include "support.h"

namespace tarnwick::test {
namespace {

struct NamedLoader {
    const char* name;
    const FileLoader& loader;
};

std::vector<NamedLoader> BothLoaders() {
    return {{"reading", ReadingFileLoader()}, {"mapping", platform::MappingFileLoader()}};
}

// Bytes that differ from page to page and within each: a loader that maps or copies the
// wrong part, or stops short, shows.
std::string VariedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 0x12345678;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Whether a mapping of `path` is in this process's address space now.
bool IsMapped(const std::string& path) {
    return ReadFile("/proc/self/maps").find(fs::canonical(path).string()) != std::string::npos;
}

struct LoadCase {
    const char* what;
    std::function<std::string(const TempFolder&)> make;  // makes the input and returns its path
    std::uint64_t maxBytes;
    ReadStatus status;
    std::string bytes;  // the file's bytes, when Ok
};

std::string Put(const TempFolder& tmp, const char* name, const std::string& bytes) {
    WriteFile(tmp.File(name), bytes);
    return tmp.File(name);
}

TEST(FileLoader, BothLoadersGiveTheSameBytesAndAnswers) {
    const std::string small = VariedBytes(1000);
    const std::string large = VariedBytes(300 * 1024 + 123);
    const std::string edge = VariedBytes(platform::kSmallestMappedFile);
    const LoadCase cases[] = {
        // Below the mapping size: read by both.
        {"small file", [&](const TempFolder& t) { return Put(t, "small.bin", small); }, UINT64_MAX, ReadStatus::Ok,
         small},
        // Several hundred KiB, not a whole number of pages: mapped, every byte as written.
        {"large file", [&](const TempFolder& t) { return Put(t, "large.bin", large); }, UINT64_MAX, ReadStatus::Ok,
         large},
        // Exactly the smallest size that is mapped.
        {"file at the mapping size", [&](const TempFolder& t) { return Put(t, "edge.bin", edge); }, UINT64_MAX,
         ReadStatus::Ok, edge},
        // A name with spaces, quotes and letters beyond ASCII reaches the system as it stands.
        {"large file with an awkward name",
         [&](const TempFolder& t) {
             return Put(t,
                        "gr\xC3\xB6\xC3\x9F"
                        "e 'x' \"y\".elf",
                        large);
         },
         UINT64_MAX, ReadStatus::Ok, large},
        // Nothing to map: Ok and no bytes.
        {"empty file", [&](const TempFolder& t) { return Put(t, "empty.bin", ""); }, UINT64_MAX, ReadStatus::Ok, ""},
        // A file of exactly maxBytes is still loaded.
        {"large file of exactly maxBytes", [&](const TempFolder& t) { return Put(t, "large.bin", large); },
         large.size(), ReadStatus::Ok, large},
        // One byte more than maxBytes: refused before anything is read or mapped.
        {"large file over maxBytes", [&](const TempFolder& t) { return Put(t, "large.bin", large); }, large.size() - 1,
         ReadStatus::TooLarge, ""},
        {"small file over maxBytes", [&](const TempFolder& t) { return Put(t, "small.bin", small); }, 999,
         ReadStatus::TooLarge, ""},
        // A folder is no file.
        {"folder", [](const TempFolder& t) { return t.Folder(); }, UINT64_MAX, ReadStatus::CannotOpen, ""},
        {"missing file", [](const TempFolder& t) { return t.File("absent.elf"); }, UINT64_MAX, ReadStatus::CannotOpen,
         ""},
        // A pipe with no writer: refused at once, not waited on.
        {"named pipe",
         [](const TempFolder& t) {
             const std::string path = t.File("pipe");
             if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
             return path;
         },
         UINT64_MAX, ReadStatus::CannotOpen, ""},
        // A device.
        {"device", [](const TempFolder&) { return std::string("/dev/null"); }, UINT64_MAX, ReadStatus::CannotOpen, ""},
    };
    for (const NamedLoader& l : BothLoaders()) {
        for (const LoadCase& c : cases) {
            SCOPED_TRACE(std::string(l.name) + ": " + c.what);
            const TempFolder tmp("file-loader");
            const std::string path = c.make(tmp);
            FileBytes bytes;
            bytes.Allocate(16);  // what was there before goes, whatever the answer
            ASSERT_EQ(l.loader.Load(path, bytes, c.maxBytes), c.status);
            EXPECT_EQ(bytes.size, c.bytes.size());
            EXPECT_TRUE(bytes.View() == c.bytes) << "the bytes differ";
            if (c.status != ReadStatus::Ok) {
                EXPECT_EQ(bytes.data, nullptr);
                EXPECT_EQ(bytes.owner, nullptr);
            }
        }
    }
}

TEST(FileLoader, MapsLargeFilesOnlyAndUnmapsWhenTheLastOwnerGoes) {
    if (ReadFile("/proc/self/maps").empty()) GTEST_SKIP() << "no /proc/self/maps to look at";
    const TempFolder tmp("file-loader");
    const std::string large = Put(tmp, "large.bin", VariedBytes(64 * 1024));
    const std::string small = Put(tmp, "small.bin", VariedBytes(platform::kSmallestMappedFile - 1));
    {
        FileBytes bytes;
        ASSERT_EQ(platform::MappingFileLoader().Load(large, bytes, UINT64_MAX), ReadStatus::Ok);
        EXPECT_TRUE(IsMapped(large));
        FileBytes moved = std::move(bytes);
        bytes = FileBytes{};
        EXPECT_TRUE(IsMapped(large)) << "the mapping went with the FileBytes it was moved from";
    }
    EXPECT_FALSE(IsMapped(large)) << "still mapped after its last owner went";

    FileBytes bytes;
    ASSERT_EQ(platform::MappingFileLoader().Load(small, bytes, UINT64_MAX), ReadStatus::Ok);
    EXPECT_FALSE(IsMapped(small)) << "a file below the mapping size is read";
    const std::string read = Put(tmp, "read.bin", VariedBytes(64 * 1024));
    ASSERT_EQ(ReadingFileLoader().Load(read, bytes, UINT64_MAX), ReadStatus::Ok);
    EXPECT_FALSE(IsMapped(read)) << "the reading loader maps nothing";
}

TEST(FileLoader, BytesStayValidAfterTheyAreMoved) {
    const TempFolder tmp("file-loader");
    const std::string expected = VariedBytes(100 * 1024);
    const std::string path = Put(tmp, "large.bin", expected);
    for (const NamedLoader& l : BothLoaders()) {
        SCOPED_TRACE(l.name);
        FileBytes kept;
        const char* start = nullptr;
        {
            FileBytes loaded;
            ASSERT_EQ(l.loader.Load(path, loaded, UINT64_MAX), ReadStatus::Ok);
            start = loaded.data;
            FileBytes constructed(std::move(loaded));
            EXPECT_EQ(loaded.data, nullptr) << "a FileBytes moved from is empty";
            EXPECT_EQ(loaded.size, 0u);
            kept = std::move(constructed);
            EXPECT_EQ(constructed.data, nullptr);
            EXPECT_EQ(constructed.size, 0u);
        }  // both FileBytes it went through are gone
        EXPECT_EQ(kept.data, start) << "a move does not move the bytes, so views of them stay valid";
        EXPECT_TRUE(kept.View() == expected) << "the bytes differ";
    }
}

// A linked ELF file large enough to be mapped: many words of code, several symbols.
std::vector<std::uint8_t> LargeElf() {
    ElfBuilder b;
    std::vector<std::uint32_t> words(8 * 1024);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint32_t>(i * 2654435761u);
    const std::uint32_t first = b.AddWords(words);
    b.symbols = {{"first", first + 1, 16 * 1024},
                 {"second", first + 16 * 1024 + 1, 16 * 1024},
                 {"$t", first, 0, 0, 0},
                 {"table", first + 16 * 1024 - 4, 4, 1, 1}};
    b.extra = {{".data", 1, 3, std::vector<std::uint8_t>(5000, 0xA5)}};
    return b.Build();
}

TEST(FileLoader, AnElfImageMappedEqualsOneRead) {
    const TempFolder tmp("file-loader");
    const std::vector<std::uint8_t> file = LargeElf();
    ASSERT_GE(file.size(), platform::kSmallestMappedFile);
    WriteFile(tmp.File("big.elf"), file);
    const auto read = ElfImage::Load(tmp.File("big.elf"), ReadingFileLoader());
    const auto mapped = ElfImage::Load(tmp.File("big.elf"), platform::MappingFileLoader());
    ASSERT_TRUE(read) << read.Error().message;
    ASSERT_TRUE(mapped) << mapped.Error().message;

    EXPECT_EQ(mapped->FileSize(), file.size());
    EXPECT_TRUE(std::equal(mapped->Bytes().begin(), mapped->Bytes().end(), file.begin(), file.end()));
    ASSERT_EQ(mapped->SectionCount(), read->SectionCount());
    for (std::size_t i = 0; i < read->SectionCount(); ++i) {
        EXPECT_EQ(mapped->SectionName(i), read->SectionName(i)) << "section " << i;
        const auto a = mapped->SectionBytes(i), b = read->SectionBytes(i);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "section " << i;
    }
    EXPECT_EQ(mapped->CodeSectionIndex(), ElfBuilder::kTextIndex);
    ASSERT_EQ(mapped->SymbolCount(), read->SymbolCount());
    ASSERT_EQ(read->SymbolCount(), 5u);  // the null symbol and four
    for (std::uint32_t i = 0; i < read->SymbolCount(); ++i) {
        EXPECT_EQ(mapped->SymbolName(i), read->SymbolName(i)) << "symbol " << i;
        EXPECT_EQ(mapped->Symbol(i).st_value, read->Symbol(i).st_value) << "symbol " << i;
        EXPECT_EQ(mapped->Symbol(i).st_size, read->Symbol(i).st_size) << "symbol " << i;
    }
    EXPECT_EQ(mapped->SymbolName(2), "second");
    const auto mappingSymbols = mapped->MappingSymbols(ElfBuilder::kTextIndex);
    ASSERT_EQ(mappingSymbols.size(), 1u);
    EXPECT_EQ(mappingSymbols[0].kind, MappingKind::Thumb);

    // A mapped file that is no ELF file is refused as a read one is.
    WriteFile(tmp.File("zeros.elf"), std::string(64 * 1024, '\0'));
    const auto notElf = ElfImage::Load(tmp.File("zeros.elf"), platform::MappingFileLoader());
    ASSERT_FALSE(notElf);
    EXPECT_EQ(notElf.Error().problem, ElfProblem::NotElf);
}

}  // namespace
}  // namespace tarnwick::test
