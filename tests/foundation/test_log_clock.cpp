// The local clock behind the log's date and time lines: the real clock against <chrono>, and a
// fixed clock installed and removed.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string>

#include "platform/local_clock.h"

namespace {

LOCALCLOCKTIME Fixed() { return {9999, 12, 31, 23, 59, 60}; }

// Sets TZ for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* lpZone) {
        const char* old = getenv("TZ");
        m_bHad = old != nullptr;
        if (old) m_strOld = old;
        setenv("TZ", lpZone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_bHad) setenv("TZ", m_strOld.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool m_bHad = false;
    std::string m_strOld;
};

}  // namespace

TEST(LocalClock, RealClockIsLocalTimeOfTheZone) {
    struct Case {
        const char* lpZone;
        int nOffsetHours;
    } cases[] = {{"UTC0", 0}, {"CST-8", 8}, {"EST5", -5}};
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.lpZone);
        // The clock reads whole seconds from the coarse system time, which may lag the precise one
        // by a tick: the reading must name the second of "now" or the one just before it.
        auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        LOCALCLOCKTIME t = LocalClockNow();
        auto after = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        const std::chrono::sys_days day{std::chrono::year{static_cast<int>(t.nYear)} /
                                        std::chrono::month{t.nMonth} / std::chrono::day{t.nDay}};
        const auto read = day + std::chrono::hours(t.nHour) + std::chrono::minutes(t.nMinute) +
                          std::chrono::seconds(t.nSecond) - std::chrono::hours(c.nOffsetHours);
        EXPECT_GE(read, before - std::chrono::seconds(1)) << c.lpZone;
        EXPECT_LE(read, after) << c.lpZone;
        EXPECT_LT(t.nHour, 24u) << c.lpZone;
        EXPECT_LT(t.nMinute, 60u) << c.lpZone;
        EXPECT_LT(t.nSecond, 60u) << c.lpZone;
    }
}

TEST(LocalClock, FixedClockIsInstalledAndRemoved) {
    LocalClockSource previous = LocalClockSetSource(&Fixed);
    LOCALCLOCKTIME t = LocalClockNow();
    EXPECT_EQ(t.nYear, 9999u);
    EXPECT_EQ(t.nSecond, 60u);
    EXPECT_EQ(LocalClockSetSource(previous), &Fixed);
    EXPECT_NE(LocalClockNow().nYear, 9999u);
}
