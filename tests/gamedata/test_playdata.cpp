// The play record and the accessors over game data: day conditions, next runs, inherited event
// settings, affection and its levels, time bands, date offsets and the new-game reset.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>

#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/gamedate.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "tests/gamedata/gamedata_fixture.h"

using namespace gamefile;

namespace {

using PlayData = GameDataTest;

// Compares play-state and event calculations with answers worked out by hand. Tests that need game
// data describe a small game with a Builder and load it first, because the accessors read the
// loaded blocks. State lives in globals: the play record behind GetPlayData, event runtimes, event
// lists, group parents and clock dates. The fixture's hooks steer conditions and record calls.
// Stamp turns a packed date and time into text, so a failed comparison shows a readable day.
std::string Stamp(uint32_t date, uint16_t time) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u/%02u/%02u w%u %02u:%02u", DateYear(date), DateMonth(date), DateDay(date),
                  DateWeekday(date), TimeHour(time), TimeMinute(time));
    return text;
}

// Fills an event list by hand, as the game preparation does.
void SetEventList(uint32_t list, const std::vector<EVTSCHDL*>& entries) {
    // Dropping the old list first makes the new entries start at index 0. Each item holds a
    // pointer, not a schedule, and a null entry still takes up a slot.
    FreeBuffer(&g_EventList[list]);
    ASSERT_NE(CreateBuffer(&g_EventList[list], 4096, 0, sizeof(EVTSCHDL*), 65536), 0u);
    for (EVTSCHDL* s : entries) std::memcpy(AddArrayPointer(&g_EventList[list]), &s, sizeof s);
}

PARAMREF Chr(uint32_t n, uint32_t c) { return PARAMREF{PARAMKIND_CHARACTER, PARAMADDR_SINGLE, 0, n, c, 0xFFFFFFFFu}; }

}  // namespace

TEST_F(PlayData, RecordLayoutAndCreation) {
    EXPECT_EQ(g_PlayData.dwItemSize, 896u);
    EXPECT_EQ(g_PlayData.dwCount, 1u);
    ASSERT_NE(GetPlayData(), nullptr);
    FreePlayData();
    EXPECT_EQ(GetPlayData(), nullptr);
    ASSERT_EQ(CreatePlayData(), 1);
}

TEST_F(PlayData, DayConditions) {
    Builder b = BasicGame();
    Bytes holiday(60, 0);
    holiday[1] = 0x01;  // rule 0 (this date), a holiday
    PutU32(holiday, 8, Date(2001, 4, 9));
    b.AddHoliday(holiday);
    ASSERT_EQ(Load(b), 1);
    hooks.holdFromLevel = 0;  // the special day's condition holds
    const uint32_t days[] = {Date(2001, 4, 8), Date(2001, 4, 9), Date(2001, 4, 16), Date(2001, 4, 10)};
    struct Row {
        uint16_t condition;
        int pass[4];
    };
    // Low bits pick weekdays: 0x02 admits Monday, 0x04 Tuesday and 0x7F the whole week. Adding
    // 0x100 to the full week leaves the Sunday and the holiday. Adding 0x80 drops the holiday, so
    // 0x82 passes 16 April alone. Without weekday bits, 0 and 0x180 restrict nothing.
    const Row rows[] = {
        {0, {1, 1, 1, 1}},      {0x7F, {1, 1, 1, 1}}, {0x180, {1, 1, 1, 1}}, {0x7F | 0x100, {1, 1, 0, 0}},
        {0x02 | 0x80, {0, 0, 1, 0}}, {0x04, {0, 0, 0, 1}},
    };
    for (const Row& r : rows)
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(CheckDayCondition(days[d], r.condition), r.pass[d]) << std::hex << r.condition << " " << d;
            // A stale weekday in the argument answers the same.
            const uint32_t stale = (days[d] & ~0x1Fu) | ((DateWeekday(days[d]) + 3) % 7);
            // The low five bits of a packed date carry the weekday. Here it is moved on by three,
            // so equal answers show that it is worked out again from year, month and day.
            EXPECT_EQ(CheckDayCondition(stale, r.condition), r.pass[d]) << std::hex << r.condition << " stale " << d;
        }
}

