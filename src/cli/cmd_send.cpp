// tarnwick send [SOURCE.c | FILE.bas] [--port P] [--baud N] [--test TEST.bas] [--run]
// SEND DATA from the command line: the same bytes on the line as the Windows tool's button.
#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#ifdef _WIN32
#include <io.h>
#define TARNWICK_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define TARNWICK_ISATTY(fd) ::isatty(fd)
#endif

#include "app/settings.h"
#include "cli/cli_support.h"
#include "common/clock.h"
#include "common/paths.h"
#include "serial/debug_dump.h"
#include "serial/progress_loop.h"
#include "serial/send_data.h"
#include "serial/serial_port.h"

namespace tarnwick::cli {

namespace {

// Ctrl-C presses the progress dialog's Cancel; a second one ends the program at once.
ProgressLoop* volatile g_CancelTarget = nullptr;

extern "C" void OnInterrupt(int) {
    if (ProgressLoop* loop = g_CancelTarget) loop->RequestCancel();
    std::signal(SIGINT, SIG_DFL);
}

// The progress dialog on a terminal: one redrawn line; elsewhere, plain lines.
class ConsoleProgress final : public ProgressObserver {
public:
    explicit ConsoleProgress(bool terminal) : m_Terminal(terminal) {}

    void OnCaption(const std::string& text) override {
        if (text == m_Caption) return;
        m_Caption = text;
        Line(text);
    }
    void OnStatus(const std::string& text) override {
        if (text.rfind("Sending.Packet", 0) == 0) {
            if (m_Blocks++ == 0) m_Start = std::chrono::steady_clock::now();
            m_LastBlockStatus = text;
            if (m_Terminal) Draw();
            return;
        }
        if (text.empty()) return;
        m_LastBlockStatus.clear();  // "Done !!" and the like: no block line after them
        Line(text);
    }
    void OnProgress(int position) override {
        m_Percent = position > 100 ? 100 : position;
        if (m_Terminal) {
            if (!m_LastBlockStatus.empty()) Draw();
        } else if (!m_LastBlockStatus.empty() && m_Percent / 10 != m_LastTenth) {
            m_LastTenth = m_Percent / 10;
            std::printf("%s, %d%%\n", m_LastBlockStatus.c_str(), m_Percent);
            std::fflush(stdout);
        }
    }

private:
    void Line(const std::string& text) {
        if (m_Drawn) std::printf("\n");
        m_Drawn = false;
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
    void Draw() {
        constexpr int kWidth = 30;
        const int filled = m_Percent * kWidth / 100;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
        const double rate = seconds > 0.05 ? (m_Blocks - 1) * 128.0 / seconds : 0.0;
        std::printf("\r[%s%s] %3d%%  block %d  %.0f bytes/s   ", std::string(filled, '#').c_str(),
                    std::string(kWidth - filled, '.').c_str(), m_Percent, m_Blocks, rate);
        std::fflush(stdout);
        m_Drawn = true;
    }

    bool m_Terminal;
    bool m_Drawn = false;
    std::string m_Caption, m_LastBlockStatus;
    int m_Blocks = 0, m_Percent = 0, m_LastTenth = -1;
    std::chrono::steady_clock::time_point m_Start;
};

class ConsoleSendUi final : public SendDataUi {
public:
    explicit ConsoleSendUi(ProgressObserver* observer) : m_Loop(observer) {}
    void MainWindowMessage(const std::string& text) override { Print(text); }
    void ErrorBox(const std::string& text) override { Print("ERROR: " + text); }
    ProgressDialogHost& ProgressHost() override { return m_Loop; }
    ProgressLoop& Loop() { return m_Loop; }

private:
    static void Print(const std::string& text) {
        std::fflush(stdout);
        std::cerr << "\n" << text << "\n" << std::flush;
    }
    ProgressLoop m_Loop;
};

struct SendOptions {
    std::string source, port, testFile;
    std::optional<std::int32_t> baud;
    bool run = false;
};

int Send(const SendOptions& options) {
    SettingsRecord saved;  // built-in defaults when there is no settings file
    LoadSettingsFile(kSettingsFileName, saved, PlatformCodePage());

    std::string folder, name;
    if (!options.source.empty()) {
        const std::string path =
            Utf8FromPath(std::filesystem::absolute(PathFromUtf8(options.source)).lexically_normal());
        folder = FolderPart(path);
        const std::string file = FilePart(path);
        if (EndsWith(file, ".bas")) {
            if (!EndsWith(file, "_CSub.bas") || file.size() == 9)
                throw UsageError{"a .bas file to send must be named <name>_CSub.bas, as the CMM2 gets it: " + file};
            name = file.substr(0, file.size() - 9);
        } else {
            name = BaseName(path);
        }
    } else {
        folder = saved.m_SourceFolder;
        name = saved.m_SourceName;
        if (name.empty()) throw UsageError{"no source file: give SOURCE.c or FILE.bas, or choose one with tarnwick config"};
    }
    const std::string port = options.port.empty() ? PlatformCodePage().FromAnsi(saved.m_ComPort) : options.port;
    const std::int32_t baud = options.baud.value_or(saved.m_BaudRate);
    std::string testFile;
    if (!options.testFile.empty())
        testFile = Utf8FromPath(std::filesystem::absolute(PathFromUtf8(options.testFile)));

    // The diagnostic log of the run, in the system's temporary folder.
    CDebugDump log(platform::MakeDebugDumpHost(), std::make_unique<SystemClock>());
    log.Begin(platform::DebugDumpFolder(), "SerialIO", "tarnwick send");

    std::error_code ec;
    std::uint64_t csubFileSize = std::filesystem::file_size(PathFromUtf8(folder + name + "_CSub.bas"), ec);
    if (ec) csubFileSize = 0;
    std::int32_t packetCount = 0;
    int portOpen = 0;
    const bool terminal = TARNWICK_ISATTY(1) != 0;
    ConsoleProgress progress(terminal);
    ConsoleSendUi ui(&progress);
    CSerialCommHelper serial(platform::MakeSerialPort());
    SendDataContext ctx{.m_Serial = serial,
                        .comPort = PlatformCodePage().ToAnsi(port),
                        .baudRate = baud,
                        .sourceFolder = folder,
                        .sourceName = name,
                        .testFile = testFile,
                        .addTestCode = !testFile.empty(),
                        .runOnLoad = options.run,
                        .m_CsubFileSize = csubFileSize,
                        .m_PacketCount = packetCount,
                        .m_PortOpen = portOpen,
                        .ui = ui};
    std::printf("Sending %s%s_CSub.bas to the CMM2 on %s (%s) at %d baud\n", folder.c_str(), name.c_str(), port.c_str(),
                platform::SerialDeviceName(port).c_str(), static_cast<int>(baud));
    std::fflush(stdout);

    g_CancelTarget = &ui.Loop();
    std::signal(SIGINT, OnInterrupt);
    const SendOutcome outcome = OnSendData(ctx);
    std::signal(SIGINT, SIG_DFL);
    g_CancelTarget = nullptr;
    if (portOpen) serial.Close();

    switch (outcome) {
        case SendOutcome::Done:
            if (options.run) std::printf("RUN typed\n");
            return kExitOk;
        case SendOutcome::Cancelled:
            return 130;
        default:
            return kExitError;
    }
}

}  // namespace

void RegisterSend(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<SendOptions>();
    CLI::App* cmd = app.add_subcommand(
        "send", "Send <name>_CSub.bas to the CMM2 over the serial line with XMODEM (SEND DATA)");
    cmd->add_option("SOURCE", options->source,
                    "The C source (its <name>_CSub.bas beside it is sent) or a <name>_CSub.bas file "
                    "(default: the saved source file)");
    cmd->add_option("--port", options->port, "Serial port: COMn (= /dev/ttyS<n-1>) or a device path (default: saved, COM3)");
    cmd->add_option("--baud", options->baud, "Baud rate (default: saved, 115200)")->check(CLI::PositiveNumber);
    cmd->add_option("--test", options->testFile, "A BASIC test program sent in front of the CSUB file (ADD TEST CODE)");
    cmd->add_flag("--run", options->run, "Type RUN \"<name>_CSub.bas\" after the transfer (RUN ON LOAD)");
    cmd->callback([options, &exitCode] { exitCode = Send(*options); });
}

}  // namespace tarnwick::cli
