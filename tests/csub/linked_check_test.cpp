// The last check of a CSUB against the linked file, fed on purpose with contents that a
// wrong selection would give: each must be refused, naming the function, the target and
// the reason. The file comes from the real toolchain, so its relocations are the
// linker's own.
#include "csub/linked_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "common/hex.h"
#include "common/text.h"
#include "csub/code_layout.h"
#include "csub/conversion.h"
#include "csub/source_symbols.h"
#include "fixed_clock.h"
#include "recording_clipboard.h"
#include "recording_reporter.h"
#include "support.h"

namespace tarnwick::test {
namespace {

// Linked in this order: helper, main, spare, tail. main calls helper; spare, which main
// never reaches, uses a global and calls tail.
constexpr const char* kSource = R"(
int counter;
int tail(int x);
static int helper(int x) { return x * 3 + 1; }
void main(long long *a) { *a = helper((int)*a) + helper(2); }
int spare(int x) { counter += x; return tail(counter); }
int tail(int x) { return x - 1; }
)";

class LinkedCheck : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir_.Path() / "calls.c", kSource);
        const std::string script = (fs::path(TARNWICK_SOURCE_DIR) / "resources" / "arm-gcc-link.ld").string();
        for (const std::vector<std::string>& step :
             {std::vector<std::string>{"arm-none-eabi-gcc", "-c", "-mcpu=cortex-m7", "-mthumb", "-O0", "-fPIC",
                                       "-ffunction-sections", "calls.c", "-o", "calls.o"},
              std::vector<std::string>{"arm-none-eabi-ld", "--emit-relocs", "-n", "-T", script, "-o", "calls.elf",
                                       "calls.o"}}) {
            const CliRun run = RunProgram(dir_.Path(), step);
            ASSERT_EQ(run.exitCode, 0) << step.front() << ": " << run.err;
        }
        auto loaded = ElfImage::Load((dir_.Path() / "calls.elf").string());
        ASSERT_TRUE(loaded) << loaded.Error().message;
        image_.emplace(std::move(*loaded));
        layout_.emplace(*image_);
        for (const CodeFunction& f : layout_->Functions()) functions_[std::string(image_->SymbolName(f.symbol))] = f;
        for (const char* name : {"helper", "main", "spare", "tail"}) ASSERT_TRUE(functions_.contains(name)) << name;
        ASSERT_LT(functions_.at("helper").address, functions_.at("main").address);
        ASSERT_LT(functions_.at("spare").address, functions_.at("tail").address);
    }

    // The function's words as linked, under its name.
    WrittenFunction Words(const std::string& name) const {
        const CodeFunction& f = functions_.at(name);
        const auto text = static_cast<std::size_t>(image_->CodeSectionIndex());
        const auto bytes = image_->SectionBytes(text).subspan(f.begin - layout_->SectionAddress(), f.Bytes());
        return {image_->SymbolName(f.symbol), f.begin, f.Bytes(), bytes};
    }
    WrittenCsub Merged(std::vector<WrittenFunction> functions) const {
        WrittenCsub written;
        written.blocks.push_back(WrittenBlock{.name = "CALLS", .functions = std::move(functions)});
        return written;
    }
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        return text;
    }

    TempFolder dir_{"linked-check"};
    std::optional<ElfImage> image_;
    std::optional<CodeLayout> layout_;
    std::map<std::string, CodeFunction> functions_;
};

TEST_F(LinkedCheck, TheLinkedCodeWholePasses) {
    std::vector<WrittenFunction> all;
    for (const CodeFunction& f : layout_->Functions()) all.push_back(Words(std::string(image_->SymbolName(f.symbol))));
    const LinkedCheckFindings found = CheckAgainstLink(*image_, Merged(all));
    EXPECT_TRUE(found.errors.empty()) << Joined(found.errors);
    EXPECT_TRUE(found.warnings.empty()) << Joined(found.warnings);
}

