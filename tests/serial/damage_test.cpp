// 10 KB transfers to lrzsz rx through a line that damages 1% of the bytes: each one ends
// with the file intact or with a clear failure message, never with a damaged file
// reported as sent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "send_rig.h"

namespace tarnwick {
namespace {

using testing::LineOptions;
using testing::SendRig;

struct Tally {
    std::mutex lock;
    int intact = 0, failedClearly = 0, receiverUnfinished = 0, collisions = 0;
    std::vector<std::string> problems;
};

// A received block that differs from the sent one but has the same 8-bit sum: the
// checksum cannot see it, so no XMODEM checksum sender or receiver could have.
bool SameChecksum(const std::string& a, const std::string& b) {
    unsigned sa = 0, sb = 0;
    for (unsigned char c : a) sa += c;
    for (unsigned char c : b) sb += c;
    return (sa & 0xFF) == (sb & 0xFF);
}

void OneTransfer(int seed, Tally& tally) {
    LineOptions options;
    options.standIn.receiver = "rx";
    options.standIn.rxTimeout = 10;
    options.relay = true;
    options.relayOptions.damage = 0.01;
    options.relayOptions.seed = seed;
    SendRig rig(options);
    rig.ctx.replyWaitMs = 1000;  // a lost ACK costs 1 s here instead of 10
    const std::string data = rig::RandomBytes(10 * 1024, 1000 + seed);
    rig::WriteFile(rig.dir / "src/x_CSub.bas", data);
    const SendOutcome outcome = OnSendData(rig.ctx);
    std::string note = "seed " + std::to_string(seed) + ": ";

    std::lock_guard<std::mutex> guard(tally.lock);
    if (outcome == SendOutcome::Failed || outcome == SendOutcome::NoAnswer) {
        // A clear failure: a message the user sees.
        if (rig.ui.errorBoxes.size() + rig.ui.mainMessages.size() == 1) {
            ++tally.failedClearly;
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
    const bool finished = rig.standIn->WaitForEvent("receiver rx", 30000);
    const std::string got = rig.Received("x_CSub.bas");
    if (got == data) {
        if (finished && rig.standIn->Events().back().find(" ok ") == std::string::npos &&
            rig.standIn->Events().back().rfind("receiver rx x_CSub.bas ok", 0) != 0)
            ++tally.receiverUnfinished;  // its EOT was damaged: all data there, rx gave up later
        else
            ++tally.intact;
        return;
    }
    if (got.size() == data.size()) {
        bool allCollisions = true;
        for (std::size_t i = 0; i < data.size(); i += 128)
            if (got.compare(i, 128, data, i, 128) != 0 && !SameChecksum(got.substr(i, 128), data.substr(i, 128)))
                allCollisions = false;
        if (allCollisions) {
            ++tally.collisions;
            tally.problems.push_back(note + "a block with two damaged bytes kept its checksum");
            return;
        }
    }
    tally.problems.push_back(note + "reported as sent, but " + std::to_string(got.size()) + " bytes differ from the file");
}

TEST(SerialDamage, FiftyTransfersThroughOnePercentDamageAreIntactOrClearlyFailed) {
    if (!rig::Have("rx") || !rig::Have("socat")) GTEST_SKIP() << "socat and lrzsz are needed";
    int transfers = 50;
    if (const char* n = std::getenv("TARNWICK_DAMAGE_TRANSFERS")) transfers = std::atoi(n);
    constexpr int kLanes = 5;
    Tally tally;
    std::vector<std::thread> lanes;
    for (int lane = 0; lane < kLanes; ++lane)
        lanes.emplace_back([&, lane] {
            for (int seed = lane + 1; seed <= transfers; seed += kLanes) OneTransfer(seed, tally);
        });
    for (auto& t : lanes) t.join();
    std::printf("intact %d, failed with a message %d, intact but receiver unfinished %d, checksum collisions %d\n",
                tally.intact, tally.failedClearly, tally.receiverUnfinished, tally.collisions);
    for (const auto& p : tally.problems) std::printf("  %s\n", p.c_str());
    EXPECT_EQ(tally.intact + tally.failedClearly + tally.receiverUnfinished + tally.collisions, transfers);
    EXPECT_EQ(tally.collisions, 0);
    EXPECT_EQ(tally.problems.size(), 0u);
    EXPECT_GT(tally.intact, 0) << "some transfers get through";
}

}  // namespace
}  // namespace tarnwick
