// tarnwick send and tarnwick ports, run as the user runs them.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "rig.h"
#include "serial/send_data.h"

namespace tarnwick {
namespace {

const std::string kTarnwick = std::string(TARNWICK_BINARY_DIR) + "/bin/tarnwick";

struct CliLine {
    rig::TempFolder dir;
    std::unique_ptr<rig::PtyPair> tool, far;
    std::unique_ptr<rig::Relay> relay;
    std::unique_ptr<rig::StandIn> standIn;
    explicit CliLine(int baud = 0) {
        std::filesystem::create_directories(dir / "cmm2");
        std::filesystem::create_directories(dir / "src");
        tool = std::make_unique<rig::PtyPair>(dir / "tool", dir / "tool-far");
        std::string port = tool->B();
        if (baud > 0) {
            far = std::make_unique<rig::PtyPair>(dir / "near", dir / "cmm2-port");
            rig::RelayOptions options;
            options.baud = baud;
            relay = std::make_unique<rig::Relay>(tool->B(), far->A(), dir.Path(), options);
            port = far->B();
        }
        standIn = std::make_unique<rig::StandIn>(port, dir / "cmm2");
    }
    rig::Child Send(std::vector<std::string> args) {
        std::vector<std::string> argv = {"sh", "-c", "cd '" + dir.Path() + "' && exec \"$0\" \"$@\"", kTarnwick, "send"};
        argv.insert(argv.end(), args.begin(), args.end());
        return rig::Child(argv, dir / "out.txt", dir / "err.txt");
    }
};

TEST(CliSend, SendsTheCsubFileOfASourceWithTheTestProgramAndRunsIt) {
    CliLine line;
    const std::string csub = rig::RandomBytes(300, 21), test = "10 PRINT \"HI\"\r\n";
    rig::WriteFile(line.dir / "src/blink_CSub.bas", csub);
    rig::WriteFile(line.dir / "src/blink.c", "int main(void) { return 0; }\n");
    rig::WriteFile(line.dir / "t.bas", test);
    rig::Child send = line.Send({"src/blink.c", "--port", line.tool->A(), "--baud", "38400", "--test", "t.bas", "--run"});
    EXPECT_EQ(send.Wait(), 0) << rig::ReadFile(line.dir / "err.txt");
    ASSERT_TRUE(line.standIn->WaitForEvent("ran blink_CSub.bas", 5000));
    EXPECT_EQ(rig::ReadFile(line.dir / "cmm2/blink_CSub.bas"),
              test + std::string(128 - test.size(), '\0') + csub + std::string(84, '\0'));
    const std::string out = rig::ReadFile(line.dir / "out.txt");
    EXPECT_NE(out.find("Done !!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << "plain lines when the output is not a terminal";
}

TEST(CliSend, ABasFileMustBeACsubFileAndAMissingPortIsReported) {
    CliLine line;
    rig::WriteFile(line.dir / "prog.bas", "x");
    rig::Child wrongName = line.Send({"prog.bas", "--port", line.tool->A()});
    EXPECT_EQ(wrongName.Wait(), 2);
    rig::WriteFile(line.dir / "x_CSub.bas", "x");
    rig::Child noPort = line.Send({"x_CSub.bas", "--port", line.dir / "no-such-port"});
    EXPECT_EQ(noPort.Wait(), 1);
    EXPECT_NE(rig::ReadFile(line.dir / "err.txt").find(send_text::kPortOpenFailed), std::string::npos);
}

TEST(CliSend, CtrlCCancelsWithCanOnTheLine) {
    CliLine line(9600);
    rig::WriteFile(line.dir / "x_CSub.bas", rig::RandomBytes(20000, 22));
    rig::Child send = line.Send({"x_CSub.bas", "--port", line.tool->A()});
    ASSERT_TRUE(rig::WaitUntil([&] { return rig::ReadFile(line.dir / "out.txt").find("Sending.Packet") != std::string::npos; },
                               30000));
    ::kill(send.Pid(), SIGINT);
    EXPECT_EQ(send.Wait(), 130);
    EXPECT_NE(rig::ReadFile(line.dir / "err.txt").find(send_text::kUserCancelled), std::string::npos);
    ASSERT_TRUE(line.standIn->WaitForEvent("receiver cmm2 x_CSub.bas cancelled", 10000));
    EXPECT_EQ(line.standIn->Raw().back(), '\x18');
}

TEST(CliPorts, ListsAndEndsWell) {
    rig::Child ports({kTarnwick, "ports"}, "", "");
    EXPECT_EQ(ports.Wait(), 0);
}

}  // namespace
}  // namespace tarnwick
