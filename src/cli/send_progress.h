#pragma once
#include <chrono>
#include <ostream>
#include <string>

#include "common/board.h"
#include "serial/progress_loop.h"

namespace tarnwick::cli {

// The progress dialog of `tarnwick send` on a console. On a terminal the transfer is one
// redrawn line (bar, block n of m, bytes, retries, rate); elsewhere (a log, a pipe) it is
// plain lines: one per tenth of the way and one per repeated block. The dialog's own texts
// (its caption, "Termination Initiated..") and the stages are lines of their own.
class ConsoleTransferView final : public ProgressObserver {
public:
    // `board`: the board the texts name in place of the CMM2 (nullptr: as they are).
    ConsoleTransferView(std::ostream& out, bool terminal, const Board* board = nullptr)
        : out_(out), terminal_(terminal), board_(board) {}

    void OnCaption(const std::string& text) override;
    void OnStatus(const std::string& text) override;
    void OnTransfer(const TransferEvent& event) override;

private:
    void Line(const std::string& text);
    void Draw(const TransferEvent& event);
    static int Percent(const TransferEvent& event);

    std::ostream& out_;
    bool terminal_;
    const Board* board_;
    bool drawn_ = false;  // the terminal's last line is a progress line
    std::string caption_;
    int lastTenth_ = -1;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace tarnwick::cli
