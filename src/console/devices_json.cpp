#include "console/devices_json.h"

#include "common/json_text.h"
#include "console/usb_boards.h"

namespace tarnwick {

namespace {

std::string OrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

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
    const char* separator = "";
    for (const SerialDeviceInfo& d : devices) {
        out += std::string(separator) + "\n  {\"device\": " + JsonString(d.device) + ", \"alias\": " + OrNull(d.alias) +
               ", \"byId\": " + OrNull(d.byId) + ", \"usbIds\": " + OrNull(UsbIdText(d)) +
               ", \"product\": " + OrNull(d.product) + ", \"manufacturer\": " + OrNull(d.manufacturer) +
               ", \"interface\": " + OrNull(d.interfaceName) + ", \"serialNumber\": " + OrNull(d.serialNumber) +
               ", \"looksLike\": " + LooksLike(ClassifyBoard(d)) + "}";
        separator = ",";
    }
    return out + (devices.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace tarnwick
