#include "emu/csub_emulator.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/hex.h"
#include "emu/block_tally.h"
#include "emu/board_clock.h"
#include "emu/emulated_firmware.h"
#include "emu/gdb_server.h"

namespace tarnwick::emu {
namespace {

constexpr std::uint32_t kPage = 0x1000;
// The C library's string routines read whole words and double words, up to 15 bytes past a
// string's end: a literal at the end of a CSUB is read so. On the board the rest of the
// program follows the CSUB, so such reads find memory there; they change no result.
constexpr std::uint32_t kOverread = 16;
constexpr std::uint32_t kArmStateFault = 1000;  // not one of Unicorn's exception numbers
constexpr std::uint32_t kNoCoprocessor = 17;    // QEMU's EXCP_NOCP: an FPU instruction on a core without one

using Range = AddressRange;

const AddressRange kStack = {kStackBottom, kStackBottom + kStackSize};
const AddressRange kArguments = {kArgumentArea,
                                 kArgumentArea + static_cast<std::uint32_t>(kMaxArguments) * kArgumentStride};

// Unicorn's QEMU numbers for the exceptions the core raises.
std::string ExceptionText(std::uint32_t intno, const Board& board) {
    switch (intno) {
        case 2: return "an SVC instruction (a call into an operating system the CSUB does not have)";
        case 3: return "a prefetch fault (a jump to an address no code can run from)";
        case 4: return "a data fault";
        case 7: return "a BKPT instruction";
        case kArmStateFault:
            return std::string("a jump to an even address (ARM state, which the ") + board.coreName + " does not have)";
        default: return "CPU exception " + std::to_string(intno);
    }
}

// The Unicorn model of the board's core. The models are chosen without UC_MODE_MCLASS:
// with it, Unicorn 2.0.1 makes every M-profile core a Cortex-M33 whatever model is asked.
int CpuModel(BoardCore core) {
    switch (core) {
        case BoardCore::CortexM0Plus: return UC_CPU_ARM_CORTEX_M0;
        case BoardCore::CortexM33: return UC_CPU_ARM_CORTEX_M33;
        case BoardCore::CortexM7: break;
    }
    // Unicorn's Cortex-M7 model rejects double-precision conversions that gcc emits for
    // the CMM2 (vcvt.f64.s32 d7, s15), and its Cortex-A15 lacks the FPv5 instructions
    // (vrintm, vmaxnm). "max" is the Cortex-A15 with the ARMv8 AArch32 additions: it runs
    // all of them; Thumb state is checked at every block, since an A core would otherwise
    // go on in ARM state where the Cortex-M7 faults.
    return UC_CPU_ARM_MAX;
}

// A 32-bit Thumb instruction starts with a halfword whose top five bits are 11101, 11110
// or 11111.
bool IsWideThumb(std::uint16_t first) { return (first >> 11) >= 0x1D; }

// What the emulator maps besides the CSUB, and what each stretch is.
std::vector<FirmwarePart> FixedParts(const EmulatedFirmware& firmware) {
    std::vector<FirmwarePart> parts = {{kStack, "the stack"}, {kArguments, "the arguments"}};
    parts.insert(parts.end(), firmware.Parts().begin(), firmware.Parts().end());
    return parts;
}

// Throws CsubCallError unless `words` words at `address` lie in one stretch of the
// board's memory, 4-aligned, clear of everything else the emulator maps.
// Reads and writes this close to address 0 go through a null pointer.
constexpr std::uint32_t kNullPage = 0x1000;

void CheckPlace(std::uint32_t address, std::size_t words, const EmulatedFirmware& firmware) {
    const Board& board = firmware.BoardInfo();
    const std::uint64_t end = std::uint64_t{address} + words * 4;
    bool inside = false;
    for (const AddressRange& area : board.memory) inside = inside || area.Holds(address, end - address);
    if (address % 4 != 0 || !inside) {
        std::string areas;
        for (const AddressRange& area : board.memory)
            areas += (areas.empty() ? "" : ", ") + HexAddress(area.begin) + " to " + HexAddress(area.end);
        throw CsubCallError("the load address " + HexAddress(address) + " is not a multiple of 4 in the memory of " +
                            board.title + " for a CSUB (" + areas + ") with room for the CSUB");
    }
    const AddressRange code = {address, static_cast<std::uint32_t>(end)};
    for (const FirmwarePart& part : FixedParts(firmware))
        if (part.range.Overlaps(code))
            throw CsubCallError("the CSUB at " + HexAddress(address) + " would lie across " + part.what + " (" +
                                HexAddress(part.range.begin) + " to " + HexAddress(part.range.end) +
                                "), which tarnwick run keeps there: give another --load-address");
}

// How a call is run: Fast leaves the memory checks to the emulator's mapping and counts
// instructions a block at a time; Exact checks every instruction and every access.
enum class CheckMode { Fast, Exact };

// Pages (4 KiB) from the page that holds r.begin to the one that holds its last byte.
AddressRange Pages(const AddressRange& r) {
    constexpr std::uint32_t kMask = kPage - 1;
    return {r.begin & ~kMask, static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                  (std::uint64_t{r.end} + kMask) & ~std::uint64_t{kMask}, 0xFFFFF000u))};
}

