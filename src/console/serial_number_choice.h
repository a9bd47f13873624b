#pragma once
#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace tarnwick {

// A board named by its USB serial number rather than by the name the system gave its
// port: the name changes when the board comes back (a PicoMite resets after most OPTION
// commands and may return as ttyACM1), the serial number does not.
struct SerialNumberMatch {
    enum class Kind {
        None,     // no device's serial number is or starts with the text
        One,      // `device` is the one
        Several,  // the text starts the serial numbers of all `candidates`: too short to tell
    };
    Kind kind = Kind::None;
    SerialDeviceInfo device;
    std::vector<SerialDeviceInfo> candidates;
};

// The device whose serial number is `text`, or starts with it. Case does not count (the
// numbers are hexadecimal digits, typed either way). A serial number equal to `text`
// wins over longer ones it starts; devices without a serial number never match, and two
// devices of the same serial number are Several.
SerialNumberMatch MatchSerialNumber(const std::string& text, const std::vector<SerialDeviceInfo>& devices);

}  // namespace tarnwick
