// The boards, their call tables and the firmware routines tarnwick run serves behind
// them, each routine driven through a fake core (registers and a little memory), without
// an emulated CPU.
#include "emu/emulated_firmware.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <map>

#include "common/board.h"
#include "common/hex.h"

namespace tarnwick::emu {
namespace {

// Registers and byte-addressed memory; only the bytes put in with Put may be read.
class FakeCore : public CoreAccess {
public:
    std::uint32_t Reg(int n) override { return r[n]; }
    void SetReg(int n, std::uint32_t value) override { r[n] = value; }
    std::uint32_t Sp() override { return sp; }
    std::uint64_t DoubleReg(int n) override { return d[n]; }
    void SetDoubleReg(int n, std::uint64_t bits) override { d[n] = bits; }
    bool ReadAsCsub(std::uint32_t address, void* bytes, std::uint32_t size) override {
        for (std::uint32_t i = 0; i < size; ++i) {
            const auto it = memory.find(address + i);
            if (it == memory.end()) return false;
            static_cast<std::uint8_t*>(bytes)[i] = it->second;
        }
        return true;
    }
    bool WriteAsCsub(std::uint32_t address, const void* bytes, std::uint32_t size) override {
        for (std::uint32_t i = 0; i < size; ++i)
            if (memory.find(address + i) == memory.end()) return false;
        Write(address, bytes, size);
        return true;
    }
    void Write(std::uint32_t address, const void* bytes, std::uint32_t size) override {
        for (std::uint32_t i = 0; i < size; ++i) memory[address + i] = static_cast<const std::uint8_t*>(bytes)[i];
    }
    void Put(std::uint32_t address, const std::string& text) { Write(address, text.c_str(), text.size() + 1); }

    // Two doubles as the board's firmware takes them.
    void SetDoubles(FloatAbi abi, double a, double b) {
        const std::uint64_t x = std::bit_cast<std::uint64_t>(a), y = std::bit_cast<std::uint64_t>(b);
        if (abi == FloatAbi::Hard) {
            d[0] = x;
            d[1] = y;
            return;
        }
        r[0] = static_cast<std::uint32_t>(x);
        r[1] = static_cast<std::uint32_t>(x >> 32);
        r[2] = static_cast<std::uint32_t>(y);
        r[3] = static_cast<std::uint32_t>(y >> 32);
    }
    double ReturnedDouble(FloatAbi abi) const {
        return std::bit_cast<double>(abi == FloatAbi::Hard ? d[0] : std::uint64_t{r[1]} << 32 | r[0]);
    }

    // Words on the stack from sp up: the arguments past the fourth.
    void Stack(std::initializer_list<std::uint32_t> words) {
        std::uint32_t at = sp;
        for (const std::uint32_t w : words) {
            Write(at, &w, 4);
            at += 4;
        }
    }