// The pages the ranges touch, each once, in order: two ranges may share a page.
std::vector<AddressRange> MergedPages(std::vector<AddressRange> ranges) {
    for (AddressRange& r : ranges) r = Pages(r);
    std::sort(ranges.begin(), ranges.end(),
              [](const AddressRange& a, const AddressRange& b) { return a.begin < b.begin; });
    std::vector<AddressRange> merged;
    for (const AddressRange& r : ranges) {
        if (r.end <= r.begin) continue;
        if (!merged.empty() && r.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    return merged;
}

// A console that passes on only what comes after the first `skip` bytes: a call run again
// exactly prints again what the fast run already showed.
ConsoleSink AfterFirst(ConsoleSink sink, std::size_t skip) {
    if (!sink || skip == 0) return sink;
    auto seen = std::make_shared<std::size_t>(0);
    return [sink = std::move(sink), skip, seen](std::string_view text) {
        const std::size_t before = *seen;
        *seen += text.size();
        if (*seen <= skip) return;
        sink(text.substr(before >= skip ? 0 : skip - before));
    };
}

EmulatedFirmware FirmwareFor(const RunOptions& options, ConsoleSink console = {}) {
    return EmulatedFirmware(
        BoardById(options.board),
        FirmwareSetup{options.callTable, options.input, std::move(console), options.screenSize, options.pinInputs});
}

struct FastPages;

class Call final : private CoreAccess {
public:
    // `printed`: the bytes of console output an earlier run of the same call already passed on.
    Call(const CsubBlock& block, const std::vector<CsubValue>& args, const RunOptions& options, CheckMode mode,
         std::size_t printed = 0)
        : block_(block),
          options_(options),
          board_(BoardById(options.board)),
          firmware_(FirmwareFor(options, AfterFirst(options.console, printed))),
          mode_(mode) {
        const std::uint32_t load = options.loadAddress.value_or(board_.defaultLoadAddress);
        result_.loadAddress = load;
        result_.arguments = args;
        code_ = {load, load + static_cast<std::uint32_t>(block.words.size() * 4)};
        stack_ = kStack;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::uint32_t end = kArgumentArea + static_cast<std::uint32_t>(i) * kArgumentStride + kArgumentPage;
            args_.push_back({end - (args[i].type == ArgType::String ? kArgumentSlot : 8u), end});
        }
    }
    ~Call() override {
        if (uc_) uc_close(uc_);
    }

    RunResult Run();
    // Whether the fast run saw something only an exact run can tell.
    bool NeedsExactRun() const { return exactRunNeeded_; }
    std::size_t Printed() const { return firmware_.Console().size(); }

private:
    // The stopped core as gdb sees it: an M-profile core whatever Unicorn's model, its pc
    // the instruction the stop is at.
    class GdbView final : public GdbTarget {
    public:
        explicit GdbView(Call& call) : c_(call) {}
        bool HasFpu() const override { return c_.board_.core != BoardCore::CortexM0Plus; }
        std::uint32_t CoreRegister(int n) override {
            if (n == 15) return c_.stopPc_;
            std::uint32_t v = 0;
            if (n == 16) {
                if (c_.board_.core != BoardCore::CortexM7) {
                    uc_reg_read(c_.uc_, UC_ARM_REG_XPSR, &v);
                    return v;
                }
                uc_reg_read(c_.uc_, UC_ARM_REG_CPSR, &v);
                return (v & 0xF8000000u) | (1u << 24);  // the flags, and the Thumb bit where xPSR has it
            }
            uc_reg_read(c_.uc_, RegisterId(n), &v);
            return v;
        }
        void SetCoreRegister(int n, std::uint32_t value) override {
            if (n == 15) {
                c_.stopPc_ = value & ~1u;
                return;
            }
            if (n == 16) {
                std::uint32_t flags = value & 0xF8000000u;
                uc_reg_write(c_.uc_,
                             c_.board_.core == BoardCore::CortexM7 ? UC_ARM_REG_APSR_NZCV : UC_ARM_REG_XPSR_NZCVQ,
                             &flags);
                return;
            }
            uc_reg_write(c_.uc_, RegisterId(n), &value);
        }
        std::uint64_t DoubleRegister(int n) override { return c_.DoubleReg(n); }
        void SetDoubleRegister(int n, std::uint64_t bits) override { c_.SetDoubleReg(n, bits); }
        std::uint32_t Fpscr() override {
            std::uint32_t v = 0;
            uc_reg_read(c_.uc_, UC_ARM_REG_FPSCR, &v);
            return v;
        }
        void SetFpscr(std::uint32_t value) override { uc_reg_write(c_.uc_, UC_ARM_REG_FPSCR, &value); }
        bool ReadMemory(std::uint32_t address, void* bytes, std::uint32_t size) override {
            // The device's registers answer reads with effects (the pins' inputs): gdb does
            // not see them.
            if (Range{address, address + size}.Overlaps(c_.firmware_.DeviceRange())) return false;
            return uc_mem_read(c_.uc_, address, bytes, size) == UC_ERR_OK;
        }
        bool WriteMemory(std::uint32_t address, const void* bytes, std::uint32_t size) override {
            if (Range{address, address + size}.Overlaps(c_.firmware_.DeviceRange())) return false;
            return uc_mem_write(c_.uc_, address, bytes, size) == UC_ERR_OK;
        }

    private:
        static int RegisterId(int n) {
            switch (n) {
                case 13: return UC_ARM_REG_SP;
                case 14: return UC_ARM_REG_LR;
                default: return UC_ARM_REG_R0 + n;
            }
        }
        Call& c_;
    };

    // Stops for gdb at pc with `signal` and does what it asks; false when gdb ends the run
    // (kill).
    bool StopForGdb(std::uint32_t pc, GdbSignal signal);
    void DebuggerStep(std::uint32_t pc);

    void Check(uc_err err, const char* what) {
        if (err != UC_ERR_OK)
            throw CsubCallError(std::string("the emulator failed to ") + what + ": " + uc_strerror(err));
    }
    std::string Who(std::uint32_t pc) const {
        std::string f;
        if (code_.Holds(pc, 1)) f = block_.FunctionAt((pc - code_.begin) / 4);
        return f;
    }
    void Fault(RunOutcome outcome, std::uint32_t pc, std::uint32_t address) {
        if (faulted_) return;
        // A fast run knows the block, not the instruction: only the step limit, which it
        // counts exactly, is its own to report.
        if (mode_ == CheckMode::Fast && outcome != RunOutcome::StepLimit) return NeedExactRun();
        if (gdb_) ShowFaultToGdb(outcome, pc, address);
        faulted_ = true;
        result_.outcome = outcome;
        result_.pc = pc;
        result_.address = address;
        result_.function = Who(pc);
        uc_emu_stop(uc_);
    }
    bool DataAllowed(std::uint64_t address, int size, bool write) const {
        if (stack_.Holds(address, size)) return true;
        if (!write && Range{code_.begin, code_.end + kOverread}.Holds(address, size)) return true;
        for (const Range& r : args_)
            if (r.Holds(address, size)) return true;
        return write ? firmware_.MayWrite(address, size) : firmware_.MayRead(address, size);
    }
    // An access below the stack is the stack growing past its end: a push or a frame just
    // under it, or anything at all once the stack pointer itself is below it (a large
    // local array). Further down, with the stack pointer in place, it is some other address.
    bool BelowTheStack(std::uint64_t address) const {
        if (address >= stack_.begin) return false;
        std::uint32_t sp = 0;
        uc_reg_read(uc_, UC_ARM_REG_SP, &sp);
        return address + kStackSize >= stack_.begin || sp < stack_.begin;
    }
    // Maps every page the ranges touch, each once.
    void MapRanges(const std::vector<Range>& ranges) {
        for (const Range& r : MergedPages(ranges))
            Check(uc_mem_map(uc_, r.begin, r.end - r.begin, UC_PROT_ALL), "map memory");
    }
    void SelectCore();
    void MapExact();
    void MapFast(const FastPages& pages);
    bool WroteOutOfBounds();
    void AddExactHooks();
    void AddFastHooks(const FastPages& pages);
    uc_err RunFast();
    // A fast run stops here: the exact run tells what happened.
    void NeedExactRun() {
        if (exactRunNeeded_) return;
        exactRunNeeded_ = true;
        uc_emu_stop(uc_);
    }
    bool IsThumbState() {
        std::uint32_t cpsr = 0;
        uc_reg_read(uc_, UC_ARM_REG_CPSR, &cpsr);
        return (cpsr & (1u << 5)) != 0;
    }
    std::pair<std::uint16_t, std::uint16_t> HalfwordsAt(std::uint32_t pc) {
        std::uint16_t half[2] = {};
        uc_mem_read(uc_, pc, half, code_.Holds(pc, 4) ? 4 : 2);
        return {half[0], half[1]};
    }
    // The profile of an exact run: each instruction, and each conditional branch that did
    // not go on to the next instruction.
    void CountExactly(std::uint32_t pc) {
        if (lastCountedEnd_ != 0 && pc != lastCountedEnd_) ++exactTaken_[(lastCounted_ - code_.begin) / 2];
        ++exactRuns_[(pc - code_.begin) / 2];
        const auto [first, second] = HalfwordsAt(pc);
        const InstructionCost cost = CostOf(board_.core, first, second);
        lastCounted_ = pc;
        lastCountedEnd_ = cost.conditionalBranch ? pc + cost.size : 0;
    }
    void CountFirmwareCall(std::uint32_t pc) {
        if (!options_.profile) return;
        const std::string name = firmware_.RoutineName(pc);
        for (auto& [called, count] : firmwareCalls_)
            if (called == name) {
                ++count;
                return;
            }
        firmwareCalls_.emplace_back(name, 1);
    }
    void ServeRoutine(std::uint32_t pc);
    std::string Named(const RunResult& r) const { return r.function.empty() ? "CSUB " + block_.name : r.function; }
    std::string Explained(std::uint32_t address, const std::string& otherwise) const {
        std::string firmware = firmware_.Explain(address);
        if (!firmware.empty()) return firmware;
        const std::size_t given = result_.arguments.size(), declared = options_.declaredArguments;
        if (address < kNullPage && declared > given) {
            // MMBasic passes a null pointer for an argument left out: which one was read, the
            // address cannot tell when several were left out.
            std::string which;
            for (std::size_t n = given + 1; n <= declared; ++n)
                which += (n == given + 1 ? "" : n == declared ? " or " : ", ") + std::to_string(n);
            return "argument " + which + " was not given (null pointer)";
        }
        if (address < kNullPage) return "a null pointer";
        return otherwise;
    }

    // CoreAccess: what the firmware's routines see.
    std::uint32_t Reg(int n) override {
        std::uint32_t v = 0;
        uc_reg_read(uc_, UC_ARM_REG_R0 + n, &v);
        return v;
    }
    void SetReg(int n, std::uint32_t value) override { uc_reg_write(uc_, UC_ARM_REG_R0 + n, &value); }
    std::uint32_t Sp() override {
        std::uint32_t v = 0;
        uc_reg_read(uc_, UC_ARM_REG_SP, &v);
        return v;
    }
    bool WriteAsCsub(std::uint32_t address, const void* bytes, std::uint32_t size) override {
        return DataAllowed(address, static_cast<int>(size), true) &&
               uc_mem_write(uc_, address, bytes, size) == UC_ERR_OK;
    }
    std::uint64_t DoubleReg(int n) override {
        std::uint64_t v = 0;
        uc_reg_read(uc_, UC_ARM_REG_D0 + n, &v);
        return v;
    }
    void SetDoubleReg(int n, std::uint64_t bits) override { uc_reg_write(uc_, UC_ARM_REG_D0 + n, &bits); }
    bool ReadAsCsub(std::uint32_t address, void* bytes, std::uint32_t size) override {
        return DataAllowed(address, static_cast<int>(size), false) &&
               uc_mem_read(uc_, address, bytes, size) == UC_ERR_OK;
    }
    void Write(std::uint32_t address, const void* bytes, std::uint32_t size) override {
        uc_mem_write(uc_, address, bytes, size);
    }

    void WriteArguments();
    void ReadArguments();
    std::string Message() const;
    void ShowFaultToGdb(RunOutcome outcome, std::uint32_t pc, std::uint32_t address);

    static void OnCode(uc_engine*, std::uint64_t address, std::uint32_t, void* self);
    static void OnFastBlock(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
    static void OnFastRoutine(uc_engine*, std::uint64_t address, std::uint32_t, void* self);
    static void OnFastStray(uc_engine*, std::uint64_t address, std::uint32_t, void* self);
    static bool OnFastFault(uc_engine*, uc_mem_type, std::uint64_t, int, std::int64_t, void* self);
    static bool OnFastInvalid(uc_engine*, void* self);
    static void OnFastInterrupt(uc_engine*, std::uint32_t, void* self);

    static void OnBlock(uc_engine*, std::uint64_t address, std::uint32_t, void* self);
    static void OnMemory(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* self);
    static bool OnUnmapped(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* self);
    static bool OnInvalid(uc_engine*, void* self);
    static void OnInterrupt(uc_engine*, std::uint32_t intno, void* self);
    static std::uint64_t OnDeviceRead(uc_engine*, std::uint64_t offset, unsigned size, void* self);
    static void OnDeviceWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* self);
    bool PastTheDevice(std::uint64_t offset, unsigned size);
    void DeviceStop(const std::optional<FirmwareStop>& stop, std::uint64_t offset) {
        if (!stop || faulted_) return;
        firmwareStop_ = stop->what;
        Fault(stop->outcome, lastPc_, firmware_.DeviceRange().begin + static_cast<std::uint32_t>(offset));
    }

    const CsubBlock& block_;
    RunOptions options_;
    const Board& board_;
    EmulatedFirmware firmware_;
    RunResult result_;
    Range code_{}, stack_{};
    std::vector<Range> args_;
    uc_engine* uc_ = nullptr;
    bool faulted_ = false;
    bool faultWrites_ = false;  // the faulting access was a write
    std::string firmwareStop_;  // what the CSUB did to a routine of the firmware that ended the run
    std::uint32_t lastPc_ = 0;
    std::uint32_t interrupt_ = 0;

    CheckMode mode_;
    bool exactRunNeeded_ = false;
    std::unique_ptr<BlockTally> tally_;
    // The pages of the areas a fast run lets the CSUB write in part, and their bytes before.
    std::vector<Range> watched_;
    std::vector<std::vector<std::uint8_t>> watchedBefore_;
    // The step limit falls inside the block at stopAt_: the fast run stopped before it and
    // runs the last instructions one by one.
    bool lastStretch_ = false;
    std::uint32_t stopAt_ = 0;
    std::vector<std::uint64_t> exactRuns_;   // profile of an exact run, by halfword of the code
    std::vector<std::uint64_t> exactTaken_;  // likewise the conditional branches taken
    std::uint32_t lastCounted_ = 0;          // the instruction counted before, when a conditional branch
    std::uint32_t lastCountedEnd_ = 0;       // the address after it
    BlockTally::Block* previous_ = nullptr;  // the block run before, in a profiled fast run
    std::uint32_t previousEnd_ = 0;
    std::vector<std::pair<std::string, std::uint64_t>> firmwareCalls_;

    GdbServer* gdb_ = nullptr;                // nullptr: no gdb, or it has detached
    std::uint32_t stopPc_ = 0;                // the instruction gdb is told the core stopped at
    bool gdbStepping_ = false;                // stop before the next instruction
    bool gdbFirst_ = true;                    // stop before the first instruction
    std::uint32_t gdbResumedAt_ = 1;          // a breakpoint here does not stop the instruction gdb resumed at
    std::uint64_t gdbPoll_ = 0;               // instructions since gdb's interrupt was last looked for
    std::optional<std::uint32_t> restartAt_;  // gdb moved the pc: the run goes on from there
};

void Call::OnCode(uc_engine*, std::uint64_t address, std::uint32_t, void* p) {
    auto* c = static_cast<Call*>(p);
    if (c->faulted_) return;
    const auto pc = static_cast<std::uint32_t>(address);
    if (c->firmware_.IsRoutine(pc)) {
        c->ServeRoutine(pc);
        return;
    }
    if (!c->code_.Holds(pc, 2)) {
        c->Fault(RunOutcome::BadJump, c->lastPc_, pc);
        return;
    }
    if (c->result_.steps >= c->options_.maxSteps) {
        c->Fault(RunOutcome::StepLimit, pc, pc);
        return;
    }
    if (c->gdb_) {
        c->DebuggerStep(pc);
        if (c->faulted_ || c->restartAt_) return;
    }
    ++c->result_.steps;
    c->lastPc_ = pc;
    if (!c->exactRuns_.empty()) c->CountExactly(pc);
    if (c->options_.timing) {
        std::uint16_t half[2] = {};
        uc_mem_read(c->uc_, pc, half, c->code_.Holds(pc, 4) ? 4 : 2);
        c->firmware_.Clock().Instruction(pc, half[0], half[1]);
    }
}

// The device is mapped in whole pages: past its end a fast run has nothing to say but
// that an exact run must tell.
bool Call::PastTheDevice(std::uint64_t offset, unsigned size) {
    const Range device = firmware_.DeviceRange();
    if (mode_ != CheckMode::Fast || device.Holds(device.begin + offset, size)) return false;
    NeedExactRun();
    return true;
}

std::uint64_t Call::OnDeviceRead(uc_engine*, std::uint64_t offset, unsigned size, void* p) {
    auto* c = static_cast<Call*>(p);
    if (c->PastTheDevice(offset, size)) return 0;
    std::optional<FirmwareStop> stop;
    const std::uint64_t v = c->firmware_.ReadDevice(static_cast<std::uint32_t>(offset), size, stop);
    c->DeviceStop(stop, offset);
    return v;
}

void Call::OnDeviceWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* p) {
    auto* c = static_cast<Call*>(p);
    if (c->PastTheDevice(offset, size)) return;
    std::optional<FirmwareStop> stop;
    c->firmware_.WriteDevice(static_cast<std::uint32_t>(offset), size, value, stop);
    c->DeviceStop(stop, offset);
}

