#pragma once
#include "common/text.h"

namespace tarnwick::win32 {

// The system's "ANSI" code page (CP_ACP). Characters it cannot hold become its
// default character; the 8-bit text stops at the first NUL, so none gets inside.
class WindowsAnsiCodePage final : public AnsiCodePage {
public:
    std::string ToAnsi(std::string_view utf8) const override;
    std::string FromAnsi(std::string_view ansi) const override;
};

// Makes the Windows ANSI code page the one PlatformCodePage() returns; front ends call it first.
void UseWindowsAnsiCodePage();

}  // namespace tarnwick::win32
