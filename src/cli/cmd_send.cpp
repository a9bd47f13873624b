// tarnwick send [SOURCE.c | FILE.bas] [--board B] [--port P] [--baud N] [--test TEST.bas] [--run [--monitor [--timeout
// S]]] SEND DATA from the command line: the same bytes on the line as the Windows tool's button; with --monitor, the
// board's console afterwards, as tarnwick term shows it. Every board takes them alike: the CMM2 and the PicoMite both
// accept XMODEM RECEIVE "name" (only its R counts) and answer with the prompt "> "; the PicoMite's USB console talks
// only while DTR is asserted, which the port does from the moment it opens (on every platform), and starts each input
// line with ESC "[?7h", which the wait for the prompt passes over. The board only names the receiver in what send
// prints.
#include <CLI/CLI.hpp>

#include <cmath>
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

#include "cli/board_choice.h"
#include "cli/board_connection.h"
#include "cli/board_identity_check.h"
#include "cli/board_port.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/console_attach.h"
#include "cli/csub_address.h"
#include "cli/send_progress.h"
#include "common/clock.h"
#include "common/paths.h"
#include "common/read_file.h"
#include "console/board_texts.h"
#include "console/console_platform.h"
#include "console/csub_base_query.h"
#include "console/same_board.h"
#include "console/sent_csubs.h"
#include "csub/board_record.h"
#include "csub/csub_file_name.h"
#include "csub/fault_notes.h"
#include "serial/progress_loop.h"
#include "serial/send_data.h"
#include "serial/serial_log.h"
#include "serial/serial_port.h"
#include "settings/settings.h"

