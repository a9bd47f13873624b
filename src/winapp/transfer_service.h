#pragma once
#include "serial/send_data.h"

namespace tarnwick {

// SEND DATA and the serial channel behind it, supplied by the delivery side.
class TransferService {
public:
    virtual ~TransferService() = default;
    // Sends one CSUB file (the channel is opened on first use and then kept open).
    virtual SendDataResult Send(const SendRequest& request) = 0;
    // Closes the serial channel (its reader thread stopped and waited for).
    virtual void Close() = 0;
};

}  // namespace tarnwick
