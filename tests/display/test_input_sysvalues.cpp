// System variables and computed character parameters, read through the parameter store.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "display/input_sysvalues.h"
#include "foundation/buffer.h"
#include "foundation/gamedate.h"
#include "gamedata/calendar.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "platform/local_clock.h"
#include "tests/display/test_input_fixture.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/iconv_ref.h"

namespace {

using gamefile::Date;

// A global because the title hook is a lambda without captures. The hook reads it at call time, so
// a test can swap the field after SetUp.
std::string g_TitleField;  // the 32 header bytes of the loaded game

// The last minute of a leap day. Its packed date and time differ from the play date and time set
// in Load, so a mix-up of the two sources would show.
LOCALCLOCKTIME LeapDayClock() { return LOCALCLOCKTIME{2024, 2, 29, 23, 59, 59}; }

// Routes parameter reads through the real update functions while the clock, the title and the play
// record are under the test's control. Whatever SetUp replaces is remembered in members and put
// back by TearDown, because these tables and records are shared by the whole process.
class SystemValues : public InputStateTest {
protected:
    void SetUp() override {
        InputStateTest::SetUp();
        GAMEDATAHOOKS h{};
        // With these two hooks in place, reading a slot through GetParamSlot first refreshes it
        // with the computed value. The tests therefore look at slots and seldom call the update
        // functions themselves.
        h.UpdateSystemVariable = UpdateSystemVariable;
        h.UpdateSpecialVariable = UpdateSpecialVariable;
        m_previous = SetGameDataHooks(h);
        SetSystemValueHooks(SYSVALUEHOOKS{[]() -> const char* { return g_TitleField.data(); }});
        m_previousClock = LocalClockSetSource(LeapDayClock);
        ASSERT_EQ(CreateAppointments(), 1);
        // Other tests of this program may keep these for the whole run: free only what is made here.
        m_bOwnWorkBuffers = g_StringWorkBuffer.lpBase == nullptr;
        if (m_bOwnWorkBuffers) {
            ASSERT_EQ(CreateWorkBuffers(), 1);
        }
        // A record that already exists is borrowed: its contents are saved below and written back
        // at the end, and it is not freed here.
        m_bOwnPlayData = GetPlayData() == nullptr;
        if (m_bOwnPlayData) {
            ASSERT_EQ(CreatePlayData(), 1);
        }
        m_savedPlay = *GetPlayData();
        // The process number keeps test processes running at the same time from sharing one file.
        m_path = (std::filesystem::temp_directory_path() /
                  ("input_sysvalues_" + std::to_string(getpid()) + ".mvr")).string();
    }
    void TearDown() override {
        FreeGameFileData();
        FreeBuffer(&g_Appointments);
        for (VBUFFER& list : g_EventList) FreeBuffer(&list);
        *GetPlayData() = m_savedPlay;
        // The saved contents are copied back just before this. The order matters, since the record
        // must still exist when it is written.
        if (m_bOwnPlayData) FreePlayData();
        if (m_bOwnWorkBuffers) FreeWorkBuffers();
        SetGameDataHooks(m_previous);
        SetSystemValueHooks(SYSVALUEHOOKS{});
        LocalClockSetSource(m_previousClock);
        // The error_code form does not throw when there is no file, as in the tests that never
        // call Load.
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
        InputStateTest::TearDown();
    }
    // Writes the sheet to disk, loads it through the real loader and then sets the play clock to
    // 2005/3/1 10:30. That date lies inside the 2001 to 2010 range given here, and the expected
    // ages and appointment counts are worked out from it.
    void Load(gamefile::Builder& b) {
        b.Sys().startDate = Date(2001, 4, 1);
        b.Sys().endDate = Date(2010, 3, 31);
        const gamefile::Bytes file = b.Build();
        // The title field is bytes 32 to 63 of the file. Assigning with an explicit length keeps
        // the zeros after a short title, which a plain C string copy would drop.
        g_TitleField.assign(reinterpret_cast<const char*>(file.data()) + 32, 32);
        b.WriteTo(m_path);
        ASSERT_EQ(LoadGameFileData(m_path.c_str()), 1);
        PLAYDATA* play = GetPlayData();
        ASSERT_NE(play, nullptr);
        play->dwDate = Date(2005, 3, 1);
        play->wTime = gamefile::Time(10, 30);
    }
    // Reads a variable the way the program does, so the refresh hook runs first. A missing slot is
    // reported and read as 0.
    static uint32_t Var(uint32_t type, uint32_t number) {
        const uint8_t* slot = GetParamSlot(type, PARAMKIND_VARIABLE, number, 0);
        EXPECT_NE(slot, nullptr) << number;
        uint32_t v = 0;
        // A time slot is 2 bytes wide. Copying 4 would bring in the neighbouring slot, and v
        // starts at 0 so that the upper half stays clear.
        if (slot) std::memcpy(&v, slot, type == PARAMTYPE_TIME ? 2 : 4);
        return v;
    }
    static uint32_t Chr(uint32_t number, uint32_t character) {
        const uint8_t* slot = GetParamSlot(PARAMTYPE_NUMBER, PARAMKIND_CHARACTER, number, character);
        EXPECT_NE(slot, nullptr) << number;
        // Starts from a value no test expects, so a missing slot cannot pass for a computed 0.
        uint32_t v = 0xDEAD;
        if (slot) std::memcpy(&v, slot, 4);
        return v;
    }