void Call::OnBlock(uc_engine* uc, std::uint64_t address, std::uint32_t, void* p) {
    auto* c = static_cast<Call*>(p);
    std::uint32_t cpsr = 0;
    uc_reg_read(uc, UC_ARM_REG_CPSR, &cpsr);
    if ((cpsr & (1u << 5)) == 0 && !c->faulted_) {
        c->interrupt_ = kArmStateFault;
        c->Fault(RunOutcome::CpuFault, c->lastPc_, static_cast<std::uint32_t>(address));
    }
}

void Call::OnMemory(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* p) {
    auto* c = static_cast<Call*>(p);
    const bool write = type == UC_MEM_WRITE;
    if (c->DataAllowed(address, size, write)) {
        if (c->options_.timing && c->firmware_.IsSio(address)) c->firmware_.Clock().SingleCycleAccess();
        return;
    }
    const RunOutcome o = c->BelowTheStack(address) ? RunOutcome::StackOverflow
                         : write                   ? RunOutcome::BadWrite
                                                   : RunOutcome::BadRead;
    if (!c->faulted_) c->faultWrites_ = write;
    c->Fault(o, c->lastPc_, static_cast<std::uint32_t>(address));
}

bool Call::OnUnmapped(uc_engine*, uc_mem_type type, std::uint64_t address, int, std::int64_t, void* p) {
    auto* c = static_cast<Call*>(p);
    const RunOutcome o = type == UC_MEM_FETCH_UNMAPPED   ? RunOutcome::BadJump
                         : c->BelowTheStack(address)     ? RunOutcome::StackOverflow
                         : type == UC_MEM_WRITE_UNMAPPED ? RunOutcome::BadWrite
                                                         : RunOutcome::BadRead;
    if (!c->faulted_) c->faultWrites_ = type == UC_MEM_WRITE_UNMAPPED;
    c->Fault(o, c->lastPc_, static_cast<std::uint32_t>(address));
    return false;
}

