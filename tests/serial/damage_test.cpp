// 10 KB transfers through a line that damages a fraction of the bytes on their way to the
// CMM2: each one ends with the file intact or with a clear failure message, never with a
// damaged file reported as sent. At 1% our CMM2-like receiver answers (it NAKs after 0.2 s
// of quiet here instead of the CMM2's 1.5 s, to keep the test short); at 0.1% lrzsz rx does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "send_rig.h"

namespace tarnwick {
namespace {

using test::LineOptions;
using test::SendRig;
using test::WriteFile;

struct Tally {
    std::mutex lock;
    int intact = 0, failedClearly = 0, receiverUnfinished = 0, collisions = 0;
    std::vector<std::string> problems;
    std::map<std::string, int> messages;
};

// A received block that differs from the sent one but has the same 8-bit sum: the
// checksum cannot see it, so no XMODEM checksum sender or receiver could have.
bool SameChecksum(const std::string& a, const std::string& b) {
    unsigned sa = 0, sb = 0;
    for (unsigned char c : a) sa += c;
    for (unsigned char c : b) sb += c;
    return (sa & 0xFF) == (sb & 0xFF);
}

void OneTransfer(const std::string& receiver, double damage, int seed, Tally& tally) {
    LineOptions options;
    options.standIn.receiver = receiver;
    options.standIn.quiet = 0.2;
    // rx waits 1 s for quiet before its NAK and for a missing block; the sender repeats a
    // block only after 10 s without an answer, so that a block never gets two answers.
    options.standIn.rxTimeout = 10;
    options.relay = true;
    options.relayOptions.damage = damage;
    // Blocks and replies are damaged; the console's wake-up and XMODEM command are not
    // (a garbled command is a different failure: the console then echoes the blocks).
    options.relayOptions.lossy = "a2b";
    options.relayOptions.cleanFirst = 40;
    options.relayOptions.seed = seed;
    SendRig rig(options);
    const std::string data = rig::RandomBytes(10 * 1024, 1000 + seed);
    WriteFile(rig.dir.File("src/x_CSub.bas"), data);
    const SendOutcome outcome = rig.Send();
    std::string note = "seed " + std::to_string(seed) + ": ";

    std::lock_guard<std::mutex> guard(tally.lock);
    if (outcome == SendOutcome::Failed || outcome == SendOutcome::NoAnswer) {
        // A clear failure: a message the user sees.
        if (rig.ui.errorBoxes.size() + rig.ui.mainMessages.size() == 1) {
            ++tally.failedClearly;
            const std::string& message =
                rig.ui.errorBoxes.empty() ? rig.ui.mainMessages.front() : rig.ui.errorBoxes.front();
            ++tally.messages[message + " (after " + std::to_string(rig.last.packetCount / 10 * 10) + "+ blocks)"];
        } else {
            tally.problems.push_back(note + "failed without exactly one message");
        }
        return;
    }
    if (outcome != SendOutcome::Done) {
        tally.problems.push_back(note + "unexpected outcome");
        return;
    }
    // Reported as sent: the receiver must hold every byte.
    const bool finished = rig.standIn->WaitForEvent("receiver " + receiver, 20000);
    const std::string got = rig.Received("x_CSub.bas");
    bool receiverOk = false;
    for (const auto& e : rig.standIn->Events())
        if (e.rfind("receiver " + receiver + " x_CSub.bas ok ", 0) == 0) receiverOk = true;
    if (got == data) {
        if (finished && receiverOk)
            ++tally.intact;
        else
            ++tally.receiverUnfinished;  // its EOT was damaged: every byte there, rx gave up later
        return;
    }
    if (got.size() == data.size()) {
        bool allCollisions = true;
        for (std::size_t i = 0; i < data.size(); i += 128)
            if (got.compare(i, 128, data, i, 128) != 0 && !SameChecksum(got.substr(i, 128), data.substr(i, 128)))
                allCollisions = false;
        if (allCollisions) {
            ++tally.collisions;
            std::printf("  %sa block with two or more damaged bytes kept its 8-bit checksum\n", note.c_str());
            return;
        }
    }
    tally.problems.push_back(note + "reported as sent, but " + std::to_string(got.size()) +
                             " bytes differ from the file");
}

void RunTransfers(const std::string& receiver, double damage, int transfers, Tally& tally) {
    int kLanes = 10;  // the transfers mostly wait: run them side by side
    if (const char* n = std::getenv("TARNWICK_DAMAGE_LANES")) kLanes = std::atoi(n);
    std::vector<std::thread> lanes;
    for (int lane = 0; lane < kLanes; ++lane)
        lanes.emplace_back([&, lane] {
            for (int seed = lane + 1; seed <= transfers; seed += kLanes) OneTransfer(receiver, damage, seed, tally);
        });
    for (auto& t : lanes) t.join();
    std::printf(
        "%s, damage %.3f: intact %d, failed with a message %d, intact but receiver unfinished %d, "
        "checksum collisions %d\n",
        receiver.c_str(), damage, tally.intact, tally.failedClearly, tally.receiverUnfinished, tally.collisions);
    for (const auto& [message, count] : tally.messages) std::printf("  %dx %s\n", count, message.c_str());
    for (const auto& p : tally.problems) std::printf("  %s\n", p.c_str());
    EXPECT_EQ(tally.intact + tally.failedClearly + tally.receiverUnfinished + tally.collisions, transfers);
}

// At 1% of the bytes, 73% of all 132-byte blocks arrive damaged: most transfers run out of
// tries on some block. Each must say so; none may end as "sent" with a file damaged by the
// sender. XMODEM's 8-bit checksum itself misses 1 in 256 blocks that carry two or more
// damaged bytes: such a file is counted and shown, and it must be explained by that alone.
TEST(SerialDamage, FiftyTransfersThroughOnePercentDamageAreIntactOrClearlyFailed) {
    if (!rig::Have("rx") || !rig::Have("socat")) GTEST_SKIP() << "socat and lrzsz are needed";
    int transfers = 50;
    if (const char* n = std::getenv("TARNWICK_DAMAGE_TRANSFERS")) transfers = std::atoi(n);
    Tally tally;
    RunTransfers("cmm2", 0.01, transfers, tally);
    EXPECT_TRUE(tally.problems.empty());
    EXPECT_LE(tally.collisions, 2) << "about 1 in 50 expected at this damage rate";
}

// At 0.1% (one block in eight damaged) the repeats carry every transfer through.
TEST(SerialDamage, RepeatedBlocksCarryTransfersThroughLightDamage) {
    if (!rig::Have("rx") || !rig::Have("socat")) GTEST_SKIP() << "socat and lrzsz are needed";
    Tally tally;
    RunTransfers("rx", 0.001, 10, tally);
    EXPECT_TRUE(tally.problems.empty());
    EXPECT_EQ(tally.failedClearly, 0);
    EXPECT_EQ(tally.intact + tally.receiverUnfinished, 10);
}

}  // namespace
}  // namespace tarnwick
