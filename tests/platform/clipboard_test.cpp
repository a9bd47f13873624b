// The desktop clipboard under a real X server (an Xvfb display of our own) with the real
// xclip and xsel, each of which forks a process that keeps serving the selection: the text
// must arrive whole, and neither the copy nor a whole `tarnwick merge` may wait for that
// server. A helper that hangs costs a warning, not the command.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::CliOptions;
using test::CliRun;
using test::ReadFile;
using test::WriteFile;

// One Xvfb for the whole suite, on a display number it picks itself (-displayfd), so that
// it never meets another test's display.
class XDisplay {
public:
    static XDisplay& Get() {
        static XDisplay display;
        return display;
    }
    ~XDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Name() const { return name_; }

private:
    XDisplay() {
        int report[2];
        if (pipe(report) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(report[0]);
            const std::string fd = std::to_string(report[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(report[1]);
        std::string number;
        char c;
        while (read(report[0], &c, 1) == 1 && c != '\n') number += c;
        close(report[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    pid_t pid_ = -1;
    std::string name_;
};

// A folder on PATH that offers exactly the programs given (links to the real ones).
fs::path ProgramFolder(const fs::path& folder, const std::vector<std::string>& programs) {
    fs::create_directories(folder);
    for (const std::string& p : programs) {
        const std::string real = platform::FindOnPath(p);
        EXPECT_FALSE(real.empty()) << p << " is not installed (scripts/setup.sh installs it)";
        fs::create_symlink(real, folder / p);
    }
    return folder;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct ClipboardTest : ::testing::Test {
    test::TempFolder tmp{"clipboard"};
    const fs::path folder = tmp.Path();
    std::string xclip = platform::FindOnPath("xclip");

    void SetUp() override {
        ASSERT_FALSE(XDisplay::Get().Name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
        ASSERT_FALSE(xclip.empty()) << "xclip is not installed (scripts/setup.sh installs it)";
    }

    // xclip with these arguments on our display.
    CliRun Xclip(const std::vector<std::string>& args, const std::string& input = "") {
        CliOptions options;
        options.input = input;
        options.environment = {"DISPLAY=" + XDisplay::Get().Name()};
        std::vector<std::string> argv = {xclip};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::RunProgram(folder, argv, options);
    }
    // The clipboard as another X client sees it.
    std::string ClipboardText() { return Xclip({"-o", "-selection", "clipboard"}).out; }
    // Whether the clipboard holds `text` within a second. xsel's first process ends before
    // the process it forked has taken the selection over, so a reader that asks at once
    // (as this test does, faster than any person) may still get the earlier owner's text.
    bool ClipboardTextBecomes(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;) {
            if (ClipboardText() == text) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

// Text larger than a pipe holds, with the CR LF line ends of a .bas file.
std::string LargeBasText() {
    std::string text;
    for (int i = 0; text.size() < 200000; ++i) text += "    " + std::to_string(1000000 + i) + " B085B4B0 60F8AF00\r\n";
    return text;
}

TEST_F(ClipboardTest, EachHelperPutsTheWholeTextOnTheClipboardAndNothingWaitsForItsServer) {
    const std::string text = LargeBasText();
    for (const std::string helper : {"xclip", "xsel"}) {
        SCOPED_TRACE(helper);
        ASSERT_EQ(Xclip({"-selection", "clipboard", "-in"}, "nothing yet").exitCode, 0);
        const ScopedEnv display("DISPLAY", XDisplay::Get().Name());
        const ScopedEnv noWayland("WAYLAND_DISPLAY", "");
        const ScopedEnv path("PATH", ProgramFolder(folder / helper, {helper}).string());
        std::vector<std::string> warnings;
        platform::MakeClipboard([&](const std::string& w) { warnings.push_back(w); })->SetText(text);
        EXPECT_EQ(warnings, std::vector<std::string>{});
        EXPECT_TRUE(ClipboardTextBecomes(text)) << "the clipboard does not hold the text";
    }
}

TEST_F(ClipboardTest, AHelperThatNeverEndsCostsAWarningNotTheCommand) {
    // Reads nothing and never ends; it says who it is so that the test can end it.
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    WriteFile(bin / "xclip", "#!/bin/sh\necho $$ >'" + (folder / "pid").string() + "'\nexec sleep 300\n");
    fs::permissions(bin / "xclip", fs::perms::owner_all);
    std::vector<std::string> warnings;
    {
        const ScopedEnv display("DISPLAY", XDisplay::Get().Name());
        const ScopedEnv noWayland("WAYLAND_DISPLAY", "");
        const ScopedEnv path("PATH", bin.string() + ":/bin:/usr/bin");
        platform::MakeClipboard([&](const std::string& w) { warnings.push_back(w); })->SetText(LargeBasText());
    }
    const std::string pid = ReadFile(folder / "pid");
    if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "warning: the clipboard helper xclip did not finish within 2 seconds: going on without it, the text "
              "may not be on the clipboard");
}

TEST_F(ClipboardTest, MergeOnADesktopFinishesAndLeavesTheBasTextOnTheClipboard) {
    // PATH offers the toolchain and one clipboard helper, as on a desktop with only that one.
    for (const std::string helper : {"xclip", "xsel"}) {
        SCOPED_TRACE(helper);
        const fs::path work = folder / helper;
        ProgramFolder(work / "bin", {"arm-none-eabi-gcc", "arm-none-eabi-ld", helper});
        fs::copy_file(fs::path(TARNWICK_SOURCE_DIR) / "examples" / "add.c", work / "add.c");
        CliOptions options;
        options.environment = {"PATH=" + (work / "bin").string(), "DISPLAY=" + XDisplay::Get().Name(),
                               "WAYLAND_DISPLAY="};
        options.timeLimit = std::chrono::seconds(60);
        const CliRun run = test::RunTarnwick(work, {"merge", "add.c", "--name", "ADDER"}, options);
        ASSERT_NE(run.exitCode, -1) << "tarnwick did not end within 60 s";
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        const std::string bas = ReadFile(work / "add_CSub.bas");
        ASSERT_NE(bas.find("CSUB ADDER"), std::string::npos) << bas;
        EXPECT_TRUE(ClipboardTextBecomes(bas)) << "clipboard: " << ClipboardText() << "\nfile: " << bas;
    }
}

}  // namespace
}  // namespace tarnwick
