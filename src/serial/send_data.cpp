#include "serial/send_data.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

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

const AnsiCodePage& CodePage(const SendDataContext& ctx) {
    return ctx.codePage ? *ctx.codePage : PlatformCodePage();
}

// The name on the CMM2 with its quotes, as 8-bit text.
std::string QuotedRemoteName(const SendDataContext& ctx) {
    return CodePage(ctx).ToAnsi("\"" + ctx.sourceName + "_CSub.bas\"");
}

// Console commands go out one byte per write, as typed.
bool TypeBytes(CSerialCommHelper& serial, const std::string& bytes) {
    bool ok = true;
    for (char c : bytes) ok = serial.Write(&c, 1) == kSerialOk && ok;
    return ok;
}

bool OpenForReading(std::ifstream& file, const std::string& utf8Path) {
    if (file.is_open()) file.close();
    file.clear();
    if (utf8Path.empty()) return false;
    file.open(PathFromUtf8(utf8Path), std::ios::binary);
    return file.is_open();
}

std::uint64_t FileLength(const std::string& utf8Path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(PathFromUtf8(utf8Path), ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// The transfer's steps after the receiver is listening, with the file state they share.
class XmodemSender {
public:
    XmodemSender(ProgressShared* shared, SendDataContext& ctx) : m_Shared(shared), m_Ctx(ctx), m_Serial(ctx.m_Serial) {}

    std::uint8_t Run();

private:
    enum class Reply { Delivered, Failed };

    bool Stop() const { return m_Shared->StopRequested(); }
    void Put(std::uint8_t byte) { m_Serial.Write(&byte, 1); }
    std::uint8_t Fail(const char* message = nullptr) {
        if (message) m_Ctx.ui.ErrorBox(message);
        m_File.close();
        return 0;
    }
    std::uint8_t PortLost() {
        std::string text = send_text::kPortLost;
        const std::string why = m_Serial.PortError();
        if (!why.empty()) text += "\n" + why;
        m_Ctx.ui.ErrorBox(text);
        m_File.close();
        return 0;
    }
    Reply SendBlock(const std::string& block, std::uint8_t& failResult);
    std::uint8_t Finish();

    ProgressShared* m_Shared;
    SendDataContext& m_Ctx;
    CSerialCommHelper& m_Serial;
    std::ifstream m_File;
};

std::uint8_t XmodemSender::Run() {
    const std::string csubPath = m_Ctx.sourceFolder + m_Ctx.sourceName + "_CSub.bas";
    const std::string remoteName = QuotedRemoteName(m_Ctx);
    std::uint8_t blockNumber = 1;
    int filesToSend = 1;
    int filesFinished = 0;

    DrainReceiveBuffer(m_Serial, 3000, m_Shared);

    if (m_Ctx.addTestCode) {
        filesToSend = 2;
        if (!OpenForReading(m_File, m_Ctx.testFile)) return Fail(send_text::kTestFileOpenError);
    } else if (!OpenForReading(m_File, csubPath)) {
        return Fail(send_text::kCsubFileOpenError);
    }

    if (m_Ctx.m_CsubFileSize == 0) m_Ctx.m_CsubFileSize = 896;
    std::uint64_t total = m_Ctx.m_CsubFileSize;
    if (m_Ctx.addTestCode) total += FileLength(m_Ctx.testFile);
    std::int32_t estimate = static_cast<std::int32_t>(static_cast<std::uint32_t>(total / 128));
    if (estimate == 0) estimate = 1;
    m_Ctx.m_PacketCount = 0;

    m_Shared->ReportStatus(send_text::kConnecting);
    m_Shared->ReportProgress(0);

    if (!TypeBytes(m_Serial, "XMODEM RECEIVE " + remoteName + "\r\n")) return PortLost();

    // Start handshake: NAK-ended replies make us wait again; 100 ms of silence is the go-ahead
    // (the receiver may have sent its first NAK before we listened).
    for (int replies = 0;;) {
        std::string chunk;
        if (m_Serial.ReadUntil(chunk, kNak, 3000) == kSerialOk) {
            if (static_cast<std::uint8_t>(chunk[0]) == kCan) {
                Put(kAck);
                return Fail(send_text::kCancelled);
            }
            if (Stop()) {
                Put(kCan);
                return Fail();
            }
            if (++replies == 30) {
                Put(kCan);
                return Fail(send_text::kNoResponse);
            }
            continue;
        }
        if (m_Serial.PortFailed()) return PortLost();
        if (replies == 29) {
            Put(kCan);
            return Fail(send_text::kNoResponse);
        }
        break;
    }

    for (;;) {
        if (m_Shared->WindowExists()) {
            if (Stop()) {
                Put(kCan);
                return Fail();
            }
            m_Shared->ReportCaption(send_text::kSendingCaption);
        }
        if (Stop()) {
            Put(kCan);
            return Fail();
        }

        char data[128];
        m_File.read(data, sizeof data);
        const std::size_t got = static_cast<std::size_t>(m_File.gcount());
        if (got == 0) {
            if (++filesFinished == filesToSend) return Finish();
            if (!OpenForReading(m_File, csubPath)) return Fail(send_text::kCsubFileOpenError);
            continue;  // block numbers go on from the test file's
        }

        std::uint8_t failResult = 0;
        if (SendBlock(MakeXmodemBlock(blockNumber, std::string(data, got)), failResult) == Reply::Failed)
            return failResult;

        ++blockNumber;
        const std::int32_t percent = m_Ctx.m_PacketCount * 100 / estimate;
        m_Shared->ReportProgress(percent);
        char status[64];
        std::snprintf(status, sizeof status, send_text::kSendingPacket, static_cast<int>(blockNumber));
        m_Shared->ReportStatus(status);
        ++m_Ctx.m_PacketCount;
    }
}

// Standard XMODEM: ACK moves on; NAK, or no ACK within the reply wait, sends the block
// again, ten tries in all; two CANs in a row are the receiver giving up.
XmodemSender::Reply XmodemSender::SendBlock(const std::string& block, std::uint8_t& failResult) {
    constexpr int kTries = 10;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        if (attempt > 1) {
            // Whatever came after the NAK or the silence belongs to the failed try.
            const std::int32_t stale = m_Serial.UnreadCount();
            std::string discard;
            if (stale > 0) m_Serial.ReadCount(discard, stale, 5);
        }
        if (m_Serial.Write(block.data(), static_cast<std::uint32_t>(block.size())) != kSerialOk) {
            failResult = PortLost();
            return Reply::Failed;
        }
        const auto deadline = SteadyClock::now() + Millis(m_Ctx.replyWaitMs);
        bool lastWasCan = false;
        for (;;) {
            if (Stop()) {
                Put(kCan);
                failResult = Fail();
                return Reply::Failed;
            }
            const int left = MsLeft(deadline);
            if (left == 0) break;
            std::string reply;
            if (m_Serial.ReadCount(reply, 1, std::min(left, 100)) != kSerialOk) {
                if (m_Serial.PortFailed()) {
                    failResult = PortLost();
                    return Reply::Failed;
                }
                continue;
            }
            const std::uint8_t c = static_cast<std::uint8_t>(reply[0]);
            if (c == kAck) return Reply::Delivered;
            if (c == kNak) break;
            if (c == kCan) {
                if (lastWasCan) {
                    Put(kAck);
                    failResult = Fail(send_text::kCancelledInSend);
                    return Reply::Failed;
                }
                lastWasCan = true;
            } else {
                lastWasCan = false;
            }
        }
    }
    Put(kCan);
    failResult = Fail(send_text::kNoResponseInSend);
    return Reply::Failed;
}

// EOT; a NAK asks for it again (up to ten times), an ACK or 100 ms of silence completes.
// The file is never sent a second time.
std::uint8_t XmodemSender::Finish() {
    if (m_Serial.Write(&kEot, 1) != kSerialOk) return PortLost();
    int naks = 0;
    const auto limit = SteadyClock::now() + Millis(3000);  // bytes that are neither ACK nor NAK
    for (;;) {
        std::string reply;
        if (m_Serial.ReadCount(reply, 1, 100) != kSerialOk) {
            if (m_Serial.PortFailed()) return PortLost();
            break;
        }
        const std::uint8_t c = static_cast<std::uint8_t>(reply[0]);
        if (c == kAck) break;
        if (c == kNak) {
            if (Stop()) {
                Put(kCan);
                return Fail();
            }
            if (++naks > 10) {
                Put(kCan);
                return Fail(send_text::kNoResponseInSend);
            }
            if (m_Serial.Write(&kEot, 1) != kSerialOk) return PortLost();
            continue;
        }
        if (SteadyClock::now() >= limit) break;
    }
    m_Shared->ReportStatus(send_text::kDone);
    m_Shared->ReportProgress(100);
    m_File.close();
    return 1;
}

}  // namespace

