// The sample game's calendar: a holiday with fixed snow, a calendar event that wants snow on a rest
// day, the hourly command schedule (an event on the holiday's noon, the command input on Monday
// morning), a character with a spot and an appointment that the start event makes and then misses.
#include "foundation/cp936.h"
#include "foundation/gamedate.h"
#include "tests/support/gamefile_builder.h"
#include "tools/sample_parts.h"

using namespace gamefile;

namespace {

constexpr uint32_t kNoonEventVariable = 1000;
enum : uint32_t { kStartEvent = 0, kHolidayEvent = 1, kNoonEvent = 2, kMissedEvent = 3 };

Event Named(const char* name) {
    Event e;
    e.name = name;
    return e;
}

}  // namespace

void AddSampleCalendar(Builder& b) {
    const uint32_t first = Date(2000, 4, 28), last = Date(2000, 5, 31);
    b.Sys().startDate = first;
    b.Sys().startTime = Time(8, 0);
    b.Sys().endDate = last;
    b.Sys().endTime = Time(23, 59);
    b.Sys().weather[4] = {100, 0, 0, 0, 0};
    b.Sys().patches.push_back({776, Bytes{0x02}});  // missed appointments are looked for

    // 4/29 every year: a holiday of fixed snow.
    Bytes monthDay(2, 0);
    PutU16(monthDay, 0, static_cast<uint16_t>(4 << 5 | 29));
    b.AddHoliday(Holiday(1, 0x01 | 0x04, 4, monthDay));

    b.Variable(kNoonEventVariable, NumberParam(0, 9999, 0));
    b.CharParam(16, NumberParam(0, 999, 0));
    b.CharParam(36, DateParam());
    b.CharParam(37, DateParam());
    Character c;
    c.name = "美咲"_cp936;
    b.AddCharacter(0, c);
    b.AddSpot(0, Spot(0));

    // The start event: the noon event goes into the variable, an appointment for 4/30 15:00.
    Event start = Named("开始"_cp936);
    Command setNoon;
    setNoon.code = 0x1101;
    setNoon.fields = Bytes(36, 0);
    PutBytes(setNoon.fields, 4, Ref(0, 0, kNoonEventVariable));
    PutU32(setNoon.fields, 16, 0xFFFFFFFFu);
    setNoon.U8(20, 0x80).U32(24, kNoonEvent + 1);
    Command appointment;
    appointment.code = 0x1411;
    appointment.fields = Bytes(56, 0);
    appointment.U32(8, 0).U32(20, 0).U32(32, Date(2000, 4, 30)).U32(44, Time(15, 0));
    start.commands = {setNoon, appointment};
    AddStartEventShares(b, start);
    b.AddEvent(kStartEvent, start);
    Event holidayEvent = Named("假日"_cp936);
    AddHolidayEffects(holidayEvent);
    b.AddEvent(kHolidayEvent, holidayEvent);
    b.AddEvent(kNoonEvent, Named("中午"_cp936));
    b.AddEvent(kMissedEvent, Named("爽约"_cp936));

    b.AddGroup(0, Group{});
    b.TreeNode(0, 0);
    // A daily calendar event on rest days, 10:00-10:59, when it snows.
    Schedule holiday;
    holiday.event = kHolidayEvent;
    holiday.group = 0;
    holiday.dateStart = first;
    holiday.dateEnd = last;
    holiday.timeStart = Time(10, 0);
    holiday.timeEnd = Time(10, 59);
    holiday.repeat = 2;
    holiday.dayCondition = 0x100;
    holiday.inherit = 0x11;  // calendar, with its own priority
    holiday.priority = 1;
    Condition snow;
    snow.kind = 0xE1;
    snow.right = Bytes(8, 0);
    PutU32(snow.right, 0, 1u << 4);
    holiday.conditions = {snow};
    b.AddSchedule(holiday);
    // The start event at the start stamp: the title's start leads into it.
    Schedule opening;
    opening.event = kStartEvent;
    opening.group = 0;
    opening.dateStart = opening.dateEnd = first;
    opening.timeStart = Time(8, 0);
    opening.timeEnd = Time(8, 59);
    opening.inherit = 0x11;
    opening.priority = 1;
    b.AddSchedule(opening);
    // The missed-appointment event of character 0, any time.
    Schedule missed;
    missed.event = kMissedEvent;
    missed.group = 0;
    missed.dateStart = first;
    missed.dateEnd = last;
    missed.timeStart = Time(0, 0);
    missed.timeEnd = Time(23, 59);
    missed.repeat = 0;
    missed.inherit = 0x4 | 0x10 | 0x200;  // missed appointment, own priority, owned by a character
    missed.owner = 0;
    missed.priority = 1;
    b.AddSchedule(missed);

    // The command schedule: the holiday's noon names the event in the variable (cleared after use);
    // Monday 09:00 opens the command input.
    b.CommandSchedule(7, 12, ScheduleEvent(0x01, Ref(0, 0, kNoonEventVariable)));
    b.CommandSchedule(1, 9, ScheduleCommandInput());
}
