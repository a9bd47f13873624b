#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "csub/conversion.h"
#include "elf_builder.h"

namespace tarnwick::test {

class RecordingReporter final : public ErrorReporter {
public:
    void ShowError(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

class RecordingClipboard final : public Clipboard {
public:
    void SetText(const std::string& text) override { this->text = text; }
    std::optional<std::string> text;
};

// Mon Dec 14 15:20:00 2026, the time of the examples.
class FixedClock final : public Clock {
public:
    std::tm LocalNow() override {
        std::tm t{};
        t.tm_year = 126;
        t.tm_mon = 11;
        t.tm_mday = 14;
        t.tm_wday = 1;
        t.tm_hour = 15;
        t.tm_min = 20;
        t.tm_sec = 0;
        return t;
    }
};

// A folder per test; converts with recording services.
class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = FreshFolder(std::string(info->test_suite_name()) + "." + info->name());
    }

    ConversionServices Services() { return {reporter, clipboard, clock, codePage}; }

    // Writes the ELF and the C source (none when nullopt) as demo.elf / demo.c and converts.
    ConversionResult Convert(const std::vector<std::uint8_t>& elf, Layout mode,
                             const std::optional<std::string>& source = "",
                             const std::string& csubName = "MyCsub") {
        WriteTempFile(folder + "demo.elf", elf);
        std::filesystem::remove(folder + "demo.c");
        if (source) WriteTempText(folder + "demo.c", *source);
        return ConvertElfToCsub({folder + "demo.elf", csubName, folder + "demo.c", mode}, Services());
    }

    std::string Output() { return ReadFile(folder + "demo_CSub.bas"); }

    std::string folder;
    RecordingReporter reporter;
    RecordingClipboard clipboard;
    FixedClock clock;
    Utf8CodePage codePage;
};

inline const char* kHeader = "'File demo_CSub.bas Written Mon Dec 14 15:20:00 2026 \r\n";

}  // namespace tarnwick::test
