#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "csub/conversion.h"
#include "elf_builder.h"
#include "fixed_clock.h"
#include "recording_clipboard.h"
#include "recording_reporter.h"
#include "support.h"

namespace tarnwick::test {

// A folder per test; converts with recording services.
class ConversionTest : public ::testing::Test {
protected:
    ConversionServices Services() { return {reporter, clipboard, clock, codePage}; }

    // Writes the ELF and the C source (none when nullopt) as demo.elf / demo.c and converts.
    ConversionResult Convert(const std::vector<std::uint8_t>& elf, Layout mode,
                             const std::optional<std::string>& source = "", const std::string& csubName = "MyCsub") {
        WriteFile(folder + "demo.elf", elf);
        std::filesystem::remove(folder + "demo.c");
        if (source) WriteFile(folder + "demo.c", *source);
        return ConvertElfToCsub({folder + "demo.elf", csubName, folder + "demo.c", mode}, Services());
    }

    std::string Output() { return ReadFile(folder + "demo_CSub.bas"); }

    TempFolder tmp{"conversion"};
    std::string folder = tmp.Folder();  // ends with the separator
    RecordingReporter reporter;
    RecordingClipboard clipboard;
    FixedClock clock{2026, 12, 14, 15, 20, 0, 1};  // Mon Dec 14 15:20:00 2026, the time of the examples
    Utf8CodePage codePage;
};

inline const char* kHeader = "'File demo_CSub.bas Written Mon Dec 14 15:20:00 2026 \r\n";

}  // namespace tarnwick::test
