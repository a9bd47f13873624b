/*
 * Reads the local time under a lock and formats a broken-down time as fixed English text,
 * independent of the locale.
 */
#include "common/clock.h"

#include <cstdio>
#include <mutex>

namespace tarnwick {

std::tm SystemClock::LocalNow() {
    // std::localtime shares one static buffer; the lock keeps two threads from tearing it.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::time_t now = std::time(nullptr);
    // The result is copied out while the lock is still held; returning the pointer would expose
    // the shared buffer.
    return *std::localtime(&now);
}

std::string CtimeText(const std::tm& t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    // The double remainder keeps out-of-range values inside the tables: a weekday of -1 becomes 6,
    // "Sat", and a month of 12 becomes 0, "Jan".
    std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d", kDays[(t.tm_wday % 7 + 7) % 7],
                  kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return buf;
}

}  // namespace tarnwick
