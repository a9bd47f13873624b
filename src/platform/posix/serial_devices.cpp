// Serial devices from sysfs: /sys/class/tty/NAME/device leads to the USB interface (ACM
// devices) or to a port below it (USB-serial bridges), and above the interface sits the
// USB device with its ids and strings.
#include "platform/posix/serial_devices.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace tarnwick::posix {

namespace {

namespace fs = std::filesystem;

// A sysfs attribute: its first line, or "" when it is not there.
std::string Attribute(const fs::path& folder, const char* name) {
    std::ifstream in(folder / name);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

bool HexId(const std::string& text, std::uint16_t& id) {
    if (text.empty() || text.size() > 4) return false;
    try {
        std::size_t used = 0;
        const unsigned long value = std::stoul(text, &used, 16);
        if (used != text.size()) return false;
        id = static_cast<std::uint16_t>(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Fills the USB fields from the folders above the tty's device: the interface (it has
// bInterfaceNumber) and the USB device (it has idVendor), at most a few levels up.
void ReadUsb(const fs::path& deviceLink, SerialDeviceInfo& info) {
    std::error_code ec;
    fs::path folder = fs::canonical(deviceLink, ec);
    if (ec) return;
    for (int level = 0; level < 4 && !folder.empty() && folder != folder.root_path(); ++level) {
        if (info.interfaceName.empty() && fs::exists(folder / "bInterfaceNumber", ec))
            info.interfaceName = Attribute(folder, "interface");
        if (fs::exists(folder / "idVendor", ec)) {
            info.usb = HexId(Attribute(folder, "idVendor"), info.vendorId) &&
                       HexId(Attribute(folder, "idProduct"), info.productId);
            info.product = Attribute(folder, "product");
            info.manufacturer = Attribute(folder, "manufacturer");
            info.serialNumber = Attribute(folder, "serial");
            return;
        }
        folder = folder.parent_path();
    }
}

// A legacy 8250 port name is always there; only a port with a UART behind it counts.
bool HasUart(const std::string& device) {
#ifdef __linux__
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    serial_struct info{};
    const bool ok = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return ok;
#else
    (void)device;
    return true;
#endif
}

bool IsLegacyName(const std::string& name) {
    return name.size() > 4 && name.compare(0, 4, "ttyS") == 0 &&
           std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<SerialDeviceInfo> ListSerialDevices(const DeviceFolders& folders) {
    std::error_code ec;
    std::map<std::string, std::string> byId;  // device -> by-id link
    for (const auto& entry : fs::directory_iterator(folders.byId, ec)) {
        const auto target = fs::canonical(entry.path(), ec);
        if (!ec) byId[target.string()] = entry.path().string();
    }
    std::vector<SerialDeviceInfo> ports;
    for (const auto& entry : fs::directory_iterator(folders.sysClassTty, ec)) {
        const std::string name = entry.path().filename().string();
        if (!fs::exists(entry.path() / "device", ec)) continue;  // virtual terminals, ptys
        const std::string device = (fs::path(folders.dev) / name).string();
        if (!fs::exists(device, ec)) continue;
        SerialDeviceInfo info;
        info.device = device;
        if (IsLegacyName(name)) {
            if (!HasUart(device)) continue;
            info.alias = "COM" + std::to_string(std::stoi(name.substr(4)) + 1);
        }
        ReadUsb(entry.path() / "device", info);
        if (const auto canonical = fs::canonical(device, ec); !ec) {
            if (auto it = byId.find(canonical.string()); it != byId.end()) info.byId = it->second;
        }
        ports.push_back(std::move(info));
    }
    std::sort(ports.begin(), ports.end(),
              [](const SerialDeviceInfo& a, const SerialDeviceInfo& b) { return a.device < b.device; });
    return ports;
}

bool LegacyPortHasUart(const std::string& device) { return HasUart(device); }

}  // namespace tarnwick::posix
