// SEND DATA: wake the CMM2's console, type XMODEM RECEIVE "<name>_CSub.bas", send the test
// program and the CSUB file as one XMODEM transfer in the progress dialog, then type RUN.
#include "serial/send_data.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "common/deadline.h"
#include "common/paths.h"

namespace tarnwick {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

void SleepMs(int ms) { std::this_thread::sleep_for(Millis(ms)); }

std::uint64_t FileLength(const std::string& utf8Path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(PathFromUtf8(utf8Path), ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// Console commands go out one byte per write, as typed.
bool TypeBytes(SerialChannel& serial, const std::string& bytes) {
    bool ok = true;
    for (char c : bytes) ok = serial.Write(&c, 1) == SerialResult::Ok && ok;
    return ok;
}

// Empties the receive buffer: passes of read-what-is-there and 30 ms of sleep until a pass
// finds nothing, or for at most `maxMs` of uninterrupted input, or until `stop` says so.
void DrainReceiveBuffer(SerialChannel& serial, int maxMs, const std::function<bool()>& stop) {
    const auto deadline = SteadyClock::now() + Millis(maxMs);
    std::int32_t n = 0;
    do {
        n = serial.UnreadCount();
        if (n > 0) {
            std::string discard;
            serial.ReadCount(discard, n, 5);
        }
        SleepMs(30);
        if (stop && stop()) break;
        if (SteadyClock::now() >= deadline) break;  // a line that never pauses
    } while (n != 0);
}

// The files of one transfer, one after the other; each starts a block of its own. A file
// is opened when its turn comes.
class SendDataFiles final : public XmodemSource {
public:
    explicit SendDataFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {}

    // Opens the first file; false when it cannot be opened. A later file that cannot be
    // opened ends Read with nothing.
    bool OpenFirst() { return Open(0); }

    std::optional<std::size_t> Read(std::uint8_t* out, std::size_t max) override {
        for (;;) {
            file_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(max));
            const auto got = static_cast<std::size_t>(file_.gcount());
            if (got > 0) return got;
            if (index_ + 1 >= paths_.size()) return 0;
            if (!Open(index_ + 1)) return std::nullopt;
        }
    }

private:
    bool Open(std::size_t index) {
        index_ = index;
        file_.close();
        file_.clear();
        if (paths_[index].empty()) return false;
        file_.open(PathFromUtf8(paths_[index]), std::ios::binary);
        return file_.is_open();
    }

    std::vector<std::string> paths_;
    std::size_t index_ = 0;
    std::ifstream file_;
};

// One SEND DATA, from the button to the RUN command.
class SendDataRun {
public:
    SendDataRun(SerialChannel& serial, SendDataUi& ui, const SendRequest& request)
        : request_(request), serial_(serial), ui_(ui) {
        result_.csubFileSize = request.csubFileSize;
    }

    SendDataResult Run();

private:
    const AnsiCodePage& CodePage() const { return request_.codePage ? *request_.codePage : PlatformCodePage(); }
    std::string RemoteName() const { return FilePart(request_.csubPath); }
    // The name on the CMM2 with its quotes, as 8-bit text.
    std::string QuotedRemoteName() const { return CodePage().ToAnsi('"' + RemoteName() + '"'); }
    bool Cancelled() { return ui_.CancelRequested(); }
    SendDataResult Finish(SendOutcome outcome, const char* message = nullptr);
    enum class Wake { Answered, Silent, Cancelled };
    Wake WakeConsole();
    void WaitForPrompt();
    // The transfer's worker procedure: 1 when the file arrived, 0 when it failed or stopped.
    std::uint8_t XmodemSendProc(ProgressShared* shared);
    std::string MessageFor(const XmodemOutcome& outcome) const;

    const SendRequest& request_;
    SerialChannel& serial_;
    SendDataUi& ui_;
    SendDataResult result_;
};

SendDataResult SendDataRun::Run() {
    // The name goes between quotes at the CMM2's console: a quote or a line break in it
    // would end the command early and type the rest as commands of their own.
    if (const std::string problem = send_text::RemoteNameProblem(RemoteName()); !problem.empty()) {
        ui_.MainWindowMessage(problem);
        return Finish(SendOutcome::NameRefused);
    }
    if (serial_.State() == ChannelState::Closed) {
        if (serial_.Open(request_.port, {.baudRate = static_cast<std::uint32_t>(request_.baudRate)}) !=
            SerialResult::Ok)
            return Finish(SendOutcome::PortNotOpened, send_text::kPortOpenFailed);
        serial_.Start();
    }
    Wake wake = Wake::Silent;
    ui_.KeepWindowAnswering([&] { wake = WakeConsole(); });
    switch (wake) {
        case Wake::Answered: break;
        case Wake::Silent: return Finish(SendOutcome::NoAnswer, send_text::kNoConsole);
        case Wake::Cancelled: return Finish(SendOutcome::Cancelled, send_text::kUserCancelled);
    }

    ProgressResult result;
    {
        ProgressDialog dialog(
            ui_.ProgressHost(), send_text::kDialogTitle,
            [this](ProgressShared* shared) { return XmodemSendProc(shared); }, request_.stopDelayMs, true);
        result = dialog.RunModal();
    }  // the worker has ended here: its counts can be read

    if (result == ProgressResult::Cancelled) return Finish(SendOutcome::Cancelled, send_text::kUserCancelled);
    if (result != ProgressResult::Done) return Finish(SendOutcome::Failed);
    if (request_.runOnLoad) {
        ui_.KeepWindowAnswering([this] { WaitForPrompt(); });
        if (Cancelled()) return Finish(SendOutcome::Cancelled, send_text::kRunNotTyped);
        TypeBytes(serial_, "RUN " + QuotedRemoteName() + "\r\n");
    }
    return Finish(SendOutcome::Done);
}

SendDataResult SendDataRun::Finish(SendOutcome outcome, const char* message) {
    if (message) ui_.MainWindowMessage(message);
    result_.outcome = outcome;
    result_.portOpen = serial_.State() != ChannelState::Closed;
    return result_;
}

// A wake-up line, then up to 30 reads of 100 ms for any reply; a cancel is looked for
// between the reads.
SendDataRun::Wake SendDataRun::WakeConsole() {
    DrainReceiveBuffer(serial_, 3000, [this] { return Cancelled(); });
    if (Cancelled()) return Wake::Cancelled;
    serial_.Write(" \r\n", 3);
    SleepMs(30);
    for (int i = 0; i < 30; ++i) {
        if (Cancelled()) return Wake::Cancelled;
        std::string reply;
        const SerialResult read = serial_.ReadCount(reply, 1, 100);
        if (read == SerialResult::Ok) return Wake::Answered;
        if (read == SerialResult::PortFailed) return Wake::Silent;
    }
    return Wake::Silent;
}

// The prompt: at most 30 reads, and at most 3 s however busy the line is.
void SendDataRun::WaitForPrompt() {
    const auto deadline = SteadyClock::now() + Millis(3000);
    for (int i = 0; i < 30 && !Cancelled(); ++i) {
        std::string chunk;
        const SerialResult read = serial_.ReadUntil(chunk, '>', std::max(MsLeft(deadline), 1));
        if (read == SerialResult::Ok && !chunk.empty()) return;
        if (MsLeft(deadline) == 0 || read == SerialResult::PortFailed) return;
    }
}

std::uint8_t SendDataRun::XmodemSendProc(ProgressShared* shared) {
    const std::string& csubPath = request_.csubPath;
    DrainReceiveBuffer(serial_, 3000, [shared] { return shared->StopRequested(); });

    std::vector<std::string> paths;
    if (request_.addTestCode) paths.push_back(request_.testFile);
    paths.push_back(csubPath);
    SendDataFiles files(paths);
    if (!files.OpenFirst()) {
        ui_.ErrorBox(request_.addTestCode ? send_text::kTestFileOpenError : send_text::kCsubFileOpenError);
        return 0;
    }

    // The bar follows the Windows tool's estimate: the size of the last CSUB file made
    // (896 bytes when none was), plus the test file.
    if (result_.csubFileSize == 0) result_.csubFileSize = 896;
    std::uint64_t estimateBytes = result_.csubFileSize;
    if (request_.addTestCode) estimateBytes += FileLength(request_.testFile);
    std::int32_t estimate = static_cast<std::int32_t>(static_cast<std::uint32_t>(estimateBytes / 128));
    if (estimate == 0) estimate = 1;
    result_.packetCount = 0;
    // The counts a front end shows come from the files themselves.
    std::uint64_t bytesTotal = 0;
    std::uint32_t blocks = 0;
    for (const std::string& path : paths) {
        const std::uint64_t length = FileLength(path);
        bytesTotal += length;
        blocks += static_cast<std::uint32_t>((length + 127) / 128);
    }

    const auto report = [&](TransferEvent event) {
        event.blocks = blocks;
        event.bytesTotal = bytesTotal;
        if (event.stage == TransferStage::Delivered) {
            result_.packetCount = static_cast<std::int32_t>(event.block);
            event.percent = static_cast<std::int32_t>(static_cast<std::int64_t>(event.block - 1) * 100 / estimate);
        } else if (event.stage == TransferStage::Done) {
            event.percent = 100;
        }
        shared->ReportTransfer(event);
    };
    report(TransferEvent{.stage = TransferStage::Connecting});

    if (!TypeBytes(serial_, "XMODEM RECEIVE " + QuotedRemoteName() + "\r\n")) {
        ui_.ErrorBox(MessageFor({.end = XmodemEnd::PortLost}));
        return 0;
    }
    XmodemSender sender(
        serial_, files, [shared] { return shared->StopRequested(); }, report, request_.timing);
    const XmodemOutcome outcome = sender.Send();
    if (outcome.end == XmodemEnd::Delivered) return 1;
    if (const std::string message = MessageFor(outcome); !message.empty()) ui_.ErrorBox(message);
    return 0;
}

// What the worker's box says about an ended transfer ("" for a stop: the dialog's own
// cancel message follows).
std::string SendDataRun::MessageFor(const XmodemOutcome& outcome) const {
    switch (outcome.end) {
        case XmodemEnd::CancelledAtStart: return send_text::kCancelled;
        case XmodemEnd::CancelledInBlocks: return send_text::kCancelledInSend;
        case XmodemEnd::NoReceiver: return send_text::kNoResponse;
        case XmodemEnd::NoAnswer: return send_text::kNoResponseInSend;
        case XmodemEnd::Rejected:
            return send_text::RejectedBlock(outcome.block, outcome.refusals, outcome.silences, request_.timing.tries);
        case XmodemEnd::NotStarted: return send_text::kNotReceiving;
        case XmodemEnd::PortLost: {
            std::string text = send_text::kPortLost;
            if (const std::string why = serial_.PortError(); !why.empty()) text += "\n" + why;
            return text;
        }
        case XmodemEnd::SourceFailed: return send_text::kCsubFileOpenError;  // the test file was read
        case XmodemEnd::Stopped:
        case XmodemEnd::Delivered: return "";
    }
    return "";
}

}  // namespace

SendDataResult SendCsub(SerialChannel& serial, SendDataUi& ui, const SendRequest& request) {
    return SendDataRun(serial, ui, request).Run();
}

}  // namespace tarnwick
