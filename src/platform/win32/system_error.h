#pragma once
#include <cstdint>
#include <string>

namespace tarnwick::win32 {

// The system's text for an error code (FormatMessageW, from the system, in the user's
// default language), as UTF-8 and exactly as the system gives it, line break included;
// "" when the system has none.
std::string SystemErrorText(std::uint32_t code);

// The same text on one line, followed by the code: "Access is denied. (error 5)".
std::string DescribeSystemError(std::uint32_t code);

}  // namespace tarnwick::win32
