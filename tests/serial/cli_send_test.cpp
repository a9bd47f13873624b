// tarnwick send and tarnwick ports, run as the user runs them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>

#include "rig.h"
#include "serial/send_data_texts.h"

namespace tarnwick {
namespace {

const std::string kTarnwick = std::string(TARNWICK_BINARY_DIR) + "/bin/tarnwick";

struct CliLine {
    rig::TempFolder dir;
    std::unique_ptr<rig::PtyPair> tool, far;
    std::unique_ptr<rig::Relay> relay;
    std::unique_ptr<rig::StandIn> standIn;
    explicit CliLine(int baud = 0, const rig::StandInOptions& standInOptions = {}) {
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
        standIn = std::make_unique<rig::StandIn>(port, dir / "cmm2", standInOptions);
    }
    rig::Child Send(std::vector<std::string> args) {
        // The shell moves into the test folder so that relative file names work, then takes the
        // program as $0 and "send" with the rest as "$@". The exec matters: tarnwick replaces the
        // shell and keeps its process id, so a signal sent to Pid() reaches tarnwick itself.
        std::vector<std::string> argv = {"sh", "-c", "cd '" + dir.Path() + "' && exec \"$0\" \"$@\"", kTarnwick, "send"};
        argv.insert(argv.end(), args.begin(), args.end());
        return rig::Child(argv, dir / "out.txt", dir / "err.txt");
    }
};

TEST(CliSend, SendsTheCsubFileOfASourceWithTheTestProgramAndRunsIt) {
    CliLine line;
    const std::string csub = rig::RandomBytes(300, 21), test = "10 PRINT \"HI\"\r\n";
    rig::WriteFile(line.dir / "src/blink.c", "int main(void) { return 0; }\n");
    rig::WriteFile(line.dir / "src/blink_CSub.bas", csub);
    // Built after the source was saved (file times may be coarser than these two writes).
    std::filesystem::last_write_time(line.dir / "src/blink_CSub.bas",
                                     std::filesystem::last_write_time(line.dir / "src/blink.c") + std::chrono::seconds(1));
    rig::WriteFile(line.dir / "t.bas", test);
    // The argument names the C source, but what goes over the line is the blink_CSub.bas beside
    // it.
    rig::Child send = line.Send({"src/blink.c", "--port", line.tool->A(), "--baud", "38400", "--test", "t.bas", "--run"});
    EXPECT_EQ(send.Wait(), 0) << rig::ReadFile(line.dir / "err.txt");
    ASSERT_TRUE(line.standIn->WaitForEvent("ran blink_CSub.bas", 5000));
    // Each part is filled up with zeros to whole 128-byte blocks: the 15-byte test program gets
    // 113, and the 300 bytes of the CSub file get 84 to make 384. Together that is 512 bytes, or
    // four blocks, with the test program first.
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
    // A wrong file name ends with 2, while a port that cannot be opened ends with 1.
    EXPECT_EQ(wrongName.Wait(), 2);
    rig::WriteFile(line.dir / "x_CSub.bas", "x");
    rig::Child noPort = line.Send({"x_CSub.bas", "--port", line.dir / "no-such-port"});
    EXPECT_EQ(noPort.Wait(), 1);
    EXPECT_NE(rig::ReadFile(line.dir / "err.txt").find(send_text::kPortOpenFailed), std::string::npos);
}

TEST(CliSend, CtrlCCancelsWithCanOnTheLine) {
    // The slow line keeps the transfer going long enough to interrupt: at 9600 baud and 10 bits a
    // byte, 20000 bytes take over 20 s. They make 157 blocks, since 20000 / 128 is 156.25.
    CliLine line(9600);
    rig::WriteFile(line.dir / "x_CSub.bas", rig::RandomBytes(20000, 22));
    rig::Child send = line.Send({"x_CSub.bas", "--port", line.tool->A()});
    ASSERT_TRUE(rig::WaitUntil([&] { return rig::ReadFile(line.dir / "out.txt").find("\nblock 1 of 157") != std::string::npos; },
                               30000));
    ::kill(send.Pid(), SIGINT);
    // 130 is the shell's custom for a program ended by Ctrl-C: 128 plus signal number 2.
    EXPECT_EQ(send.Wait(), 130);
    EXPECT_NE(rig::ReadFile(line.dir / "err.txt").find(send_text::kUserCancelled), std::string::npos);
    // Waits for the receiver to see the cancel before looking at the raw bytes, because the tool
    // may exit while its last bytes are still in the relay. 0x18 is the ASCII CAN character.
    ASSERT_TRUE(line.standIn->WaitForEvent("receiver cmm2 x_CSub.bas cancelled", 10000));
    EXPECT_EQ(line.standIn->Raw().back(), '\x18');
}

// Ctrl-C while the console is woken (3 s at most) ends at once: cancelled, not the
// message of a console that does not answer.
TEST(CliSend, CtrlCWhileTheBoardIsWokenEndsWith130) {
    rig::StandInOptions silent;
    silent.silent = true;
    CliLine line(0, silent);
    rig::WriteFile(line.dir / "x_CSub.bas", "10 PRINT 1\r\n");
    rig::Child send = line.Send({"x_CSub.bas", "--port", line.tool->A()});
    ASSERT_TRUE(rig::WaitUntil([&] { return line.standIn->Raw() == " \r\n"; }, 10000));
    ::kill(send.Pid(), SIGINT);
    EXPECT_EQ(send.Wait(), 130);
    const std::string err = rig::ReadFile(line.dir / "err.txt");
    EXPECT_NE(err.find(send_text::kUserCancelled), std::string::npos) << err;
    EXPECT_EQ(err.find("NOT Reponding"), std::string::npos) << err;
}

TEST(CliSend, AReceiverThatRefusesEveryBlockIsReportedAsRejectingIt) {
    rig::StandInOptions reject;
    reject.reject = true;
    CliLine line(0, reject);
    rig::WriteFile(line.dir / "x_CSub.bas", rig::RandomBytes(300, 23));
    rig::Child send = line.Send({"x_CSub.bas", "--port", line.tool->A()});
    EXPECT_EQ(send.Wait(), 1);
    const std::string err = rig::ReadFile(line.dir / "err.txt");
    // Ten tries are the first sending and nine repeats, which is why the output below counts 9.
    EXPECT_NE(err.find("ERROR: CMM2 Rejected block 1: refused 10 of 10 tries!!"), std::string::npos) << err;
    // A receiver that refuses is there and answering, so the message for a silent one must not
    // appear.
    EXPECT_EQ(err.find("Did NOT Respond"), std::string::npos) << err;
    const std::string out = rig::ReadFile(line.dir / "out.txt");
    EXPECT_NE(out.find("block 1 sent again (9 repeats so far)"), std::string::npos) << out;
}

TEST(CliPorts, ListsAndEndsWell) {
    rig::Child ports({kTarnwick, "ports"}, "", "");
    // Only the exit code is checked, as the ports listed depend on the machine.
    EXPECT_EQ(ports.Wait(), 0);
}

}  // namespace
}  // namespace tarnwick