std::string MakeXmodemBlock(std::uint8_t number, const std::string& data) {
    std::string block(132, '\0');
    block[0] = static_cast<char>(kSoh);
    block[1] = static_cast<char>(number);
    block[2] = static_cast<char>(255 - number);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 128 && i < data.size(); ++i) {
        block[3 + i] = data[i];
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(data[i]));
    }
    block[131] = static_cast<char>(sum);
    return block;
}

void DrainReceiveBuffer(CSerialCommHelper& serial, int maxMs, const ProgressShared* stop) {
    const auto deadline = SteadyClock::now() + Millis(maxMs);
    std::int32_t n = 0;
    do {
        n = serial.UnreadCount();
        if (n > 0) {
            std::string discard;
            serial.ReadCount(discard, n, 5);
        }
        SleepMs(30);
        if (stop != nullptr && stop->StopRequested()) break;
        if (SteadyClock::now() >= deadline) break;  // a line that never pauses
    } while (n != 0);
}

std::uint8_t XmodemSendProc(ProgressShared* shared, SendDataContext& ctx) {
    XmodemSender sender(shared, ctx);
    return sender.Run();
}

SendOutcome OnSendData(SendDataContext& ctx) {
    CSerialCommHelper& serial = ctx.m_Serial;
    if (ctx.m_PortOpen == 0) {
        if (serial.Open(CodePage(ctx).FromAnsi(ctx.comPort), static_cast<std::uint32_t>(ctx.baudRate), 0, 1, 8) ==
            E_FAIL) {
            ctx.ui.MainWindowMessage(send_text::kPortOpenFailed);
            return SendOutcome::PortNotOpened;
        }
        ctx.m_PortOpen = 1;
        serial.Start();
    }

    DrainReceiveBuffer(serial);
    serial.Write(" \r\n", 3);
    SleepMs(30);
    bool answered = false;
    for (int i = 0; i < 30 && !answered; ++i) {
        std::string reply;
        answered = serial.ReadCount(reply, 1, 100) == kSerialOk;
        if (!answered && serial.PortFailed()) break;
    }
    if (!answered) {
        ctx.ui.MainWindowMessage(send_text::kNoConsole);
        return SendOutcome::NoAnswer;
    }

    CUPDialog dialog(
        ctx.ui.ProgressHost(), send_text::kDialogTitle,
        [&ctx](ProgressShared* shared) { return XmodemSendProc(shared, ctx); }, &ctx.m_PacketCount,
        ctx.stopDelayMs, true);
    const std::intptr_t result = dialog.RunModal();

    if (result == CUPDialog::kResultDone) {
        if (ctx.runOnLoad) {
            // The prompt: at most 30 reads, and at most 3 s however busy the line is.
            const auto deadline = SteadyClock::now() + Millis(3000);
            for (int i = 0; i < 30; ++i) {
                std::string chunk;
                if (serial.ReadUntil(chunk, '>', std::max(MsLeft(deadline), 1)) == kSerialOk && !chunk.empty()) break;
                if (MsLeft(deadline) == 0 || serial.PortFailed()) break;
            }
            TypeBytes(serial, "RUN " + QuotedRemoteName(ctx) + "\r\n");
        }
        return SendOutcome::Done;
    }
    if (((static_cast<std::uint64_t>(result) >> 16) & 0xFFFF) == 1) {
        ctx.ui.MainWindowMessage(send_text::kUserCancelled);
        return SendOutcome::Cancelled;
    }
    return SendOutcome::Failed;
}

}  // namespace tarnwick