TEST_F(PlayData, NextRuns) {
    Builder b = BasicGame();
    b.AddEvent(0, Event{});
    ASSERT_EQ(Load(b), 1);
    struct Row {
        uint32_t kind;
        uint32_t date;
        uint16_t time;
        uint32_t nextDate;
        uint16_t nextTime;
    };
    // Next runs fall on boundaries, not at a fixed distance from the last run. Kind 1 goes to the
    // next full hour, 2 to the next midnight, 3 to the next Sunday, 4 to the first of the next
    // month and 5 to 1 January. A run made on a Sunday moves on a whole week, from 8 to 15 April.
    // Kinds 9 and 255 keep the time they were given.
    const Row rows[] = {
        {0, Date(2001, 4, 7), Time(23, 30), Date(9999, 12, 31), Time(23, 59)},
        {1, Date(2001, 4, 7), Time(23, 30), Date(2001, 4, 8), Time(0, 0)},
        {1, Date(2001, 4, 7), Time(10, 5), Date(2001, 4, 7), Time(11, 0)},
        {2, Date(2001, 4, 7), Time(12, 0), Date(2001, 4, 8), Time(0, 0)},
        {3, Date(2001, 4, 8), Time(10, 0), Date(2001, 4, 15), Time(0, 0)},
        {3, Date(2001, 4, 7), Time(10, 0), Date(2001, 4, 8), Time(0, 0)},
        {4, Date(2001, 1, 31), Time(10, 0), Date(2001, 2, 1), Time(0, 0)},
        {4, Date(2001, 12, 15), Time(10, 0), Date(2002, 1, 1), Time(0, 0)},
        {5, Date(2000, 2, 29), Time(10, 0), Date(2001, 1, 1), Time(0, 0)},
        {6, Date(2001, 12, 31), Time(23, 59), Date(2002, 1, 1), Time(0, 0)},
        {6, Date(2001, 4, 7), Time(10, 59), Date(2001, 4, 7), Time(11, 0)},
        {9, Date(2001, 4, 7), Time(10, 0), Date(2001, 4, 7), Time(10, 0)},
        {255, Date(2001, 4, 7), Time(10, 0), Date(2001, 4, 7), Time(10, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.kind) + " " + Stamp(r.date, r.time));
        ASSERT_EQ(SetEventNextRun(0, &r.date, &r.time, r.kind), 1);
        const EVTRUNTIME* rt = GetEventRuntime(0);
        EXPECT_EQ(Val(rt->dwLastDate), r.date);
        EXPECT_EQ(Val(rt->wLastTime), r.time);
        EXPECT_EQ(Stamp(rt->dwNextDate, rt->wNextTime), Stamp(r.nextDate, r.nextTime));
    }
    const uint32_t d = Date(2001, 4, 7);
    const uint16_t t = Time(1, 0);
    EXPECT_EQ(SetEventNextRun(1, &d, &t, 2), 0);
    EXPECT_EQ(SetEventNextRun(0, nullptr, &t, 2), 0);
    EXPECT_EQ(SetEventNextRun(0, &d, nullptr, 2), 0);
}

