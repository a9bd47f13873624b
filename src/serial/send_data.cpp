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

#include "common/paths.h"

namespace tarnwick {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

void SleepMs(int ms) { std::this_thread::sleep_for(Millis(ms)); }

int MsLeft(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<Millis>(deadline - SteadyClock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

std::uint64_t FileLength(const std::string& utf8Path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(PathFromUtf8(utf8Path), ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// Console commands go out one byte per write, as typed.
bool TypeBytes(CSerialCommHelper& serial, const std::string& bytes) {
    bool ok = true;
    for (char c : bytes) ok = serial.Write(&c, 1) == SerialResult::Ok && ok;
    return ok;
}

// Empties the receive buffer: passes of read-what-is-there and 30 ms of sleep until a pass
// finds nothing, or for at most `maxMs` of uninterrupted input, or until `stop` says so.
void DrainReceiveBuffer(CSerialCommHelper& serial, int maxMs, const std::function<bool()>& stop) {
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
    explicit SendDataFiles(std::vector<std::string> paths) : m_Paths(std::move(paths)) {}

    // Opens the first file; false when it cannot be opened. A later file that cannot be
    // opened ends Read with nothing.
    bool OpenFirst() { return Open(0); }

    std::optional<std::size_t> Read(std::uint8_t* out, std::size_t max) override {
        for (;;) {
            m_File.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(max));
            const auto got = static_cast<std::size_t>(m_File.gcount());
            if (got > 0) return got;
            if (m_Index + 1 >= m_Paths.size()) return 0;
            if (!Open(m_Index + 1)) return std::nullopt;
        }
    }

private:
    bool Open(std::size_t index) {
        m_Index = index;
        m_File.close();
        m_File.clear();
        if (m_Paths[index].empty()) return false;
        m_File.open(PathFromUtf8(m_Paths[index]), std::ios::binary);
        return m_File.is_open();
    }

    std::vector<std::string> m_Paths;
    std::size_t m_Index = 0;
    std::ifstream m_File;
};

// One SEND DATA, from the button to the RUN command.
class SendDataRun {
public:
    explicit SendDataRun(const SendDataContext& ctx) : m_Ctx(ctx), m_Serial(ctx.serial) {
        m_Result.csubFileSize = ctx.csubFileSize;
    }

    SendDataResult Run();

private:
    const AnsiCodePage& CodePage() const { return m_Ctx.codePage ? *m_Ctx.codePage : PlatformCodePage(); }
    std::string RemoteName() const { return m_Ctx.sourceName + "_CSub.bas"; }
    // The name on the CMM2 with its quotes, as 8-bit text.
    std::string QuotedRemoteName() const { return CodePage().ToAnsi('"' + m_Ctx.sourceName + "_CSub.bas\""); }
    bool Cancelled() { return m_Ctx.ui.CancelRequested(); }
    SendDataResult Finish(SendOutcome outcome, const char* message = nullptr);
    enum class Wake { Answered, Silent, Cancelled };
    Wake WakeConsole();
    void WaitForPrompt();
    // The transfer's worker procedure: 1 when the file arrived, 0 when it failed or stopped.
    std::uint8_t XmodemSendProc(ProgressShared* shared);
    std::string MessageFor(const XmodemOutcome& outcome) const;

    const SendDataContext& m_Ctx;
    CSerialCommHelper& m_Serial;
    SendDataResult m_Result;
};

SendDataResult SendDataRun::Run() {
    // The name goes between quotes at the CMM2's console: a quote or a line break in it
    // would end the command early and type the rest as commands of their own.
    if (const std::string problem = send_text::RemoteNameProblem(RemoteName()); !problem.empty()) {
        m_Ctx.ui.MainWindowMessage(problem);
        return Finish(SendOutcome::NameRefused);
    }
    if (m_Serial.State() == Closed) {
        if (m_Serial.Open(CodePage().FromAnsi(m_Ctx.comPort), {.baudRate = static_cast<std::uint32_t>(m_Ctx.baudRate)}) !=
            SerialResult::Ok)
            return Finish(SendOutcome::PortNotOpened, send_text::kPortOpenFailed);
        m_Serial.Start();
    }
    switch (WakeConsole()) {
        case Wake::Answered: break;
        case Wake::Silent: return Finish(SendOutcome::NoAnswer, send_text::kNoConsole);
        case Wake::Cancelled: return Finish(SendOutcome::Cancelled, send_text::kUserCancelled);
    }

    ProgressResult result;
    {
        CUPDialog dialog(
            m_Ctx.ui.ProgressHost(), send_text::kDialogTitle, [this](ProgressShared* shared) { return XmodemSendProc(shared); },
            nullptr, m_Ctx.stopDelayMs, true);
        result = dialog.RunModal();
    }  // the worker has ended here: its counts can be read

    if (result == ProgressResult::Cancelled) return Finish(SendOutcome::Cancelled, send_text::kUserCancelled);
    if (result != ProgressResult::Done) return Finish(SendOutcome::Failed);
    if (m_Ctx.runOnLoad) {
        WaitForPrompt();
        if (Cancelled()) return Finish(SendOutcome::Cancelled, send_text::kRunNotTyped);
        TypeBytes(m_Serial, "RUN " + QuotedRemoteName() + "\r\n");
    }
    return Finish(SendOutcome::Done);
}

SendDataResult SendDataRun::Finish(SendOutcome outcome, const char* message) {
    if (message) m_Ctx.ui.MainWindowMessage(message);
    m_Result.outcome = outcome;
    m_Result.portOpen = m_Serial.State() != Closed;
    return m_Result;
}

// A wake-up line, then up to 30 reads of 100 ms for any reply; a cancel is looked for
// between the reads.
SendDataRun::Wake SendDataRun::WakeConsole() {
    DrainReceiveBuffer(m_Serial, 3000, [this] { return Cancelled(); });
    if (Cancelled()) return Wake::Cancelled;
    m_Serial.Write(" \r\n", 3);
    SleepMs(30);
    for (int i = 0; i < 30; ++i) {
        if (Cancelled()) return Wake::Cancelled;
        std::string reply;
        const SerialResult read = m_Serial.ReadCount(reply, 1, 100);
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
        const SerialResult read = m_Serial.ReadUntil(chunk, '>', std::max(MsLeft(deadline), 1));
        if (read == SerialResult::Ok && !chunk.empty()) return;
        if (MsLeft(deadline) == 0 || read == SerialResult::PortFailed) return;
    }
}

std::uint8_t SendDataRun::XmodemSendProc(ProgressShared* shared) {
    const std::string csubPath = m_Ctx.sourceFolder + RemoteName();
    DrainReceiveBuffer(m_Serial, 3000, [shared] { return shared->StopRequested(); });

    std::vector<std::string> paths;
    if (m_Ctx.addTestCode) paths.push_back(m_Ctx.testFile);
    paths.push_back(csubPath);
    SendDataFiles files(paths);
    if (!files.OpenFirst()) {
        m_Ctx.ui.ErrorBox(m_Ctx.addTestCode ? send_text::kTestFileOpenError : send_text::kCsubFileOpenError);
        return 0;
    }

    // The bar follows the Windows tool's estimate: the size of the last CSUB file made
    // (896 bytes when none was), plus the test file.
    if (m_Result.csubFileSize == 0) m_Result.csubFileSize = 896;
    std::uint64_t estimateBytes = m_Result.csubFileSize;
    if (m_Ctx.addTestCode) estimateBytes += FileLength(m_Ctx.testFile);
    std::int32_t estimate = static_cast<std::int32_t>(static_cast<std::uint32_t>(estimateBytes / 128));
    if (estimate == 0) estimate = 1;
    m_Result.packetCount = 0;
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
            m_Result.packetCount = static_cast<std::int32_t>(event.block);
            event.percent = static_cast<std::int32_t>(static_cast<std::int64_t>(event.block - 1) * 100 / estimate);
        } else if (event.stage == TransferStage::Done) {
            event.percent = 100;
        }
        shared->ReportTransfer(event);
    };
    report(TransferEvent{.stage = TransferStage::Connecting});

    if (!TypeBytes(m_Serial, "XMODEM RECEIVE " + QuotedRemoteName() + "\r\n")) {
        m_Ctx.ui.ErrorBox(MessageFor({.end = XmodemEnd::PortLost}));
        return 0;
    }
    XmodemSender sender(m_Serial, files, [shared] { return shared->StopRequested(); }, report, m_Ctx.timing);
    const XmodemOutcome outcome = sender.Send();
    if (outcome.end == XmodemEnd::Delivered) return 1;
    if (const std::string message = MessageFor(outcome); !message.empty()) m_Ctx.ui.ErrorBox(message);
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
            return send_text::RejectedBlock(outcome.block, outcome.refusals, outcome.silences, m_Ctx.timing.tries);
        case XmodemEnd::NotStarted: return send_text::kNotReceiving;
        case XmodemEnd::PortLost: {
            std::string text = send_text::kPortLost;
            if (const std::string why = m_Serial.PortError(); !why.empty()) text += "\n" + why;
            return text;
        }
        case XmodemEnd::SourceFailed: return send_text::kCsubFileOpenError;  // the test file was read
        case XmodemEnd::Stopped:
        case XmodemEnd::Delivered: return "";
    }
    return "";
}

}  // namespace

SendDataResult OnSendData(const SendDataContext& ctx) { return SendDataRun(ctx).Run(); }

}  // namespace tarnwick
