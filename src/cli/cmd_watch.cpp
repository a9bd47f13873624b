// tarnwick watch SOURCE.c [--join | --name NAME] [--board B] [--into PROGRAM.bas] [--port P] [--baud N] [--run]:
// builds and converts on every save of the source, one status line per build; with --into,
// puts the blocks into the program; with a port, sends each good build (the program, when
// there is one: that is what runs), and with --run runs it and shows what it prints until
// the next save.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/board_choice.h"
#include "cli/board_identity_check.h"
#include "cli/board_port.h"
#include "cli/build_and_convert.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/csub_address.h"
#include "cli/program_into.h"
#include "common/clock.h"
#include "common/paths.h"
#include "console/board_output.h"
#include "console/board_texts.h"
#include "console/build_error.h"
#include "console/console_platform.h"
#include "console/csub_base_query.h"
#include "console/same_board.h"
#include "console/save_watch.h"
#include "csub/csub_file_name.h"
#include "csub/fault_notes.h"
#include "serial/progress_loop.h"
#include "serial/send_data.h"
#include "settings/settings.h"

namespace tarnwick::cli {

namespace {

struct WatchOptions {
    BuildOptions build;
    bool join = false;
    std::string board;  // as given to --board; "" for the saved one
    std::string port;
    std::optional<std::int32_t> baud;
    bool run = false;
    std::string base;  // --base: where the CSUB lies on the board, for fault lines
    std::string into;  // --into PROGRAM.bas, absolute; or ""
};

// "[12:03:05] ", for the status lines of a long watch.
std::string TimeTag() {
    SystemClock clock;
    const std::tm now = clock.LocalNow();
    char text[16];
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d] ", now.tm_hour, now.tm_min, now.tm_sec);
    return text;
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// SEND DATA's boxes and progress dialog, for a watch: the messages are collected for the
// status line, and a stop signal presses Cancel.
class WatchSendUi final : public SendDataUi {
public:
    // `board`: the board the texts name in place of the CMM2 (nullptr: as they are).
    explicit WatchSendUi(const Board* board) : board_(board) {}
    void MainWindowMessage(const std::string& text) override { Note(text); }
    void ErrorBox(const std::string& text) override { Note(text); }
    ProgressDialogHost& ProgressHost() override { return loop_; }
    bool CancelRequested() override { return platform::StopSignals::Caught() != 0; }
    ProgressLoop& Loop() { return loop_; }
    std::string Messages() {
        std::lock_guard<std::mutex> guard(lock_);
        return messages_;
    }

private:
    void Note(const std::string& text) {  // ErrorBox comes from the transfer's worker thread
        std::lock_guard<std::mutex> guard(lock_);
        messages_ += (messages_.empty() ? "" : "; ") + OneLine(board_ ? SaidOfBoard(text, *board_) : text);
    }
    const Board* board_;
    std::mutex lock_;
    std::string messages_;
    ProgressLoop loop_;
};

class Watch {
public:
    // `board`: the board sent to (nullptr when not known). A PicoMite prints fault lines: without --base each
    // run asks where the CSUB lies, between LOAD and RUN.
    Watch(const WatchOptions& options, std::string port, std::int32_t baud, const Board* board)
        : options_(options),
          port_(std::move(port)),
          baud_(baud),
          sentTo_(board),
          locateCsub_(board && board->id != BoardId::Cmm2 && options.run && options.base.empty()),
          serial_(platform::MakeSerialPort()),
          pump_(serial_, [this](std::string_view bytes) { return Print(bytes); },
                {.endAtPrompt = true, .endAtFault = true, .onReport = [this](const BoardReport& report) {
                     Report(report);
                 }}) {
        if (!options_.base.empty()) base_ = ParseHexAddress(options_.base, "--base: ");
        if (!port_.empty()) board_ = SeeBoard(port_, SystemPortLookup());
    }