namespace tarnwick::cli {

namespace {

// Ctrl-C presses the progress dialog's Cancel (or stops the wait outside it); a second
// one ends the program at once.
ProgressLoop* volatile g_CancelTarget = nullptr;

extern "C" void OnInterrupt(int) {
    if (ProgressLoop* loop = g_CancelTarget) loop->RequestCancel();
    std::signal(SIGINT, SIG_DFL);
}

class ConsoleSendUi final : public SendDataUi {
public:
    ConsoleSendUi(ProgressObserver* observer, const Board& board) : loop_(observer), board_(board) {}
    void MainWindowMessage(const std::string& text) override { Print(SaidOfBoard(text, board_)); }
    void ErrorBox(const std::string& text) override { Print("ERROR: " + SaidOfBoard(text, board_)); }
    ProgressDialogHost& ProgressHost() override { return loop_; }
    bool CancelRequested() override { return loop_.CancelPending(); }
    ProgressLoop& Loop() { return loop_; }

private:
    static void Print(const std::string& text) {
        std::fflush(stdout);
        std::cerr << "\n" << text << "\n" << std::flush;
    }
    ProgressLoop loop_;
    const Board& board_;
};

struct SendOptions {
    std::string source, port, testFile, board;
    std::optional<std::int32_t> baud;
    bool run = false;
    bool monitor = false;
    bool noReconnect = false;
    std::optional<double> timeoutSeconds;
    std::string base;  // --base: where the CSUB lies on the board, for fault lines
};

namespace fs = std::filesystem;

// A file larger than a board's program memory is not looked into for its board.
constexpr std::uint64_t kMostBytesLookedAt = 16u << 20;

// A file the user named must be a plain file that is there.
void RequireRegularFile(const std::string& what, const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(PathFromUtf8(path), ec);
    if (!fs::exists(status)) throw UsageError{what + "no such file: " + path};
    if (!fs::is_regular_file(status)) throw UsageError{what + "not a regular file: " + path};
}

// The CSUB file of a C source must be there and newer than the source: an older one is
// what was built before the last change (or before a failed build).
std::optional<std::string> StaleCsubFile(const std::string& sourcePath, const std::string& csubPath) {
    std::error_code ec;
    const std::string source = FilePart(sourcePath), csub = FilePart(csubPath);
    const std::string build = "build it first (tarnwick merge " + source + " or tarnwick join " + source + ")";
    const auto sourceTime = fs::last_write_time(PathFromUtf8(sourcePath), ec);
    if (ec) return std::nullopt;  // no source to compare with
    const auto csubTime = fs::last_write_time(PathFromUtf8(csubPath), ec);
    if (ec) return "no " + csub + " beside " + source + ": " + build;
    if (csubTime < sourceTime) return csub + " is older than " + source + ": " + build;
    return std::nullopt;
}

// After RUN: the board's console. From a terminal as tarnwick term shows it, through a
// reset of the board too; from a script until the board shows its prompt again (the
// program ended) or --timeout passes, and a lost port ends it: a script must not hang on
// a board that never comes back.
int Monitor(SerialChannel& serial, const std::string& port, const LineSettings& line, const SendOptions& options,
            const FaultNotes& faults) {
    const bool terminal = platform::StandardInputIsTerminal();
    if (terminal) std::cerr << "The board's console on " << port << ": Ctrl-] ends; Ctrl-C goes to the board.\n";
    AttachOptions attach{.port = port, .takeKeys = terminal, .endAtPrompt = !terminal, .faults = &faults};
    if (terminal && !options.noReconnect) attach.reconnect = line;
    if (options.timeoutSeconds)
        attach.timeLimit = std::chrono::milliseconds(std::llround(*options.timeoutSeconds * 1000.0));
    const int code = AttachConsole(serial, attach);
    serial.Close();
    return code;
}

// What this send leaves for term and where: the file that went to the board on `port`, and
// where its CSUB `name` lies there when that is known. A memory that cannot be kept is said
// in a note: the send itself went well.
void RememberSent(const std::string& port, const std::string& csubPath, const std::string& name,
                  std::optional<std::uint32_t> base) {
    const SentCsub sent{BoardKey(SeeBoard(port, SystemPortLookup())), csubPath, name, base};
    if (const Status saved = SaveSentCsub(UserStateFolder(), sent); !saved)
        std::cerr << "note: what was sent is not remembered for term and where: " << saved.Error().message << "\n";
}

int Send(const SendOptions& options) {
    const Board* chosen = ChosenBoard(options.board);
    if (!chosen) return kExitError;
    SettingsRecord saved;  // built-in defaults when there is no settings file
    LoadSettingsFile(kSettingsFileName, saved, PlatformCodePage());

    // The file that goes: the CSUB file of a source, or a .bas file as it is (a CSUB file
    // or a program), under its own name on the board.
    std::string sendPath, sourcePath;
    if (!options.source.empty()) {
        const std::string path =
            Utf8FromPath(std::filesystem::absolute(PathFromUtf8(options.source)).lexically_normal());
        RequireRegularFile("", options.source);
        if (IsBasFileName(path)) {
            sendPath = path;
        } else {
            sendPath = FolderPart(path) + CsubFileName(BaseName(path));
            sourcePath = path;
        }
    } else {
        sourcePath = saved.sourceFile;
        if (saved.sourceName.empty())
            throw UsageError{"no source file: give SOURCE.c or FILE.bas, or choose one with tarnwick config"};
        sendPath = saved.sourceFolder + CsubFileName(saved.sourceName);
    }
    const std::string& csubPath = sendPath;
    // The board the file was built for, when the build recorded it, counts over the saved
    // one: it is what the CSUB's code runs on. A --board that says otherwise is warned of.
    std::string chosenHow = HowBoardChosen(options.board);
    const Board* board = chosen;
    if (FileBytes bytes; ReadWholeFile(sendPath, bytes, kMostBytesLookedAt) == ReadStatus::Ok) {
        if (const Board* recorded = RecordedBoard(bytes.View()); recorded && recorded != chosen) {
            if (!options.board.empty()) {
                std::cerr << "warning: " << FilePart(sendPath) << " was built for " << recorded->title << " ("
                          << recorded->name << "), not for " << chosen->title << " (--board " << options.board
                          << "): the CSUB would fault or do wrong there\n";
            } else {
                board = recorded;
                chosenHow = "as " + FilePart(sendPath) + " records";
            }
        }
    }
    if (const std::string problem = send_text::RemoteNameProblem(FilePart(sendPath)); !problem.empty())
        throw UsageError{problem};
    if (!sourcePath.empty()) {
        if (const auto stale = StaleCsubFile(sourcePath, csubPath)) {
            std::cerr << "tarnwick: " << *stale << "\n";
            return kExitError;
        }
    }
    const PortChoice choice = ChooseBoardPort(options.port, saved.comPort);
    if (choice.port.empty()) return choice.exitCode;
    const std::string port = choice.port;
    const std::int32_t baud = options.baud.value_or(saved.baudRate);
    const std::optional<std::uint32_t> base =
        options.base.empty() ? std::nullopt : std::optional(ParseHexAddress(options.base, "--base: "));
    std::string testFile;
    if (!options.testFile.empty()) {
        RequireRegularFile("--test: ", options.testFile);
        testFile = Utf8FromPath(std::filesystem::absolute(PathFromUtf8(options.testFile)));
    }

    // The diagnostic log of the run, in the system's temporary folder.
    SerialLog log(platform::MakeSerialLogHost(), std::make_unique<SystemClock>());
    log.Begin(platform::SerialLogFolder(), kSerialLogPrefix);

    std::error_code ec;
    std::uint64_t csubFileSize = std::filesystem::file_size(PathFromUtf8(csubPath), ec);
    if (ec) csubFileSize = 0;
    ConsoleTransferView progress(std::cout, TARNWICK_ISATTY(1) != 0, board);
    ConsoleSendUi ui(&progress, *board);
    SerialChannel serial(platform::MakeSerialPort());
    // A PicoMite's fault is placed in the CSUB only when its place on the board is known:
    // without --base it is asked between LOAD and RUN. (The CMM2 prints no fault line.)
    const std::string locate = options.monitor && !base && board->id != BoardId::Cmm2
                                   ? FaultNotes(csubPath, std::nullopt).OnlyCsubName()
                                   : std::string();
    const SendRequest request{.csubPath = csubPath,
                              .port = port,
                              .baudRate = baud,
                              .testFile = testFile,
                              .addTestCode = !testFile.empty(),
                              .runOnLoad = options.run && locate.empty(),
                              .csubFileSize = csubFileSize};
    std::cout << "Sending " << csubPath << " to " << board->title << " on " << port << " ("
              << platform::SerialDeviceName(port) << ") at " << baud << " baud" << std::endl;
    g_CancelTarget = &ui.Loop();
    std::signal(SIGINT, OnInterrupt);
    // Asked on the line the send then uses, which wakes the board for it anyway; a Ctrl-C
    // meanwhile is the send's cancel.
    // A running program would take XMODEM RECEIVE as its input, and the transfer's own
    // waits would take many seconds to tell: the prompt is looked for first, as files does.
    const std::optional<PromptEnd> woken = WarnIfOtherBoard(
        serial, port, baud, *board, chosenHow, [&ui] { return ui.Loop().CancelPending(); }, kBoardWakeMs);
    if (woken == PromptEnd::TimedOut || woken == PromptEnd::Stopped) {
        std::signal(SIGINT, SIG_DFL);
        g_CancelTarget = nullptr;
        serial.Close();
        if (woken == PromptEnd::Stopped) {
            std::cerr << send_text::kUserCancelled << "\n";
            return 130;
        }
        std::cerr << "tarnwick: " << NoPromptMessage(port, baud) << "\n";
        return kExitError;
    }
    const SendDataResult result = SendCsub(serial, ui, request);
    std::signal(SIGINT, SIG_DFL);
    g_CancelTarget = nullptr;
    if (result.outcome == SendOutcome::Done && options.monitor) {
        std::optional<std::uint32_t> placed = base;
        if (!locate.empty()) {
            const CsubBaseAnswer answer = LoadLocateAndRun(serial, FilePart(csubPath), locate);
            std::cerr << (answer.base ? "tarnwick: " : "note: ") << DescribeCsubBase(answer, locate) << "\n";
            placed = answer.base;
        }
        RememberSent(port, csubPath, locate.empty() ? FaultNotes(csubPath, std::nullopt).OnlyCsubName() : locate,
                     placed);
        std::cout << "RUN typed" << std::endl;
        return Monitor(serial, port, {.baudRate = static_cast<std::uint32_t>(baud)}, options,
                       FaultNotes(csubPath, placed, Addr2LineFinder("")));
    }
    serial.Close();

    switch (result.outcome) {
        case SendOutcome::Done:
            if (options.run) std::cout << "RUN typed" << std::endl;
            RememberSent(port, csubPath, FaultNotes(csubPath, std::nullopt).OnlyCsubName(), base);
            return kExitOk;
        case SendOutcome::Cancelled: return 130;
        case SendOutcome::NameRefused: return kExitUsage;
        case SendOutcome::PortNotOpened:
            // The Windows tool's message names no reason; the system's goes on the next line.
            std::cerr << serial.PortError() << "\n";
            return kExitError;
        default: return kExitError;
    }
}

// Seconds, more than none and at most a week (a program that long is not waited for).
CLI::Validator TimeoutSeconds() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double seconds = 0;
            std::size_t used = 0;
            try {
                seconds = std::stod(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used != text.size() || !(seconds > 0) || seconds > 604800)
                return "--timeout " + text + ": give seconds, a number above 0 and at most 604800 (a week)";
            return "";
        },
        "SECONDS");
}

}  // namespace

