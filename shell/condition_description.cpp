// The text of one condition for the command descriptions.
#include <cstring>

#include "engine/condition.h"
#include "foundation/cp936.h"
#include "foundation/gamedate.h"
#include "foundation/text_out.h"
#include "gamedata/data_text.h"
#include "gamedata/gamefile.h"
#include "shell/event_description.h"

namespace {

constexpr uint8_t COND_NONE = 0x00;  // no condition

// Offsets inside a condition record.
constexpr uint32_t COND_OPERAND_KIND = 1;
// A reference takes 12 bytes, so the right operand fills bytes 4-15 and the left one 16-27. A
// constant right operand starts at the same byte 4.
constexpr uint32_t COND_RIGHT = 4;
constexpr uint32_t COND_LEFT = 16;

// A bounds-checked view of the record, which it does not own. Numbers beyond the end read as 0, so
// a short record still produces text; callers that must tell a missing value from a zero ask Has
// first.
struct Cond {
    const uint8_t* p;
    uint32_t n;
    // Testing offset first keeps n - offset from wrapping, and offset + width is never formed.
    // With n = 6, four bytes at offset 4 fail because 4 > 2.
    bool Has(uint32_t offset, uint32_t width) const { return offset <= n && width <= n - offset; }
    int32_t I32(uint32_t offset) const {
        int32_t v = 0;
        // Copied bytewise because the record gives no promise of alignment.
        if (Has(offset, 4)) std::memcpy(&v, p + offset, 4);
        return v;
    }
    uint32_t U32(uint32_t offset) const { return static_cast<uint32_t>(I32(offset)); }
    uint16_t U16(uint32_t offset) const {
        uint16_t v = 0;
        if (Has(offset, 2)) std::memcpy(&v, p + offset, 2);
        return v;
    }
    // A reference of the first 12 bytes at the offset; false when they do not lie in the record.
    bool Ref(uint32_t offset, PARAMREF* r) const {
        if (!Has(offset, 12)) return false;
        std::memcpy(r, p + offset, 12);
        // The range end is not taken from the record; without this line it would be uninitialised
        // in the callers' local variable.
        r->dwRangeEnd = 0xFFFFFFFFu;
        return true;
    }
};

// Indexed by the low four bits of the condition kind, in the order equal, not equal, greater,
// less, at least, at most. The kinds of each comparison family must therefore end in 0-5 in that
// order.
const char* const kNumberWords[6] = {"等值的时候"_cp936, "之外的时候"_cp936, "更大时候"_cp936,
                                     "更小时候"_cp936,   "以上的时候"_cp936, "以下的时候"_cp936};
// Same order with the wording for time: later and earlier instead of greater and less. Month, day
// and minute comparisons use it too.
const char* const kDateWords[6] = {"等值的时候"_cp936, "之外的时候"_cp936, "之后的时候"_cp936,
                                   "之前的时候"_cp936, "以后的时候"_cp936, "以前的时候"_cp936};

void PutLeft(TextOut& out, const Cond& c) {
    PARAMREF r;
    char text[DESCRIBE_ARGS_MAX + 1] = "";
    if (c.Ref(COND_LEFT, &r)) FormatParamRef(&r, text, sizeof text);
    // Written through Text, not as a Printf format, so a percent sign in a name stays plain text.
    // A reference that does not fit leaves the brackets empty.
    out.Text(text);
}

// "[L] 为", then " [R]" when the operand-kind byte makes the right operand a reference. Returns true
// when the right operand is a constant, for the caller to write.
bool PutComparisonStart(TextOut& out, const Cond& c) {
    out.Printf("[");
    PutLeft(out, c);
    out.Printf("] %s", "为"_cp936);
    // A record too short to have this byte is treated as having a constant operand.
    if (c.Has(COND_OPERAND_KIND, 1) && c.p[COND_OPERAND_KIND]) {
        PARAMREF r;
        char text[DESCRIBE_ARGS_MAX + 1] = "";
        if (c.Ref(COND_RIGHT, &r)) FormatParamRef(&r, text, sizeof text);
        out.Printf(" [");
        out.Text(text);
        out.Printf("]");
        return false;
    }
    return true;
}

void PutDateValue(TextOut& out, uint32_t d) { out.Printf("%04u/%02u/%02u", DateYear(d), DateMonth(d), DateDay(d)); }
void PutTimeValue(TextOut& out, uint16_t t) { out.Printf("%02u:%02u", TimeHour(t), TimeMinute(t)); }

// " %d 天前的" / " %d 天后的" (hours likewise), nothing for 0; negated in 64 bits.
void PutOffset(TextOut& out, int32_t n, bool bHours) {
    if (n == 0) return;
    // Widened before negating, since -2147483648 has no positive counterpart in 32 bits. An offset
    // of -3 days becomes " 3 天前的".
    const int64_t magnitude = n < 0 ? -static_cast<int64_t>(n) : n;
    if (bHours)
        out.Printf(" %lld %s", static_cast<long long>(magnitude), n < 0 ? "小时前的"_cp936 : "小时后的"_cp936);
    else
        out.Printf(" %lld %s", static_cast<long long>(magnitude), n < 0 ? "天前的"_cp936 : "天后的"_cp936);
}

// One glyph per bit, "＊" for a clear bit.
void PutMask(TextOut& out, uint32_t mask, const char* const* glyphs, int count) {
    // Bit 0 comes first: mask 5 with the three time bands gives "朝＊夜".
    for (int i = 0; i < count; ++i) out.Printf("%s", (mask >> i) & 1 ? glyphs[i] : "＊"_cp936);
}

void PutWeekdayMask(TextOut& out, uint32_t mask) {
    static const char* const kDays[7] = {"日"_cp936, "一"_cp936, "二"_cp936, "三"_cp936,
                                         "四"_cp936, "五"_cp936, "六"_cp936};
    static const char* const kKinds[2] = {"平"_cp936, "休"_cp936};
    // Bits 0-6 are the weekdays from Sunday, bits 7 and 8 the two kinds of day. A group with no
    // bit set is left out entirely, and the slash appears only between two groups: 0x82 gives
    // "＊一＊＊＊＊＊／平＊".
    const bool bDays = (mask & 0x7F) != 0, bKinds = (mask & 0x180) != 0;
    if (bDays) PutMask(out, mask, kDays, 7);
    if (bDays && bKinds) out.Printf("%s", "／"_cp936);
    if (bKinds) PutMask(out, mask >> 7, kKinds, 2);
}

}  // namespace