    // Until a stop signal.
    void Run() {
        const std::string source = options_.build.source;
        std::cout << "Watching " << source << ": a build on every save"
                  << (options_.into.empty() ? "" : ", put into " + FilePart(options_.into))
                  << (port_.empty() ? "" : ", sent to " + port_) << (options_.run ? " and run" : "") << ". Ctrl-C ends."
                  << std::endl;
        auto waiter = platform::MakeChangeWaiter(source);
        SteadyWatchClock clock;
        const auto gone = [&] {
            if (midLine_.exchange(false)) std::cout << "\n";
            std::cout << TimeTag() << source << " is gone (removed, or its folder was): waiting for it to come back"
                      << std::endl;
        };
        SaveWatch watch(
            *waiter, clock, [&] { return ReadFileStamp(source); }, [this] { Cycle(); }, 300, gone);
        watch.Run();
        pump_.Stop();
        if (midLine_.exchange(false)) std::cout << "\n";
        serial_.Close();
    }

private:
    // The program's output, as it comes (on the pump's thread).
    bool Print(std::string_view bytes) {
        if (bytes.empty()) return true;
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        midLine_ = bytes.back() != '\n';
        return static_cast<bool>(std::cout);
    }

    // A fault line of the program sent last: where its PC and LR lie in what was built.
    void Report(const BoardReport& report) {
        if (report.kind != BoardReport::Kind::Fault) return;  // an error's line says all
        if (midLine_.exchange(false)) std::cout << "\n";
        for (const std::string& line :
             FaultNotes(sentCsub_, base_, Addr2LineFinder(options_.build.toolchain)).Describe(report.pc, report.lr))
            std::cout << TimeTag() << line << "\n";
        std::cout.flush();
    }

    void Cycle() {
        // The program sent last has not shown the prompt again: it is still running. (A
        // pump stopped by a cycle whose build failed says nothing new.)
        if (const OutputEnd end = pump_.End(); end != OutputEnd::Stopped) programRunning_ = end == OutputEnd::Running;
        pump_.Stop();
        if (midLine_.exchange(false)) std::cout << "\n";  // the prompt "> ", or a line cut short

        if (serial_.PortFailed()) serial_.Close();  // the next send opens it again
        ConversionResult built;
        if (!Build(built)) return;
        // What goes to the board: the program that holds the blocks, else the CSUB file.
        std::string sent = built.outputPath;
        if (!options_.into.empty()) {
            if (!PutIntoProgram(built.outputPath)) return;
            sent = options_.into;
        }
        if (port_.empty() || platform::StopSignals::Caught() != 0) return;
        FollowBoard();
        if (programRunning_ && !serial_.PortFailed()) StopProgram();
        programRunning_ = false;
        if (Send(sent, built.outputPath) && options_.run) {
            sentCsub_ = built.outputPath;  // what a fault line is decoded against, also with --into
            pump_.Start();
        }
    }

    // A board that reset can come back under another name (a PicoMite after a fault or an
    // OPTION, while something still held its old node): it is found as term finds it, by
    // its USB serial number, and the sends go there from now on.
    void FollowBoard() {
        const PortLookup system = SystemPortLookup();
        if (system.present(port_)) return;
        const std::string now = SameBoardPort(board_, system);
        if (now.empty() || now == port_) return;
        if (serial_.State() != ChannelState::Closed) serial_.Close();
        port_ = now;
        std::cout << TimeTag() << "the board is back on " << port_ << std::endl;
    }

    // One status line: what changed in the program, or why it was not changed (the
    // program may be in the middle of an edit: the next save tries again).
    bool PutIntoProgram(const std::string& csubPath) {
        const IntoOutcome outcome = PutBuildIntoProgram(options_.into, csubPath);
        std::cout << TimeTag() << outcome.line;
        if (!outcome.warning.empty()) std::cout << "; " << outcome.warning;
        std::cout << std::endl;
        return outcome.changed;
    }

    // A running program leaves the console deaf to XMODEM RECEIVE: Ctrl-C stops it, as it
    // does at the board's keyboard (what it prints meanwhile is drained by the send).
    void StopProgram() {
        const char ctrlC = 0x03;
        serial_.Write(&ctrlC, 1);
        std::cout << TimeTag() << "the program was still running: Ctrl-C typed to stop it" << std::endl;
    }