TEST_F(PlayData, EventTiming) {
    Builder b = BasicGame();
    b.AddEvent(0, Event{});
    ASSERT_EQ(Load(b), 1);
    PLAYDATA* play = GetPlayData();
    play->dwDate = Date(2001, 4, 8);
    play->wTime = Time(10, 0);
    uint8_t timing[4] = {2, 0, 0, 0};
    // Recorded on Saturday noon, daily: allowed again on Sunday.
    const uint32_t sat = Date(2001, 4, 7), sun = Date(2001, 4, 8);
    const uint16_t noon = Time(12, 0), ten = Time(10, 0);
    // Noon on Saturday with kind 2 puts the next run at Sunday 00:00. Sunday 10:00 is past that
    // and is allowed, Saturday 10:00 is not.
    ASSERT_EQ(SetEventNextRun(0, &sat, &noon, 2), 1);
    EXPECT_EQ(CheckEventTiming(0, &sun, &ten, timing), 1);
    EXPECT_EQ(CheckEventTiming(0, &sat, &ten, timing), 0);
    // Out of range, missing stamp or timing: allowed.
    EXPECT_EQ(CheckEventTiming(1, &sat, &ten, timing), 1);
    EXPECT_EQ(CheckEventTiming(0, nullptr, &ten, timing), 1);
    EXPECT_EQ(CheckEventTiming(0, &sat, &ten, nullptr), 1);
    // The day condition is asked of the current game date, not the stamp: Mondays only.
    timing[2] = 0x02;
    EXPECT_EQ(CheckEventTiming(0, &sun, &ten, timing), 0);
    // The stamp stays on Sunday while the play record moves to Monday 9 April, and that alone
    // turns the answer from 0 to 1.
    play->dwDate = Date(2001, 4, 9);
    EXPECT_EQ(CheckEventTiming(0, &sun, &ten, timing), 1);
    timing[2] = 0;
    EVTRUNTIME* rt = GetEventRuntime(0);
    rt->dwNextDate = 0;
    rt->wNextTime = 0;
    EXPECT_EQ(CheckEventTiming(0, &sat, &ten, timing), 1);
    // The limit is inclusive: a next run of 10:00 allows a stamp of 10:00, and one of 10:01
    // refuses it.
    rt->dwNextDate = sat;
    rt->wNextTime = ten;
    EXPECT_EQ(CheckEventTiming(0, &sat, &ten, timing), 1);
    rt->wNextTime = Time(10, 1);
    EXPECT_EQ(CheckEventTiming(0, &sat, &ten, timing), 0);
}

TEST_F(PlayData, InheritedSettings) {
    Builder b = BasicGame();
    Group g1, g2, g3, g4, g5;
    g1.inherit = 0x300;
    g1.owner = 4;
    g2.inherit = 0x70;
    g2.priority = 7;
    g3.inherit = 0x2;
    g3.spot = 5;
    g4.inherit = 0x100;
    g5.inherit = 0x400;
    b.AddGroup(1, g1).AddGroup(2, g2).AddGroup(3, g3).AddGroup(4, g4).AddGroup(5, g5).AddGroup(6, Group{});
    b.AddGroup(7, Group{});
    ASSERT_EQ(Load(b), 1);
    // -1 marks a group without a parent. Clearing the table first leaves just the chain built
    // here: 3 under 2, 2 under 1.
    for (int32_t& p : g_EventGroupParent) p = -1;
    g_EventGroupParent[3] = 2;
    g_EventGroupParent[2] = 1;

    // The event sets nothing itself, so each value comes from the nearest group that has it: kind
    // and spot from group 3, priority 7 from group 2, owner 4 from group 1. No group in the chain
    // sets the attribute, which gives -1. The event's own spot 99 is ignored because its inherit
    // bits do not claim it.
    EVTSCHDL e{};
    e.dwGroup = 3;
    e.dwInherit = 0;
    e.dwSpot = 99;
    EXPECT_EQ(GetEventKindInherited(&e), 2);
    EXPECT_EQ(GetEventSpotInherited(&e), 5);
    EXPECT_EQ(GetEventPriorityInherited(&e), 7);
    EXPECT_EQ(GetEventOwnerInherited(&e), 4);
    EXPECT_EQ(GetEventAttrInherited(&e), -1);

    e.dwInherit = 0x1;
    e.dwSpot = 9;
    EXPECT_EQ(GetEventKindInherited(&e), 1);
    EXPECT_EQ(GetEventSpotInherited(&e), 9);

    EVTSCHDL none{};
    none.dwGroup = 6;
    for (auto get : {GetEventKindInherited, GetEventSpotInherited, GetEventPriorityInherited, GetEventOwnerInherited,
                     GetEventAttrInherited})
        EXPECT_EQ(get(&none), -1);

    // The owner bits 0x100 and 0x400 give the fixed answers -3 and -4, while 0x300 above takes the
    // number from the owner field. The value 0x500 used below gives -1.
    const std::pair<uint32_t, int32_t> owners[] = {{4, -3}, {5, -4}};
    for (const auto& [group, owner] : owners) {
        EVTSCHDL s{};
        s.dwGroup = group;
        EXPECT_EQ(GetEventOwnerInherited(&s), owner);
    }
    EVTSCHDL own{};
    own.dwGroup = 6;
    own.dwInherit = 0x500;
    EXPECT_EQ(GetEventOwnerInherited(&own), -1);

    // A cycle of parents ends the walk.
    g_EventGroupParent[6] = 7;
    g_EventGroupParent[7] = 6;
    for (auto get : {GetEventKindInherited, GetEventSpotInherited, GetEventPriorityInherited, GetEventOwnerInherited,
                     GetEventAttrInherited})
        EXPECT_EQ(get(&none), -1);
    EXPECT_EQ(GetEventGroupParent(1000), -1);
    EXPECT_EQ(GetEventGroupParent(0xFFFFFFFFu), -1);
}

