// End to end with the real GNU Arm toolchain: build the bundled examples, convert them,
// and check every written word against the bytes the linker placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "support.h"

namespace tarnwick::test {
namespace {

struct Symbol {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
};

// What the toolchain's own tools say about the linked file.
struct LinkedFile {
    std::string text;                         // the code section's bytes
    std::map<std::string, Symbol> functions;  // text-section function symbols from nm
    std::set<std::string> globals;            // the global ones among them
};

LinkedFile Inspect(const fs::path& elf) {
    LinkedFile linked;
    const fs::path bin = elf.string() + ".text.bin";
    RunProgram(elf.parent_path(), {"arm-none-eabi-objcopy", "-O", "binary", "-j", ".text", elf.string(), bin.string()});
    linked.text = ReadFile(bin);
    const CliRun symbols = RunProgram(elf.parent_path(), {"arm-none-eabi-nm", "--defined-only", "-S", elf.string()});
    std::istringstream nm(symbols.out);
    std::string line;
    while (std::getline(nm, line)) {
        std::istringstream fields(line);
        std::string address, size, type, name;
        if (!(fields >> address >> size >> type >> name)) continue;  // symbols without a size
        if (type != "T" && type != "t" && type != "W") continue;
        if (type == "T") linked.globals.insert(name);
        linked.functions[name] = {static_cast<std::uint32_t>(std::stoul(address, nullptr, 16)) & ~1u,
                                  static_cast<std::uint32_t>(std::stoul(size, nullptr, 16))};
    }
    return linked;
}

std::string HexWords(const std::string& bytes, std::uint32_t from, std::uint32_t count) {
    std::string out;
    char buf[16];
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t word = 0;
        for (int b = 3; b >= 0; --b) {
            const std::size_t at = from + 4 * i + b;
            word = word << 8 | (at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0);
        }
        std::snprintf(buf, sizeof buf, "%08X ", static_cast<unsigned>(word));
        out += buf;
    }
    return out;
}

// The words of each function in a .bas file: for MERGE, after each "'name" line; for
// JOIN, in each "CSUB name" block after its offset word, and what the block carries
// after the function's own words (the functions it calls) under "name/part".
std::map<std::string, std::string> WordsByFunction(const std::string& bas) {
    std::map<std::string, std::string> words;
    std::istringstream lines(bas);
    std::string line, current, block;
    bool offsetPending = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("CSUB ", 0) == 0) {
            const std::string name =
                line.substr(5, line.find('\'') == std::string::npos ? std::string::npos : line.find('\'') - 5);
            current = block = name;
            offsetPending = true;
            continue;
        }
        if (line.rfind("END CSUB", 0) == 0) {
            current.clear();
            block.clear();
            continue;
        }
        if (line.rfind("    '", 0) == 0) {
            // A part after words of the block's own: a JOIN block's callee.
            current = !block.empty() && words.count(block) ? block + "/" + line.substr(5) : line.substr(5);
            offsetPending = false;
            continue;
        }
        if (current.empty() || line.rfind("    ", 0) != 0) continue;
        std::istringstream ws(line);
        std::string w;
        while (ws >> w) {
            if (offsetPending) {  // the offset word of a block
                offsetPending = false;
                continue;
            }
            words[current] += w + " ";
        }
    }
    return words;
}

class ToolchainTest : public ::testing::TestWithParam<std::string> {
protected:
    // The example alone in the test's folder.
    fs::path Prepare() {
        fs::copy_file(fs::path(TARNWICK_SOURCE_DIR) / "examples" / (GetParam() + ".c"),
                      tmp.Path() / (GetParam() + ".c"));
        return tmp.Path();
    }

    TempFolder tmp{"cli"};
};