bool Call::OnInvalid(uc_engine* uc, void* p) {
    auto* c = static_cast<Call*>(p);
    std::uint32_t pc = 0, cpsr = 0;
    uc_reg_read(uc, UC_ARM_REG_PC, &pc);
    uc_reg_read(uc, UC_ARM_REG_CPSR, &cpsr);
    // An M-profile core that was sent to an even address stops there with its Thumb bit
    // clear, before the block hook sees the block.
    if ((cpsr & (1u << 5)) == 0 && !c->faulted_) {
        c->interrupt_ = kArmStateFault;
        c->Fault(RunOutcome::CpuFault, c->lastPc_, pc);
        return false;
    }
    c->Fault(RunOutcome::UndefinedInstruction, pc, pc);
    return false;
}

void Call::OnInterrupt(uc_engine* uc, std::uint32_t intno, void* p) {
    auto* c = static_cast<Call*>(p);
    std::uint32_t pc = 0;
    uc_reg_read(uc, UC_ARM_REG_PC, &pc);
    c->interrupt_ = intno;
    if (intno == 1 || intno == kNoCoprocessor)  // EXCP_UDEF, EXCP_NOCP
        c->Fault(RunOutcome::UndefinedInstruction, c->lastPc_, c->lastPc_);
    else
        c->Fault(RunOutcome::CpuFault, c->lastPc_, pc);
}

void Call::ServeRoutine(std::uint32_t pc) {
    CountFirmwareCall(pc);
    const std::optional<FirmwareStop> stop = firmware_.Serve(pc, *this);
    if (!stop) return;
    if (mode_ == CheckMode::Fast) {
        NeedExactRun();
        return;
    }
    firmwareStop_ = stop->what;
    Fault(stop->outcome, lastPc_, pc);
}

