#pragma once
// The GDB remote serial protocol, served to one gdb over TCP while an emulated CSUB is
// stopped. The emulator owns the core and the run; this side owns the socket, the
// packets and the breakpoints gdb has set, and asks the core through GdbTarget.
//
// Threading: everything runs on the emulator's thread (the calls come from its hooks);
// nothing here starts a thread.
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

namespace tarnwick::emu {

// The socket could not be opened, or the connection broke.
class GdbServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The core as gdb sees it while it is stopped. Register numbers are gdb's for an ARM
// M-profile target: 0-12 r0-r12, 13 sp, 14 lr, 15 pc, 16 xpsr; with an FPU also d0-d15
// and fpscr (the target description the server sends names them).
class GdbTarget {
public:
    virtual ~GdbTarget() = default;
    virtual bool HasFpu() const = 0;
    virtual std::uint32_t CoreRegister(int n) = 0;  // 0-16
    virtual void SetCoreRegister(int n, std::uint32_t value) = 0;
    virtual std::uint64_t DoubleRegister(int n) = 0;  // d0-d15
    virtual void SetDoubleRegister(int n, std::uint64_t bits) = 0;
    virtual std::uint32_t Fpscr() = 0;
    virtual void SetFpscr(std::uint32_t value) = 0;
    // false: some byte of the range is not memory the emulator has (gdb is told E01).
    virtual bool ReadMemory(std::uint32_t address, void* bytes, std::uint32_t size) = 0;
    virtual bool WriteMemory(std::uint32_t address, const void* bytes, std::uint32_t size) = 0;
};

// What gdb asked for when it let the core go.
enum class GdbResume {
    Continue,  // run until a breakpoint, a fault or the end
    Step,      // run one instruction, then stop again
    Detach,    // run to the end without the debugger
    Kill,      // end the run here
};

// The signals a stop is reported with, as gdb numbers them.
enum class GdbSignal : int {
    Interrupt = 2,  // SIGINT: gdb's Ctrl-C
    Illegal = 4,    // SIGILL: an undefined instruction
    Trap = 5,       // SIGTRAP: the start, a breakpoint, a finished step
    Abort = 6,      // SIGABRT: the firmware ended the program (error(), an entry it cannot serve)
    Bus = 7,        // SIGBUS
    Segv = 11,      // SIGSEGV: a read, write or jump the board would fault on
    Kill = 9,       // SIGKILL
    CpuLimit = 24,  // SIGXCPU: the instruction limit (--max-steps)
};

class GdbServer {
public:
    // Listens on host (a numeric IPv4 or IPv6 address, or "localhost") and port; port 0
    // takes a free one (Port() tells which). Throws GdbServerError naming the address and
    // the system's reason (the port in use, ...).
    GdbServer(const std::string& host, std::uint16_t port);
    ~GdbServer();
    GdbServer(const GdbServer&) = delete;
    GdbServer& operator=(const GdbServer&) = delete;

    std::uint16_t Port() const;
    std::string Host() const;  // as given

    // Waits for gdb to connect (one client; the listening socket is closed then).
    void Accept();

    // The core has stopped (before its first instruction, at a breakpoint, after a step,
    // at a fault): reports the stop with `signal` and serves gdb's packets until gdb lets
    // the core go, and says how. A connection that breaks reads as Detach.
    GdbResume Stopped(GdbTarget& target, GdbSignal signal);

    // Whether gdb has a breakpoint (Z0 or Z1) at this address (the Thumb bit taken off).
    bool IsBreakpoint(std::uint32_t address) const { return breakpoints_.count(address & ~1u) != 0; }
    bool HasBreakpoints() const { return !breakpoints_.empty(); }

    // Whether gdb sent its interrupt (Ctrl-C, the byte 0x03) while the core runs; does
    // not wait.
    bool InterruptRequested();

    // The run ended: the CSUB returned (gdb is told the low byte of `exitCode`), or it
    // ended at a fault or was killed (told the signal). Then the connection is closed.
    void Exited(int exitCode);
    void Terminated(GdbSignal signal);

private:
    struct Connection;
    std::string host_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::unique_ptr<Connection> connection_;
    std::set<std::uint32_t> breakpoints_;
};

}  // namespace tarnwick::emu
