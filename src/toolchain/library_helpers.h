#pragma once
// The libraries a CSUB may and may not take code from. libgcc holds the routines the
// compiler calls for what the processor has no instruction for (64-bit division and
// shifts, conversions between double and 64-bit integers, floating point on a core
// without an FPU); the C library (newlib) holds memcpy, memset, strlen and the like,
// which gcc calls for `= {0}`, struct copies and loops it recognises. Both are linked
// after the object, so that the CSUB carries what it calls; a routine that keeps state
// (errno and the like) is refused by the conversion, which sees its writable data. The
// maths library (libm) is never linked.
#include <string>
#include <string_view>
#include <vector>

#include "common/program_runner.h"
#include "toolchain/direct_build.h"

namespace tarnwick {

// bin/arm-none-eabi-gcc <compiler options> -print-libgcc-file-name: the compiler names
// the libgcc built for exactly these options (the core, the FPU, the float ABI).
std::vector<std::string> LibgccQueryArguments(const DirectBuild& build);

struct LibgccLookup {
    std::string path;     // the libgcc for the options; "" when there is none
    std::string problem;  // why not, for a warning
};
// Asks the compiler. A name without a folder means the compiler has no such library.
LibgccLookup FindLibgcc(const DirectBuild& build, ProgramRunner& runner);
// The same for the C library: bin/arm-none-eabi-gcc <compiler options> -print-file-name=libc.a.
LibgccLookup FindLibc(const DirectBuild& build, ProgramRunner& runner);

// The archive of tarnwick's own position-independent routines that replace libgcc's
// where those cannot run in a CSUB, for the libgcc in use: on ARMv6-M (the RP2040's
// Cortex-M0+) libgcc's soft-float division reads a jump table of absolute addresses.
// "" when libgcc's own routines serve, or when `runtimeFolder` has no such archive.
std::string RuntimeArchiveFor(const std::string& libgcc, const std::string& runtimeFolder, char sep);
inline constexpr const char* kArmv6mRuntimeArchive = "libtarnwick-armv6m.a";

// C library routines that need an operating system (printf's, malloc's) end in
// undefined system calls: the routines the linker's errors name, each once, in order.
std::vector<std::string> SystemCallsIn(std::string_view linkerErrors);
// The line that says why they are missing and what to do instead.
std::string SystemCallNote(const std::vector<std::string>& calls);

// The maths-library routines that the linker's errors name as undefined ("undefined
// reference to `sin'"), each once, in order.
std::vector<std::string> LibmRoutinesIn(std::string_view linkerErrors);
// The line that says why they are missing and what to do instead.
std::string LibmNote(const std::vector<std::string>& routines);

}  // namespace tarnwick