void Call::WriteArguments() {
    std::uint8_t zeros[kArgumentSlot] = {};
    for (std::size_t i = 0; i < args_.size(); ++i) {
        const CsubValue& v = result_.arguments[i];
        std::uint8_t bytes[kArgumentSlot] = {};
        std::size_t n = 8;
        switch (v.type) {
            case ArgType::Integer: std::memcpy(bytes, &v.integer, 8); break;
            case ArgType::Float: std::memcpy(bytes, &v.real, 8); break;
            case ArgType::String:
                bytes[0] = static_cast<std::uint8_t>(v.text.size());
                // MMBasic strings are counted, not terminated.
                // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
                std::memcpy(bytes + 1, v.text.data(), v.text.size());
                n = kArgumentSlot;
                break;
        }
        Check(uc_mem_write(uc_, args_[i].begin, zeros, args_[i].end - args_[i].begin), "write an argument");
        Check(uc_mem_write(uc_, args_[i].begin, bytes, n), "write an argument");
    }
}

void Call::ReadArguments() {
    for (std::size_t i = 0; i < args_.size(); ++i) {
        CsubValue& v = result_.arguments[i];
        std::uint8_t bytes[kArgumentSlot] = {};
        Check(uc_mem_read(uc_, args_[i].begin, bytes, args_[i].end - args_[i].begin), "read an argument");
        switch (v.type) {
            case ArgType::Integer: std::memcpy(&v.integer, bytes, 8); break;
            case ArgType::Float: std::memcpy(&v.real, bytes, 8); break;
            case ArgType::String: v.text.assign(reinterpret_cast<const char*>(bytes + 1), bytes[0]); break;
        }
    }
}

std::string Call::Message() const {
    const RunResult& r = result_;
    const std::string who = Named(r);
    const std::string at = " (instruction at " + HexAddress(r.pc) + ")";
    const std::string globals = "globals, statics and string literals are not part of a CSUB";
    switch (r.outcome) {
        case RunOutcome::Returned: return "";
        case RunOutcome::BadRead:
            if (!firmwareStop_.empty()) return who + " " + firmwareStop_ + at;
            return who + " reads address " + HexAddress(r.address) + ": " + Explained(r.address, globals) + at;
        case RunOutcome::BadWrite:
            if (!firmwareStop_.empty()) return who + " " + firmwareStop_ + at;
            if (code_.Holds(r.address, 1))
                return who + " writes address " + HexAddress(r.address) + ": that is the CSUB's own code" + at;
            return who + " writes address " + HexAddress(r.address) + ": " + Explained(r.address, globals) + at;
        case RunOutcome::StackOverflow:
            return who + (faultWrites_ ? " writes" : " reads") + " address " + HexAddress(r.address) +
                   ", below the stack: a stack overflow (the stack holds " + std::to_string(kStackSize / 1024) +
                   " KiB; deep recursion or a large local array?)" + at;
        case RunOutcome::BadJump:
            return who + " jumps to address " + HexAddress(r.address) + ": " +
                   Explained(r.address, std::string("functions and library routines that are not in the CSUB are "
                                                    "not there on ") +
                                            board_.title) +
                   at;
        case RunOutcome::StepLimit:
            return who + " did not return within " + std::to_string(options_.maxSteps) +
                   " instructions (--max-steps): stopped at " + HexAddress(r.pc) + ", an endless loop?";
        case RunOutcome::UndefinedInstruction: {
            std::uint16_t half[2] = {};
            uc_mem_read(uc_, r.pc, half, code_.Holds(r.pc, 4) ? 4 : 2);
            char code[32];
            std::snprintf(code, sizeof code, "%04X %04X", half[0], half[1]);
            std::string why;
            if (board_.core == BoardCore::CortexM0Plus && IsWideThumb(half[0]))
                why = std::string(": a 32-bit Thumb-2 instruction, which the ") + board_.coreName + " of " +
                      board_.title + " does not have (built with another board's options?)";
            return who + " has an undefined instruction at " + HexAddress(r.pc) + " (halfwords " + code + ")" + why;
        }
        case RunOutcome::CpuFault:
            return who + " stops at " + HexAddress(r.pc) + " with " + ExceptionText(interrupt_, board_) + ": " +
                   board_.title + " would take a HardFault";
        case RunOutcome::Killed: return who + " was ended by gdb (kill) at " + HexAddress(r.pc);
        case RunOutcome::ErrorCalled:
        case RunOutcome::UnservedCall:
        case RunOutcome::FirmwareMisuse: return who + " " + firmwareStop_ + " (call at " + HexAddress(r.pc) + ")";
    }
    return "";
}

void Call::SelectCore() {
    Check(uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc_), "start");
    Check(uc_ctl_set_cpu_model(uc_, CpuModel(board_.core)), "select the CPU model");
    if (board_.core != BoardCore::CortexM7) return;  // the M-profile models start with their FPU usable
    // Coprocessors 10 and 11 (the FPU) accessible, and the FPU switched on.
    std::uint32_t cpacr = 0;
    Check(uc_reg_read(uc_, UC_ARM_REG_C1_C0_2, &cpacr), "read CPACR");
    cpacr |= 0xFu << 20;
    Check(uc_reg_write(uc_, UC_ARM_REG_C1_C0_2, &cpacr), "enable the FPU");
    const std::uint32_t fpexc = 0x40000000;
    Check(uc_reg_write(uc_, UC_ARM_REG_FPEXC, &fpexc), "enable the FPU");
}

void Call::MapExact() {
    std::vector<Range> mapped = {{code_.begin, code_.end + kOverread}};
    const Range device = firmware_.DeviceRange();
    for (const FirmwarePart& part : FixedParts(firmware_))
        if (part.range.begin != device.begin) mapped.push_back(part.range);
    MapRanges(mapped);
}

// The pages of a fast run: some of one kind only (the CSUB's code, the firmware's
// routines, both run; the stack, plain memory; the device), the rest checked areas.
struct FastPages {
    Range code, routines, stack, device;
    std::vector<Range> checked;

    // Whether every page has one kind: a page shared by two can only be checked exactly.
    bool Separate() const {
        const Range own[] = {code, routines, stack, device};
        for (std::size_t i = 0; i < 4; ++i) {
            for (std::size_t j = i + 1; j < 4; ++j)
                if (own[i].Overlaps(own[j])) return false;
            for (const Range& r : checked)
                if (own[i].Overlaps(r)) return false;
        }
        return true;
    }
};

FastPages FastPagesOf(const Range& code, const EmulatedFirmware& firmware, const std::vector<Range>& arguments) {
    FastPages pages;
    for (const Range& argument : arguments) pages.checked.push_back(Pages(argument));
    pages.code = Pages({code.begin, code.end + kOverread});
    pages.stack = Pages(kStack);
    pages.device = Pages(firmware.DeviceRange());
    for (const FirmwarePart& part : firmware.Parts()) {
        if (part.range.begin == firmware.DeviceRange().begin) continue;
        if (firmware.IsRoutine(part.range.begin))
            pages.routines = Pages(part.range);
        else
            pages.checked.push_back(Pages(part.range));
    }
    return pages;
}

