// Waiting for a file to change on Windows: its stamp, looked at five times a second.
#include "console/console_platform.h"

namespace tarnwick::platform {

std::unique_ptr<ChangeWaiter> MakeChangeWaiter(const std::string& utf8Path) {
    return std::make_unique<PollingChangeWaiter>(utf8Path, [] { return StopSignals::Caught() != 0; });
}

}  // namespace tarnwick::platform
