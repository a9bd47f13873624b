// The diagnostic log on Windows: C:\Temp\, a file others may open while we write it.
#include "serial/serial_log.h"

#include <windows.h>
#include <share.h>

#include <cstdio>

#include "platform/win32/wide.h"

namespace tarnwick {
namespace {

class WindowsDebugDumpHost final : public SerialLogHost {
public:
    std::string ComputerName() override {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = static_cast<DWORD>(std::size(name));
        if (!GetComputerNameW(name, &size)) return "";
        return win32::Utf8(std::wstring(name, size));
    }

    std::FILE* CreateLogFile(const std::string& utf8Path) override {
        return _wfsopen(win32::Wide(utf8Path).c_str(), L"wb", _SH_DENYNO);
    }

    // C:\Temp is the machine's: a plain file that is no link (reparse point) is taken as ours.
    bool IsOwnPlainFile(const std::string& utf8Path) override {
        const DWORD attributes = GetFileAttributesW(win32::Wide(utf8Path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    }
};

}  // namespace

namespace platform {

std::unique_ptr<SerialLogHost> MakeSerialLogHost() { return std::make_unique<WindowsDebugDumpHost>(); }

std::string SerialLogFolder() { return "c:\\Temp\\"; }

}  // namespace platform
}  // namespace tarnwick
