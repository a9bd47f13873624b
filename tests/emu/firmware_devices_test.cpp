// The firmware's variables, pins and clock as tarnwick run emulates them, on a fake core:
// what the table's data words lead to, what the pin routines do to the pins, the Value
// Change Dump written and read back, and the Cortex-M0+ cycle counts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "common/board.h"
#include "emu/board_clock.h"
#include "emu/emulated_firmware.h"
#include "emu/vcd_file.h"

namespace tarnwick::emu {
namespace {

// Registers, a stack and memory; the image's bytes are memory too.
class Core : public CoreAccess {
public:
    // Copying the image in byte by byte lets the tests follow the table's addresses with the same
    // reads a routine's own accesses use. An address absent from the map counts as unmapped.
    explicit Core(const EmulatedFirmware& f) {
        for (const auto& [start, bytes] : f.Image())
            for (std::size_t i = 0; i < bytes.size(); ++i) memory[start + static_cast<std::uint32_t>(i)] = bytes[i];
    }
    // The index is not checked and the array holds r0 to r3, so n must stay within 0 to 3.
    std::uint32_t Reg(int n) override { return r[n]; }
    void SetReg(int n, std::uint32_t value) override { r[n] = value; }
    // Fixed, so a test can place a stack argument at this address before the call.
    std::uint32_t Sp() override { return 0x20008000; }
    std::uint64_t DoubleReg(int) override { return 0; }
    void SetDoubleReg(int, std::uint64_t) override {}
    // Fails at the first byte nobody has stored; the bytes before it have already been copied out
    // by then.
    bool ReadAsCsub(std::uint32_t address, void* bytes, std::uint32_t size) override {
        for (std::uint32_t i = 0; i < size; ++i) {
            const auto it = memory.find(address + i);
            if (it == memory.end()) return false;
            static_cast<std::uint8_t*>(bytes)[i] = it->second;
        }
        return true;
    }
    // Accepts any address, creating the bytes as needed, so a refused write cannot be seen through
    // this core; MayWrite has to be asked directly.
    bool WriteAsCsub(std::uint32_t address, const void* bytes, std::uint32_t size) override {
        Write(address, bytes, size);
        return true;
    }
    void Write(std::uint32_t address, const void* bytes, std::uint32_t size) override {
        for (std::uint32_t i = 0; i < size; ++i) memory[address + i] = static_cast<const std::uint8_t*>(bytes)[i];
    }
    // A missing address marks the test as failed but does not stop it, and the word returned then
    // has zeros for the bytes not reached.
    std::uint32_t Word(std::uint32_t address) {
        std::uint32_t w = 0;
        EXPECT_TRUE(ReadAsCsub(address, &w, 4)) << address;
        return w;
    }
    // Loads the given words from r0 upwards, at most four, and serves the routine whose address is
    // in the table at this offset. Bit 0, the Thumb bit, is cleared first. Registers not given
    // keep what an earlier call left, and results are read from r afterwards.
    std::optional<FirmwareStop> Call(EmulatedFirmware& f, std::uint32_t offset, std::vector<std::uint32_t> regs) {
        for (std::size_t i = 0; i < regs.size(); ++i) r[i] = regs[i];
        return f.Serve(Word(f.CallTable() + offset) & ~1u, *this);
    }

