/*
 * Plays the board's firmware for an emulated CSUB call. The constructor settles where everything
 * lies, and Image gives the bytes to load: a function table whose routine entries each point at a
 * small stub. When the core arrives at a stub, its offset is also the offset of the table entry,
 * and Serve does the routine's work on the core's registers and memory. An empty result lets the
 * call go on, while a FirmwareStop ends it with an outcome and a message. Heap, clock, screen and
 * pins keep their state from one routine call to the next, and the heap also decides which
 * addresses MayRead and MayWrite allow.
 */
#include "emu/emulated_firmware.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>

#include "common/hex.h"

namespace tarnwick::emu {
namespace {

// The stubs take four bytes each, as the table's words do, so this is also the size of the
// routines' code and one offset fits both.
constexpr std::uint32_t kTableBytes = kCallTableWords * 4;
constexpr std::uint32_t kVectorWords = 16;          // the system exceptions: slot 7 is reserved by the core
// The low half lies first in memory, so bx lr runs and the nop only fills the stub up to four
// bytes.
constexpr std::uint32_t kRoutineCode = 0xBF004770;  // bx lr; nop
constexpr std::uint32_t kLongestString = 0x10000;   // a C string that runs on longer is no string

std::string Range(const AddressRange& r) { return HexAddress(r.begin) + " to " + HexAddress(r.end); }

// Lowest byte first, as the little-endian core reads a word.
void PutWord(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

// The firmware's flash: the emulator puts the code of the routines (and the PicoMite's
// vector table) there, near the board's own call table.
std::uint32_t FirmwareBase(const Board& board) { return board.callTable & 0xFFFF0000u; }
// 64 KiB above the base, outside the 64 KiB block that holds the board's own table: for a table at
// 0x08000200 the base is 0x08000000 and the stubs start at 0x08010000.
std::uint32_t RoutinesBase(const Board& board) { return FirmwareBase(board) + 0x10000; }

// A given size replaces only the size; the rest of the setup stays the board's.
ScreenSetup ScreenOf(const Board& board, std::optional<ScreenSize> size) {
    ScreenSetup setup = DefaultScreen(board.id);
    if (size) setup.size = *size;
    return setup;
}

// Doubles as the firmware's routines take them: the hard-float CMM2 firmware in d0 and d1,
// the PicoMite's in r0:r1 and r2:r3.
double DoubleArgument(CoreAccess& core, FloatAbi abi, int index) {
    if (abi == FloatAbi::Hard) return std::bit_cast<double>(core.DoubleReg(index));
    // The even register has the low half: index 1 takes r2 as the low word and r3 as the high one.
    // The bits are joined as they are, with no numeric conversion.
    return std::bit_cast<double>(std::uint64_t{core.Reg(2 * index + 1)} << 32 | core.Reg(2 * index));
}

void ReturnDouble(CoreAccess& core, FloatAbi abi, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (abi == FloatAbi::Hard) {
        core.SetDoubleReg(0, bits);
        return;
    }
    core.SetReg(0, static_cast<std::uint32_t>(bits));
    core.SetReg(1, static_cast<std::uint32_t>(bits >> 32));
}

// Low word in r0, high word in r1; -1 fills both with 0xFFFFFFFF.
void ReturnInt64(CoreAccess& core, std::int64_t value) {
    core.SetReg(0, static_cast<std::uint32_t>(value));
    core.SetReg(1, static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32));
}

// 17 significant digits tell any two different doubles apart, so a value just outside a limit does
// not look like the limit itself.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

}  // namespace

// The short form: the board's default screen and no pin levels from outside.
EmulatedFirmware::EmulatedFirmware(const Board& board, std::optional<std::uint32_t> callTable, std::string input,
                                   ConsoleSink console)
    : EmulatedFirmware(board, FirmwareSetup{callTable, std::move(input), std::move(console), std::nullopt, {}}) {}

// data_ is built from the size of screen_, so the class has to declare screen_ before data_:
// members are initialised in the order of their declaration, not of this list.
EmulatedFirmware::EmulatedFirmware(const Board& board, FirmwareSetup setup)
    : board_(board),
      heap_(kHeapArea),
      input_(std::move(setup.input)),
      sink_(std::move(setup.console)),
      clock_(board.core),
      screen_(std::make_shared<EmulatedScreen>(ScreenOf(board, setup.screenSize))),
      pins_(board.id, std::move(setup.pinInputs)),
      data_(board.id, screen_->Width(), screen_->Height(), kCFuncRamAddress, RoutinesBase(board)) {
    const std::uint32_t base = FirmwareBase(board);
    routines_ = {RoutinesBase(board), RoutinesBase(board) + kTableBytes};
    cFuncRam_ = {kCFuncRamAddress, kCFuncRamAddress + kCFuncRamSize};
    // The ranges the emulator occupies, with the names used in messages. The list has to be
    // complete before the function table is tested against it further down.
    parts_ = {{routines_, "the code of the firmware's routines"},
              {cFuncRam_, "CFuncRam"},
              {kFirmwareDataArea, "the firmware's variables"},
              {kHeapArea, "the heap"}};
    // device_ is the one range whose reads and writes have an effect beyond memory: the frame
    // buffer on the CMM2, as large as the screen needs, and the GPIO registers on the other
    // boards.
    if (board.id == BoardId::Cmm2) {
        device_ = {kFrameBufferAddress, kFrameBufferAddress + screen_->FrameBufferBytes()};
        parts_.push_back({device_, "the frame buffer"});
    } else {
        device_ = {kSioAddress, kSioAddress + kSioSize};
        parts_.push_back({device_, "the single-cycle I/O block"});
    }
    if (board.callTableInVector) {
        vectors_ = {base + 0x100, base + 0x100 + kVectorWords * 4};
        vtor_ = {kVtorAddress, kVtorAddress + 4};
        parts_.push_back({vectors_, "the vector table"});
        parts_.push_back({vtor_, "VTOR"});
    }
    const std::uint32_t table = setup.callTable.value_or(board.callTable);
    const std::string given = "--call-table " + HexAddress(table) + ": ";
    if (table % 4 != 0) throw CsubCallError(given + "the function table is an array of words: give a multiple of 4");
    // Added in 64 bits, because a 32-bit sum would wrap round to a small address and pass.
    if (std::uint64_t{table} + kTableBytes > 0x100000000ull)
        throw CsubCallError(given + "the function table (" + std::to_string(kCallTableWords) +
                            " words) runs past the end of the address space");
    table_ = {table, table + kTableBytes};
    for (const FirmwarePart& part : parts_)
        if (part.range.Overlaps(table_))
            throw CsubCallError(given + "the function table (" + Range(table_) + ") would lie across " + part.what +
                                " (" + Range(part.range) + "), which tarnwick run keeps there");
    // The table joins the list only now; in the loop above it would have overlapped itself.
    parts_.insert(parts_.begin(), {table_, "the function table"});
}

// Pairs of an address and the bytes that belong there when the call starts. The heap, CFuncRam and
// the device range have no bytes here.
std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> EmulatedFirmware::Image() const {
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> image;
    std::vector<std::uint8_t> table, code;
    for (std::uint32_t i = 0; i < kCallTableWords; ++i) {
        const auto entry = EntryAt(board_.id, i * 4);
        // An entry that is not known gets a stub too, so that calling it arrives in Serve and is
        // reported with its offset.
        const bool routine = !entry || (entry->kind == EntryKind::Routine);
        // Bit 0 marks Thumb code; without it a bx or blx through the table would ask for ARM
        // state. Entry 3 holds routines_.begin + 12 with that bit set. An entry for data holds the
        // word that data_ gives, with no bit added here.
        PutWord(table, routine ? (routines_.begin + i * 4) | 1 : data_.TableWord(*entry));
        // Data entries get a stub as well, although the table does not point to it, so that stub
        // and entry keep the same offset.
        PutWord(code, kRoutineCode);
    }
    image.emplace_back(table_.begin, std::move(table));
    image.emplace_back(routines_.begin, std::move(code));
    image.emplace_back(kFirmwareDataArea.begin, data_.Bytes());
    if (board_.callTableInVector) {
        std::vector<std::uint8_t> vectors;
        // Word 0 of a Cortex-M vector table is the initial stack pointer, here the end of the
        // board's last memory range. The function table's address goes into its own slot and the
        // others stay 0.
        for (std::uint32_t i = 0; i < kVectorWords; ++i)
            PutWord(vectors, i == 0 ? board_.memory.back().end : i == kCallTableVectorSlot ? table_.begin : 0);
        image.emplace_back(vectors_.begin, std::move(vectors));
        std::vector<std::uint8_t> vtor;
        // VTOR leads to the vector table and its slot to the function table, so code that follows
        // the two pointers also finds a table placed with --call-table.
        PutWord(vtor, vectors_.begin);
        image.emplace_back(vtor_.begin, std::move(vtor));
    }
    return image;
}

// Whatever may be written may be read; the function table, the vector table, VTOR and the
// firmware's variables can only be read. The stubs are in neither list, so reading their code as
// data is refused.
bool EmulatedFirmware::MayRead(std::uint64_t address, std::uint64_t size) const {
    return table_.Holds(address, size) || vectors_.Holds(address, size) || vtor_.Holds(address, size) ||
           data_.Holds(address, size) || MayWrite(address, size);
}

// The access has to fit in full. On the heap only a live block counts, so a block is out of bounds
// again once FreeMemory has taken it.
bool EmulatedFirmware::MayWrite(std::uint64_t address, std::uint64_t size) const {
    return cFuncRam_.Holds(address, size) || heap_.InLiveBlock(address, size) || device_.Holds(address, size);
}

// The board is tested as well, because on the CMM2 device_ is the frame buffer.
bool EmulatedFirmware::IsSio(std::uint64_t address) const {
    return board_.id != BoardId::Cmm2 && device_.Holds(address, 1);
}

// Expects pc without the Thumb bit. Only the start of a stub counts: the nop, two bytes in, is not
// an entry.
bool EmulatedFirmware::IsRoutine(std::uint32_t pc) const {
    return routines_.Holds(pc, 2) && (pc - routines_.begin) % 4 == 0;
}

// For an address that has already been refused: it does not look for live blocks, so an address
// inside one would be called heap memory outside every block. The order matters where ranges nest,
// as a freed block has to be found before the general answer for the heap. "" means there is
// nothing to add.
std::string EmulatedFirmware::Explain(std::uint64_t address) const {
    if (table_.Holds(address, 1)) return "that is the firmware's function table";
    if (routines_.Holds(address, 1)) return "that is the code of the firmware's routines";
    if (vectors_.Holds(address, 1)) return "that is the vector table";
    if (!board_.callTableInVector && address >= kVtorAddress && address < kVtorAddress + 4)
        return "that is VTOR, and " + std::string(board_.title) + " keeps no function table in its vector table (" +
               HexAddress(table_.begin) + " is the table, see --call-table)";
    if (cFuncRam_.Holds(address, 1))
        return "that is CFuncRam, " + std::to_string(kCFuncRamSize) + " bytes of RAM, no routine";
    if (address >= cFuncRam_.end && address < cFuncRam_.end + kCFuncRamSize)
        return "that is past the end of the " + std::to_string(kCFuncRamSize) + " bytes of CFuncRam";
    if (const auto freed = heap_.FreedBlockAt(address))
        return "that is in the block of " + std::to_string(freed->size) + " bytes at " + HexAddress(freed->address) +
               ", freed with FreeMemory";
    if (kHeapArea.Holds(address, 1)) return "that is heap memory outside every block GetMemory gave";
    if (std::string data = data_.Explain(address); !data.empty()) return data;
    // Up to 1 MiB past the end is taken as running off the picture; farther away no link to the
    // frame buffer is claimed.
    if (board_.id == BoardId::Cmm2 && address >= device_.end && address < device_.end + 0x100000)
        return "that is past the end of the frame buffer (" + std::to_string(screen_->Width()) + "x" +
               std::to_string(screen_->Height()) + " pixels of " + std::to_string(screen_->BytesPerPixel()) +
               " byte, " + Range(device_) + ")";
    if (board_.id == BoardId::Cmm2 && address < device_.begin && address + 0x100000 >= device_.begin)
        return "that is before the start of the frame buffer (" + Range(device_) + ")";
    return "";
}

// Kept for the result and passed on at once. The sink may be empty, and calling an empty
// std::function would throw.
void EmulatedFirmware::Print(std::string_view text) {
    console_ += text;
    if (sink_) sink_(text);
}

// Reads a byte at a time with the CSUB's own rights, so a string may end right before memory it
// cannot read. An empty string is a valid result; nullopt means an unreadable byte, or no
// terminating 0 within 65536 bytes or before the end of the address space.
std::optional<std::string> EmulatedFirmware::ReadString(CoreAccess& core, std::uint32_t address) {
    std::string text;
    for (std::uint32_t i = 0; i < kLongestString && std::uint64_t{address} + i <= 0xFFFFFFFFull; ++i) {
        char c = 0;
        if (!core.ReadAsCsub(address + i, &c, 1)) return std::nullopt;
        if (c == 0) return text;
        text += c;
    }
    return std::nullopt;
}

std::string EmulatedFirmware::RoutineName(std::uint32_t pc) const {
    const std::uint32_t offset = pc - routines_.begin;
    const auto entry = EntryAt(board_.id, offset);
    return entry ? std::string(entry->name) : "entry " + HexOffset(offset);
}

// These are the routines that change which heap addresses MayRead and MayWrite accept.
bool EmulatedFirmware::IsHeapRoutine(std::uint32_t pc) const {
    const auto entry = EntryAt(board_.id, pc - routines_.begin);
    return entry && (entry->routine == Routine::GetMemory || entry->routine == Routine::GetTempMemory ||
                     entry->routine == Routine::FreeMemory);
}

// pc has to be the start of a stub, as IsRoutine tests it; the offset is taken from it unchecked.
// Nothing here moves the pc.
std::optional<FirmwareStop> EmulatedFirmware::Serve(std::uint32_t pc, CoreAccess& core) {
    const std::uint32_t offset = pc - routines_.begin;
    const auto entry = EntryAt(board_.id, offset);
    if (!entry)
        return FirmwareStop{RunOutcome::UnservedCall, "calls entry " + HexOffset(offset) +
                                                          " of the function table, which tarnwick run does not know"};
    return ServeEntry(*entry, core);
}

// Integer arguments are taken from r0 upwards and doubles where the board's ABI puts them. A
// result has to be in its registers before the empty return lets the CSUB run on.
std::optional<FirmwareStop> EmulatedFirmware::ServeEntry(const CallTableEntry& entry, CoreAccess& core) {
    const std::string name = entry.name;
    const FloatAbi abi = board_.floatAbi;
    const auto misuse = [](std::string what) { return FirmwareStop{RunOutcome::FirmwareMisuse, std::move(what)}; };
    const auto noString = [&](std::uint32_t address) {
        return misuse("passes " + name + " the address " + HexAddress(address) +
                      ", where no C string lies that the CSUB may read (string literals are not part of a CSUB)");
    };
    switch (entry.routine) {
        case Routine::USec: {
            const std::uint64_t us = std::uint64_t{core.Reg(1)} << 32 | core.Reg(0);
            // Two counts: microseconds_ adds up only what uSec was asked to wait, while clock_ is
            // the time that timer() and the pins go by.
            microseconds_ += us;
            clock_.WaitMicroseconds(us);
            return std::nullopt;
        }
        case Routine::Timer:
            // Whole microseconds, rounded down: 1999 ns reads as 1.
            ReturnInt64(core, static_cast<std::int64_t>(clock_.Nanoseconds() / 1000));
            return std::nullopt;
        case Routine::LoadFloat:
            // The bits of a double arrive in r0:r1 on either ABI. With hard floats this moves them
            // to d0; otherwise they end up in the registers they came in.
            ReturnDouble(core, abi, std::bit_cast<double>(std::uint64_t{core.Reg(1)} << 32 | core.Reg(0)));
            return std::nullopt;
        case Routine::IntToStr: return ServeIntToStr(core);
        case Routine::ExtCfg:
        case Routine::ExtSet:
        case Routine::ExtInp:
        case Routine::PinSetBit:
        case Routine::PinRead: return ServePins(entry, core);
        case Routine::DrawRectangle:
        case Routine::DrawBitmap:
        case Routine::DrawLine:
        case Routine::DrawBuffer:
        case Routine::ReadBuffer:
        case Routine::ScrollLCD:
        case Routine::DrawCircle:
        case Routine::DrawTriangle: return ServeGraphics(entry, core);
        case Routine::NotServed:
            return FirmwareStop{RunOutcome::UnservedCall, "calls " + name + " (entry " + HexOffset(entry.offset) +
                                                              " of the function table), which tarnwick run does not "
                                                              "serve: " +
                                                              entry.why};
        case Routine::PutConsole: {
            const char c = static_cast<char>(core.Reg(0) & 0xFF);
            Print(std::string_view(&c, 1));
            return std::nullopt;
        }
        case Routine::GetConsole:
            // One byte a call, then -1 when the input is used up. The cast to unsigned keeps a
            // byte of 128 and up apart from that: 0xFF is returned as 255.
            core.SetReg(0, inputRead_ < input_.size() ? static_cast<std::uint8_t>(input_[inputRead_++]) : 0xFFFFFFFFu);
            return std::nullopt;
        case Routine::MMPrintString: {
            const auto text = ReadString(core, core.Reg(0));
            if (!text) return noString(core.Reg(0));
            Print(*text);
            return std::nullopt;
        }
        case Routine::CheckAbort:  // no Ctrl-C is ever typed here
            return std::nullopt;
        case Routine::GetMemory:
        case Routine::GetTempMemory: {
            // Taken as signed, so that 0xFFFFFFFF is refused as -1 bytes instead of being tried as
            // nearly 4 GiB.
            const auto size = static_cast<std::int32_t>(core.Reg(0));
            if (size < 0) return misuse("asks " + name + " for " + std::to_string(size) + " bytes");
            const auto address =
                heap_.Allocate(static_cast<std::uint32_t>(size),
                               entry.routine == Routine::GetMemory ? HeapKind::Lasting : HeapKind::Temporary);
            if (!address)
                return misuse("asks " + name + " for " + std::to_string(size) + " bytes, more than the " +
                              std::to_string((kHeapArea.end - kHeapArea.begin) / 1024) +
                              " KiB heap of tarnwick run has left");
            // The block is handed out filled with zeros. A request for 0 bytes writes nothing but
            // still returns the address the heap gave.
            const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(size));
            if (size > 0) core.Write(*address, zeros.data(), static_cast<std::uint32_t>(size));
            core.SetReg(0, *address);
            return std::nullopt;
        }
        case Routine::FreeMemory: {
            const std::uint32_t address = core.Reg(0);
            if (address == 0) return std::nullopt;  // as free(NULL)
            switch (heap_.Free(address)) {
                case FreeResult::Freed: return std::nullopt;
                case FreeResult::AlreadyFreed:
                    return misuse("frees the block at " + HexAddress(address) + " a second time (FreeMemory)");
                case FreeResult::NotABlock:
                    return misuse("passes FreeMemory the address " + HexAddress(address) +
                                  ", which is no block GetMemory or GetTempMemory gave");
            }
            return std::nullopt;
        }
        case Routine::Error: {
            // The text is read before anything is printed, so a bad pointer ends as misuse and not
            // as a call of error().
            const auto text = ReadString(core, core.Reg(0));
            if (!text) return noString(core.Reg(0));
            Print("Error : " + *text + "\n");
            return FirmwareStop{RunOutcome::ErrorCalled,
                                "ends the program through error(): the board prints \"Error : " + *text + "\""};
        }
        case Routine::IntToFloat: {
            const auto value = static_cast<std::int64_t>(std::uint64_t{core.Reg(1)} << 32 | core.Reg(0));
            // Above 2^53 not every integer has a double, and the nearest one is returned:
            // 9007199254740993 becomes 9007199254740992.
            ReturnDouble(core, abi, static_cast<double>(value));
            return std::nullopt;
        }
        case Routine::FloatToInt64: {
            // The range test that follows is negated so that it also refuses NaN, for which both
            // comparisons are false. 2^63 is a double but no 64-bit integer, hence the open upper
            // end.
            const double value = DoubleArgument(core, abi, 0);
            // [-2^63, 2^63): every double in it rounds to a 64-bit integer.
            if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
                return misuse("passes FloatToInt64 " + Number(value) + ", which no 64-bit integer holds");
            // llround takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
            ReturnInt64(core, std::llround(value));
            return std::nullopt;
        }
        // The mathematical routines use the host's library, so the last digits may differ from the
        // board's. An argument outside a function's domain does not stop the run: the square root
        // of -1 is returned as NaN.
        case Routine::Sin: ReturnDouble(core, abi, std::sin(DoubleArgument(core, abi, 0))); return std::nullopt;
        case Routine::Cos: ReturnDouble(core, abi, std::cos(DoubleArgument(core, abi, 0))); return std::nullopt;
        case Routine::Sqrt: ReturnDouble(core, abi, std::sqrt(DoubleArgument(core, abi, 0))); return std::nullopt;
        case Routine::Atan2:
            ReturnDouble(core, abi, std::atan2(DoubleArgument(core, abi, 0), DoubleArgument(core, abi, 1)));
            return std::nullopt;
        case Routine::Pow:
            ReturnDouble(core, abi, std::pow(DoubleArgument(core, abi, 0), DoubleArgument(core, abi, 1)));
            return std::nullopt;
        case Routine::FMul:
            ReturnDouble(core, abi, DoubleArgument(core, abi, 0) * DoubleArgument(core, abi, 1));
            return std::nullopt;
        case Routine::FAdd:
            ReturnDouble(core, abi, DoubleArgument(core, abi, 0) + DoubleArgument(core, abi, 1));
            return std::nullopt;
        case Routine::FSub:
            ReturnDouble(core, abi, DoubleArgument(core, abi, 0) - DoubleArgument(core, abi, 1));
            return std::nullopt;
        // A zero divisor does not end the run here, unlike in IDiv: floating-point division gives
        // an infinity, or NaN for 0 / 0.
        case Routine::FDiv:
            ReturnDouble(core, abi, DoubleArgument(core, abi, 0) / DoubleArgument(core, abi, 1));
            return std::nullopt;
        case Routine::FCmp: {
            // The result is -1, 0 or 1 as a 32-bit integer. With a NaN neither comparison holds,
            // so the result is 0.
            const double a = DoubleArgument(core, abi, 0), b = DoubleArgument(core, abi, 1);
            core.SetReg(0, a < b ? 0xFFFFFFFFu : a > b ? 1u : 0u);
            return std::nullopt;
        }
        case Routine::IDiv: {
            const auto a = static_cast<std::int32_t>(core.Reg(0)), b = static_cast<std::int32_t>(core.Reg(1));
            // Tested first, because a division by zero in C++ is undefined and could take the
            // emulator down with it.
            if (b == 0) return misuse("divides " + std::to_string(a) + " by zero with IDiv");
            // INT_MIN / -1 does not fit: the core's divide gives INT_MIN.
            const std::int32_t q = a == INT_MIN && b == -1 ? INT_MIN : a / b;
            core.SetReg(0, static_cast<std::uint32_t>(q));
            return std::nullopt;
        }
        case Routine::CFuncRam:  // addresses of data, not routines: never reached here
        case Routine::HRes:
        case Routine::VRes:
        case Routine::PinConfigs:
        case Routine::FontTable:
        case Routine::NotEmulated: break;
    }
    // The switch has no default, so a compiler can warn when a new Routine has no case.
    return FirmwareStop{RunOutcome::UnservedCall, "calls " + name + " (entry " + HexOffset(entry.offset) +
                                                      " of the function table), which tarnwick run does not serve"};
}

