#include <windows.h>
#include <tlhelp32.h>

#include <map>
#include <set>

#include "platform/win32/batch_launcher.h"
#include "platform/win32/wide.h"

namespace tarnwick::win32 {
namespace {

// The programs of the GNU Arm toolchain; the compiler driver outlives the
// cc1/as it starts, so watching the driver and the linker is enough.
bool IsToolchainProgram(const wchar_t* exe) { return _wcsnicmp(exe, L"arm-none-eabi-", 14) == 0; }

class WindowsBuildWatch final : public BuildWatch {
public:
    bool ElfComplete(const std::string& elfPath) override {
        // The linker holds the file open while it writes; opened without sharing, the
        // open succeeds only once nobody else has it.
        HANDLE file =
            CreateFileW(Wide(elfPath).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        LARGE_INTEGER size{};
        const bool hasContent = GetFileSizeEx(file, &size) && size.QuadPart > 0;
        CloseHandle(file);
        return hasContent;
    }

    bool ToolchainRunning(std::uint32_t scriptProcessId) override {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return false;
        std::multimap<DWORD, PROCESSENTRY32W> byParent;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry))
            byParent.emplace(entry.th32ParentProcessID, entry);
        CloseHandle(snapshot);
        // Walk the tree below the script's interpreter.
        std::set<DWORD> seen{scriptProcessId};
        std::vector<DWORD> todo{scriptProcessId};
        while (!todo.empty()) {
            const DWORD parent = todo.back();
            todo.pop_back();
            const auto [first, last] = byParent.equal_range(parent);
            for (auto it = first; it != last; ++it) {
                if (IsToolchainProgram(it->second.szExeFile)) return true;
                if (seen.insert(it->second.th32ProcessID).second) todo.push_back(it->second.th32ProcessID);
            }
        }
        return false;
    }

    std::uint64_t NowMs() override { return GetTickCount64(); }
    void SleepMs(std::uint32_t milliseconds) override { Sleep(milliseconds); }
};

}  // namespace

std::unique_ptr<BuildWatch> MakeBuildWatch() { return std::make_unique<WindowsBuildWatch>(); }

}  // namespace tarnwick::win32