    // One status line: the file and its size, or the first error.
    bool Build(ConversionResult& result) {
        const auto start = std::chrono::steady_clock::now();
        int code = kExitError;
        std::string usage, output;
        {
            const auto capture = platform::CaptureStandardOutput();
            try {
                code = BuildAndConvert(options_.build, options_.join ? Layout::Join : Layout::Merge, &result);
            } catch (const UsageError& e) {
                usage = e.message;
            }
            output = capture->Finish();
        }
        // A problem of the command line shows at the first build: every later one would fail alike.
        if (!usage.empty() && firstBuild_) throw UsageError{usage};
        firstBuild_ = false;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (code != kExitOk || result.outputPath.empty()) {
            std::cout << TimeTag() << "build failed: " << (usage.empty() ? FirstBuildError(output) : usage)
                      << std::endl;
            return false;
        }
        char line[200];
        std::snprintf(line, sizeof line, "built %s: %llu bytes in %.2f s", FilePart(result.outputPath).c_str(),
                      static_cast<unsigned long long>(result.fileSize), seconds);
        std::cout << TimeTag() << line;
        if (!result.warnings.empty())
            std::cout << "; " << result.warnings.size()
                      << (result.warnings.size() == 1 ? " warning: " : " warnings, the first: ")
                      << OneLine(result.warnings.front());
        std::cout << std::endl;
        return true;
    }