namespace {

// Parameter 16 is the affection value. Characters 2 and 3 tie at 30 to show that the lower number
// wins, and character 1 is unused so that searches and level queries have one to pass over.
Builder AffectionGame() {
    Builder b = BasicGame();
    b.CharParam(16, NumberParam(-1000, 1000, 0));
    Character c0, c2, c3;
    c0.values[16] = NumberParam(-1000, 1000, 10);
    c2.values[16] = NumberParam(-1000, 1000, 30);
    c3.values[16] = NumberParam(-1000, 1000, 30);
    Character unused;
    unused.used = false;
    b.AddCharacter(0, c0).AddCharacter(1, unused).AddCharacter(2, c2).AddCharacter(3, c3);
    return b;
}

}  // namespace

TEST_F(PlayData, AffectionLevels) {
    ASSERT_EQ(Load(AffectionGame()), 1);
    hooks.holdFromLevel = 3;
    EXPECT_EQ(GetAffectionLevel(2), 3);
    const uint8_t* rec = reinterpret_cast<const uint8_t*>(GetChrRecord(2));
    // Before a level's condition is asked, its 160-byte item gets the character written in: the
    // byte at 40 becomes 2 and the word at 48 the character number. Items 0 to 3 were asked; 4 to
    // 8 were never reached and stay zero.
    for (int i = 0; i < 9; ++i) {
        uint32_t character;
        std::memcpy(&character, rec + 48 + 160 * i, 4);
        EXPECT_EQ(rec[40 + 160 * i], i <= 3 ? 2 : 0) << i;
        EXPECT_EQ(character, i <= 3 ? 2u : 0u) << i;
    }
    hooks.holdFromLevel = -1;
    hooks.levelSeen = 0;
    EXPECT_EQ(GetAffectionLevel(0), 8);
    EXPECT_EQ(hooks.levelSeen, 9);
    hooks.levelSeen = 0;
    // The raw bytes of character 1 are kept to show that a query for an unused character writes
    // nothing. 9, one past the last level, marks a character without a level.
    const uint8_t* unusedRecord = g_GameDataBlock[GF_BLOCK_CHR_CHR].lpBase + sizeof(CHRRECORD);
    const std::vector<uint8_t> before(unusedRecord, unusedRecord + sizeof(CHRRECORD));
    for (uint32_t c : {1u, 100u, 0xFFFFFFFFu}) EXPECT_EQ(GetAffectionLevel(c), 9) << c;
    EXPECT_EQ(hooks.levelSeen, 0);
    EXPECT_EQ(std::vector<uint8_t>(unusedRecord, unusedRecord + sizeof(CHRRECORD)), before);
    // A level that asks for the same character's level.
    hooks.askLevelOf = 3;
    // Each inner query for character 3 gets 9 instead of starting the walk again, which would
    // never end. The outer walk still runs through its nine levels and answers 8.
    EXPECT_EQ(GetAffectionLevel(3), 8);
    ASSERT_EQ(hooks.innerLevels.size(), 9u);
    for (int inner : hooks.innerLevels) EXPECT_EQ(inner, 9);
    hooks.askLevelOf = 0xFFFFFFFF;

    EXPECT_EQ(GetAffection(2), 30);
    EXPECT_EQ(FindMostAffectionate(), 2);
    EXPECT_EQ(FindLeastAffectionate(), 0);
}

