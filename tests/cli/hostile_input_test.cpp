// Everyday mistakes and hostile inputs, through the real tarnwick program: each row is
// a folder set up with some files, one command, the exit status and a fragment of what
// it printed on stderr. Whatever the command, every file that was in the folder before
// must still be there, byte for byte, except the outputs the row names.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
