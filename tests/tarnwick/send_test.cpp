// tarnwick send and tarnwick ports, run as the user runs them.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "rig.h"
#include "serial/send_data_texts.h"
#include "support.h"

namespace tarnwick {
namespace {

using test::CliRun;
using test::ReadFile;
using test::RunningProgram;
using test::TempFolder;
using test::WriteFile;

struct CliLine {
    TempFolder dir{"serial"};
    std::unique_ptr<rig::PtyPair> tool, far;
    std::unique_ptr<rig::Relay> relay;
    std::unique_ptr<rig::StandIn> standIn;
    explicit CliLine(int baud = 0, const rig::StandInOptions& standInOptions = {}) {
        std::filesystem::create_directories(dir.Path() / "cmm2");
        std::filesystem::create_directories(dir.Path() / "src");
        tool = std::make_unique<rig::PtyPair>(dir.File("tool"), dir.File("tool-far"));
        std::string port = tool->B();
        if (baud > 0) {
            far = std::make_unique<rig::PtyPair>(dir.File("near"), dir.File("cmm2-port"));
            rig::RelayOptions options;
            options.baud = baud;
            relay = std::make_unique<rig::Relay>(tool->B(), far->A(), dir.Path().string(), options);
            port = far->B();
        }
        standIn = std::make_unique<rig::StandIn>(port, dir.File("cmm2"), standInOptions);
    }
    // tarnwick send ARGS, started in the folder and left running.
    RunningProgram Send(std::vector<std::string> args) {
        args.insert(args.begin(), "send");
        return test::StartTarnwick(dir.Path(), args);
    }
};

TEST(CliSend, SendsTheCsubFileOfASourceWithTheTestProgramAndRunsIt) {
    CliLine line;
    const std::string csub = rig::RandomBytes(300, 21), test = "10 PRINT \"HI\"\r\n";
    WriteFile(line.dir.File("src/blink.c"), "int main(void) { return 0; }\n");
    WriteFile(line.dir.File("src/blink_CSub.bas"), csub);
    // Built after the source was saved (file times may be coarser than these two writes).
    std::filesystem::last_write_time(
        line.dir.File("src/blink_CSub.bas"),
        std::filesystem::last_write_time(line.dir.File("src/blink.c")) + std::chrono::seconds(1));
    WriteFile(line.dir.File("t.bas"), test);
    const CliRun send =
        line.Send({"src/blink.c", "--port", line.tool->A(), "--baud", "38400", "--test", "t.bas", "--run"}).Wait();
    EXPECT_EQ(send.exitCode, 0) << send.err;
    ASSERT_TRUE(line.standIn->WaitForEvent("ran blink_CSub.bas", 5000));
    EXPECT_EQ(ReadFile(line.dir.File("cmm2/blink_CSub.bas")),
              test + std::string(128 - test.size(), '\0') + csub + std::string(84, '\0'));
    const std::string& out = send.out;
    EXPECT_NE(out.find("Done !!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << "plain lines when the output is not a terminal";
}

// A name goes between quotes at the board's console: one that would end them early is
// refused before the port is opened.
TEST(CliSend, ANameTheBoardCannotTakeIsRefusedAndAMissingPortIsReported) {
    CliLine line;
    WriteFile(line.dir.File("say \"hi\".bas"), "x");
    const CliRun quoted = line.Send({"say \"hi\".bas", "--port", line.tool->A()}).Wait();
    EXPECT_EQ(quoted.exitCode, 2);
    EXPECT_NE(quoted.err.find("cannot hold a double quote"), std::string::npos) << quoted.err;
    EXPECT_EQ(line.standIn->Raw(), "") << "nothing was typed";
    WriteFile(line.dir.File("x_CSub.bas"), "x");
    const CliRun noPort = line.Send({"x_CSub.bas", "--port", line.dir.File("no-such-port")}).Wait();
    EXPECT_EQ(noPort.exitCode, 1);
    EXPECT_NE(noPort.err.find(send_text::kPortOpenFailed), std::string::npos);
}

TEST(CliSend, CtrlCCancelsWithCanOnTheLine) {
    CliLine line(9600);
    WriteFile(line.dir.File("x_CSub.bas"), rig::RandomBytes(20000, 22));
    RunningProgram send = line.Send({"x_CSub.bas", "--port", line.tool->A()});
    ASSERT_TRUE(rig::WaitUntil([&] { return send.OutSoFar().find("\nblock 1 of 157") != std::string::npos; }, 30000));
    ::kill(send.Pid(), SIGINT);
    const CliRun run = send.Wait();
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_NE(run.err.find(send_text::kUserCancelled), std::string::npos);
    ASSERT_TRUE(line.standIn->WaitForEvent("receiver cmm2 x_CSub.bas cancelled", 10000));
    EXPECT_EQ(line.standIn->Raw().back(), '\x18');
}

// Ctrl-C while the console is woken (3 s at most) ends at once: cancelled, not the
// message of a console that does not answer.
TEST(CliSend, CtrlCWhileTheBoardIsWokenEndsWith130) {
    rig::StandInOptions silent;
    silent.silent = true;
    CliLine line(0, silent);
    WriteFile(line.dir.File("x_CSub.bas"), "10 PRINT 1\r\n");
    RunningProgram send = line.Send({"x_CSub.bas", "--port", line.tool->A()});
    // The CR that asks for a prompt (before anything is sent, and to ask MM.DEVICE$) got none.
    ASSERT_TRUE(rig::WaitUntil([&] { return line.standIn->Raw() == "\r"; }, 10000));
    ::kill(send.Pid(), SIGINT);
    const CliRun run = send.Wait();
    EXPECT_EQ(run.exitCode, 130);
    const std::string& err = run.err;
    EXPECT_NE(err.find(send_text::kUserCancelled), std::string::npos) << err;
    EXPECT_EQ(err.find("NOT Reponding"), std::string::npos) << err;
}

TEST(CliSend, AReceiverThatRefusesEveryBlockIsReportedAsRejectingIt) {
    rig::StandInOptions reject;
    reject.reject = true;
    CliLine line(0, reject);
    WriteFile(line.dir.File("x_CSub.bas"), rig::RandomBytes(300, 23));
    const CliRun send = line.Send({"x_CSub.bas", "--port", line.tool->A()}).Wait();
    EXPECT_EQ(send.exitCode, 1);
    const std::string& err = send.err;
    EXPECT_NE(err.find("ERROR: CMM2 Rejected block 1: refused 10 of 10 tries!!"), std::string::npos) << err;
    EXPECT_EQ(err.find("Did NOT Respond"), std::string::npos) << err;
    const std::string& out = send.out;
    EXPECT_NE(out.find("block 1 sent again (9 repeats so far)"), std::string::npos) << out;
}

// A board that answers its prompt but starts no receiver on XMODEM RECEIVE: the send ends
// on its own (once no NAK came), saying so and what to check, and tells the board CAN.
TEST(CliSend, ABoardThatStartsNoReceiverIsReportedAsNotReceiving) {
    for (const char* receiver : {"deaf", "nak-once"}) {
        SCOPED_TRACE(receiver);
        rig::StandInOptions options;
        options.receiver = receiver;
        CliLine line(0, options);
        WriteFile(line.dir.File("x_CSub.bas"), rig::RandomBytes(300, 24));
        const CliRun send = line.Send({"x_CSub.bas", "--port", line.tool->A()}).Wait();
        EXPECT_EQ(send.exitCode, 1);
        EXPECT_NE(send.err.find("CMM2 did not start receiving the file"), std::string::npos) << send.err;
        EXPECT_NE(send.err.find("Check that no program is running on the board"), std::string::npos) << send.err;
        EXPECT_EQ(send.err.find("Rejected"), std::string::npos) << send.err;
    }
}

TEST(CliPorts, ListsAndEndsWell) {
    const TempFolder folder("serial");
    EXPECT_EQ(test::RunTarnwick(folder.Path(), {"ports"}).exitCode, 0);
}

}  // namespace
}  // namespace tarnwick