TEST_F(PlayData, NoCharacters) {
    ASSERT_EQ(Load(BasicGame()), 1);
    EXPECT_EQ(FindMostAffectionate(), -1);
    EXPECT_EQ(FindLeastAffectionate(), -1);
}

TEST_F(PlayData, TimeBands) {
    Builder b = BasicGame();
    // Entry 4 belongs to April. The third band runs over midnight and includes its last minute, so
    // 01:00 and 02:00 lie in band 2 and 02:01 does not. Times in no band, such as 20:00, give 0.
    b.Sys().bands[4] = {{Time(6, 0), Time(11, 59)}, {Time(12, 0), Time(17, 59)}, {Time(22, 0), Time(2, 0)}};
    ASSERT_EQ(Load(b), 1);
    const uint32_t april = Date(2001, 4, 10);
    const std::pair<uint16_t, int> cases[] = {{Time(7, 0), 0},   {Time(12, 0), 1}, {Time(23, 30), 2},
                                              {Time(1, 0), 2},   {Time(20, 0), 0}, {Time(2, 0), 2},
                                              {Time(2, 1), 0},   {Time(21, 59), 0}};
    for (const auto& [time, band] : cases) EXPECT_EQ(GetTimeBand(april, time), band) << time;
    // The month takes four bits starting at bit 10, so a packed date can hold 0, 13, 14 or 15.
    // These have to answer 0 even at 12:00, which is band 1 in April.
    for (uint32_t month : {0u, 13u, 14u, 15u})
        EXPECT_EQ(GetTimeBand((april & ~(0xFu << 10)) | month << 10, Time(12, 0)), 0) << month;
}

TEST_F(PlayData, DayOffsets) {
    const uint32_t d = Date(2001, 4, 10);
    EXPECT_EQ(AddDays(d, -3), Date(2001, 4, 7));
    // Only 300 - 256 = 44 days count, which leads from 10 April to 24 May, and backwards to 25
    // February. INT32_MIN moves nothing and returns the date untouched, stale weekday included.
    EXPECT_EQ(AddDays(d, 300), Date(2001, 5, 24));
    EXPECT_EQ(AddDays(d, -300), Date(2001, 2, 25));
    const uint32_t stale = DateWithWeekday(2001, 4, 10, 0);
    EXPECT_EQ(AddDays(stale, INT32_MIN), stale);
    uint32_t date = Date(2001, 4, 10);
    uint16_t time = Time(23, 0);
    OffsetDateTime(&date, &time, 2, TSU_HOUR);
    EXPECT_EQ(Stamp(date, time), Stamp(Date(2001, 4, 11), Time(1, 0)));
    OffsetDateTime(&date, &time, -2, TSU_HOUR);
    EXPECT_EQ(Stamp(date, time), Stamp(Date(2001, 4, 10), Time(23, 0)));
}

TEST_F(PlayData, SystemSurfacesAndActions) {
    int a = 0;
    EXPECT_EQ(SetSystemSurface(2, &a), 2);
    EXPECT_EQ(GetSystemSurface(2), &a);
    EXPECT_EQ(SetSystemSurface(4, &a), 4);
    EXPECT_EQ(GetSystemSurface(4), nullptr);
    EXPECT_EQ(GetSystemSurface(-1), nullptr);
    // The slot holds the address of a local variable, so it has to be emptied before the test
    // ends.
    SetSystemSurface(2, nullptr);
    hooks.calls.clear();
    EXPECT_EQ(GetPictureAction(99), nullptr);
    EXPECT_EQ(GetPictureAction(100), nullptr);
    EXPECT_EQ(GetCharacterAction(-1), nullptr);
    EXPECT_EQ(GetTextAction(9), nullptr);
    EXPECT_EQ(GetTextAction(10), nullptr);
    // The getters answer null either way, so the recorded calls tell them apart: 99 and 9 are
    // looked up, while 100, -1 and 10 are turned away before any lookup.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"FindAction 0 99", "FindAction 2 9"}));
}