TEST_P(ToolchainTest, MergeWritesEveryFunctionAsLinked) {
    const fs::path folder = Prepare();
    const CliRun run = RunTarnwick(folder, {"merge", GetParam() + ".c", "--name", "CS"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("============== COMPILE COMPLETED ==============\n"
                           "============== LINK COMPLETED ==============\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");  // no error, no warning for the bundled examples

    const LinkedFile linked = Inspect(folder / (GetParam() + ".elf"));
    const std::string bas = ReadFile(folder / (GetParam() + "_CSub.bas"));
    const auto words = WordsByFunction(bas);
    ASSERT_FALSE(linked.functions.empty());
    std::uint32_t wordsBeforeMain = 0;
    for (const auto& [name, symbol] : linked.functions) {
        const std::uint32_t count = (symbol.size + 3) / 4;
        EXPECT_EQ(words.at(name), HexWords(linked.text, symbol.address, count)) << name;
        if (symbol.address < linked.functions.at("main").address) wordsBeforeMain += count;
    }
    // The functions sit back to back from address 0, so the CSUB holds the code as linked,
    // and main's offset word is the number of words before it.
    std::vector<Symbol> byAddress;
    for (const auto& [name, symbol] : linked.functions) byAddress.push_back(symbol);
    std::sort(byAddress.begin(), byAddress.end(),
              [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
    std::uint32_t expectedAddress = 0;
    for (const Symbol& symbol : byAddress) {
        EXPECT_EQ(symbol.address, expectedAddress);
        expectedAddress = symbol.address + (symbol.size + 3) / 4 * 4;
    }
    char offset[32];
    std::snprintf(offset, sizeof offset, "CSUB CS\r\n    %08X\r\n", static_cast<unsigned>(wordsBeforeMain));
    EXPECT_NE(bas.find(offset), std::string::npos) << bas;
}

TEST_P(ToolchainTest, JoinWritesEachGlobalFunctionAsLinked) {
    const fs::path folder = Prepare();
    const CliRun run = RunTarnwick(folder, {"join", GetParam() + ".c"});
    const LinkedFile linked = Inspect(folder / (GetParam() + ".elf"));
    if (linked.globals == std::set<std::string>{"main"}) {
        // JOIN leaves main out: with nothing else there is nothing to write.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("Nothing to write: JOIN leaves main out (MERGE keeps it)"), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(folder / (GetParam() + "_CSub.bas")));
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto words = WordsByFunction(ReadFile(folder / (GetParam() + "_CSub.bas")));
    for (const auto& [name, symbol] : linked.functions) {
        const bool global = words.count(name) != 0;
        if (name == "main") {
            EXPECT_FALSE(global);
            continue;
        }
        if (!global) continue;  // static helpers have no block of their own
        const std::uint32_t count = (symbol.size + 3) / 4;
        std::vector<std::string> parts;
        for (const auto& [key, partWords] : words)
            if (key.rfind(name + "/", 0) == 0) parts.push_back(key.substr(name.size() + 1));
        if (parts.empty()) {  // a function that calls nothing: its words as linked, byte for byte
            EXPECT_EQ(words.at(name), HexWords(linked.text, symbol.address, count)) << name;
            continue;
        }
        // A function that calls others was linked once more with them: its own words come
        // first (as many as linked; the calls' offsets differ), then its callees. Those of
        // the examples call nothing further, so their words are as in the first link.
        EXPECT_EQ(words.at(name).size(), HexWords(linked.text, symbol.address, count).size()) << name;
        for (const std::string& part : parts) {
            ASSERT_TRUE(linked.functions.count(part)) << name << " carries " << part;
            const Symbol callee = linked.functions.at(part);
            EXPECT_EQ(words.at(name + "/" + part), HexWords(linked.text, callee.address, (callee.size + 3) / 4))
                << name << "/" << part;
        }
    }
    if (GetParam() == "bits") {  // popcount calls count_ones; lowest_set calls nothing
        EXPECT_TRUE(words.count("popcount/count_ones"));
        EXPECT_FALSE(words.count("lowest_set/count_ones"));
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ToolchainTest, ::testing::Values("add", "scale", "upper", "bits"));

// -I. and the other relative paths of the compiler options mean the source's folder, where
// the user's headers are, whichever folder tarnwick is started in.
TEST(RelativeIncludes, MeanTheSourcesFolder) {
    TempFolder tmp("includes");
    fs::create_directories(tmp.Path() / "my project" / "include");
    WriteFile(tmp.Path() / "my project" / "twice.h", "#define TWICE(x) (2 * (x))\n");
    WriteFile(tmp.Path() / "my project" / "include" / "more.h", "#define MORE 5\n");
    WriteFile(tmp.Path() / "my project" / "prog.c",
              "#include \"twice.h\"\n#include \"more.h\"\nvoid main(long long *a) { *a = TWICE(*a) + MORE; }\n");
    const CliRun run = RunTarnwick(
        tmp.Path(), {"merge", "my project/prog.c", "--compiler-options",
                     "-c -mcpu=cortex-m7 -mthumb -mfloat-abi=hard -mfpu=fpv5-d16 -O2 -fPIC -I. -I include"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(fs::exists(tmp.Path() / "my project" / "prog_CSub.bas")) << run.err;
}

}  // namespace
}  // namespace tarnwick::test