    std::uint32_t r[4] = {};
    std::uint32_t sp = 0x20008000;
    std::uint64_t d[2] = {};
    std::map<std::uint32_t, std::uint8_t> memory;
};

// The word at an address of the firmware's image.
std::optional<std::uint32_t> ImageWord(const EmulatedFirmware& f, std::uint32_t address) {
    for (const auto& [start, bytes] : f.Image())
        if (address >= start && address + 4 <= start + bytes.size()) {
            std::uint32_t word = 0;
            std::memcpy(&word, bytes.data() + (address - start), 4);
            return word;
        }
    return std::nullopt;
}

// Where the routine of a table entry is: the table's word, without the Thumb bit.
std::uint32_t RoutineOf(const EmulatedFirmware& f, std::uint32_t offset) {
    const auto word = ImageWord(f, f.CallTable() + offset);
    EXPECT_TRUE(word.has_value());
    EXPECT_EQ(word.value_or(0) & 1, 1u) << "a routine's address has the Thumb bit";
    return word.value_or(0) & ~1u;
}

TEST(Boards, NamesCoresOptionsAndTables) {
    struct Case {
        const char* name;
        BoardCore core;
        FloatAbi abi;
        const char* cpu;  // what the board's own compiler options build for
        std::uint32_t callTable;
        bool inVector;
    } cases[] = {
        // The firmware's routines take doubles in d0-d7.
        {"cmm2", BoardCore::CortexM7, FloatAbi::Hard, "cortex-m7", 0x08000298, false},
        // The RP2040: ARMv6-M, no FPU at all.
        {"picomite", BoardCore::CortexM0Plus, FloatAbi::Soft, "cortex-m0plus", 0x100002D4, true},
        // The RP2350: doubles in core registers though the core has an FPU.
        {"picomite-rp2350", BoardCore::CortexM33, FloatAbi::SoftFp, "cortex-m33", 0x1000023C, true},
    };
    for (const Case& c : cases) {
        const Board* b = FindBoard(c.name);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->core, c.core) << c.name;
        EXPECT_EQ(b->floatAbi, c.abi) << c.name;
        EXPECT_EQ(CpuOfOptions(b->compilerOptions), c.cpu) << c.name;
        EXPECT_EQ(b->callTable, c.callTable) << c.name;
        EXPECT_EQ(b->callTableInVector, c.inVector) << c.name;
        bool loadable = false;
        for (const AddressRange& area : b->memory) loadable = loadable || area.Holds(b->defaultLoadAddress, 4);
        EXPECT_TRUE(loadable) << c.name << ": the default load address lies in the board's memory";
    }
    // Names are taken as written.
    for (const char* typo : {"", "pico", "PicoMite", "cmm2 ", "rp2350"}) EXPECT_EQ(FindBoard(typo), nullptr) << typo;
    EXPECT_EQ(BoardNames(), "cmm2, picomite, picomite-rp2350");
}

TEST(Boards, CpuOfOptionsTakesTheLastWholeOption) {
    struct Case {
        const char* options;
        const char* cpu;
    } cases[] = {
        {"-c -mcpu=cortex-m7 -mthumb", "cortex-m7"},
        {"-mcpu=cortex-m0plus", "cortex-m0plus"},                // first and last
        {"-mcpu=cortex-m7 -O2 -mcpu=cortex-m33", "cortex-m33"},  // gcc takes the last
        {"-c -mthumb -fPIC", ""},                                // none: gcc's default
        {"-c -Xmcpu=cortex-m7", ""},                             // part of another option
        {"-c \"-mcpu=cortex-m4\" -I.", "cortex-m4"},             // quoted
    };
    for (const Case& c : cases) EXPECT_EQ(CpuOfOptions(c.options), c.cpu) << c.options;
}

TEST(CallTable, EntriesByOffset) {
    struct Case {
        BoardId board;
        std::uint32_t offset;
        const char* name;  // nullptr: no entry tarnwick run knows
    } cases[] = {
        {BoardId::PicoMite, 0x20, "MMPrintString"},
        {BoardId::PicoMite, 0x7C, "CFuncRam"},
        {BoardId::PicoMite, 0x84, "IntToFloat"},
        {BoardId::PicoMite, 0x100, "pow"},  // the last one known
        {BoardId::PicoMiteRp2350, 0xC8, "IDiv"},
        {BoardId::PicoMite, 0x24, "IntToStr"},  // the first 33 entries are alike on both
        {BoardId::Cmm2, 0x24, "IntToStr"},
        {BoardId::PicoMite, 0x38, "DrawRectangle"},
        {BoardId::Cmm2, 0x4C, "HRes"},
        {BoardId::PicoMiteRp2350, 0xD8, "PIOExecute"},
        {BoardId::PicoMite, 0xE0, nullptr},   // between PIOExecute and cos: names not known
        {BoardId::Cmm2, 0xA8, "IntToFloat"},  // 0x84 on the PicoMite
        {BoardId::Cmm2, 0xD4, "sin"},
        {BoardId::Cmm2, 0x84, nullptr},  // the CMM2's own entries past ScrollLCD
    };
    for (const Case& c : cases) {
        const auto entry = EntryAt(c.board, c.offset);
        if (!c.name) {
            EXPECT_FALSE(entry.has_value()) << HexOffset(c.offset);
            continue;
        }
        ASSERT_TRUE(entry.has_value()) << c.name;
        EXPECT_STREQ(entry->name, c.name);
    }
}

TEST(CallTable, PicoMiteFindsTheTableThroughVtorAndSlot7) {
    for (BoardId id : {BoardId::PicoMite, BoardId::PicoMiteRp2350}) {
        const EmulatedFirmware f(BoardById(id), std::nullopt, "", {});
        const auto vectors = ImageWord(f, kVtorAddress);
        ASSERT_TRUE(vectors.has_value());
        EXPECT_EQ(ImageWord(f, *vectors + 4 * kCallTableVectorSlot), BoardById(id).callTable);
        EXPECT_EQ(ImageWord(f, f.CallTable() + 0x7C), kCFuncRamAddress) << "CFuncRam is an address, not a routine";
        EXPECT_TRUE(f.IsRoutine(RoutineOf(f, 0x20)));
    }
    // The CMM2 keeps no pointer in its vector table: VTOR is not there to read.
    const EmulatedFirmware cmm2(BoardById(BoardId::Cmm2), std::nullopt, "", {});
    EXPECT_FALSE(ImageWord(cmm2, kVtorAddress).has_value());
    EXPECT_NE(cmm2.Explain(kVtorAddress).find("keeps no function table in its vector table"), std::string::npos);
}

TEST(CallTable, GivenAddressMovesTheTableAndTheVectorSlotFollows) {
    const EmulatedFirmware f(BoardById(BoardId::PicoMite), 0x10000400u, "", {});
    EXPECT_EQ(f.CallTable(), 0x10000400u);
    EXPECT_EQ(ImageWord(f, *ImageWord(f, kVtorAddress) + 4 * kCallTableVectorSlot), 0x10000400u);
    // Not a word's address, and across the routines' code the emulator keeps there.
    EXPECT_THROW(EmulatedFirmware(BoardById(BoardId::PicoMite), 0x10000402u, "", {}), CsubCallError);
    EXPECT_THROW(EmulatedFirmware(BoardById(BoardId::PicoMite), 0x10010000u, "", {}), CsubCallError);
}

// Calls the routine of a table entry on the fake core.
std::optional<FirmwareStop> Call(EmulatedFirmware& f, FakeCore& core, std::uint32_t offset) {
    return f.Serve(RoutineOf(f, offset), core);
}

TEST(FirmwareRoutines, FloatRoutinesTakeDoublesTheWayTheBoardsFirmwareDoes) {
    struct Case {
        BoardId board;
        std::uint32_t offset;
        double a, b;
        double expected;
    } cases[] = {
        {BoardId::PicoMite, 0xA0, 1.5, -4.0, -6.0},                   // FMul in r0:r1, r2:r3
        {BoardId::PicoMite, 0xA4, 0.1, 0.2, 0.1 + 0.2},               // FAdd, rounded as double
        {BoardId::PicoMiteRp2350, 0xA8, 1.0, 3.0, -2.0},              // FSub, softfp like soft
        {BoardId::PicoMiteRp2350, 0xAC, 1.0, 8.0, 0.125},             // FDiv
        {BoardId::PicoMite, 0xFC, 1.0, -1.0, std::atan2(1.0, -1.0)},  // atan2(y, x): y first
        {BoardId::PicoMite, 0x100, 2.0, 10.0, 1024.0},                // pow
        {BoardId::PicoMite, 0xF8, 2.0, 0.0, std::sqrt(2.0)},
        {BoardId::PicoMite, 0xF4, 1.0, 0.0, std::cos(1.0)},
        {BoardId::Cmm2, 0xD4, 1.0, 0.0, std::sin(1.0)},  // sin in d0, back in d0
    };
    for (const Case& c : cases) {
        const Board& board = BoardById(c.board);
        EmulatedFirmware f(board, std::nullopt, "", {});
        FakeCore core;
        core.SetDoubles(board.floatAbi, c.a, c.b);
        EXPECT_FALSE(Call(f, core, c.offset).has_value());
        EXPECT_EQ(core.ReturnedDouble(board.floatAbi), c.expected) << board.name << " entry " << c.offset;
    }
}

TEST(FirmwareRoutines, ConversionsComparisonAndIntegerDivision) {
    for (BoardId id : {BoardId::PicoMite, BoardId::Cmm2}) {
        const Board& board = BoardById(id);
        const bool pico = id != BoardId::Cmm2;
        EmulatedFirmware f(board, std::nullopt, "", {});
        FakeCore core;
        // IntToFloat takes a long long in r0:r1 on every board.
        core.r[0] = 0xFFFFFFFE;
        core.r[1] = 0xFFFFFFFF;
        Call(f, core, pico ? 0x84 : 0xA8);
        EXPECT_EQ(core.ReturnedDouble(board.floatAbi), -2.0) << board.name;
        // FloatToInt64 rounds half away from zero, and returns in r0:r1.
        core.SetDoubles(board.floatAbi, -2.5, 0);
        Call(f, core, pico ? 0x88 : 0xAC);
        EXPECT_EQ(static_cast<std::int64_t>(std::uint64_t{core.r[1]} << 32 | core.r[0]), -3) << board.name;
        // A double no 64-bit integer holds is the CSUB's mistake, not a silent wrap.
        core.SetDoubles(board.floatAbi, 1e19, 0);
        const auto tooLarge = Call(f, core, pico ? 0x88 : 0xAC);
        ASSERT_TRUE(tooLarge.has_value());
        EXPECT_EQ(tooLarge->outcome, RunOutcome::FirmwareMisuse);
    }
    EmulatedFirmware f(BoardById(BoardId::PicoMite), std::nullopt, "", {});
    FakeCore core;
    struct Cmp {
        double a, b;
        std::uint32_t result;
    } compares[] = {{1, 2, 0xFFFFFFFF}, {2, 2, 0}, {3, 2, 1}};
    for (const Cmp& c : compares) {
        core.SetDoubles(FloatAbi::Soft, c.a, c.b);
        Call(f, core, 0xB0);
        EXPECT_EQ(core.r[0], c.result) << c.a << " vs " << c.b;
    }
    core.r[0] = static_cast<std::uint32_t>(-7);
    core.r[1] = 2;
    Call(f, core, 0xC8);
    EXPECT_EQ(static_cast<std::int32_t>(core.r[0]), -3) << "IDiv truncates as C does";
    core.r[1] = 0;
    const auto byZero = Call(f, core, 0xC8);
    ASSERT_TRUE(byZero.has_value());
    EXPECT_NE(byZero->what.find("by zero"), std::string::npos);
}

TEST(FirmwareRoutines, ConsoleInputClockAndError) {
    std::string shown;
    EmulatedFirmware f(BoardById(BoardId::PicoMite), std::nullopt, "ok",
                       [&shown](std::string_view text) { shown += text; });
    FakeCore core;
    core.r[0] = '>';
    Call(f, core, 0x04);  // putConsole
    core.Put(0x20020000, "Hello\r\n");
    core.r[0] = 0x20020000;
    Call(f, core, 0x20);  // MMPrintString
    EXPECT_EQ(shown, ">Hello\r\n");
    // getConsole hands out --input a byte a call, then -1.
    std::vector<std::uint32_t> typed;
    for (int i = 0; i < 3; ++i) {
        Call(f, core, 0x08);
        typed.push_back(core.r[0]);
    }
    EXPECT_EQ(typed, (std::vector<std::uint32_t>{'o', 'k', 0xFFFFFFFF}));
    // uSec takes a 64-bit count and only moves the virtual clock.
    core.r[0] = 5;
    core.r[1] = 1;
    Call(f, core, 0x00);
    EXPECT_EQ(f.Microseconds(), (std::uint64_t{1} << 32) + 5);
    // A string the CSUB may not read (a literal left behind in .rodata) is named.
    core.r[0] = 0x00000100;
    const auto literal = Call(f, core, 0x20);
    ASSERT_TRUE(literal.has_value());
    EXPECT_EQ(literal->outcome, RunOutcome::FirmwareMisuse);
    // error() prints as the board does and ends the run.
    core.Put(0x20020100, "out of range");
    core.r[0] = 0x20020100;
    const auto stop = Call(f, core, 0x58);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->outcome, RunOutcome::ErrorCalled);
    EXPECT_EQ(f.Console(), ">Hello\r\nError : out of range\n");
}