TEST_F(LinkedCheck, EachWrongSelectionIsAnErrorNamingItsCause) {
    std::vector<WrittenFunction> whole;
    for (const char* name : {"helper", "main", "spare", "tail"}) whole.push_back(Words(name));
    const auto without = [&](const std::string& name) {
        std::vector<WrittenFunction> kept;
        for (const WrittenFunction& f : whole)
            if (f.name != name) kept.push_back(f);
        return kept;
    };
    std::vector<std::uint8_t> changed(whole[1].code.begin(), whole[1].code.end());
    changed[4] ^= 0x01;
    std::vector<WrittenFunction> damaged = whole;
    damaged[1].code = changed;
    std::vector<WrittenFunction> twice = whole;
    twice.insert(twice.begin() + 1, whole.front());

    const std::string helperAt = HexAddress(functions_.at("helper").address);
    const std::string tailAt = HexAddress(functions_.at("tail").address);
    struct Case {
        const char* what;
        std::vector<WrittenFunction> functions;
        std::string expected;  // a part of one error
    } cases[] = {
        {"the called function before main left out", without("helper"),
         "main refers to helper at " + helperAt + " (R_ARM_THM_CALL at 0x"},
        {"a function in the middle left out", without("spare"),
         "tail is written at " + HexAddress(functions_.at("spare").address) + " instead of its linked address " +
             tailAt},
        {"a function written twice", twice, "bytes are written twice"},
        {"a word that is not the linked one", damaged, "main's word at"},
        {"the last function left out", without("tail"), "spare refers to tail at " + tailAt},
    };
    for (const Case& c : cases) {
        const LinkedCheckFindings found = CheckAgainstLink(*image_, Merged(c.functions));
        const std::string errors = Joined(found.errors);
        EXPECT_NE(errors.find(c.expected), std::string::npos) << c.what << ":\n" << errors;
    }
}

TEST_F(LinkedCheck, CodeThatNeverRunsOnlyWarns) {
    // spare calls tail, which is not written; main, which runs, never reaches spare.
    WrittenCsub written = Merged({Words("helper"), Words("main"), Words("spare")});
    const CodeFunction &main = functions_.at("main"), &helper = functions_.at("helper");
    written.blocks.front().runs = AddressRanges({{helper.begin, helper.end}, {main.begin, main.end}});
    const LinkedCheckFindings found = CheckAgainstLink(*image_, written);
    EXPECT_TRUE(found.errors.empty()) << Joined(found.errors);
    const std::string warnings = Joined(found.warnings);
    EXPECT_NE(warnings.find("warning: spare refers to tail"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("spare can never run"), std::string::npos) << warnings;
}

// The whole conversion: what main does not reach but that uses a global is written and
// warned about (it never runs); with main using it, it is refused.
TEST_F(LinkedCheck, TheConversionWarnsAboutUnreachedFaultsAndRefusesReachedOnes) {
    RecordingReporter reporter;
    RecordingClipboard clipboard;
    FixedClock clock{2026, 12, 14, 15, 20, 0, 1};
    Utf8CodePage codePage;
    ConversionRequest request{(dir_.Path() / "calls.elf").string(), "CALLS", (dir_.Path() / "calls.c").string(),
                              Layout::Merge};
    request.sourceSymbols = SymbolsDefinedIn((dir_.Path() / "calls.o").string());
    request.functionsApart = FunctionsInSectionsOfTheirOwn((dir_.Path() / "calls.o").string());
    EXPECT_TRUE(request.functionsApart);
    const ConversionResult result = ConvertElfToCsub(request, {reporter, clipboard, clock, codePage});
    EXPECT_GT(result.fileSize, 0u) << Joined(reporter.messages);
    EXPECT_TRUE(reporter.messages.empty()) << Joined(reporter.messages);
    const std::string warnings = Joined(result.warnings);
    EXPECT_NE(warnings.find("warning: spare uses counter"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("can never run"), std::string::npos) << warnings;

    // Without knowing that each function had a section of its own, nothing is taken to be
    // unreachable: the fault is an error, as it always was.
    RecordingReporter strict;
    request.functionsApart = false;
    const ConversionResult refused = ConvertElfToCsub(request, {strict, clipboard, clock, codePage});
    EXPECT_EQ(refused.fileSize, 0u);
    EXPECT_NE(Joined(strict.messages).find("spare uses counter"), std::string::npos) << Joined(strict.messages);
}

}  // namespace
}  // namespace tarnwick::test
