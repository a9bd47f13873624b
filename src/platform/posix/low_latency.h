#pragma once

// USB serial bridges such as FTDI's hold received bytes for up to their latency timer
// (16 ms by default) before handing them on. XMODEM waits for an ACK after each 128-byte
// block, so that timer alone can add a quarter to a transfer at 115200. Linux asks the
// driver for its low-latency mode (ftdi_sio: a 1 ms timer) with ASYNC_LOW_LATENCY; ports
// that have no such mode (ptys, plain UARTs, other systems) are left as they are.
namespace tarnwick::posix {

class LowLatencyMode {
public:
    // Turns the mode on for the open tty `fd` when its driver has it and it is off.
    void Enter(int fd);
    // Puts back what Enter changed, before `fd` is closed.
    void Leave(int fd);

private:
    bool changed_ = false;
};

}  // namespace tarnwick::posix
