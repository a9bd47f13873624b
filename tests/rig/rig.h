#pragma once
// The serial test rig from C++: socat pty pairs, the CMM2 stand-in and the relay
// (python3 scripts beside this file), as child processes that end with their owner.
// Folders and files: tests/support.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::rig {

// A child process; stopped (SIGTERM, then SIGKILL) and reaped when the object goes.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const std::string& stdoutFile = "", const std::string& stderrFile = "");
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child() { Stop(); }
    bool Running();
    void Stop();
    int Wait();  // exit code, 128 + signal
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Two linked ptys: bytes written to one end come out of the other.
class PtyPair {
public:
    PtyPair(const std::string& linkA, const std::string& linkB);
    const std::string& A() const { return a_; }
    const std::string& B() const { return b_; }
    // Both ends go, as a cable pulled (their links with them).
    void Kill() { socat_.Stop(); }
    // Brings ends back under the same names after a Kill: new ptys, as a board's port
    // after it resets. Whatever had the old ones open has lost them.
    void Restart();
    // A board's reset: Kill, `away` with no port, Restart.
    void Reset(std::chrono::milliseconds away);

private:
    void Start();

    std::string a_, b_;
    Child socat_;
};

struct StandInOptions {
    std::string receiver = "cmm2";  // or "rx"; "deaf" starts none, "nak-once" sends one NAK and nothing else
    double promptDelay = 0.0;
    int rxTimeout = 0;   // tenths of a second; 0 keeps rx's own
    double quiet = 1.5;  // our receiver's silence before a NAK or the last ACK, as the CMM2's
    bool silent = false;
    bool reject = false;          // our receiver answers every block with NAK
    std::string programOutput;    // lines (separated by \n) that a RUN prints before the prompt
    double programSeconds = 0.0;  // how long those lines take
    bool endless = false;         // a RUN prints a line five times a second until Ctrl-C
    bool picomite = false;        // ESC "[?7h" before each prompt, as the PicoMite sends
    std::string programFault;     // "PC,LR": a RUN ends with a fault line (the USB console's with picomite), no prompt
    std::string programError;     // a RUN ends with this MMBasic error (the PicoMite's form with picomite)
    std::string drive;            // the board's drive, a folder (default: the workdir)
    int pageLines = 0;            // lines of FILES before each "PRESS ANY KEY ..." (0: the firmware's 24)
    bool running = false;         // a program runs from the start, until Ctrl-C
    std::string device;           // MM.DEVICE$ ("": "Colour Maximite 2", or "PicoMite" with picomite)
    std::string mmVer;            // MM.VER ("": 5.0708, or 6.03 with picomite)
    std::optional<std::uint32_t> callTable;  // MM.INFO(CALLTABLE) of a PicoMite (default 0x100002D4)
    bool noCfunaddr = false;  // PEEK(CFUNADDR name) is an error, as on a firmware without it (else 0x10012340)
    // When its pty goes (PtyPair::Reset), wait for it to come back and answer there again,
    // at a fresh prompt, as a board after a reset ("hangup", then "back" in the events);
    // otherwise it ends there.
    bool outlivesReset = false;
};

// The CMM2 stand-in on `port`, files into `workdir`, with its raw and event logs there.
class StandIn {
public:
    StandIn(const std::string& port, const std::string& workdir, const StandInOptions& options = {});
    std::string Raw() const;  // every byte it read from the line
    std::vector<std::string> Events() const;
    // Waits until an event starting with `prefix` shows up; false after `timeoutMs`.
    bool WaitForEvent(const std::string& prefix, int timeoutMs) const;
    void Stop() { child_.Stop(); }

private:
    std::string workdir_;
    Child child_;
};

struct RelayOptions {
    double damage = 0.0;
    double drop = 0.0;
    std::string lossy = "both";
    int baud = 0;
    int seed = 1;
    int cleanFirst = 0;                 // the first N bytes each way pass unharmed
    std::vector<std::string> damageAt;  // "a2b:N": the N-th byte going that way (from 0)
};

class Relay {
public:
    Relay(const std::string& a, const std::string& b, const std::string& workdir, const RelayOptions& options);
    ~Relay();
    void Stop();
    // "a2b passed damaged dropped" per direction, after Stop.
    std::vector<std::string> Stats() const;

private:
    std::string statsFile_;
    Child child_;
};

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);
// Is a program on PATH?
bool Have(const std::string& program);
// A pseudo-random byte string (fixed by the seed).
std::string RandomBytes(std::size_t n, unsigned seed);

}  // namespace tarnwick::rig
