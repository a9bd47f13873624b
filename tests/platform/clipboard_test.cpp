// The desktop clipboard under a real X server (an Xvfb display of our own) with the real
// xclip and xsel, each of which forks a process that keeps serving the selection: the text
// must arrive whole, and neither the copy nor a whole `tarnwick merge` may wait for that
// server. A helper that hangs costs a warning, not the command.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Everything a shell command printed on its standard output.
std::string Capture(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
        pclose(p);
    }
    return text;
}

// One Xvfb for the whole suite, on a display number it picks itself (-displayfd), so that
// it never meets another test's display.
class XDisplay {
public:
    static XDisplay& Get() {
        static XDisplay display;
        return display;
    }
    ~XDisplay() {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    const std::string& Name() const { return m_Name; }

private:
    XDisplay() {
        int report[2];
        if (pipe(report) != 0) return;
        m_Pid = fork();
        if (m_Pid == 0) {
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
        if (!number.empty()) m_Name = ":" + number;
    }
    pid_t m_Pid = -1;
    std::string m_Name;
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
    ScopedEnv(const char* name, const std::string& value) : m_Name(name) {
        if (const char* old = std::getenv(name)) m_Old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_Old)
            setenv(m_Name, m_Old->c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

struct ClipboardTest : ::testing::Test {
    fs::path folder;
    std::string xclip = platform::FindOnPath("xclip");

    void SetUp() override {
        ASSERT_FALSE(XDisplay::Get().Name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
        ASSERT_FALSE(xclip.empty()) << "xclip is not installed (scripts/setup.sh installs it)";
        folder = fs::temp_directory_path() /
                 ("tarnwick-clipboard-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The clipboard as another X client sees it.
    std::string ClipboardText() {
        return Capture("DISPLAY=" + XDisplay::Get().Name() + " '" + xclip + "' -o -selection clipboard 2>/dev/null");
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
        Put(folder / "before", "nothing yet");
        ASSERT_EQ(system(("DISPLAY=" + XDisplay::Get().Name() + " '" + xclip + "' -selection clipboard -in <'" +
                          (folder / "before").string() + "'")
                             .c_str()),
                  0);
        const ScopedEnv display("DISPLAY", XDisplay::Get().Name());
        const ScopedEnv noWayland("WAYLAND_DISPLAY", "");
        const ScopedEnv path("PATH", ProgramFolder(folder / helper, {helper}).string());
        std::vector<std::string> warnings;
        platform::MakeClipboard([&](const std::string& w) { warnings.push_back(w); })->SetText(text);
        EXPECT_EQ(warnings, std::vector<std::string>{});
        EXPECT_TRUE(ClipboardText() == text) << "the clipboard does not hold the text";
    }
}

TEST_F(ClipboardTest, AHelperThatNeverEndsCostsAWarningNotTheCommand) {
    // Reads nothing and never ends; it says who it is so that the test can end it.
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    Put(bin / "xclip", "#!/bin/sh\necho $$ >'" + (folder / "pid").string() + "'\nexec sleep 300\n");
    fs::permissions(bin / "xclip", fs::perms::owner_all);
    std::vector<std::string> warnings;
    {
        const ScopedEnv display("DISPLAY", XDisplay::Get().Name());
        const ScopedEnv noWayland("WAYLAND_DISPLAY", "");
        const ScopedEnv path("PATH", bin.string() + ":/bin:/usr/bin");
        platform::MakeClipboard([&](const std::string& w) { warnings.push_back(w); })->SetText(LargeBasText());
    }
    const std::string pid = Slurp(folder / "pid");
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
        const std::string command = "cd '" + work.string() + "' && timeout 60 env PATH='" +
                                    (work / "bin").string() + "' DISPLAY=" + XDisplay::Get().Name() +
                                    " WAYLAND_DISPLAY= '" TARNWICK_BINARY_DIR
                                    "/bin/tarnwick' merge add.c --name ADDER >out.txt 2>err.txt </dev/null";
        const int status = system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "tarnwick did not end";
        ASSERT_EQ(WEXITSTATUS(status), 0) << "exit 124 is a hang\n" << Slurp(work / "out.txt") << Slurp(work / "err.txt");
        EXPECT_EQ(Slurp(work / "err.txt"), "");
        const std::string bas = Slurp(work / "add_CSub.bas");
        ASSERT_NE(bas.find("CSUB ADDER"), std::string::npos) << bas;
        EXPECT_EQ(ClipboardText(), bas);
    }
}

}  // namespace
}  // namespace tarnwick