// n counts words, not parameters, so a 64-bit argument uses up two. Words 0 to 3 are r0 to r3 and
// the rest lie upwards from the stack pointer: n = 5 is at sp + 4. This holds only while sp is as
// the caller left it, at the start of a stub. nullopt means the CSUB may not read that stack word.
std::optional<std::uint32_t> EmulatedFirmware::Argument(CoreAccess& core, int n) {
    if (n < 4) return core.Reg(n);
    std::uint32_t word = 0;
    if (!core.ReadAsCsub(core.Sp() + 4 * static_cast<std::uint32_t>(n - 4), &word, 4)) return std::nullopt;
    return word;
}

std::optional<FirmwareStop> EmulatedFirmware::ServeIntToStr(CoreAccess& core) {
    // IntToStr(char *text, long long n, unsigned int base): the long long in r2:r3, the
    // base on the stack; negative numbers only in base 10, others as unsigned, digits
    // above 9 in capitals.
    const std::uint32_t text = core.Reg(0);
    // A 64-bit argument starts at an even register, so r1 is skipped and the base becomes word 4,
    // the first on the stack.
    const auto n = static_cast<std::int64_t>(std::uint64_t{core.Reg(3)} << 32 | core.Reg(2));
    const auto base = Argument(core, 4);
    if (!base) return FirmwareStop{RunOutcome::FirmwareMisuse, "calls IntToStr with a stack it may not read"};
    if (*base < 2 || *base > 36)
        return FirmwareStop{RunOutcome::FirmwareMisuse,
                            "passes IntToStr the base " + std::to_string(*base) + " (2 to 36 would do)"};
    std::string digits;
    // The magnitude is taken in unsigned arithmetic, since the lowest 64-bit integer cannot be
    // negated. In another base the bits count as they are: -1 in base 16 gives sixteen F.
    std::uint64_t v = *base == 10 && n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    // The lowest digit comes first and each later one goes in front: 255 in base 16 gives F, then
    // FF. The test at the end lets 0 produce one digit.
    do {
        digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % *base]);
        v /= *base;
    } while (v != 0);
    if (*base == 10 && n < 0) digits.insert(digits.begin(), '-');
    // One more than the digits, for the terminating 0. The write goes by the CSUB's rights, so a
    // buffer that is too small is reported when its end is also the end of what may be written.
    if (!core.WriteAsCsub(text, digits.c_str(), static_cast<std::uint32_t>(digits.size() + 1)))
        return FirmwareStop{RunOutcome::FirmwareMisuse, "passes IntToStr the address " + HexAddress(text) +
                                                            ", where the CSUB may not write " +
                                                            std::to_string(digits.size() + 1) + " bytes"};
    return std::nullopt;
}