void Call::MapFast(const FastPages& pages) {
    const auto map = [this](const Range& r, std::uint32_t protection) {
        Check(uc_mem_map(uc_, r.begin, r.end - r.begin, protection), "map memory");
    };
    map(pages.code, UC_PROT_READ | UC_PROT_EXEC);
    map(pages.routines, UC_PROT_READ | UC_PROT_EXEC);
    map(pages.stack, UC_PROT_READ | UC_PROT_WRITE);
    // The areas the CSUB may write in part: every change there is looked at after the run.
    std::vector<Range> writable = {{kCFuncRamAddress, kCFuncRamAddress + kCFuncRamSize}, kHeapArea};
    for (const Range& argument : args_) writable.push_back(argument);
    std::vector<Range> readable;
    for (const Range& r : pages.checked) {
        bool inWritable = false;
        for (const Range& w : writable) inWritable = inWritable || Pages(w).Overlaps(r);
        if (!inWritable) readable.push_back(r);
    }
    watched_ = MergedPages(writable);
    for (const Range& r : watched_) map(r, UC_PROT_READ | UC_PROT_WRITE);
    for (const Range& r : MergedPages(readable)) map(r, UC_PROT_READ);
}

// After a fast run: whether the CSUB changed a byte of the watched pages that it may not
// write (beside an argument, past CFuncRam, in the heap without asking for memory).
bool Call::WroteOutOfBounds() {
    for (std::size_t i = 0; i < watched_.size(); ++i) {
        std::vector<std::uint8_t> now(watched_[i].end - watched_[i].begin);
        if (uc_mem_read(uc_, watched_[i].begin, now.data(), now.size()) != UC_ERR_OK) return true;
        for (std::size_t b = 0; b < now.size(); ++b)
            if (now[b] != watchedBefore_[i][b] && !DataAllowed(watched_[i].begin + b, 1, true)) return true;
    }
    return false;
}

void Call::AddExactHooks() {
    uc_hook hook = 0;
    Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnCode), this, 1, 0), "hook code");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&OnMemory), this, 1, 0),
          "hook memory");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(&OnUnmapped), this, 1, 0),
          "hook memory");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&OnInvalid), this, 1, 0),
          "hook instructions");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1, 0), "hook exceptions");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&OnBlock), this, 1, 0), "hook blocks");
}

// Hooks that cost nothing where the CSUB's code runs, but the one per block that counts
// its instructions: a code hook only on the firmware's routines and on the bytes of the
// code's pages that are not the CSUB's, and the emulator's own faults.
void Call::AddFastHooks(const FastPages& fast) {
    const Range& pages = fast.code;
    const Range& routines = fast.routines;
    uc_hook hook = 0;
    Check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&OnFastBlock), this, 1, 0), "hook blocks");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnFastRoutine), this, routines.begin,
                      routines.end - 1),
          "hook code");
    if (pages.begin < code_.begin)
        Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnFastStray), this, pages.begin,
                          code_.begin - 1),
              "hook code");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnFastStray), this, code_.end, pages.end - 1),
          "hook code");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&OnFastFault), this, 1, 0),
          "hook memory");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&OnFastInvalid), this, 1, 0),
          "hook instructions");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&OnFastInterrupt), this, 1, 0),
          "hook exceptions");
}

void Call::DebuggerStep(std::uint32_t pc) {
    bool stop = gdbFirst_ || gdbStepping_ || (gdb_->IsBreakpoint(pc) && pc != gdbResumedAt_);
    GdbSignal signal = GdbSignal::Trap;
    if (!stop && ++gdbPoll_ >= 0x10000) {
        gdbPoll_ = 0;
        if (gdb_->InterruptRequested()) {
            stop = true;
            signal = GdbSignal::Interrupt;
        }
    }
    gdbResumedAt_ = 1;
    if (!stop) return;
    gdbFirst_ = false;
    if (!StopForGdb(pc, signal)) {
        faulted_ = true;
        result_.outcome = RunOutcome::Killed;
        result_.pc = pc;
        result_.address = pc;
        result_.function = Who(pc);
        uc_emu_stop(uc_);
        return;
    }
    if (stopPc_ != pc) {
        // gdb set the pc: the engine goes on from there.
        restartAt_ = stopPc_;
        uc_emu_stop(uc_);
    }
}

bool Call::StopForGdb(std::uint32_t pc, GdbSignal signal) {
    stopPc_ = pc;
    GdbView view(*this);
    const GdbResume resume = gdb_->Stopped(view, signal);
    gdbStepping_ = resume == GdbResume::Step;
    gdbResumedAt_ = stopPc_;
    switch (resume) {
        case GdbResume::Continue:
        case GdbResume::Step: return true;
        case GdbResume::Detach: gdb_ = nullptr; return true;
        case GdbResume::Kill: gdb_ = nullptr; return false;
    }
    return true;
}

// gdb is shown the fault at the instruction that made it, with the signal a program gets
// for it; the run then ends whatever gdb says.
void Call::ShowFaultToGdb(RunOutcome outcome, std::uint32_t pc, std::uint32_t address) {
    result_.outcome = outcome;
    result_.pc = pc;
    result_.address = address;
    result_.function = Who(pc);
    if (options_.gdbFault) options_.gdbFault(Message());
    GdbSignal signal = GdbSignal::Segv;
    switch (outcome) {
        case RunOutcome::UndefinedInstruction: signal = GdbSignal::Illegal; break;
        case RunOutcome::StepLimit: signal = GdbSignal::CpuLimit; break;
        case RunOutcome::ErrorCalled:
        case RunOutcome::UnservedCall:
        case RunOutcome::FirmwareMisuse: signal = GdbSignal::Abort; break;
        default: break;
    }
    StopForGdb(pc, signal);
    if (gdb_) gdb_->Terminated(signal);
    gdb_ = nullptr;
}

void Call::OnFastBlock(uc_engine*, std::uint64_t address, std::uint32_t size, void* p) {
    auto* c = static_cast<Call*>(p);
    const auto at = static_cast<std::uint32_t>(address);
    if (c->lastStretch_ || !c->code_.Holds(at, 2)) return;  // the routines' code is the firmware's
    BlockTally::Block* block = c->tally_->Known(at, size);
    if (!block) {
        // Only the CMM2's core has an ARM state to fall into (an even address in a jump):
        // a block first seen there, or at a new size, is where that would show.
        if (c->board_.core == BoardCore::CortexM7 && !c->IsThumbState()) return c->NeedExactRun();
        block = c->tally_->Learn(at, size);
        if (!block) return c->NeedExactRun();
        const auto [first, second] = c->HalfwordsAt(block->last);
        block->endsInCondition = CostOf(c->board_.core, first, second).conditionalBranch;
    }
    if (c->options_.profile) {
        // The block before ended in a conditional branch that did not fall through to here.
        if (c->previous_ && c->previous_->endsInCondition && at != c->previousEnd_) ++c->previous_->taken;
        c->previous_ = block;
        c->previousEnd_ = at + size;
    }
    if (c->result_.steps + block->instructions > c->options_.maxSteps) {
        // The limit falls in this block, which has not run yet. The profile counts whole
        // blocks: its last instructions are counted by an exact run.
        if (c->options_.profile) return c->NeedExactRun();
        c->lastStretch_ = true;
        c->stopAt_ = at;
        uc_emu_stop(c->uc_);
        return;
    }
    c->result_.steps += block->instructions;
    ++block->runs;
}

