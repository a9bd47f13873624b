#pragma once

namespace tarnwick {

class CTarnwickDlg;

// SEND DATA and the serial channel behind it, supplied by the delivery side.
class TransferService {
public:
    virtual ~TransferService() = default;
    // Runs one send request for the window (reads and sets m_PortOpen, m_PacketCount,
    // m_CsubFileSize, the settings and the check boxes through the window's UI).
    virtual void SendData(CTarnwickDlg& dlg) = 0;
    // Closes the serial channel (its reader thread stopped and waited for).
    virtual void Close() = 0;
};

}  // namespace tarnwick