// `offset` counts from the start of device_. `stop` is set only for a register that is not
// emulated, and the 0 returned with it is no reading.
std::uint64_t EmulatedFirmware::ReadDevice(std::uint32_t offset, unsigned size, std::optional<FirmwareStop>& stop) {
    if (board_.id == BoardId::Cmm2) return screen_->RawAt(offset, size);
    // Registers are read as whole words and the wanted byte is shifted down: offset 2 reads the
    // word at 0 and shifts it by 16. The time goes along because pin levels can change during the
    // run.
    if (const auto v = pins_.ReadSio(offset & ~3u, clock_.Nanoseconds())) return *v >> (8 * (offset & 3));
    stop = FirmwareStop{RunOutcome::BadRead, "reads the SIO register at " + HexAddress(kSioAddress + offset) +
                                                 ", which tarnwick run does not emulate (it emulates the GPIO "
                                                 "registers GPIO_IN, GPIO_OUT and GPIO_OE with their SET, CLR and "
                                                 "XOR forms)"};
    return 0;
}

void EmulatedFirmware::WriteDevice(std::uint32_t offset, unsigned size, std::uint64_t value,
                                   std::optional<FirmwareStop>& stop) {
    if (board_.id == BoardId::Cmm2) {
        screen_->SetRaw(offset, size, value);
        return;
    }
    // The size and alignment come first, so a narrower write does not reach the pins at all.
    if (size == 4 && offset % 4 == 0 && pins_.WriteSio(offset, static_cast<std::uint32_t>(value), clock_.Nanoseconds()))
        return;
    // An empty name means the register is not emulated; with a name the message is about the width
    // of the write.
    const std::string name = pins_.SioRegisterName(offset & ~3u);
    stop = FirmwareStop{RunOutcome::BadWrite,
                        name.empty()
                            ? "writes the SIO register at " + HexAddress(kSioAddress + offset) +
                                  ", which tarnwick run does not emulate (it emulates the GPIO "
                                  "registers GPIO_IN, GPIO_OUT and GPIO_OE with their SET, CLR and XOR "
                                  "forms)"
                            : "writes " + std::to_string(size) + " byte" + (size == 1 ? "" : "s") + " to " + name +
                                  " at " + HexAddress(kSioAddress + offset) + ": the SIO's registers take whole words"};
}

// One line for each block the heap reports as leaked, and none when there is no such block. It
// belongs at the end of a call, as a block still in use would be listed too.
std::vector<std::string> EmulatedFirmware::Leftovers() const {
    std::vector<std::string> lines;
    for (const HeapBlock& b : heap_.Leaks())
        lines.push_back("the block of " + std::to_string(b.size) + " bytes at " + HexAddress(b.address) +
                        " from GetMemory was never freed (FreeMemory)");
    return lines;
}

}  // namespace tarnwick::emu