    std::string m_path;
    bool m_bOwnWorkBuffers = false;
    bool m_bOwnPlayData = false;
    PLAYDATA m_savedPlay{};
    GAMEDATAHOOKS m_previous{};
    LocalClockSource m_previousClock = nullptr;
};

// Gives each computed number a stored value that differs from the expected result, such as 9 where
// 0, 1, 640 or 480 is due. A slot that was not refreshed is then noticed. 3405, 3502 and character
// parameter 60 have no computed value and must keep 77, 55 and 42.
gamefile::Builder FullSheet(const std::string& title) {
    gamefile::Builder b;
    b.Title(title);
    b.Variable(3400, gamefile::NumberParam(-1, 1000, 9));
    b.Variable(3405, gamefile::NumberParam(-1000, 1000, 77));
    for (uint32_t n = 3408; n < 3440; ++n) b.Variable(n, gamefile::SwitchParam(0));
    b.Variable(3440, gamefile::NumberParam(-1000, 1000, 9));
    b.Variable(3441, gamefile::NumberParam(-1000, 1000, 9));
    b.Variable(3460, gamefile::StringParam(131, "stored"));
    b.Variable(3480, gamefile::DateParam(Date(1999, 1, 1)));
    b.Variable(3481, gamefile::DateParam(Date(1999, 1, 1)));
    b.Variable(3500, gamefile::TimeParam(gamefile::Time(1, 1)));
    b.Variable(3501, gamefile::TimeParam(gamefile::Time(1, 1)));
    b.Variable(3502, gamefile::NumberParam(-1000, 1000, 55));
    b.CharParam(CHRPARAM_AGE, gamefile::NumberParam(0, 1000, 99));
    b.CharParam(CHRPARAM_BIRTHDAY, gamefile::DateParam(0));
    b.CharParam(CHRPARAM_APPOINTMENT, gamefile::NumberParam(0, 1, 7));
    b.CharParam(60, gamefile::NumberParam(0, 1000, 42));
    gamefile::Character a;
    a.name = "a";
    // Character 0 has a birthday and character 1 keeps the default 0, which covers the set and the
    // unset case of the age.
    a.values[CHRPARAM_BIRTHDAY] = gamefile::DateParam(Date(2000, 3, 1));
    gamefile::Character c;
    c.name = "c";
    b.AddCharacter(0, a);
    b.AddCharacter(1, c);
    b.AddSpot(0, gamefile::Spot(0));
    return b;
}

TEST_F(SystemValues, ValuesOfTheTable) {
    const std::string title = IconvUtf8ToCp936("测试游戏");
    gamefile::Builder b = FullSheet(title);
    Load(b);

    ASSERT_EQ(RegisterAppointment(1, 0, Date(2005, 3, 2), 0), 1);  // only one tomorrow
    EXPECT_EQ(Var(PARAMTYPE_NUMBER, 3400), 0u);
    // The time 10:00 is already past at the play time 10:30, and the appointment still counts: the
    // day decides.
    ASSERT_EQ(RegisterAppointment(0, 0, Date(2005, 3, 1), gamefile::Time(10, 0)), 1);
    EXPECT_EQ(Var(PARAMTYPE_NUMBER, 3400), 1u);

    EXPECT_EQ(Var(PARAMTYPE_SWITCH, 3408 + 14), 0u);
    // The switch turns on only after UpdateInput has taken over the key press. Its neighbour 13
    // must stay off.
    Press(Qt::Key_8, Qt::KeypadModifier);
    UpdateInput();
    EXPECT_EQ(Var(PARAMTYPE_SWITCH, 3408 + 14), 1u);
    EXPECT_EQ(Var(PARAMTYPE_SWITCH, 3408 + 13), 0u);

    // The low half is x = 700 and the high half y = 600. Both lie beyond the picture and read back
    // as 640 and 480, the size itself and not the last pixel.
    UpdateCursorPos((600 << 16) | 700, 1);
    EXPECT_EQ(Var(PARAMTYPE_NUMBER, 3440), 640u);
    EXPECT_EQ(Var(PARAMTYPE_NUMBER, 3441), 480u);
    uint8_t* slot = GetParamSlot(PARAMTYPE_NUMBER, PARAMKIND_VARIABLE, 3440, 0);
    ASSERT_NE(slot, nullptr);
    const int32_t five = 5;
    std::memcpy(slot, &five, 4);  // a write is overwritten at the next read
    EXPECT_EQ(Var(PARAMTYPE_NUMBER, 3440), 640u);

    const char* text = reinterpret_cast<const char*>(GetParamSlot(PARAMTYPE_STRING, PARAMKIND_VARIABLE, 3460, 0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), title);
    // The title takes 8 bytes, so bytes 8 to 32 must be zero. That is the rest of the 32-byte
    // field and one terminator, and it also proves the longer stored text is gone.
    for (size_t i = title.size(); i < 33; ++i) EXPECT_EQ(text[i], 0) << i;

    // The shift drops the low five bits, which carry the weekday, and compares year, month and
    // day.
    EXPECT_EQ(Var(PARAMTYPE_DATE, 3480) >> 5, Date(2005, 3, 1) >> 5);
    // 2024 << 14 is 0x01FA0000, month 2 << 10 is 0x800, day 29 << 5 is 0x3A0 and the weekday is 4,
    // which adds up to 0x01FA0BA4.
    EXPECT_EQ(Var(PARAMTYPE_DATE, 3481), 0x01FA0BA4u);  // 2024/02/29, Thursday
    // Hours start at bit 6: 10 << 6 is 0x280, plus 30 minutes (0x1E) gives 0x29E.
    EXPECT_EQ(Var(PARAMTYPE_TIME, 3500), 0x029Eu);      // 10:30
    EXPECT_EQ(Var(PARAMTYPE_TIME, 3501), 0x05FBu);      // 23:59
    EXPECT_EQ(Var(PARAMTYPE_NUMBER, 3405), 77u);
    EXPECT_EQ(Var(PARAMTYPE_NUMBER, 3502), 55u);

    // Characters: the age from the birthday, an unset birthday gives 0; appointments per character.
    EXPECT_EQ(Chr(CHRPARAM_AGE, 0), 5u);
    EXPECT_EQ(Chr(CHRPARAM_AGE, 1), 0u);
    // Character 0 is due today and counts; character 1 is due tomorrow and does not.
    EXPECT_EQ(Chr(CHRPARAM_APPOINTMENT, 0), 1u);
    EXPECT_EQ(Chr(CHRPARAM_APPOINTMENT, 1), 0u);
    EXPECT_EQ(Chr(60, 0), 42u);
    // One day before the fifth birthday on 3/1. The age is computed again at the read, with no
    // reload in between.
    GetPlayData()->dwDate = Date(2005, 2, 28);
    EXPECT_EQ(Chr(CHRPARAM_AGE, 0), 4u);
    EXPECT_EQ(GetParamSlot(PARAMTYPE_NUMBER, PARAMKIND_CHARACTER, CHRPARAM_AGE, 7), nullptr);  // no such character
}

TEST_F(SystemValues, NumbersWithoutAValueLeaveTheSlot) {
    gamefile::Builder b;
    // Mostly the numbers right beside the computed ones, such as 3459 and 3461 around the title at
    // 3460, to catch a range that is one too wide.
    const uint32_t numbers[] = {3401, 3407, 3442, 3459, 3461, 3479, 3482, 3499, 3502, 3600};
    // Each slot stores its own number, so a value that lands in the wrong slot is visible.
    for (uint32_t n : numbers) b.Variable(n, gamefile::NumberParam(-100000, 100000, static_cast<int32_t>(n)));
    Load(b);
    for (uint32_t n : numbers) EXPECT_EQ(Var(PARAMTYPE_NUMBER, n), n);
    uint32_t value = 0x12345678;
    UpdateSystemVariable(0xFFFFFFFFu, &value, 4);
    UpdateSystemVariable(3399, &value, 4);
    EXPECT_EQ(value, 0x12345678u);
    // A null slot must be ignored. There is nothing to compare; returning without a crash is the
    // result.
    UpdateSystemVariable(3440, nullptr, 4);
    UpdateSpecialVariable(CHRPARAM_AGE, 0, nullptr, 4);
}

TEST_F(SystemValues, NothingIsWrittenBeyondTheSlotsType) {
    // Each value in a slot of the wrong type, with a neighbour right behind it.
    gamefile::Builder b;
    b.Title(std::string(32, 'T'));
    // Fixes the byte offset of a parameter by hand, so that the slots lie back to back and an
    // overlong write reaches the next one.
    auto at = [](gamefile::Param p, uint32_t offset) {
        p.offset = offset;
        return p;
    };
    // The title needs 33 bytes but this slot has 4, with 3461 starting right behind at offset 8.
    b.Variable(3460, at(gamefile::NumberParam(-1000, 1000, 1), 4));
    b.Variable(3461, at(gamefile::NumberParam(-1000, 1000, 0x1111), 8));
    // A 2-byte slot where the cursor value is a 4-byte number: writing it whole would also change
    // 3442 at offset 14.
    b.Variable(3440, at(gamefile::TimeParam(0x0102), 12));
    b.Variable(3442, at(gamefile::TimeParam(0x0304), 14));
    b.Variable(3481, at(gamefile::TimeParam(0x0506), 16));
    b.Variable(3482, at(gamefile::TimeParam(0x0708), 18));
    b.Variable(3501, at(gamefile::NumberParam(-100000, 100000, 0x7FFF0000), 20));  // the item ends here
    Load(b);
    // Puts x at 200, which differs from the stored 0x0102, so a wrong write into 3440 could not go
    // unseen.
    UpdateCursorPos((100 << 16) | 200, 0);
    EXPECT_EQ(Var(PARAMTYPE_NUMBER, 3460), 1u);
    EXPECT_EQ(Var(PARAMTYPE_NUMBER, 3461), 0x1111u);
    EXPECT_EQ(Var(PARAMTYPE_TIME, 3440), 0x0102u);
    EXPECT_EQ(Var(PARAMTYPE_TIME, 3442), 0x0304u);
    EXPECT_EQ(Var(PARAMTYPE_TIME, 3481), 0x0506u);
    EXPECT_EQ(Var(PARAMTYPE_TIME, 3482), 0x0708u);
    // A time into a number slot writes its 16 bits and keeps the rest.
    EXPECT_EQ(Var(PARAMTYPE_NUMBER, 3501), 0x7FFF05FBu);
}

// Calls the update function directly on a local buffer, without a game file, so that the bytes
// behind the copy can be checked too.
TEST_F(SystemValues, TitleCopiesAreBoundedAndWhole) {
    struct Row {
        std::string field;  // the 32 header bytes
        std::string expected;
    };
    const std::string lone = std::string(31, 'a') + "\xB2";
    // In the fourth row bytes 29 and 30 make a pair and byte 31 is left alone, so 31 bytes remain
    // of 32.
    const Row rows[] = {
        {std::string(32, 'x'), std::string(32, 'x')},               // no terminator
        {lone, std::string(31, 'a')},                               // a lone lead byte at the end
        // Whether byte 31 starts a character is found by walking from the start: here it is the
        // trail byte of a whole character, there a lead byte after one.
        {std::string(30, 'a') + "\xB2\xB2", std::string(30, 'a') + "\xB2\xB2"},
        {std::string(29, 'a') + "\xB2\xB2\xB2", std::string(29, 'a') + "\xB2\xB2"},
        {std::string("ab\0cdef", 7) + std::string(25, 'z'), "ab"},  // up to the first zero
    };
    for (const Row& r : rows) {
        g_TitleField = r.field;
        // The 8 extra bytes and the 0x5A pattern show how far the function writes.
        char slot[PARAM_STRING_SLOT + 8];
        std::memset(slot, 0x5A, sizeof slot);
        UpdateSystemVariable(3460, slot, PARAM_STRING_SLOT);
        EXPECT_EQ(std::string(slot), r.expected);
        for (size_t i = r.expected.size(); i <= 32; ++i) EXPECT_EQ(slot[i], 0) << i;
        EXPECT_EQ(static_cast<uint8_t>(slot[33]), 0x5A);  // beyond the copy's zero fill
    }
    // The cast gives the lambda the return type the hook needs; a bare nullptr would be deduced as
    // a different type. Without a title the slot must keep its text.
    SetSystemValueHooks(SYSVALUEHOOKS{[] { return static_cast<const char*>(nullptr); }});
    char slot[PARAM_STRING_SLOT] = "kept";
    UpdateSystemVariable(3460, slot, PARAM_STRING_SLOT);
    EXPECT_STREQ(slot, "kept");
}

// "Year difference minus 1 when (month, day) comes before the birthday's", by std::chrono.
int ReferenceAge(std::chrono::year_month_day birth, std::chrono::year_month_day today) {
    int years = int(today.year()) - int(birth.year());
    // Pairs compare the month first and then the day. Born 2000/2/29, on 2001/2/28: the year
    // difference is 1, (2, 28) comes before (2, 29), so the age is 0.
    if (std::pair(unsigned(today.month()), unsigned(today.day())) < std::pair(unsigned(birth.month()), unsigned(birth.day())))
        --years;
    // A birthday that lies after today gives 0 and not a negative age.
    return years < 0 ? 0 : years;
}

uint32_t PackYmd(std::chrono::year_month_day d) {
    return PackDate(unsigned(int(d.year())), unsigned(d.month()), unsigned(d.day()));
}

TEST(InputAge, RowsAndSweepAgainstChrono) {
    struct Row {
        uint32_t birthday, today;
        int32_t age;
    };
    // Covers the day before and the day of a birthday, a leap-day birthday that counts from 3/1 in
    // a common year, a birth in the future, the unset date 0 and the widest span of years.
    const Row rows[] = {
        {Date(2000, 3, 1), Date(2005, 3, 1), 5},   {Date(2000, 3, 1), Date(2005, 2, 28), 4},
        {Date(2006, 1, 1), Date(2005, 3, 1), 0},   {Date(2000, 2, 29), Date(2001, 2, 28), 0},
        {Date(2000, 2, 29), Date(2001, 3, 1), 1},  {Date(2000, 2, 29), Date(2004, 2, 29), 4},
        {0, Date(2005, 3, 1), 0},                  {Date(9999, 12, 31), Date(2005, 3, 1), 0},
        {Date(1, 1, 1), Date(9999, 12, 31), 9998},
    };
    for (const Row& r : rows) EXPECT_EQ(GetAgeOnDate(r.birthday, r.today), r.age) << std::hex << r.birthday;

    using namespace std::chrono;
    // 1096 birthdays against 2557 days, about 2.8 million pairs, with leap days on both sides and
    // births later than today. ASSERT stops at the first mismatch instead of printing thousands.
    for (sys_days b = sys_days{1999y / January / 1}; b <= sys_days{2001y / December / 31}; b += days{1}) {
        const year_month_day birth{b};
        for (sys_days t = sys_days{2000y / January / 1}; t <= sys_days{2006y / December / 31}; t += days{1}) {
            const year_month_day today{t};
            ASSERT_EQ(GetAgeOnDate(PackYmd(birth), PackYmd(today)), ReferenceAge(birth, today))
                << int(birth.year()) << "/" << unsigned(birth.month()) << "/" << unsigned(birth.day()) << " on "
                << int(today.year()) << "/" << unsigned(today.month()) << "/" << unsigned(today.day());
        }
    }
}

// The production clock under a fixed zone, against std::chrono.
TEST(InputClock, ComputerDateAndTimeFromTheLocalClock) {
    // In a POSIX zone string the sign is reversed: CST-8 is eight hours ahead of UTC. tzset makes
    // the C library read the new value.
    setenv("TZ", "CST-8", 1);
    tzset();
    using namespace std::chrono;
    // The real clock agrees with the system time shifted by the zone (retried across a second tick).
    bool agreed = false;
    for (int attempt = 0; attempt < 3 && !agreed; ++attempt) {
        const auto now = floor<seconds>(system_clock::now()) + hours{8};
        const LOCALCLOCKTIME t = LocalClockReal();
        const year_month_day ymd{floor<days>(now)};
        const hh_mm_ss hms{now - floor<days>(now)};
        agreed = t.nYear == unsigned(int(ymd.year())) && t.nMonth == unsigned(ymd.month()) &&
                 t.nDay == unsigned(ymd.day()) && t.nHour == unsigned(hms.hours().count()) &&
                 t.nMinute == unsigned(hms.minutes().count()) && t.nSecond == unsigned(hms.seconds().count());
    }
    EXPECT_TRUE(agreed);

    // The values from given instants in that zone, weekdays by std::chrono.
    static time_t s_instant;
    // The lambda may use s_instant without capturing it because it is static, and so it still
    // converts to a plain function pointer.
    LocalClockSource previous = LocalClockSetSource([] {
        struct tm tmLocal {};
        localtime_r(&s_instant, &tmLocal);
        // tm counts years from 1900 and months from 0.
        return LOCALCLOCKTIME{uint32_t(tmLocal.tm_year + 1900), uint32_t(tmLocal.tm_mon + 1), uint32_t(tmLocal.tm_mday),
                              uint32_t(tmLocal.tm_hour), uint32_t(tmLocal.tm_min), uint32_t(tmLocal.tm_sec)};
    });
    struct Row {
        time_t instant;
        uint32_t date;
        uint16_t time;
    };
    // The last second of 2024/02/29 and the first of 2024/03/01 in that zone: one second moves the
    // day, the month and the weekday (4 to 5) and sets the time to 0.
    const Row rows[] = {{1709222399, 0x01FA0BA4, 0x05FB}, {1709222400, 0x01FA0C25, 0}};
    for (const Row& r : rows) {
        s_instant = r.instant;
        uint32_t date = 0;
        // Starts non-zero so that the expected midnight value 0 must really have been written.
        uint16_t time = 0xFFFF;
        UpdateSystemVariable(3481, &date, 4);
        UpdateSystemVariable(3501, &time, 2);
        EXPECT_EQ(date, r.date);
        EXPECT_EQ(time, r.time);
        const year_month_day ymd{floor<days>(system_clock::from_time_t(r.instant) + hours{8})};
        EXPECT_EQ(DateWeekday(date), weekday{sys_days{ymd}}.c_encoding());
    }
    LocalClockSetSource(previous);
    unsetenv("TZ");
    tzset();
}

}  // namespace
