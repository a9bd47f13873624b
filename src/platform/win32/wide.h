#pragma once
#include <string>
#include <string_view>

// The core speaks UTF-8; Windows speaks UTF-16. These two cross the line.
namespace tarnwick::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace tarnwick::win32