void RegisterSend(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<SendOptions>();
    CLI::App* cmd = app.add_subcommand("send",
                                       "Send <name>_CSub.bas, or a program holding its blocks, to the CMM2 over the "
                                       "serial line with XMODEM (SEND DATA)");
    cmd->add_option("SOURCE", options->source,
                    "The C source (its <name>_CSub.bas beside it is sent), or a .bas file sent under its own name: "
                    "a <name>_CSub.bas file or a program (default: the saved source file)");
    AddPortOption(cmd, options->port);
    AddBaudOption(cmd, options->baud);
    cmd->add_option("--test", options->testFile, "A BASIC test program sent in front of the CSUB file (ADD TEST CODE)");
    CLI::Option* run =
        cmd->add_flag("--run", options->run, "Type RUN \"<the file's name>\" after the transfer (RUN ON LOAD)");
    CLI::Option* monitor =
        cmd->add_flag("--monitor", options->monitor,
                      "After RUN, show the board's console: from a terminal until Ctrl-], from a script until the "
                      "board's prompt \"> \" (exit status 0)")
            ->needs(run);
    AddNoReconnectFlag(cmd, options->noReconnect)->needs(monitor);
    cmd->add_option("--timeout", options->timeoutSeconds,
                    "With --monitor: give up after S seconds without the prompt (exit status 1)")
        ->type_name("S")
        ->check(TimeoutSeconds())
        ->needs(monitor);
    AddBaseOption(cmd, options->base, monitor);
    AddBoardOption(cmd, options->board);
    cmd->callback([options, &exitCode] { exitCode = Send(*options); });
}

}  // namespace tarnwick::cli