void Call::OnFastRoutine(uc_engine*, std::uint64_t address, std::uint32_t, void* p) {
    auto* c = static_cast<Call*>(p);
    const auto pc = static_cast<std::uint32_t>(address);
    c->previous_ = nullptr;
    if (c->exactRunNeeded_ || !c->firmware_.IsRoutine(pc)) return;
    if (c->lastStretch_) return c->NeedExactRun();  // the step count would take the routine's code in
    // The heap's blocks are checked byte by byte, which only an exact run does.
    if (c->firmware_.IsHeapRoutine(pc)) return c->NeedExactRun();
    c->ServeRoutine(pc);
}

void Call::OnFastStray(uc_engine*, std::uint64_t, std::uint32_t, void* p) { static_cast<Call*>(p)->NeedExactRun(); }

bool Call::OnFastFault(uc_engine*, uc_mem_type, std::uint64_t, int, std::int64_t, void* p) {
    static_cast<Call*>(p)->NeedExactRun();
    return false;
}

bool Call::OnFastInvalid(uc_engine*, void* p) {
    static_cast<Call*>(p)->NeedExactRun();
    return false;
}

void Call::OnFastInterrupt(uc_engine*, std::uint32_t, void* p) { static_cast<Call*>(p)->NeedExactRun(); }

// Runs to the return, the last stretch before the step limit done instruction by
// instruction. Anything else ends the run with NeedsExactRun().
uc_err Call::RunFast() {
    // What the CSUB may not write is filled with a pattern first, so that a zero written
    // there shows too.
    constexpr std::uint8_t kUntouched = 0xA5;
    for (const Range& r : watched_) {
        std::vector<std::uint8_t> bytes(r.end - r.begin);
        Check(uc_mem_read(uc_, r.begin, bytes.data(), bytes.size()), "read memory");
        for (std::size_t b = 0; b < bytes.size(); ++b)
            if (!DataAllowed(r.begin + b, 1, true)) bytes[b] = kUntouched;
        Check(uc_mem_write(uc_, r.begin, bytes.data(), bytes.size()), "write memory");
        watchedBefore_.push_back(std::move(bytes));
    }
    uc_err err = uc_emu_start(uc_, result_.entry | 1, kReturnAddress, 0, 0);
    if (lastStretch_ && !exactRunNeeded_ && err == UC_ERR_OK) {
        const std::uint64_t left = options_.maxSteps - result_.steps;
        // The count is kept by a hook the engine adds to blocks it translates from now on:
        // the blocks it already has are dropped.
        if (left > 0) {
            Check(uc_ctl_remove_cache(uc_, std::uint64_t{code_.begin}, std::uint64_t{code_.end}),
                  "drop the translated code");
            err = uc_emu_start(uc_, stopAt_ | 1, kReturnAddress, 0, static_cast<std::size_t>(left));
        }
        std::uint32_t pc = 0;
        uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
        // Returned within the last few instructions: how many ran only the exact run counts.
        if (pc == kReturnAddress || err != UC_ERR_OK) exactRunNeeded_ = true;
        if (!exactRunNeeded_) {
            result_.steps = options_.maxSteps;
            Fault(RunOutcome::StepLimit, pc, pc);
        }
    }
    if (!exactRunNeeded_ && WroteOutOfBounds()) exactRunNeeded_ = true;
    return err;
}

RunResult Call::Run() {
    const std::size_t n = block_.words.size();
    if (n < 2) throw CsubCallError("CSUB " + block_.name + " holds no code");
    if (result_.arguments.size() > kMaxArguments) throw ArgumentError("a CSUB takes at most 10 arguments");
    const std::uint32_t a = result_.loadAddress;
    CheckPlace(a, n, firmware_);
    const std::uint32_t offset = block_.words[0];
    if (offset >= n - 1)
        throw CsubCallError("the first word of CSUB " + block_.name + " (" + HexAddress(offset) +
                            ") is no entry offset: the CSUB holds " + std::to_string(n - 1) +
                            " words of code (a MERGE CSUB needs a function named main)");
    result_.entry = a + 4 + 4 * offset;
    gdb_ = options_.gdb;
    const FastPages fastPages = FastPagesOf(code_, firmware_, args_);
    if (mode_ == CheckMode::Fast && (options_.timing || gdb_ || !fastPages.Separate())) mode_ = CheckMode::Exact;

    SelectCore();
    if (mode_ == CheckMode::Fast)
        MapFast(fastPages);
    else
        MapExact();
    // The device's loads and stores go to the firmware: the CMM2's frame buffer is the
    // screen's pixels, the SIO's registers the pins.
    const Range device = firmware_.DeviceRange();
    const std::uint32_t deviceSize = (device.end - device.begin + kPage - 1) & ~(kPage - 1);
    Check(uc_mmio_map(uc_, device.begin, deviceSize, &OnDeviceRead, this, &OnDeviceWrite, this), "map the device");
    for (const auto& [address, bytes] : firmware_.Image())
        Check(uc_mem_write(uc_, address, bytes.data(), bytes.size()), "load the firmware's table");
    std::vector<std::uint8_t> code(n * 4);
    for (std::size_t i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) code[i * 4 + b] = static_cast<std::uint8_t>(block_.words[i] >> (8 * b));
    Check(uc_mem_write(uc_, a, code.data(), code.size()), "load the CSUB");
    WriteArguments();

    // Ten pointers: r0-r3, then six words on the stack; those not given are null.
    std::uint32_t pointers[kMaxArguments] = {};
    for (std::size_t i = 0; i < args_.size(); ++i) pointers[i] = args_[i].begin;
    const std::uint32_t sp = stack_.end - 6 * 4;
    Check(uc_mem_write(uc_, sp, pointers + 4, 6 * 4), "write the stack");
    const int regs[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
    for (int i = 0; i < 4; ++i) Check(uc_reg_write(uc_, regs[i], &pointers[i]), "set a register");
    Check(uc_reg_write(uc_, UC_ARM_REG_SP, &sp), "set the stack pointer");
    const std::uint32_t lr = kReturnAddress | 1;
    Check(uc_reg_write(uc_, UC_ARM_REG_LR, &lr), "set the return address");

    lastPc_ = result_.entry;
    uc_err err = UC_ERR_OK;
    if (mode_ == CheckMode::Fast) {
        tally_ = std::make_unique<BlockTally>(a, std::move(code));
        AddFastHooks(fastPages);
        err = RunFast();
        if (exactRunNeeded_) return result_;
    } else {
        if (options_.profile) {
            exactRuns_.assign(n * 2, 0);
            exactTaken_.assign(n * 2, 0);
        }
        AddExactHooks();
        err = uc_emu_start(uc_, result_.entry | 1, kReturnAddress, 0, 0);
        while (restartAt_ && !faulted_) {
            const std::uint32_t at = *restartAt_;
            restartAt_.reset();
            err = uc_emu_start(uc_, at | 1, kReturnAddress, 0, 0);
        }
    }
    std::uint32_t pc = 0, r0 = 0, r1 = 0;
    uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
    uc_reg_read(uc_, UC_ARM_REG_R0, &r0);
    uc_reg_read(uc_, UC_ARM_REG_R1, &r1);
    if (!faulted_ && (err != UC_ERR_OK || pc != kReturnAddress)) {
        if (mode_ == CheckMode::Fast) {
            exactRunNeeded_ = true;
            return result_;
        }
        // Stopped for a reason no hook saw: report it as a fault at the last instruction.
        faulted_ = true;
        result_.outcome = RunOutcome::CpuFault;
        result_.pc = lastPc_;
        result_.address = pc;
        result_.function = Who(lastPc_);
        result_.message = Named(result_) + " stops at " + HexAddress(lastPc_) + ": " + uc_strerror(err);
    }
    result_.returnValue = static_cast<std::int64_t>(std::uint64_t{r1} << 32 | r0);
    ReadArguments();
    if (result_.message.empty()) result_.message = Message();
    result_.console = firmware_.Console();
    result_.microseconds = firmware_.Microseconds();
    result_.cycles = firmware_.Clock().Cycles();
    result_.nanoseconds = firmware_.Clock().Nanoseconds();
    result_.clockHz = firmware_.Clock().Hz();
    result_.screen = firmware_.Screen();
    result_.pinLines = firmware_.Pins().LinesUsed();
    result_.pinChanges = firmware_.Pins().Changes(result_.nanoseconds);
    if (result_.outcome == RunOutcome::Returned) result_.warnings = firmware_.Leftovers();
    if (gdb_) {
        if (result_.outcome == RunOutcome::Returned)
            gdb_->Exited(static_cast<int>(r0 & 0xFF));
        else
            gdb_->Terminated(GdbSignal::Kill);
    }
    if (options_.profile) {
        if (tally_) {
            result_.instructionRuns = tally_->InstructionRuns();
            result_.takenBranches = tally_->TakenBranches();
        } else {
            for (std::size_t i = 0; i < exactRuns_.size(); ++i) {
                const std::uint32_t at = code_.begin + static_cast<std::uint32_t>(i * 2);
                if (exactRuns_[i] != 0) result_.instructionRuns.emplace_back(at, exactRuns_[i]);
                if (exactTaken_[i] != 0) result_.takenBranches.emplace_back(at, exactTaken_[i]);
            }
        }
        result_.firmwareCalls = firmwareCalls_;
    }
    return result_;
}

}  // namespace

