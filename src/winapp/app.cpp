// Tarnwick.exe: the dialog tool. One modal main window; when it ends, the program ends.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "platform/platform.h"
#include "platform/win32/ansi_code_page.h"
#include "platform/win32/batch_coding.h"
#include "platform/win32/batch_launcher.h"
#include "serial/serial_log.h"
#include "serial/serial_port.h"
#include "winapp/main_window.h"
#include "winapp/transfer.h"

namespace {
// The diagnostic log lives from program start to program end; its footer is written
// when the program ends.
tarnwick::SerialLog g_SerialLog(tarnwick::platform::MakeSerialLogHost(), std::make_unique<tarnwick::SystemClock>());
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace tarnwick;
    win32::UseWindowsAnsiCodePage();
    // Message boxes show UTF-8 text as it is: a name is shown as typed, not as escapes.
    SetMessagesTakeUtf8(true);
    // Windows may restart the tool after an update; nothing of a run is recovered.
    RegisterApplicationRestart(nullptr, 0);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // The folder picker is a shell dialog and wants OLE on this thread.
    OleInitialize(nullptr);

    const std::unique_ptr<BatchLauncher> launcher = win32::MakeBatchLauncher();
    const std::unique_ptr<BuildWatch> buildWatch = win32::MakeBuildWatch();
    const std::unique_ptr<Clipboard> clipboard = platform::MakeClipboard();
    winapp::Win32Transfer transfer;
    MainWindowServices services;
    services.transfer = &transfer;
    services.launcher = launcher.get();
    services.buildWatch = buildWatch.get();
    services.clipboard = clipboard.get();
    // A toolchain under "Program Files" can be neither written nor given a linker script:
    // the batch file then goes to the temporary folder and the package's script is used.
    services.programFolder = platform::ExecutableFolder();
    services.scriptFallbackFolder = win32::TemporaryFolder();
    services.batchCoding = &win32::ConsoleBatchCoding();
    services.listPorts = [] {
        std::vector<std::string> names;
        for (const SerialDeviceInfo& port : platform::ListSerialPorts()) names.push_back(port.device);
        return names;
    };
    {
        winapp::MainWindow window(services, &transfer, &g_SerialLog);
        window.DoModal();
    }
    OleUninitialize();
    return 0;
}
