/*
 * Reads the date and time through an atomically swapped source pointer, falling back to the host's
 * clock when the pointer is null.
 */
#include "platform/local_clock.h"

#include <time.h>

#include <atomic>

namespace {
std::atomic<LocalClockSource> g_lpfnSource{nullptr};
}  // namespace

LOCALCLOCKTIME LocalClockReal() {
    LOCALCLOCKTIME t{};
    time_t now = ::time(nullptr);
    struct tm tmLocal {};
    // A failed conversion gives all fields zero.
    if (!::localtime_r(&now, &tmLocal)) return t;
    // tm_year counts from 1900 and tm_mon from 0, so 101 and 0 become 2001 and 1.
    t.nYear = static_cast<uint32_t>(tmLocal.tm_year + 1900);
    t.nMonth = static_cast<uint32_t>(tmLocal.tm_mon + 1);
    t.nDay = static_cast<uint32_t>(tmLocal.tm_mday);
    t.nHour = static_cast<uint32_t>(tmLocal.tm_hour);
    t.nMinute = static_cast<uint32_t>(tmLocal.tm_min);
    t.nSecond = static_cast<uint32_t>(tmLocal.tm_sec);
    return t;
}

LOCALCLOCKTIME LocalClockNow() {
    LocalClockSource source = g_lpfnSource.load();
    return source ? source() : LocalClockReal();
}

LocalClockSource LocalClockSetSource(LocalClockSource lpfnSource) {
    return g_lpfnSource.exchange(lpfnSource);
}
