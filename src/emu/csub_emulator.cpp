#include "emu/csub_emulator.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/hex.h"
#include "emu/emulated_firmware.h"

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
                                 kArgumentArea + static_cast<std::uint32_t>(kMaxArguments) * kArgumentSlot};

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

EmulatedFirmware FirmwareFor(const RunOptions& options, ConsoleSink console = {}) {
    return EmulatedFirmware(
        BoardById(options.board),
        FirmwareSetup{options.callTable, options.input, std::move(console), options.screenSize, options.pinInputs});
}

class Call final : private CoreAccess {
public:
    Call(const CsubBlock& block, const std::vector<CsubValue>& args, const RunOptions& options)
        : block_(block),
          options_(options),
          board_(BoardById(options.board)),
          firmware_(FirmwareFor(options, options.console)) {
        const std::uint32_t load = options.loadAddress.value_or(board_.defaultLoadAddress);
        result_.loadAddress = load;
        result_.arguments = args;
        code_ = {load, load + static_cast<std::uint32_t>(block.words.size() * 4)};
        stack_ = kStack;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::uint32_t slot = kArgumentArea + static_cast<std::uint32_t>(i) * kArgumentSlot;
            args_.push_back({slot, slot + (args[i].type == ArgType::String ? kArgumentSlot : 8u)});
        }
    }
    ~Call() override {
        if (uc_) uc_close(uc_);
    }

    RunResult Run();

private:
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
    // Maps every page the ranges touch, each once: two ranges may share a page.
    void MapRanges(std::vector<Range> ranges) {
        for (Range& r : ranges) {
            r.begin &= ~(kPage - 1);
            r.end = static_cast<std::uint32_t>(
                std::min<std::uint64_t>((std::uint64_t{r.end} + kPage - 1) & ~std::uint64_t{kPage - 1}, 0xFFFFF000u));
        }
        std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
        std::vector<Range> merged;
        for (const Range& r : ranges) {
            if (!merged.empty() && r.begin <= merged.back().end)
                merged.back().end = std::max(merged.back().end, r.end);
            else
                merged.push_back(r);
        }
        for (const Range& r : merged)
            if (r.end > r.begin) Check(uc_mem_map(uc_, r.begin, r.end - r.begin, UC_PROT_ALL), "map memory");
    }
    void SelectCore();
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

    static void OnCode(uc_engine*, std::uint64_t address, std::uint32_t, void* self);
    static void OnBlock(uc_engine*, std::uint64_t address, std::uint32_t, void* self);
    static void OnMemory(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* self);
    static bool OnUnmapped(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* self);
    static bool OnInvalid(uc_engine*, void* self);
    static void OnInterrupt(uc_engine*, std::uint32_t intno, void* self);
    static std::uint64_t OnDeviceRead(uc_engine*, std::uint64_t offset, unsigned size, void* self);
    static void OnDeviceWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* self);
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
    ++c->result_.steps;
    c->lastPc_ = pc;
    if (c->options_.timing) {
        std::uint16_t half[2] = {};
        uc_mem_read(c->uc_, pc, half, c->code_.Holds(pc, 4) ? 4 : 2);
        c->firmware_.Clock().Instruction(pc, half[0], half[1]);
    }
}

std::uint64_t Call::OnDeviceRead(uc_engine*, std::uint64_t offset, unsigned size, void* p) {
    auto* c = static_cast<Call*>(p);
    std::optional<FirmwareStop> stop;
    const std::uint64_t v = c->firmware_.ReadDevice(static_cast<std::uint32_t>(offset), size, stop);
    c->DeviceStop(stop, offset);
    return v;
}

void Call::OnDeviceWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* p) {
    auto* c = static_cast<Call*>(p);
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
    const std::optional<FirmwareStop> stop = firmware_.Serve(pc, *this);
    if (!stop) return;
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
        Check(uc_mem_write(uc_, args_[i].begin, zeros, kArgumentSlot), "write an argument");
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

    SelectCore();
    std::vector<Range> mapped = {{code_.begin, code_.end + kOverread}};
    const Range device = firmware_.DeviceRange();
    for (const FirmwarePart& part : FixedParts(firmware_))
        if (part.range.begin != device.begin) mapped.push_back(part.range);
    MapRanges(mapped);
    // The device's loads and stores go to the firmware: the CMM2's frame buffer is the
    // screen's pixels, the SIO's registers the pins.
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

    uc_hook hooks[6];
    Check(uc_hook_add(uc_, &hooks[0], UC_HOOK_CODE, reinterpret_cast<void*>(&OnCode), this, 1, 0), "hook code");
    Check(uc_hook_add(uc_, &hooks[1], UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&OnMemory), this, 1,
                      0),
          "hook memory");
    Check(uc_hook_add(uc_, &hooks[2], UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(&OnUnmapped), this, 1, 0),
          "hook memory");
    Check(uc_hook_add(uc_, &hooks[3], UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&OnInvalid), this, 1, 0),
          "hook instructions");
    Check(uc_hook_add(uc_, &hooks[4], UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1, 0),
          "hook exceptions");
    Check(uc_hook_add(uc_, &hooks[5], UC_HOOK_BLOCK, reinterpret_cast<void*>(&OnBlock), this, 1, 0), "hook blocks");

    lastPc_ = result_.entry;
    const uc_err err = uc_emu_start(uc_, result_.entry | 1, kReturnAddress, 0, 0);
    std::uint32_t pc = 0, r0 = 0, r1 = 0;
    uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
    uc_reg_read(uc_, UC_ARM_REG_R0, &r0);
    uc_reg_read(uc_, UC_ARM_REG_R1, &r1);
    if (!faulted_ && (err != UC_ERR_OK || pc != kReturnAddress)) {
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
    return result_;
}

}  // namespace

RunResult RunCsub(const CsubBlock& block, const std::vector<CsubValue>& arguments, const RunOptions& options) {
    Call call(block, arguments, options);
    return call.Run();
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