TEST(FirmwareRoutines, HeapReportsBlocksFreedTwiceOrNeverFreed) {
    EmulatedFirmware f(BoardById(BoardId::PicoMiteRp2350), std::nullopt, "", {});
    FakeCore core;
    core.r[0] = 24;
    Call(f, core, 0x2C);  // GetMemory
    const std::uint32_t kept = core.r[0];
    std::uint8_t bytes[24];
    ASSERT_TRUE(core.ReadAsCsub(kept, bytes, 24));
    EXPECT_EQ(bytes[23], 0) << "GetMemory's block is zeroed";
    EXPECT_TRUE(f.MayWrite(kept, 24));
    EXPECT_FALSE(f.MayWrite(kept, 25)) << "one byte past the block";
    core.r[0] = 8;
    Call(f, core, 0x2C);
    const std::uint32_t freed = core.r[0];
    core.r[0] = 16;
    Call(f, core, 0x30);  // GetTempMemory: the firmware frees it, no leak
    core.r[0] = freed;
    EXPECT_FALSE(Call(f, core, 0x34).has_value());
    EXPECT_FALSE(f.MayWrite(freed, 1)) << "a freed block is no longer the CSUB's";
    const auto twice = Call(f, core, 0x34);
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->outcome, RunOutcome::FirmwareMisuse);
    EXPECT_NE(twice->what.find("a second time"), std::string::npos);
    const auto leftovers = f.Leftovers();
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_NE(leftovers[0].find("24 bytes"), std::string::npos) << leftovers[0];
    // CFuncRam is 256 bytes the CSUB may write, and not one more.
    EXPECT_TRUE(f.MayWrite(kCFuncRamAddress, 256));
    EXPECT_FALSE(f.MayWrite(kCFuncRamAddress, 257));
}

TEST(FirmwareRoutines, EntriesNotServedStopWithOffsetAndName) {
    EmulatedFirmware cmm2(BoardById(BoardId::Cmm2), std::nullopt, "", {});
    FakeCore core;
    const auto reset = Call(cmm2, core, 0x54);
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->outcome, RunOutcome::UnservedCall);
    EXPECT_NE(reset->what.find("SoftReset (entry 0x54"), std::string::npos) << reset->what;
    EXPECT_NE(reset->what.find("restarts the board"), std::string::npos) << reset->what;
    EmulatedFirmware pico(BoardById(BoardId::PicoMite), std::nullopt, "", {});
    const auto unknown = Call(pico, core, 0xE0);
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->outcome, RunOutcome::UnservedCall);
    EXPECT_NE(unknown->what.find("entry 0xE0"), std::string::npos) << unknown->what;
}

}  // namespace
}  // namespace tarnwick::emu
