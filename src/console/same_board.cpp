#include "console/same_board.h"

#include <algorithm>
#include <vector>

namespace tarnwick {

namespace {

// The listing names a device by its node; the user may have given its stable
// /dev/serial/by-id link or a COM name instead.
std::optional<SerialDeviceInfo> Listed(const std::string& port, const PortLookup& lookup) {
    const std::string device = lookup.deviceName(port);
    const std::vector<SerialDeviceInfo> devices = lookup.list();
    const auto it = std::find_if(devices.begin(), devices.end(), [&](const SerialDeviceInfo& d) {
        return d.device == device || (!d.byId.empty() && d.byId == device);
    });
    if (it == devices.end()) return std::nullopt;
    return *it;
}

bool SameKind(const SerialDeviceInfo& a, const SerialDeviceInfo& b) {
    return a.usb == b.usb && a.vendorId == b.vendorId && a.productId == b.productId;
}

}  // namespace

BoardSeen SeeBoard(const std::string& port, const PortLookup& lookup) { return {port, Listed(port, lookup)}; }

std::string SameBoardPort(const BoardSeen& was, const PortLookup& now) {
    // A port that was never listed (a pty, a legacy UART) has only its name; the listing
    // is not read for it, which would open every legacy port on each look.
    if (!was.device || !was.device->usb) return now.present(was.port) ? was.port : "";
    const std::string& serialNumber = was.device->serialNumber;
    // Without a serial number a by-id link names a kind of device, not one board.
    const std::string byId = serialNumber.empty() ? "" : was.device->byId;
    for (const std::string& name : {was.port, byId}) {
        if (name.empty() || !now.present(name)) continue;
        // Not listed yet: the node can come before the system has read the device's ids.
        const std::optional<SerialDeviceInfo> device = Listed(name, now);
        if (!device || !SameKind(*device, *was.device) || device->serialNumber != serialNumber) continue;
        return name == was.port ? was.port : device->device;
    }
    return "";
}

}  // namespace tarnwick
