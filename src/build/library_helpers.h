#pragma once
// The libraries a CSUB may and may not take code from. libgcc holds the routines the
// compiler calls for what the processor has no instruction for (64-bit division and
// shifts, conversions between double and 64-bit integers, floating point on a core
// without an FPU): position-independent code without state, linked after the object so
// that the CSUB carries what it calls. The maths library (libm) is never linked.
#include <string>
#include <string_view>
#include <vector>

#include "build/direct_build.h"
#include "common/program_runner.h"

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

// The maths-library routines that the linker's errors name as undefined ("undefined
// reference to `sin'"), each once, in order.
std::vector<std::string> LibmRoutinesIn(std::string_view linkerErrors);
// The line that says why they are missing and what to do instead.
std::string LibmNote(const std::vector<std::string>& routines);

}  // namespace tarnwick