    // `path` goes to the board; `csubPath` holds the CSUB just built (the same file without --into).
    bool Send(const std::string& path, const std::string& csubPath) {
        WatchSendUi ui(sentTo_);
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(PathFromUtf8(path), ec);
        const std::string locate = locateCsub_ ? FaultNotes(csubPath, std::nullopt).OnlyCsubName() : "";
        const SendRequest request{.csubPath = path,
                                  .port = port_,
                                  .baudRate = baud_,
                                  .runOnLoad = options_.run && locate.empty(),
                                  .csubFileSize = ec ? 0 : static_cast<std::uint64_t>(size)};
        // A stop signal presses the progress dialog's Cancel.
        std::atomic<bool> done{false};
        std::thread cancel([&] {
            while (!done.load()) {
                if (platform::StopSignals::Caught() != 0) ui.Loop().RequestCancel();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const SendDataResult result = SendCsub(serial_, ui, request);
        done = true;
        cancel.join();
        if (result.outcome == SendOutcome::Done) {
            if (!locate.empty()) {
                const CsubBaseAnswer answer = LoadLocateAndRun(serial_, FilePart(path), locate);
                base_ = answer.base;  // the place moves with the program: asked at each run
                std::cout << TimeTag() << DescribeCsubBase(answer, locate) << std::endl;
            }
            std::cout << TimeTag() << "sent to " << port_ << (options_.run ? "; RUN typed" : "") << std::endl;
            return true;
        }
        if (platform::StopSignals::Caught() != 0) std::cout << "\n";  // after the terminal's ^C
        std::string why = ui.Messages();
        if (result.outcome == SendOutcome::PortNotOpened) why += ": " + OneLine(serial_.PortError());
        std::cout << TimeTag() << "not sent: " << why << std::endl;
        serial_.Close();
        return false;
    }

    const WatchOptions& options_;
    std::string port_;  // where the board is now
    BoardSeen board_;   // the board as it was seen at the start
    std::int32_t baud_;
    const Board* sentTo_;  // the board the texts name
    bool locateCsub_;      // ask where the CSUB lies at each run
    SerialChannel serial_;
    BoardOutputPump pump_;
    std::atomic<bool> midLine_{false};  // the board's output so far ends inside a line
    bool firstBuild_ = true;
    bool programRunning_ = false;  // the program sent last may still run on the board
    std::string sentCsub_;         // its .bas file
    std::optional<std::uint32_t> base_;
};

int RunWatch(CLI::App* cmd, WatchOptions& options) {
    RequireBuildSource(options.build.source);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(PathFromUtf8(options.build.source), ec))
        throw UsageError{"no such source file: " + options.build.source};
    const Layout layout = options.join ? Layout::Join : Layout::Merge;
    if (!TakeSavedChoices(cmd, options.build, options.board, layout)) return kExitError;
    if (layout == Layout::Merge) MergeCsubName(options.build);  // a name MMBasic refuses ends the watch now
    // Absolute from here on: the folder the watch was started in may be removed and made
    // again (a checkout), and a relative name would then name the old folder.
    options.build.source = Utf8FromPath(std::filesystem::absolute(PathFromUtf8(options.build.source)));
    if (!options.build.toolchain.empty())
        options.build.toolchain = Utf8FromPath(std::filesystem::absolute(PathFromUtf8(options.build.toolchain)));

    if (!options.into.empty()) {
        if (const auto problem = IntoProgramProblem(options.into, options.build.source)) {
            std::cerr << "tarnwick: " << *problem << "\n";
            return kExitError;
        }
        options.into = Utf8FromPath(std::filesystem::absolute(PathFromUtf8(options.into)));
    }
    // The board gets the program under its own name: one it cannot take ends the watch now.
    const std::string sent = options.into.empty() ? CsubFileBeside(options.build.source) : options.into;
    if (const std::string problem = send_text::RemoteNameProblem(FilePart(sent));
        !problem.empty() && (!options.port.empty() || options.run))
        throw UsageError{problem};

    SettingsRecord saved;
    LoadSettingsFile(kSettingsFileName, saved, PlatformCodePage());
    std::string port;
    const Board* sentTo = nullptr;
    if (!options.port.empty() || options.run) {
        const PortChoice choice = ChooseBoardPort(options.port, saved.comPort);
        if (choice.port.empty()) return choice.exitCode;
        port = choice.port;
        // Once, before the first build: the board does not change while the watch runs, and
        // later it may be running the program sent last.
        if (const Board* board = ChosenBoard(options.board)) {
            sentTo = board;
            SerialChannel line(platform::MakeSerialPort());
            WarnIfOtherBoard(line, port, options.baud.value_or(saved.baudRate), *board, HowBoardChosen(options.board));
            line.Close();
        }
    }
    {
        platform::StopSignals signals;
        Watch(options, port, options.baud.value_or(saved.baudRate), sentTo).Run();
    }
    std::cout << "\nThe watch has ended." << std::endl;
    platform::StopSignals::Reraise();
    return kExitOk;
}

}  // namespace

void RegisterWatch(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<WatchOptions>();
    CLI::App* cmd = app.add_subcommand("watch", "Build and convert on every save of a C source (and send, and run)");
    cmd->add_option("SOURCE", options->build.source, "The C source file")->required();
    CLI::Option* join = cmd->add_flag("--join", options->join, "One CSUB per function (default: all as one, MERGE)");
    cmd->add_option("--name", options->build.name,
                    "MERGE: the CSUB's name (default: the saved csub-name, else the source's)")
        ->excludes(join);
    cmd->add_option("--port", options->port,
                    "Send each good build to the board on this port: COMn, a device path, or the board's USB serial "
                    "number or its start (with --run and no --port: the saved port, else the one board found on "
                    "USB)");
    AddBaudOption(cmd, options->baud);
    cmd->add_flag("--run", options->run,
                  "Type RUN after each send and show what the program prints until the next save (with --into: "
                  "the program is sent and run)");
    AddBaseOption(cmd, options->base);
    AddBoardOption(cmd, options->board);
    AddToolchainOptions(cmd, options->build, true);
    AddIntoOption(cmd, options->into);
    cmd->footer(
        "A failed build is one status line and the watch goes on; Ctrl-C ends it. Choices not given come "
        "from KVELLConfig.txt in this folder, as for merge and join.");
    cmd->callback([cmd, options, &exitCode] { exitCode = RunWatch(cmd, *options); });
}

}  // namespace tarnwick::cli