namespace {

Builder NewGame() {
    Builder b = BasicGame();
    b.Variable(1000, NumberParam(0, 100, 7));
    b.Variable(3300, MemoParam("start memo"));
    b.PlayerParam(8, NumberParam(0, 100, 3));
    b.CharParam(16, NumberParam(0, 100, 1));
    b.CharParam(36, DateParam());
    b.CharParam(37, DateParam());
    b.AddCharacter(0, Character{});
    for (uint32_t e : {0u, 1u, 2u}) b.AddEvent(e, Event{});
    Schedule a, bb, move;
    a.event = 0;
    a.dateStart = Date(2001, 4, 5);
    a.dateEnd = Date(2001, 4, 20);
    a.timeStart = Time(9, 0);
    bb.event = 1;
    bb.dateStart = Date(2001, 3, 20);
    bb.dateEnd = Date(2001, 5, 1);
    bb.timeStart = Time(10, 0);
    move.event = 2;
    b.AddSchedule(a).AddSchedule(bb).AddSchedule(move);
    return b;
}

}  // namespace

TEST_F(PlayData, InitialGameData) {
    ASSERT_EQ(Load(NewGame()), 1);
    // The null slot has to be passed over. Event 2 stands in both lists, and its runtime has to
    // come through the reset with 123 and 456 unchanged.
    SetEventList(EVTLIST_CALENDAR, {FindEventSchedule(0), FindEventSchedule(1), nullptr, FindEventSchedule(2)});
    SetEventList(EVTLIST_MAPMOVE, {FindEventSchedule(2)});
    EVTRUNTIME* moveRt = GetEventRuntime(2);
    moveRt->dwLastDate = 123;
    moveRt->dwNextDate = 456;
    // Play changed everything.
    PLAYDATA* play = GetPlayData();
    play->rcView[2] = 7;
    play->dwPlayMode = PLAYMODE_SCENEPREP;
    const PARAMREF v = {PARAMKIND_VARIABLE, 0, 0, 1000, 0, 0}, p = {PARAMKIND_PLAYER, 0, 0, 8, 0, 0};
    const PARAMREF memo = {PARAMKIND_VARIABLE, 0, 0, 3300, 0, 0}, affection = Chr(16, 0), contact = Chr(36, 0);
    SetNumberParam(&v, 50);
    SetNumberParam(&p, 60);
    SetNumberParam(&affection, 70);
    ChangeStringBuffer(&g_VarMemo, 0, "changed");
    SetDateParam(&contact, Date(2001, 5, 5));
    const PARAMREF done = {PARAMKIND_EVENT, 0, 0, 1, 0, 0};
    SetSwitchParam(&done, 1);

    std::string log;
    static std::string* s_log;
    s_log = &log;
    const DEBUGLOGSINK previous = SetDebugLogSink([](const char* text) { *s_log += text; });
    hooks.calls.clear();
    InitialGameData(1);
    SetDebugLogSink(previous);

    EXPECT_NE(log.find("\n#--- 游戏初始化 ---\n\n"_cp936), std::string::npos);
    // Each entry carries the date at the moment of the call. Actions are deleted while it is still
    // zero, and the other three run once it reads 1 April 2001, which fixes the order around the
    // clock reset.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"DeleteAllActions 0/00/00", "ClearCloseups 2001/04/01",
                                                      "ClearMessageBuffers 2001/04/01", "ResetChrStatuses 2001/04/01"}));
    // The weather window starts 32 days before the new game's date, every day undrawn.
    EXPECT_EQ(Val(play->dwWeatherBase) & ~0x1Fu, Date(2001, 2, 28) & ~0x1Fu);
    for (uint8_t code : play->abyWeather) EXPECT_EQ(code, 255);
    EXPECT_EQ(Stamp(play->dwDate, play->wTime), Stamp(Date(2001, 4, 1), Time(8, 0)));
    EXPECT_EQ(g_GameEndDate, Date(2002, 3, 31));
    EXPECT_EQ(g_GameEndTime, Time(18, 0));
    EXPECT_EQ(g_LastClockDate, Date(2002, 3, 31));
    // The window takes the earliest start and the latest end: event 1's 20 March comes before
    // event 0's 5 April, and its 1 May after 20 April.
    EXPECT_EQ(g_NextCalendarCheck, Date(2001, 3, 20));
    EXPECT_EQ(g_CalendarWindowEnd, Date(2001, 5, 1));
    const EVTRUNTIME* ra = GetEventRuntime(0);
    const EVTRUNTIME* rb = GetEventRuntime(1);
    EXPECT_EQ(Val(ra->dwLastDate), 0u);
    EXPECT_EQ(Val(ra->dwNextDate), Date(2001, 4, 5));
    EXPECT_EQ(Val(ra->wNextTime), Time(9, 0));
    EXPECT_EQ(Val(rb->dwNextDate), Date(2001, 3, 20));
    EXPECT_EQ(Val(rb->wNextTime), Time(10, 0));
    EXPECT_EQ(Val(moveRt->dwLastDate), 123u);
    EXPECT_EQ(Val(moveRt->dwNextDate), 456u);
    EXPECT_EQ(Val(play->rcView[0]), 0);
    EXPECT_EQ(Val(play->rcView[1]), 0);
    EXPECT_EQ(Val(play->rcView[2]), 640);
    EXPECT_EQ(Val(play->rcView[3]), 480);
    EXPECT_EQ(Val(play->dwPlayMode), PLAYMODE_NORMAL);
    EXPECT_EQ(GetSwitchParam(&done), 0);
    // The new game starts from the blocks' values, and the contacts are set after the copy.
    EXPECT_EQ(GetNumberParam(&v), 7);
    EXPECT_EQ(GetNumberParam(&p), 3);
    EXPECT_EQ(GetNumberParam(&affection), 1);
    EXPECT_STREQ(GetMemoParamText(&memo), "start memo");
    EXPECT_EQ(Val(GetDateParam(&contact)->dwDate), Date(2002, 3, 31));

    // Without the clock reset the values stay.
    SetNumberParam(&v, 50);
    InitialGameData(0);
    EXPECT_EQ(GetNumberParam(&v), 50);

    // The line is logged at level 5.
    log.clear();
    SetDebugLogSink([](const char* text) { *s_log += text; });
    const uint32_t level = g_nDebugLevel;
    // The level is global, so it is put aside here and restored below. 4 keeps the line out and 5
    // lets it through.
    g_nDebugLevel = 4;
    InitialGameData(0);
    EXPECT_EQ(log, "");
    g_nDebugLevel = 5;
    InitialGameData(0);
    EXPECT_NE(log, "");
    g_nDebugLevel = level;
    SetDebugLogSink(previous);
}

