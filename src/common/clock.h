#pragma once
#include <ctime>
#include <string>

namespace tarnwick {

// Local wall-clock time, injectable so that time stamps in output files can be tested.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::tm LocalNow() = 0;
};

class SystemClock final : public Clock {
public:
    std::tm LocalNow() override;
};

// The C library's ctime() text without its newline: "Mon Dec 14 15:20:00 2026" (24 characters).
std::string CtimeText(const std::tm& t);

}  // namespace tarnwick
