/*
 * Writes the device list as JSON by appending text, one object a line. Strings from the system go
 * through JsonString or JsonStringOrNull; the board kind is appended as finished JSON.
 */
#include "console/devices_json.h"

#include "common/json_text.h"
#include "console/usb_boards.h"

namespace tarnwick {

namespace {

// The quotes are part of the returned text, so that "null" can stand without them as JSON's null.
const char* LooksLike(BoardKind kind) {
    switch (kind) {
        case BoardKind::PicoMiteRp2040: return "\"picomite\"";
        case BoardKind::PicoMiteRp2350: return "\"picomite-rp2350\"";
        case BoardKind::SerialBridge: return "\"serial-bridge\"";
        case BoardKind::None: break;
    }
    return "null";
}

}  // namespace

std::string DevicesJson(const std::vector<SerialDeviceInfo>& devices) {
    std::string out = "{\"ports\": [";
    // Empty before the first object and a comma from then on, which leaves no comma after the
    // last.
    const char* separator = "";
    for (const SerialDeviceInfo& d : devices) {
        out += std::string(separator) + "\n  {\"device\": " + JsonString(d.device) +
               ", \"alias\": " + JsonStringOrNull(d.alias) + ", \"byId\": " + JsonStringOrNull(d.byId) +
               ", \"usbIds\": " + JsonStringOrNull(UsbIdText(d)) + ", \"product\": " + JsonStringOrNull(d.product) +
               ", \"manufacturer\": " + JsonStringOrNull(d.manufacturer) +
               ", \"interface\": " + JsonStringOrNull(d.interfaceName) +
               ", \"serialNumber\": " + JsonStringOrNull(d.serialNumber) +
               ", \"looksLike\": " + LooksLike(ClassifyBoard(d)) + "}";
        separator = ",";
    }
    // An empty list closes on the same line, as {"ports": []}; otherwise the bracket gets its own.
    return out + (devices.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace tarnwick
