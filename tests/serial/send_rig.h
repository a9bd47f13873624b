#pragma once
// SEND DATA against the CMM2 stand-in: the fake UI (tests/support) and a line made of
// socat ptys, with or without a relay.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake_send_data_ui.h"
#include "rig.h"
#include "serial/send_data.h"
#include "support.h"

namespace tarnwick::test {

struct LineOptions {
    rig::StandInOptions standIn;
    bool relay = false;
    rig::RelayOptions relayOptions;
};

// The tool's end is ToolPort(); the stand-in sits on the far end (behind the relay if any).
class SendRig {
public:
    explicit SendRig(const LineOptions& options = {}) {
        std::filesystem::create_directories(dir.Path() / "src");
        std::filesystem::create_directories(dir.Path() / "cmm2");
        tool = std::make_unique<rig::PtyPair>(dir.File("tool"), dir.File("tool-far"));
        std::string standInPort = tool->B();
        if (options.relay) {
            far = std::make_unique<rig::PtyPair>(dir.File("cmm2-near"), dir.File("cmm2-port"));
            relay = std::make_unique<rig::Relay>(tool->B(), far->A(), dir.Path().string(), options.relayOptions);
            standInPort = far->B();
        }
        standIn = std::make_unique<rig::StandIn>(standInPort, dir.File("cmm2"), options.standIn);
        request.port = tool->A();
        request.csubPath = dir.File("src/x_CSub.bas");
    }
    ~SendRig() {
        serial.Close();
        standIn.reset();
        relay.reset();
    }
    std::string Received(const std::string& name) { return ReadFile(dir.Path() / "cmm2" / name); }
    // One SEND DATA; what it leaves for the main window goes back into the next one, as
    // the window keeps it.
    SendOutcome Send() {
        last = SendCsub(serial, ui, request);
        request.csubFileSize = last.csubFileSize;
        return last.outcome;
    }

    TempFolder dir{"serial"};
    std::unique_ptr<rig::PtyPair> tool, far;
    std::unique_ptr<rig::Relay> relay;
    std::unique_ptr<rig::StandIn> standIn;
    SerialChannel serial{platform::MakeSerialPort()};
    FakeSendDataUi ui;
    SendRequest request{.baudRate = 115200};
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

}  // namespace tarnwick::test