    std::uint32_t r[4] = {};
    std::map<std::uint32_t, std::uint8_t> memory;
};

TEST(FirmwareVariables, TableWordsLeadToTheBoardsContents) {
    for (const BoardId id : {BoardId::Cmm2, BoardId::PicoMite, BoardId::PicoMiteRp2350}) {
        const Board& board = BoardById(id);
        SCOPED_TRACE(board.name);
        FirmwareSetup setup;
        if (id != BoardId::Cmm2) setup.screenSize = ScreenSize{480, 272};
        const EmulatedFirmware f(board, setup);
        Core core(f);
        const std::uint32_t table = f.CallTable();
        // Two reads are needed: the table entry holds the variable's address, and the variable
        // holds the value.
        EXPECT_EQ(core.Word(core.Word(table + 0x4C)), id == BoardId::Cmm2 ? 800u : 480u) << "HRes";
        EXPECT_EQ(core.Word(core.Word(table + 0x50)), id == BoardId::Cmm2 ? 600u : 272u) << "VRes";
        // DrawRectangle and DrawBitmap are variables holding a routine's address.
        for (const std::uint32_t offset : {0x38u, 0x3Cu, 0x68u, 0x6Cu, 0x80u}) {
            // One step further than HRes: entry, then variable, then the routine's address, whose
            // bit 0 must be set for a call in Thumb state.
            const std::uint32_t routine = core.Word(core.Word(table + offset));
            EXPECT_EQ(routine & 1, 1u) << offset;
            EXPECT_TRUE(f.IsRoutine(routine & ~1u)) << offset;
        }
        EXPECT_TRUE(f.IsRoutine(core.Word(table + 0x40) & ~1u)) << "DrawLine is a routine itself";
        // FontTable[0] is font 1: 8 wide, 12 high, characters 0x20 on, 95 of them.
        const std::uint32_t font = core.Word(core.Word(table + 0x44));
        // The word is little-endian, so its bytes in memory are 08, 0C, 20, 5F: width 8, height
        // 12, first character 0x20, and 0x5F = 95 characters.
        EXPECT_EQ(core.Word(font), 0x5F200C08u);
        EXPECT_EQ(core.Word(core.Word(table + 0x44) + 4), 0u) << "font 2 is not there";
        // What is not emulated says so when reached.
        EXPECT_NE(f.Explain(core.Word(table + 0x60)).find("vartbl (entry 0x60"), std::string::npos);
        EXPECT_NE(f.Explain(core.Word(table + 0x78)).find("an interrupt hook"), std::string::npos);
        EXPECT_FALSE(f.MayWrite(core.Word(table + 0x4C), 4)) << "HRes is read-only";
    }
}

// The routines take the board's pin number, while Level and the SIO registers go by GP number: pin
// 7 is GP5 throughout.
TEST(FirmwarePins, RoutinesDriveAndReadThePins) {
    EmulatedFirmware f(BoardById(BoardId::PicoMite), FirmwareSetup{});
    Core core(f);
    // This entry is the array's own address, so one read is enough and pin n's word lies at n * 4.
    const std::uint32_t configs = core.Word(f.CallTable() + 0x48);
    EXPECT_FALSE(core.Call(f, 0x0C, {7, 8, 0}).has_value());  // ExtCfg(7, EXT_DIG_OUT): GP5
    EXPECT_EQ(core.Word(configs + 7 * 4), 8u) << "ExtCurrentConfig[7]";
    // A 64-bit argument starts at an even register, so r1 is skipped: r0 is the pin, r2 the low
    // word and r3 the high word.
    EXPECT_FALSE(core.Call(f, 0x10, {7, 0, 1, 0}).has_value());  // ExtSet(7, 1LL): r2:r3
    EXPECT_TRUE(f.Pins().Level(5, 0));
    core.Call(f, 0x1C, {7});  // PinRead
    EXPECT_EQ(core.r[0], 1u);
    core.Call(f, 0x18, {7, 7});  // PinSetBit(7, LATINV)
    EXPECT_FALSE(f.Pins().Level(5, 0));
    core.Call(f, 0x18, {7, 6});  // LATSET
    // The previous call loaded r1 with 6, so finding 0 there checks that the high half of the
    // result is set as well.
    core.Call(f, 0x14, {7});     // ExtInp: a long long
    EXPECT_EQ(core.r[0], 1u);
    EXPECT_EQ(core.r[1], 0u);
    // The SIO block sees the same pins: GPIO_OUT has GP5 set.
    std::optional<FirmwareStop> stop;
    // Offsets count from 0xD0000000, as the message for 0x060 below shows. The whole word is
    // compared, so no other pin may read as set.
    EXPECT_EQ(f.ReadDevice(0x010, 4, stop), 1u << 5);
    f.WriteDevice(0x018, 4, 1u << 5, stop);  // GPIO_OUT_CLR on the RP2040
    EXPECT_FALSE(stop.has_value());
    EXPECT_FALSE(f.Pins().Level(5, 0));
    f.ReadDevice(0x060, 4, stop);
    ASSERT_TRUE(stop.has_value());
    EXPECT_NE(stop->what.find("0xD0000060"), std::string::npos) << stop->what;

    // The cases share one firmware, so their order matters: pin 9 is refused as an analogue input
    // and therefore is still no output when the next case sets it. Pin 7 is an output from the
    // calls above, which leaves the offset 3 as the only mistake in the last case.
    const struct {
        std::vector<std::uint32_t> regs;
        std::uint32_t offset;
        const char* message;
    } misuses[] = {
        {{3, 8, 0}, 0x0C, "pin 3, which is no I/O pin of the PicoMite"},  // a ground pin
        {{45, 8, 0}, 0x0C, "pin 45, which is no I/O pin"},
        {{9, 1, 0}, 0x0C, "as 1, which tarnwick run does not emulate"},  // analogue input
        {{9, 0, 1, 0}, 0x10, "not configured as an output"},
        {{7, 3}, 0x18, "PinSetBit the offset 3"},
    };
    for (const auto& m : misuses) {
        const auto s = core.Call(f, m.offset, m.regs);
        ASSERT_TRUE(s.has_value()) << m.message;
        EXPECT_EQ(s->outcome, RunOutcome::FirmwareMisuse);
        EXPECT_NE(s->what.find(m.message), std::string::npos) << s->what;
    }
}

TEST(FirmwareRoutines, IntToStrWritesTheDigitsInTheBase) {
    // Base 10 shows the sign, while -1 in base 16 comes out as the unsigned 64-bit pattern,
    // sixteen F digits.
    const struct {
        std::int64_t n;
        std::uint32_t base;
        const char* text;
    } cases[] = {{-1234, 10, "-1234"}, {255, 16, "FF"}, {5, 2, "101"}, {-1, 16, "FFFFFFFFFFFFFFFF"}, {0, 10, "0"}};
    for (const auto& c : cases) {
        EmulatedFirmware f(BoardById(BoardId::Cmm2), FirmwareSetup{});
        Core core(f);
        const std::uint32_t base = c.base;
        // The buffer takes r0 and the 64-bit number r2:r3, with r1 skipped for alignment, so the
        // base no longer fits in a register and goes on the stack.
        core.Write(core.Sp(), &base, 4);
        const auto bits = static_cast<std::uint64_t>(c.n);
        EXPECT_FALSE(
            core.Call(f, 0x24,
                      {0x20020000, 0, static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)})
                .has_value());
        char text[32] = {};
        // One byte more than the text is read, so the read fails if the terminating zero was never
        // written.
        ASSERT_TRUE(core.ReadAsCsub(0x20020000, text, std::strlen(c.text) + 1));
        EXPECT_STREQ(text, c.text);
    }
}

TEST(PinTrace, WrittenDumpReadsBackAsInputs) {
    EmulatedPins pins(BoardId::PicoMite);
    pins.Configure({7, 5}, kPinDigitalOut, 0);
    pins.Drive(5, true, 1500);
    pins.Drive(5, false, 2500);
    const std::string vcd = VcdText(BoardId::PicoMite, pins.LinesUsed(), pins.Changes(4000), 4000);
    EXPECT_NE(vcd.find("$var wire 1 ! GP5 $end"), std::string::npos) << vcd;
    const std::vector<PinInput> back = ParseVcdInputs(BoardId::PicoMite, vcd, "trace.vcd");
    // Two drives give three inputs, because an entry precedes them; the indexing below relies on
    // this count.
    ASSERT_EQ(back.size(), 3u) << vcd;
    EXPECT_EQ(back[1].time, 1500u);
    EXPECT_TRUE(back[1].level);
    EXPECT_EQ(back[2].time, 2500u);
    EXPECT_FALSE(back[2].level);
    // Another time scale, a bus and a wire that is no pin are taken as they are.
    const auto scaled = ParseVcdInputs(BoardId::PicoMite,
                                       "$timescale 10 us $end\n$var wire 1 # gp2 $end\n$var wire 8 % bus $end\n"
                                       "$var wire 1 & clk $end\n$enddefinitions $end\n#3\n1#\nb1010 %\n1&\n",
                                       "in.vcd");
    ASSERT_EQ(scaled.size(), 1u);
    // Time 3 at a scale of 10 us is 30 us, or 30,000 ns. The changes on the bus and on clk leave
    // no input behind.
    EXPECT_EQ(scaled[0].time, 30'000u);
    EXPECT_EQ(scaled[0].gpio, 2);
    // The wire is valid here, so it is the time that is no number which must be refused.
    EXPECT_THROW(ParseVcdInputs(BoardId::PicoMite, "$var wire 1 ! GP5 $end\n#x\n", "bad.vcd"), std::invalid_argument);
    EXPECT_THROW(ParseVcdInputs(BoardId::Cmm2, "$var wire 1 ! GP5 $end\n#0\n1!\n", "cmm2.vcd"), std::invalid_argument)
        << "GP names are the PicoMite's";
}

// The Cortex-M0+ manual's cycles for each kind of instruction.
TEST(BoardClock, CortexM0PlusCyclesByInstruction) {
    // The second halfword matters only for bl, the one 32-bit instruction here. Register lists
    // cost by length: push of five registers is 1 + 5 = 6, ldmia of two is 1 + 2 = 3, and a pop
    // that loads pc costs one more than the push of equal length.
    const struct {
        std::uint16_t first, second;
        std::uint32_t cycles;
        const char* what;
    } cases[] = {
        {0x1C48, 0, 1, "adds r0, r1, #1"},
        {0x4348, 0, 1, "muls (single-cycle multiplier)"},
        {0x6808, 0, 2, "ldr r0, [r1]"},
        {0x4801, 0, 2, "ldr r0, [pc, #4]"},
        {0xB5F0, 0, 6, "push {r4-r7, lr}"},
        {0xBDF0, 0, 7, "pop {r4-r7, pc}"},
        {0xC90C, 0, 3, "ldmia r1!, {r2, r3}"},
        {0xE7FE, 0, 2, "b ."},
        {0x4770, 0, 2, "bx lr"},
        {0xF000, 0xF800, 3, "bl"},
        {0x46F7, 0, 2, "mov pc, lr"},
        {0x4687, 0, 2, "mov pc, r0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CostOf(BoardCore::CortexM0Plus, c.first, c.second).cycles, c.cycles) << c.what;
    // A conditional branch: 1, and 1 more when the next instruction shows it was taken.
    BoardClock clock(BoardCore::CortexM0Plus);
    // The clock learns the outcome from the next address: 0x102 directly follows the 16-bit branch
    // at 0x100, whereas 0x0FE does not and so means taken.
    clock.Instruction(0x100, 0xD1FE, 0);  // bne
    clock.Instruction(0x0FE, 0x1C48, 0);  // taken: 2
    clock.Instruction(0x100, 0xD1FE, 0);
    clock.Instruction(0x102, 0x1C48, 0);  // not taken: 1
    EXPECT_EQ(clock.Cycles(), 2u + 1 + 1 + 1);
    clock.WaitMicroseconds(3);
    // Five cycles at 133 MHz are 37.6 ns, cut to 37 by the integer division, and the 3 us wait
    // adds 3000, giving 3037.
    EXPECT_EQ(clock.Nanoseconds(), 5 * 1'000'000'000ull / 133'000'000 + 3000);
}

}  // namespace
}  // namespace tarnwick::emu
