#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// Every front end names a CSUB file the same way: "<stem>_CSub.bas", where the stem is
// the base name of the C source or the ELF file it was made from. The board gets the
// file under this name too.
inline constexpr std::string_view kCsubFileSuffix = "_CSub.bas";

// How the suffix is matched: as written, or with ASCII letters in any case (a name the
// user typed on a system whose file names ignore case).
enum class SuffixCase { Exact, AnyCase };

// "<stem>_CSub.bas".
std::string CsubFileName(std::string_view stem);
// The CSUB file beside a source or ELF file: "dir/crc.c" -> "dir/crc_CSub.bas".
std::string CsubFileBeside(std::string_view path);
// The stem of a CSUB file's name: "crc" for "crc_CSub.bas"; nothing for a name without
// the suffix, or with nothing before it.
std::optional<std::string> CsubFileStem(std::string_view fileName, SuffixCase match = SuffixCase::Exact);

// Whether a file name ends with ".bas", in any case (the boards' file names ignore case):
// a BASIC file, a CSUB file or a program, that goes to the board as it is.
bool IsBasFileName(std::string_view path);

}  // namespace tarnwick
