#pragma once
// SEND DATA against the CMM2 stand-in: a fake UI (message boxes recorded, the progress
// dialog run by ProgressLoop, a cancel request that can be set) and a line made of socat
// ptys, with or without a relay.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "progress_recorder.h"
#include "rig.h"
#include "serial/progress_loop.h"
#include "serial/send_data.h"

namespace tarnwick::testing {

struct FakeUi final : SendDataUi {
    Recorder recorder;
    ProgressLoop loop{&recorder};
    std::mutex lock;
    std::vector<std::string> mainMessages, errorBoxes;
    void MainWindowMessage(const std::string& t) override {
        std::lock_guard<std::mutex> guard(lock);
        mainMessages.push_back(t);
    }
    void ErrorBox(const std::string& t) override {
        std::lock_guard<std::mutex> guard(lock);
        errorBoxes.push_back(t);
    }
    ProgressDialogHost& ProgressHost() override { return loop; }
    bool CancelRequested() override { return loop.CancelPending(); }
};

struct LineOptions {
    rig::StandInOptions standIn;
    bool relay = false;
    rig::RelayOptions relayOptions;
};

// The tool's end is ToolPort(); the stand-in sits on the far end (behind the relay if any).
class SendRig {
public:
    explicit SendRig(const LineOptions& options = {}) {
        std::filesystem::create_directories(dir / "src");
        std::filesystem::create_directories(dir / "cmm2");
        tool = std::make_unique<rig::PtyPair>(dir / "tool", dir / "tool-far");
        std::string standInPort = tool->B();
        if (options.relay) {
            far = std::make_unique<rig::PtyPair>(dir / "cmm2-near", dir / "cmm2-port");
            relay = std::make_unique<rig::Relay>(tool->B(), far->A(), dir.Path(), options.relayOptions);
            standInPort = far->B();
        }
        standIn = std::make_unique<rig::StandIn>(standInPort, dir / "cmm2", options.standIn);
        ctx.comPort = tool->A();
        ctx.sourceFolder = dir / "src/";
    }
    ~SendRig() {
        serial.Close();
        standIn.reset();
        relay.reset();
    }
    std::string Received(const std::string& name) { return rig::ReadFile(dir / ("cmm2/" + name)); }
    // One SEND DATA; what it leaves for the main window goes back into the next one, as
    // the window keeps it.
    SendOutcome Send() {
        last = OnSendData(ctx);
        ctx.csubFileSize = last.csubFileSize;
        return last.outcome;
    }

    rig::TempFolder dir;
    std::unique_ptr<rig::PtyPair> tool, far;
    std::unique_ptr<rig::Relay> relay;
    std::unique_ptr<rig::StandIn> standIn;
    CSerialCommHelper serial{platform::MakeSerialPort()};
    FakeUi ui;
    SendDataContext ctx{.serial = serial, .ui = ui, .baudRate = 115200, .sourceName = "x"};
    SendDataResult last;
};

// A block as the line must carry it, built here independently of the sender.
inline std::string ExpectedBlock(int number, const std::string& data) {
    std::string block;
    block += '\x01';
    block += static_cast<char>(number & 0xFF);
    block += static_cast<char>(255 - (number & 0xFF));
    std::string padded = data;
    padded.resize(128, '\0');
    block += padded;
    unsigned sum = 0;
    for (unsigned char c : padded) sum += c;
    block += static_cast<char>(sum & 0xFF);
    return block;
}

}  // namespace tarnwick::testing
