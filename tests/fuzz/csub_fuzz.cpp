// libFuzzer target over the ELF reader and the CSUB writer: any file, either layout,
// with a C source taken from the input too. No crash, no leak, no allocation that the
// input's size does not justify.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "csub/conversion.h"

namespace {

class NullReporter final : public tarnwick::ErrorReporter {
public:
    void ShowError(const std::string&) override {}
};

class EpochClock final : public tarnwick::Clock {
public:
    std::tm LocalNow() override { return std::tm{}; }
};

const std::string& Folder() {
    static const std::string folder = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("tarnwick-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir.string() + "/";
    }();
    return folder;
}

void Write(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Byte 0: layout and where the C source starts (as a share of the rest).
    const int mode = (data[0] & 1) ? tarnwick::kModeJoin : tarnwick::kModeMerge;
    const std::size_t rest = size - 1;
    const std::size_t elfSize = rest - rest * (data[0] >> 1) / 256;
    Write(Folder() + "f.elf", data + 1, elfSize);
    Write(Folder() + "f.c", data + 1 + elfSize, rest - elfSize);

    NullReporter reporter;
    tarnwick::NoClipboard clipboard;
    EpochClock clock;
    tarnwick::Utf8CodePage codePage;
    try {
        tarnwick::ConvertElfToCsub({Folder() + "f.elf", "FUZZ", Folder() + "f.c", mode},
                                   {reporter, clipboard, clock, codePage});
    } catch (const std::invalid_argument&) {
        // A section-name index outside the table: reported, nothing written.
    }
    return 0;
}