RunResult RunCsub(const CsubBlock& block, const std::vector<CsubValue>& arguments, const RunOptions& options) {
    std::size_t printed = 0;
    {
        Call fast(block, arguments, options, CheckMode::Fast);
        RunResult result = fast.Run();
        if (!fast.NeedsExactRun()) return result;
        printed = fast.Printed();
    }
    Call exact(block, arguments, options, CheckMode::Exact, printed);
    return exact.Run();
}

std::uint32_t CheckedLoadAddress(const CsubBlock& block, const RunOptions& options) {
    const std::uint32_t load = options.loadAddress.value_or(BoardById(options.board).defaultLoadAddress);
    CheckPlace(load, block.words.size(), FirmwareFor(options));
    return load;
}

std::string LoadAddressProblem(const Board& board, std::uint32_t address) {
    bool inside = false;
    std::string areas;
    for (const AddressRange& area : board.memory) {
        inside = inside || area.Holds(address, 4);
        areas += (areas.empty() ? "" : " or ") + HexAddress(area.begin) + " to " + HexAddress(area.end - 4);
    }
    if (address % 4 == 0 && inside) return "";
    return HexAddress(address) +
           (address % 4 != 0 ? " is not a multiple of 4"
                             : " is not where " + std::string(board.title) + " keeps a program") +
           ": give a multiple of 4 from " + areas;
}

std::uint32_t SecondLoadAddress(std::uint32_t first, std::size_t words, const RunOptions& options) {
    const EmulatedFirmware firmware = FirmwareFor(options);
    for (const std::int64_t shift : {0x00100024, -0x00100024, 0x1024, -0x1024}) {
        const std::int64_t candidate = std::int64_t{first} + shift;
        if (candidate < 0 || candidate > 0xFFFFFFFF) continue;
        try {
            CheckPlace(static_cast<std::uint32_t>(candidate), words, firmware);
            return static_cast<std::uint32_t>(candidate);
        } catch (const CsubCallError&) {}
    }
    throw CsubCallError("--check finds no second load address near " + HexAddress(first) + " in the memory of " +
                        BoardById(options.board).title);
}

std::vector<std::string> CompareRuns(const RunResult& a, const RunResult& b, bool returnsValue) {
    std::vector<std::string> diffs;
    const std::string at = " when loaded at " + HexAddress(a.loadAddress) + " but ";
    const std::string atB = " at " + HexAddress(b.loadAddress);
    auto describe = [](const RunResult& r) {
        return r.outcome == RunOutcome::Returned ? std::string("returns") : "stops: " + r.message;
    };
    if (a.outcome != b.outcome) {
        diffs.push_back("the call " + describe(a) + at + describe(b) + atB);
        return diffs;
    }
    if (a.outcome != RunOutcome::Returned) {
        const bool samePc = a.pc - a.loadAddress == b.pc - b.loadAddress;
        const bool aInside = a.address >= a.loadAddress && a.address - a.loadAddress < 0x100000;
        const bool bInside = b.address >= b.loadAddress && b.address - b.loadAddress < 0x100000;
        const bool sameAddress =
            aInside && bInside ? a.address - a.loadAddress == b.address - b.loadAddress : a.address == b.address;
        if (!samePc || !sameAddress) diffs.push_back("the call stops: " + a.message + at + b.message + atB);
        return diffs;
    }
    if (returnsValue && a.returnValue != b.returnValue)
        diffs.push_back("the return value is " + std::to_string(a.returnValue) + at + std::to_string(b.returnValue) +
                        atB);
    for (std::size_t i = 0; i < a.arguments.size() && i < b.arguments.size(); ++i)
        if (!(a.arguments[i] == b.arguments[i]))
            diffs.push_back("argument " + std::to_string(i + 1) + " (" + TypeName(a.arguments[i].type) + ") is " +
                            FormatValue(a.arguments[i]) + at + FormatValue(b.arguments[i]) + atB);
    return diffs;
}

}  // namespace tarnwick::emu
