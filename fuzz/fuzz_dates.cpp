// Dates, times, spans, rule words and one-byte counts from the input through every date operation.
// Any bits give a defined result; valid dates and times give valid ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/gamedate.h"

namespace {

// Takes little-endian values off the input and supplies zeros once it runs out: the bytes 34 12
// read with Get(4) give 0x1234. Callers therefore need no length checks.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t Get(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            uint32_t b = n > 0 ? *p : 0;
            if (n > 0) ++p, --n;
            v |= b << (8 * i);
        }
        return v;
    }
};

void Check(bool ok) {
    if (!ok) abort();
}

// Tests field ranges only, so 31 February passes; WithinMonth adds the real length of the month.
// The two are kept apart because some operations are held only to the weaker rule.
bool ValidDate(PACKDATE d) {
    return DateYear(d) >= 1 && DateYear(d) <= 9999 && DateMonth(d) >= 1 && DateMonth(d) <= 12 && DateDay(d) >= 1 &&
           DateDay(d) <= 31;
}
bool WithinMonth(PACKDATE d) {
    return ValidDate(d) && DateDay(d) <= static_cast<uint32_t>(GetDaysInMonth(&d));
}
bool ValidTime(PACKTIME t) { return TimeHour(t) <= 23 && TimeMinute(t) <= 59; }
// Compares the weekday stored in the packed date with one computed afresh from year, month and
// day.
bool WeekdayRight(PACKDATE d) {
    return static_cast<int>(DateWeekday(d)) ==
           GetWeekday(static_cast<int>(DateYear(d)), static_cast<int>(DateMonth(d)), static_cast<int>(DateDay(d)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    PACKDATE date = in.Get(4);
    PACKDATE other = in.Get(4);
    PACKTIME time = static_cast<PACKTIME>(in.Get(2));
    NTHWEEKDAY rule = static_cast<NTHWEEKDAY>(in.Get(2));

    int y = 0, m = 0, d = 0;
    DiffDate(&date, &other, &y, &m, &d);
    if (date == other) Check(y == 0 && m == 0 && d == 0);
    // The bounds on the differences are required only when both dates have fields in range;
    // otherwise the call merely has to return.
    if (ValidDate(date) && ValidDate(other)) Check(y > -10000 && y < 10000 && m > -12 && m < 12 && d > -31 && d < 31);
    // The order in which the three arguments are read is unspecified, which does no harm as any
    // three numbers must give 0 to 6.
    int w = GetWeekday(static_cast<int>(in.Get(4)), static_cast<int>(in.Get(4)), static_cast<int>(in.Get(4)));
    Check(w >= 0 && w <= 6);
    (void)IsVernalEquinoxDay(&date);
    (void)IsAutumnalEquinoxDay(&date);

    // Each round takes three bytes and works on the date and time left by the previous one; a
    // round cut short gets zeros for its missing bytes.
    while (in.n > 0) {
        uint32_t op = in.Get(1);
        uint32_t unit = in.Get(1);
        uint32_t count = in.Get(1);
        // Recorded before the operation, because the checks after the switch demand only that a
        // property already held is preserved.
        bool dateValid = ValidDate(date), inMonth = WithinMonth(date), timeValid = ValidTime(time);
        bool dayStep = false, span = false;
        switch (op % 20) {
        case 0: IncYear(&date); break;
        case 1: DecYear(&date); break;
        case 2: IncMonth(&date); break;
        case 3: DecMonth(&date); break;
        case 4: IncDay(&date); dayStep = true; break;
        case 5: DecDay(&date); dayStep = true; break;
        case 6: NextDay(&date); dayStep = true; Check(WeekdayRight(date)); break;
        case 7: Check(IncHour(&time) <= 1); break;
        case 8: Check(DecHour(&time) <= 1); break;
        case 9: Check(IncMinute(&time) <= 1); break;
        case 10: Check(DecMinute(&time) <= 1); break;
        case 11: AddDateTimeUnits(&date, &time, static_cast<int>(unit % 8), count); span = true; break;
        case 12: SubDateTimeUnits(&date, &time, static_cast<int>(unit % 8), count); span = true; break;
        case 13: {
            // The full unit byte goes in here, unlike the reduced one above, while the check below
            // still takes it modulo 8.
            TIMESPAN s{static_cast<uint8_t>(unit), static_cast<uint8_t>(count)};
            AddDateTime(&date, &time, &s);
            span = true;
            break;
        }
        case 14: {
            TIMESPAN s{static_cast<uint8_t>(unit), static_cast<uint8_t>(count)};
            SubDateTime(&date, &time, &s);
            span = true;
            break;
        }
        case 15:
            // The count is signed here: 200 becomes -56 and shifts backwards. A count of 0 is not
            // held to refresh the weekday.
            ShiftDateTime(&date, &time, static_cast<int>(unit % 8), static_cast<int>(static_cast<int8_t>(count)));
            span = count != 0;
            break;
        case 16: {
            PACKDATE before = date;
            // Varies a copy of the rule: 0x0512 with unit 0x0F turns month 5 into 10.
            NTHWEEKDAY r = static_cast<NTHWEEKDAY>(rule ^ (unit << 8 | count));
            int ok = SetNthWeekday(&date, &r);
            uint32_t month = (r >> 8) & 0x0F;
            // A month outside 1 to 12 must be refused with the date untouched.
            if (month < 1 || month > 12) Check(ok == 0 && date == before);
            if (ok) Check(DateMonth(date) == month && DateDay(date) >= 1 && DateDay(date) <= 31);
            break;
        }
        case 17: UpdateWeekday(&date); Check(WeekdayRight(date)); break;
        case 18: Check(GetDaysInMonth(&date) >= 0 && GetDaysInMonth(&date) <= 31); break;
        // Moves the reference date here, so a later difference is measured from this point.
        default: DiffDate(&date, &other, &y, &m, &d); other = date; break;
        }
        Check(DateWeekday(date) <= 31);
        if (dateValid && op % 20 != 16) Check(ValidDate(date));
        // Only day steps and spans of units 0 to 3 must end on a day the month really has.
        if (inMonth && (dayStep || (span && unit % 8 <= 3))) Check(WithinMonth(date));
        // Holds even when the starting date was invalid, so a span has to recompute the weekday
        // from any bits.
        if (span) Check(WeekdayRight(date));
        if (timeValid) Check(ValidTime(time));
    }
    return 0;
}
