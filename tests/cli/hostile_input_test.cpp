// Everyday mistakes and hostile inputs, through the real tarnwick program: each row is
// a folder set up with some files, one command, the exit status and a fragment of what
// it printed on stderr. Whatever the command, every file that was in the folder before
// must still be there, byte for byte, except the outputs the row names.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>

#include "cli_runner.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = Slurp(entry.path());
    return files;
}

// Runs tarnwick in `folder` with its output kept outside the folder, so that the folder
// holds only what the row put there and what tarnwick wrote.
CliRun RunOutside(const fs::path& folder, const std::string& args) {
    const fs::path out = folder.parent_path() / (folder.filename().string() + ".out");
    const fs::path err = folder.parent_path() / (folder.filename().string() + ".err");
    const std::string command = "cd '" + folder.string() + "' && timeout 60 '" + TarnwickBinary() + "' " + args +
                                " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    CliRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    return run;
}

constexpr const char* kAddSource = "void main(long long *a, long long *b, long long *c) { *c = *a + *b; }\n";

// add.c and an add_CSub.bas whose time is `csubAge` seconds after the source's (negative:
// older than the source).
void PutSourceAndCsub(const fs::path& folder, int csubAge) {
    Put(folder / "add.c", kAddSource);
    Put(folder / "add_CSub.bas", "CSUB ADD\r\n    00000000\r\nEND CSUB\r\n");
    fs::last_write_time(folder / "add_CSub.bas", fs::last_write_time(folder / "add.c") + std::chrono::seconds(csubAge));
}

struct HostileCase {
    const char* label;                                // names the row in a failure
    std::function<void(const fs::path&)> setUp;       // the files in the folder before the command
    std::string args;                                 // shell text after "tarnwick"
    int exitCode;
    std::string errFragment;                          // part of what stderr must say
    std::set<std::string> outputs = {};               // files the command may write or change
};

std::vector<HostileCase> Cases() {
    return {
        // A source that is not there is a usage error and touches nothing.
        {"missing source", [](const fs::path& f) { Put(f / "add.c", kAddSource); }, "merge absent.c", 2,
         "absent.c"},

        // Sending
        // A .bas older than its C source is yesterday's build: refused before the port opens.
        {"send stale bas", [](const fs::path& f) { PutSourceAndCsub(f, -3600); }, "send add.c --port ./no-port", 1,
         "add_CSub.bas is older than add.c: build it first"},
        // A C source without its .bas: nothing to send yet.
        {"send unbuilt source", [](const fs::path& f) { Put(f / "add.c", kAddSource); }, "send add.c --port ./no-port",
         1, "no add_CSub.bas beside add.c: build it first"},
        // A test program must be a file; a folder is refused before the port opens.
        {"send test folder",
         [](const fs::path& f) {
             PutSourceAndCsub(f, 60);
             fs::create_directory(f / "tests");
         },
         "send add.c --test tests --port ./no-port", 2, "--test: not a regular file: tests"},
        // The name is typed between the quotes of XMODEM RECEIVE "...": a quote is refused.
        {"send quote in name", [](const fs::path& f) { Put(f / "a\"b_CSub.bas", "10 PRINT 1\r\n"); },
         "send 'a\"b_CSub.bas' --port ./no-port", 2, "a CMM2 file name cannot hold a double quote"},
        // A port that is not there: the Windows tool's message, and nothing touched.
        {"send no such port", [](const fs::path& f) { PutSourceAndCsub(f, 60); }, "send add.c --port ./no-port", 1,
         "Failed to open COM Port, ensure correct Port Selected"},
    };
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, ClearMessageRightStatusNoFileLost) {
    const HostileCase& c = GetParam();
    const fs::path folder = FreshTestFolder(std::string("hostile-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.setUp(folder);
    const auto before = Snapshot(folder);

    const CliRun run = RunOutside(folder, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.label << "\nstdout: " << run.out << "\nstderr: " << run.err;
    EXPECT_NE(run.err.find(c.errFragment), std::string::npos) << c.label << "\nstderr: " << run.err;

    const auto after = Snapshot(folder);
    for (const auto& [name, bytes] : before) {
        if (c.outputs.count(name)) continue;
        const auto it = after.find(name);
        ASSERT_NE(it, after.end()) << c.label << ": " << name << " was removed";
        EXPECT_TRUE(it->second == bytes) << c.label << ": " << name << " was changed";
    }
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(before.count(name) || c.outputs.count(name)) << c.label << ": " << name << " was written";
}

INSTANTIATE_TEST_SUITE_P(Cli, HostileInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
}  // namespace tarnwick::test
