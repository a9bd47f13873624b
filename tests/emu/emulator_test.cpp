// The emulated call on small hand-assembled Thumb routines (arm-none-eabi-as, Cortex-M7),
// each given as the little-endian words a CSUB block would hold.
#include <gtest/gtest.h>

#include "emu/csub_emulator.h"

namespace tarnwick::emu {
namespace {

CsubBlock Block(std::vector<std::uint32_t> code, std::uint32_t entry = 0) {
    CsubBlock b;
    b.name = "T";
    b.words.push_back(entry);
    b.words.insert(b.words.end(), code.begin(), code.end());
    b.functions.push_back({"routine", 1});
    return b;
}

const std::vector<std::uint32_t> kAddOne = {  // push {r4,lr}; ldrd; adds; adc.w; strd; pop {r4,pc}
    0xE9D0B510, 0x32012300, 0x0300F143, 0x2300E9C0, 0x0000BD10};
const std::vector<std::uint32_t> kReadPast = {0x47706881};               // ldr r1,[r0,#8]; bx lr
const std::vector<std::uint32_t> kWildWrite = {0x5180F04F, 0x47706008};  // str r0 to 0x10000000
const std::vector<std::uint32_t> kOwnCode = {0x60084679, 0xBF004770};    // mov r1,pc; str r0,[r1]
const std::vector<std::uint32_t> kLoop = {0xBF00E7FE};                   // b .
const std::vector<std::uint32_t> kReturn64 = {0x21072005, 0xBF004770};   // movs r0,#5; movs r1,#7
const std::vector<std::uint32_t> kJump = {0x47084901, 0, 0x10000001};    // ldr r1,=0x10000001; bx r1
const std::vector<std::uint32_t> kPushForever = {0xE7FDB401};            // loop: push {r0}; b loop
// movs r2,#0; 1: adds r2,#1; cmp r2,#20; bne 1b; movs r0,r2; movs r1,#0; bx lr: 64 instructions
const std::vector<std::uint32_t> kCountTo20 = {0x32012200, 0xD1FC2A14, 0x21000010, 0x46C04770};
const std::vector<std::uint32_t> kWriteBefore = {0x60013804, 0x46C04770};  // subs r0,#4; str r1,[r0]
// sub.w sp,sp,#0x20000; str r0,[sp]; add.w sp,sp,#0x20000; bx lr: a frame twice the stack
const std::vector<std::uint32_t> kBigFrame = {0x3D00F5AD, 0xF50D9000, 0x47703D00};

TEST(Emulator, ReturnsAndWritesBackAnIntegerAtAnyLoadAddress) {
    for (std::uint32_t load : {kDefaultLoadAddress, 0x24000FFCu, 0x3FFFFF00u}) {
        RunOptions o;
        o.loadAddress = load;
        const RunResult r = RunCsub(Block(kAddOne), {CsubValue::Integer(0xFFFFFFFF)}, o);
        ASSERT_EQ(r.outcome, RunOutcome::Returned) << r.message;
        EXPECT_EQ(r.arguments[0].integer, 0x100000000);
        EXPECT_EQ(r.entry, load + 4);
        EXPECT_EQ(r.steps, 6u);
    }
}

TEST(Emulator, ReturnValueIsR1R0) {
    const RunResult r = RunCsub(Block(kReturn64), {}, {});
    ASSERT_EQ(r.outcome, RunOutcome::Returned) << r.message;
    EXPECT_EQ(r.returnValue, (std::int64_t{7} << 32) | 5);
}

TEST(Emulator, EntryIsCountedInWordsFromTheSecondWord) {
    // Two routines; the first word points past the loop to ret64.
    std::vector<std::uint32_t> code = kLoop;
    code.insert(code.end(), kReturn64.begin(), kReturn64.end());
    const RunResult r = RunCsub(Block(code, 1), {}, {});
    ASSERT_EQ(r.outcome, RunOutcome::Returned) << r.message;
    EXPECT_EQ(r.entry, kDefaultLoadAddress + 8);
}

TEST(Emulator, StrayAccessesNameTheAddressAndTheFunction) {
    struct Case {
        std::vector<std::uint32_t> code;
        RunOutcome outcome;
        std::uint32_t address;  // 0: the CSUB's own first code word
        std::string text;
    } cases[] = {
        // An INTEGER argument's 8 bytes end a page: the read past them is the next page's.
        {kReadPast, RunOutcome::BadRead, kArgumentArea + kArgumentPage,
         "routine reads address 0x20101000: globals, statics and string literals are not part of a CSUB "
         "(instruction at 0x24000004)"},
        {kWildWrite, RunOutcome::BadWrite, 0x10000000,
         "routine writes address 0x10000000: globals, statics and string literals are not part of a CSUB "
         "(instruction at 0x24000008)"},
        {kOwnCode, RunOutcome::BadWrite, 0, "routine writes address 0x24000008: that is the CSUB's own code"},
        // Before the argument, in its page: the mapping allows it, the bytes after the run do not.
        {kWriteBefore, RunOutcome::BadWrite, kArgumentArea + kArgumentPage - 12,
         "routine writes address 0x20100FF4: globals, statics and string literals are not part of a CSUB "
         "(instruction at 0x24000006)"},
        {kJump, RunOutcome::BadJump, 0x10000000, "routine jumps to address 0x10000000: "},
        // The stack runs out: the first push below it, not a global variable.
        {kPushForever, RunOutcome::StackOverflow, kStackBottom - 4,
         "routine writes address 0x1FFFFFFC, below the stack: a stack overflow (the stack holds 64 KiB; deep "
         "recursion or a large local array?) (instruction at 0x24000004)"},
        // A frame larger than the stack: its store lands far below, the stack pointer with it.
        {kBigFrame, RunOutcome::StackOverflow, kStackBottom + kStackSize - 6 * 4 - 0x20000,
         "routine writes address 0x1FFEFFE8, below the stack: a stack overflow"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunCsub(Block(c.code), {CsubValue::Integer(1)}, {});
        EXPECT_EQ(r.outcome, c.outcome) << r.message;
        EXPECT_EQ(r.address, c.address ? c.address : kDefaultLoadAddress + 8) << r.message;
        EXPECT_EQ(r.function, "routine");
        EXPECT_EQ(r.message.rfind(c.text, 0), 0u) << r.message;
    }
}

TEST(Emulator, InstructionLimitStopsAnEndlessLoop) {
    RunOptions o;
    o.maxSteps = 1000;
    const RunResult r = RunCsub(Block(kLoop), {}, o);
    EXPECT_EQ(r.outcome, RunOutcome::StepLimit);
    EXPECT_EQ(r.steps, 1000u);
    EXPECT_EQ(r.pc, kDefaultLoadAddress + 4);
    EXPECT_EQ(r.message,
              "routine did not return within 1000 instructions (--max-steps): stopped at 0x24000004, an endless "
              "loop?");
}

TEST(Emulator, UndefinedInstruction) {
    const RunResult r = RunCsub(Block({0xBF00DE01}), {}, {});  // udf #1; nop
    EXPECT_EQ(r.outcome, RunOutcome::UndefinedInstruction);
    EXPECT_EQ(r.pc, kDefaultLoadAddress + 4);
    EXPECT_EQ(r.message, "routine has an undefined instruction at 0x24000004 (halfwords DE01 BF00)");
}

TEST(Emulator, ArmStateIsAFault) {
    // mov r1, pc; bx r1: pc is even, so the jump leaves Thumb state, which the Cortex-M7 cannot.
    const RunResult r = RunCsub(Block({0x47084679, 0xBF00BF00}), {}, {});
    EXPECT_EQ(r.outcome, RunOutcome::CpuFault) << r.message;
    EXPECT_EQ(r.address, kDefaultLoadAddress + 8);
    EXPECT_EQ(r.message,
              "routine stops at 0x24000006 with a jump to an even address (ARM state, which the Cortex-M7 does not "
              "have): the CMM2 would take a HardFault");
}

TEST(Emulator, BlocksThatCannotBeCalled) {
    RunOptions misaligned;
    misaligned.loadAddress = kDefaultLoadAddress + 2;
    RunOptions tooLow;
    tooLow.loadAddress = kArgumentArea;
    RunOptions tooHigh;
    tooHigh.loadAddress = kLoadAreaEnd - 4;
    EXPECT_THROW(RunCsub(Block(kAddOne), {}, misaligned), CsubCallError);
    EXPECT_THROW(RunCsub(Block(kAddOne), {}, tooLow), CsubCallError);
    EXPECT_THROW(RunCsub(Block(kAddOne), {}, tooHigh), CsubCallError);
    EXPECT_THROW(RunCsub(Block({}), {}, {}), CsubCallError);
    EXPECT_THROW(RunCsub(Block(kAddOne, 5), {}, {}), CsubCallError);  // entry past the last word
    EXPECT_THROW(RunCsub(Block(kAddOne), std::vector<CsubValue>(11, CsubValue::Integer(0)), {}), ArgumentError);
}

// A run that returns is counted a block at a time; --timing checks every instruction. The
// step limit falling on each instruction of a loop in turn, and the profile's counts, come
// out the same both ways.
TEST(Emulator, BlockCountingAgreesWithCountingEveryInstruction) {
    for (const BoardId board : {BoardId::Cmm2, BoardId::PicoMite, BoardId::PicoMiteRp2350}) {
        for (std::uint64_t limit = 1; limit <= 66; ++limit) {
            RunOptions fast;
            fast.board = board;
            fast.maxSteps = limit;
            RunOptions exact = fast;
            exact.timing = true;
            const RunResult a = RunCsub(Block(kCountTo20), {}, fast);
            const RunResult b = RunCsub(Block(kCountTo20), {}, exact);
            SCOPED_TRACE(std::string(BoardById(board).name) + " --max-steps " + std::to_string(limit));
            EXPECT_EQ(a.outcome, limit < 64 ? RunOutcome::StepLimit : RunOutcome::Returned) << a.message;
            EXPECT_EQ(a.outcome, b.outcome);
            EXPECT_EQ(a.steps, b.steps);
            EXPECT_EQ(a.pc, b.pc);
            EXPECT_EQ(a.message, b.message);
            if (a.outcome == RunOutcome::Returned) {
                EXPECT_EQ(a.returnValue, 20);
            }
            // The profile's counts, by block or by instruction, up to the limit or the end.
            if (limit != 30 && limit != 66) continue;
            fast.profile = exact.profile = true;
            const RunResult p = RunCsub(Block(kCountTo20), {}, fast);
            const RunResult q = RunCsub(Block(kCountTo20), {}, exact);
            EXPECT_EQ(p.instructionRuns, q.instructionRuns);
            EXPECT_EQ(p.takenBranches, q.takenBranches);
            std::uint64_t total = 0;
            for (const auto& [address, runs] : p.instructionRuns) total += runs;
            EXPECT_EQ(total, p.steps);
            if (p.outcome != RunOutcome::Returned) continue;
            // The loop's three instructions ran 20 times, the rest once.
            const std::uint32_t loop = BoardById(board).defaultLoadAddress + 6;
            for (const auto& [address, runs] : p.instructionRuns)
                EXPECT_EQ(runs, address >= loop && address < loop + 6 ? 20u : 1u) << std::hex << address;
            // bne 1b went back 19 times of 20; the Cortex-M7's model predicts branches and
            // counts none.
            std::vector<std::pair<std::uint32_t, std::uint64_t>> taken = {{loop + 4, 19}};
            if (board == BoardId::Cmm2) taken.clear();
            EXPECT_EQ(p.takenBranches, taken);
        }
    }
}

TEST(Emulator, CompareRunsReportsDifferencesOnly) {
    RunOptions second;
    second.loadAddress = SecondLoadAddress(kDefaultLoadAddress, 6);
    EXPECT_NE(*second.loadAddress % 0x1000, kDefaultLoadAddress % 0x1000);
    const RunResult a = RunCsub(Block(kAddOne), {CsubValue::Integer(1)}, {});
    const RunResult b = RunCsub(Block(kAddOne), {CsubValue::Integer(1)}, second);
    EXPECT_TRUE(CompareRuns(a, b, true).empty());
    const RunResult c = RunCsub(Block(kAddOne), {CsubValue::Integer(5)}, second);
    const std::vector<std::string> diffs = CompareRuns(a, c, true);
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs[0], "argument 1 (INTEGER) is 2 when loaded at 0x24000000 but 6 at 0x24100024");
    // The same fault at the same place relative to the load address is no difference.
    const RunResult d = RunCsub(Block(kOwnCode), {CsubValue::Integer(1)}, {});
    const RunResult e = RunCsub(Block(kOwnCode), {CsubValue::Integer(1)}, second);
    EXPECT_TRUE(CompareRuns(d, e, true).empty());
    // r1:r0 after a void function is whatever was left there, often an address.
    RunResult f = a, g = b;
    f.returnValue = 0x24000010;
    g.returnValue = 0x24100034;
    EXPECT_TRUE(CompareRuns(f, g, false).empty());
    EXPECT_EQ(CompareRuns(f, g, true).size(), 1u);
    EXPECT_EQ(SecondLoadAddress(kLoadAreaEnd - 0x100, 4), kLoadAreaEnd - 0x100 - 0x00100024);
}

}  // namespace
}  // namespace tarnwick::emu
