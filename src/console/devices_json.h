#pragma once
#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace tarnwick {

// `tarnwick ports --json`: one document, {"ports": [...]}, an object a device with what
// the system tells of it ("device", "alias", "byId", "usbIds", "product", "manufacturer",
// "interface", "serialNumber": null where it tells nothing) and "looksLike": the board
// its USB ids suggest ("picomite", "picomite-rp2350", "serial-bridge"), or null.
std::string DevicesJson(const std::vector<SerialDeviceInfo>& devices);

}  // namespace tarnwick