char* DescribeCondition(const uint8_t* lpCondition, uint32_t dwLength, const char* lpszString, char* lpOut,
                        uint32_t dwSize) {
    TextOut out(lpOut, dwSize);
    // A null record gets length 0, so every later Has fails and nothing is read through the
    // pointer.
    const Cond c{lpCondition, lpCondition ? dwLength : 0};
    if (!c.Has(0, 1)) return out.Result();
    const uint8_t kind = c.p[0];
    // Meaningful only in the comparison cases, where it picks the word; it may exceed the tables'
    // range for other kinds.
    const int word = kind & 0x0F;
    switch (kind) {
        case COND_NONE: out.Printf("%s", "无条件"_cp936); break;
        case COND_SWITCH_ON:
        case COND_SWITCH_OFF:
            out.Printf("[");
            PutLeft(out, c);
            out.Printf("] %s %s %s", "为"_cp936, kind == COND_SWITCH_ON ? "ON" : "OFF", "的时候"_cp936);
            break;
        case COND_NUM_EQ: case COND_NUM_NE: case COND_NUM_GT: case COND_NUM_LT: case COND_NUM_GE: case COND_NUM_LE:
            // PutComparisonStart writes the left side in either case; its result only says whether
            // the constant is still to be written.
            if (PutComparisonStart(out, c)) out.Printf(" %d", c.I32(COND_RIGHT));
            out.Printf(" %s", kNumberWords[word]);
            break;
        case COND_STR_EQ:
        case COND_STR_NE:
            if (PutComparisonStart(out, c)) {
                const char* text = lpszString;
                // Text given by the caller wins; otherwise the constant is an item number in the
                // block of condition strings.
                if (!text) text = GetListItemText(&g_GameDataBlock[GF_BLOCK_COMM_CONDISTR], c.I32(COND_RIGHT));
                out.Printf("%s", "”"_cp936);
                out.Text(text);
                out.Printf("%s%s", "”"_cp936, kNumberWords[word]);
            } else {
                out.Printf(" %s", kNumberWords[word]);
            }
            break;
        case COND_DATE_EQ: case COND_DATE_NE: case COND_DATE_GT: case COND_DATE_LT: case COND_DATE_GE: case COND_DATE_LE:
            // The call must stand before the Has test, because it writes output that is needed
            // even when the constant is missing. A short record then omits the date instead of
            // showing a zero one.
            if (PutComparisonStart(out, c) && c.Has(COND_RIGHT, 4)) {
                out.Printf(" ");
                PutDateValue(out, c.U32(COND_RIGHT));
            }
            out.Printf(" %s", kDateWords[word]);
            break;
        case COND_TIME_EQ: case COND_TIME_NE: case COND_TIME_GT: case COND_TIME_LT: case COND_TIME_GE: case COND_TIME_LE:
            // A time constant takes two bytes, not four as a date does.
            if (PutComparisonStart(out, c) && c.Has(COND_RIGHT, 2)) {
                out.Printf(" ");
                PutTimeValue(out, c.U16(COND_RIGHT));
            }
            out.Printf(" %s", kDateWords[word]);
            break;
        case COND_COUNTER_DUE:
        case COND_COUNTER_RUNNING:
            out.Printf("[");
            PutLeft(out, c);
            out.Printf("] %s %s %s", "为"_cp936, kind == COND_COUNTER_DUE ? "计数结束"_cp936 : "计数中"_cp936,
                       "的时候"_cp936);
            break;
        case COND_PROBABILITY:
            // The chance is at 4 and its maximum at 8: 30 and 100 give "机率为 30％ (机率最大值为100) 的时候".
            // With a chance of 0 only the maximum is named.
            if (c.I32(4) != 0)
                out.Printf("%s %d%s%d%s", "机率为"_cp936, c.I32(4), "％ (机率最大值为"_cp936, c.I32(8), ") 的时候"_cp936);
            else
                out.Printf("%s %d %s", "机率最大值为"_cp936, c.I32(8), "的时候"_cp936);
            break;
        case COND_DATE_IN:
        case COND_DATE_OUT:
            out.Printf("%s ", "现在的日期为"_cp936);
            // Both dates are written or neither, so a cut-off record never shows half a range.
            if (c.Has(4, 8)) {
                PutDateValue(out, c.U32(4));
                out.Printf(" %s ", "～"_cp936);
                PutDateValue(out, c.U32(8));
            }
            out.Printf(" %s", kind == COND_DATE_IN ? "为止之间的时候"_cp936 : "之外的时候"_cp936);
            break;
        case COND_TIME_IN:
        case COND_TIME_OUT:
            out.Printf("%s ", "现在的时刻为"_cp936);
            // The two times are 16 bits each, at 4 and 6, so the whole range takes four bytes.
            if (c.Has(4, 4)) {
                PutTimeValue(out, c.U16(4));
                out.Printf(" %s ", "～"_cp936);
                PutTimeValue(out, c.U16(6));
            }
            out.Printf(" %s", kind == COND_TIME_IN ? "为止之间的时候"_cp936 : "之外的时候"_cp936);
            break;
        case COND_MONTH_EQ: case COND_MONTH_NE: case COND_MONTH_GT: case COND_MONTH_LT: case COND_MONTH_GE: case COND_MONTH_LE:
            // Month, day and minute kinds have no reference form: the operand is the plain number
            // at 4, and the operand-kind byte is not looked at.
            out.Printf("%s %d %s", "现在的月为"_cp936, c.I32(4), kDateWords[word]);
            break;
        case COND_DAY_EQ: case COND_DAY_NE: case COND_DAY_GT: case COND_DAY_LT: case COND_DAY_GE: case COND_DAY_LE:
            out.Printf("%s %d %s", "现在的日为"_cp936, c.I32(4), kDateWords[word]);
            break;
        case COND_MINUTE_EQ: case COND_MINUTE_NE: case COND_MINUTE_GT: case COND_MINUTE_LT: case COND_MINUTE_GE:
        case COND_MINUTE_LE:
            out.Printf("%s %d %s", "现在的分为"_cp936, c.I32(4), kDateWords[word]);
            break;
        case COND_LASTDAY: out.Printf("%s", "现在的日为本月份最后一天的时候"_cp936); break;
        case COND_WEEKDAY:
        case COND_WEATHER:
        case COND_TIMEBAND: {
            // "现在的<what><offset> 为＜<mask>＞的时候": the mask at 4, the day or hour offset at 8.
            static const char* const kWeather[5] = {"晴"_cp936, "大"_cp936, "阴"_cp936, "雨"_cp936, "雪"_cp936};
            static const char* const kBands[3] = {"朝"_cp936, "夕"_cp936, "夜"_cp936};
            out.Printf("%s", kind == COND_WEEKDAY   ? "现在的星期"_cp936
                             : kind == COND_WEATHER ? "现在的天气"_cp936
                                                    : "现在的时间带"_cp936);
            // The offset counts hours for a time band and days for a weekday or the weather.
            PutOffset(out, c.I32(8), kind == COND_TIMEBAND);
            out.Printf(" %s", "为＜"_cp936);
            if (kind == COND_WEEKDAY) PutWeekdayMask(out, c.U32(4));
            else if (kind == COND_WEATHER) PutMask(out, c.U32(4), kWeather, 5);
            else PutMask(out, c.U32(4), kBands, 3);
            out.Printf("%s", "＞的时候"_cp936);
            break;
        }
        case COND_AFFECTION_LEVEL: {
            out.Printf("[");
            // Tested first because a missing number would read as 0 and so look up character 0.
            if (c.Has(8, 4)) out.Text(GetChrName(c.I32(8)));
            out.Printf("] %s", "的好感度等级为＜"_cp936);
            const uint32_t mask = c.U32(4);
            // Bit 0 stands for level 9 and bit 8 for level 1, so the levels run downwards: mask 5
            // gives "9*7******".
            for (int i = 0; i < 9; ++i) out.Printf("%c", (mask >> i) & 1 ? '9' - i : '*');
            out.Printf("%s", "＞的时候"_cp936);
            break;
        }
        case COND_AFFECTION_HIGHEST:
        case COND_AFFECTION_LOWEST:
            out.Printf("[");
            if (c.Has(8, 4)) out.Text(GetChrName(c.I32(8)));
            out.Printf("] %s", kind == COND_AFFECTION_HIGHEST ? "的好感度等级为最高的时候"_cp936
                                                              : "的好感度等级为最低的时候"_cp936);
            break;
        case COND_FALSE: out.Printf("%s", "无条件则失败"_cp936); break;
        // An unknown kind adds nothing, and the result is an empty text.
        default: break;
    }
    return out.Result();
}
