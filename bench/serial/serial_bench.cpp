// serial_bench: how fast SEND DATA moves a 64 KB file.
//  1. Over a bare pty pair to lrzsz `rx -X`, median of 5, against lrzsz `sx -X` on the same
//     kind of link in the same run (goal: ratio at most 1.0).
//  2. Over a relay that paces each direction at 115200 baud (8N1), against the line's own
//     limit for checksum XMODEM: 132 bytes on the wire per 128 bytes of data (goal: within
//     5%; the ACKs come back on the other direction, but each block waits for its own).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "rig.h"
#include "send_rig.h"

using namespace tarnwick;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kBytes = 64 * 1024;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct OursRun {
    double total = 0;       // SEND DATA pressed -> rx has the whole file and has ended
    double transfer = 0;    // "XMODEM RECEIVE" typed -> rx has ended (what sx's time covers)
    double blockPhase = 0;  // first block written -> last block acknowledged
    bool ok = false;
};

OursRun RunOurs(int baud) {
    test::LineOptions options;
    options.standIn.receiver = "rx";
    if (baud > 0) {
        options.relay = true;
        options.relayOptions.baud = baud;
    }
    test::SendRig rig(options);
    const std::string data = rig::RandomBytes(kBytes, 11);
    WriteFile(rig.dir.File("src/x_CSub.bas"), data);
    OursRun run;
    const auto start = Clock::now();
    const SendOutcome outcome = rig.Send();
    const bool received = rig.standIn->WaitForEvent("receiver rx", 60000);
    const auto end = Clock::now();
    run.total = Seconds(start, end);
    run.ok = outcome == SendOutcome::Done && received && rig.Received("x_CSub.bas") == data;
    auto& rec = rig.ui.recorder;
    std::lock_guard<std::mutex> guard(rec.lock);
    Clock::time_point first{}, last{}, connecting{};
    for (std::size_t i = 0; i < rec.shown.size(); ++i) {
        if (rec.shown[i] == "status:Connecting...") connecting = rec.when[i];
        if (rec.shown[i] == "caption:Sending File, Please wait...." && first == Clock::time_point{})
            first = rec.when[i];
        if (rec.shown[i].rfind("status:Sending.Packet", 0) == 0) last = rec.when[i];
    }
    run.blockPhase = Seconds(first, last);
    run.transfer = Seconds(connecting, end);
    return run;
}

// Time from sx's start until rx has ended.
double RunLrzsz(int baud, bool& ok) {
    TempFolder dir{"serial"};
    rig::PtyPair tool(dir.File("tool"), dir.File("tool-far"));
    std::unique_ptr<rig::PtyPair> far;
    std::unique_ptr<rig::Relay> relay;
    std::string receiverPort = tool.B();
    if (baud > 0) {
        far = std::make_unique<rig::PtyPair>(dir.File("near"), dir.File("port"));
        rig::RelayOptions options;
        options.baud = baud;
        relay = std::make_unique<rig::Relay>(tool.B(), far->A(), dir.Path().string(), options);
        receiverPort = far->B();
    }
    const std::string data = rig::RandomBytes(kBytes, 11);
    WriteFile(dir.File("x.bin"), data);
    std::filesystem::create_directories(dir.Path() / "rx");
    rig::Child rx(
        {"sh", "-c",
         "cd '" + dir.File("rx") + "' && exec rx -X x.bin <'" + receiverPort + "' >'" + receiverPort + "' 2>rx.log"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // rx listens (its first NAK waits in the pty)
    const auto start = Clock::now();
    rig::Child sx(
        {"sh", "-c", "exec sx -X '" + dir.File("x.bin") + "' <'" + tool.A() + "' >'" + tool.A() + "' 2>/dev/null"});
    // rx flushes its line right after its last ACK, so sx often waits in vain for the ACK
    // of its EOT: the transfer is over when rx has ended with the whole file.
    const int rxCode = rx.Wait();
    const auto end = Clock::now();
    sx.Stop();
    ok = rxCode == 0 && ReadFile(dir.File("rx/x.bin")) == data;
    return Seconds(start, end);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!rig::Have("socat") || !rig::Have("rx") || !rig::Have("sx")) {
        std::fprintf(stderr, "serial_bench needs socat and lrzsz (rx, sx)\n");
        return 2;
    }
    std::printf("64 KB over a pty pair to rx -X, 5 runs each\n");
    std::vector<double> ours, theirs, oursBlocks, oursTransfer;
    for (int i = 0; i < 5; ++i) {
        const OursRun run = RunOurs(0);
        bool ok = false;
        const double sx = RunLrzsz(0, ok);
        std::printf("  run %d: tarnwick %.3f s (from XMODEM RECEIVE %.3f s, block phase %.3f s)%s, sx %.3f s%s\n",
                    i + 1, run.total, run.transfer, run.blockPhase, run.ok ? "" : " FAILED", sx, ok ? "" : " FAILED");
        oursTransfer.push_back(run.transfer);
        ours.push_back(run.total);
        oursBlocks.push_back(run.blockPhase);
        theirs.push_back(sx);
    }
    std::printf("  median: tarnwick %.3f s (from XMODEM RECEIVE %.3f s, block phase %.3f s), sx %.3f s\n", Median(ours),
                Median(oursTransfer), Median(oursBlocks), Median(theirs));
    std::printf("  ratio tarnwick/sx: %.2f for the whole SEND DATA, %.2f from XMODEM RECEIVE on (goal <= 1.0)\n",
                Median(ours) / Median(theirs), Median(oursTransfer) / Median(theirs));

    constexpr int kBaud = 115200;
    const double limit = (kBytes / 128) * 132 * 10.0 / kBaud;
    std::printf("64 KB over a relay paced at %d baud, 3 runs each; line-rate limit %.3f s\n", kBaud, limit);
    std::vector<double> pacedBlocks, pacedTotal, pacedSx;
    for (int i = 0; i < 3; ++i) {
        const OursRun run = RunOurs(kBaud);
        bool ok = false;
        const double sx = RunLrzsz(kBaud, ok);
        std::printf("  run %d: tarnwick block phase %.3f s, total %.3f s%s; sx %.3f s%s\n", i + 1, run.blockPhase,
                    run.total, run.ok ? "" : " FAILED", sx, ok ? "" : " FAILED");
        pacedBlocks.push_back(run.blockPhase);
        pacedTotal.push_back(run.total);
        pacedSx.push_back(sx);
    }
    std::printf(
        "  median: tarnwick block phase %.3f s = %.1f%% over the limit (goal <= 5%%); total %.3f s; sx %.3f s\n",
        Median(pacedBlocks), (Median(pacedBlocks) / limit - 1) * 100, Median(pacedTotal), Median(pacedSx));
    return 0;
}
