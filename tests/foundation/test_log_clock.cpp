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
        // Retry when the second turns over between the two readings.
        for (int attempt = 0; attempt < 5; ++attempt) {
            auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
            LOCALCLOCKTIME t = LocalClockNow();
            auto after = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
            if (before != after) continue;
            auto local = before + std::chrono::hours(c.nOffsetHours);
            auto day = std::chrono::floor<std::chrono::days>(local);
            std::chrono::year_month_day ymd{day};
            std::chrono::hh_mm_ss<std::chrono::seconds> hms{local - day};
            EXPECT_EQ(t.nYear, static_cast<uint32_t>(static_cast<int>(ymd.year()))) << c.lpZone;
            EXPECT_EQ(t.nMonth, static_cast<unsigned>(ymd.month())) << c.lpZone;
            EXPECT_EQ(t.nDay, static_cast<unsigned>(ymd.day())) << c.lpZone;
            EXPECT_EQ(t.nHour, static_cast<uint32_t>(hms.hours().count())) << c.lpZone;
            EXPECT_EQ(t.nMinute, static_cast<uint32_t>(hms.minutes().count())) << c.lpZone;
            EXPECT_EQ(t.nSecond, static_cast<uint32_t>(hms.seconds().count())) << c.lpZone;
            break;
        }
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