TEST_F(PlayData, InitialGameDataWithoutCalendarEvents) {
    ASSERT_EQ(Load(BasicGame()), 1);
    InitGameClock();
    GetPlayData()->dwDate = Date(2001, 6, 1);
    InitialGameData(0);
    // An empty calendar falls back to the game's end for the next check and to the current date
    // for the window's end.
    EXPECT_EQ(g_NextCalendarCheck, Date(2002, 3, 31));
    EXPECT_EQ(g_CalendarWindowEnd, Date(2001, 6, 1));
}

TEST_F(PlayData, ZeroBufferData) {
    VBUFFER b{};
    ASSERT_NE(CreateBuffer(&b, 4096, 0xAAAAAAAAu, 8, 65536), 0u);
    SetArrayCount(&b, 3);
    // Filling all 4096 bytes shows where zeroing stops: 3 items of 8 bytes are 24, so byte 24
    // keeps 0x77.
    std::memset(b.lpBase, 0x77, 4096);
    ZeroBufferData(&b);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(b.lpBase[i], 0);
    EXPECT_EQ(b.lpBase[24], 0x77);
    b.dwCount = 0x7FFFFFFF;  // a count beyond the memory zeroes only what is committed
    // 0x7FFFFFFF items of 8 bytes do not fit in 32 bits, so the length has to be cut to the 4096
    // bytes that are there.
    ZeroBufferData(&b);
    EXPECT_EQ(b.lpBase[4095], 0);
    b.dwCount = 3;
    FreeBuffer(&b);
}
