/*
 * Turns game data into readable text by appending pieces to a TextOut laid over the caller's
 * buffer. Each Format function opens one TextOut, passes it to a Put helper or prints into it
 * directly, and returns its result. The Put helpers only append, so they can be chained into a
 * compound text under one size limit. The longest chain is a parameter operation: the target
 * reference, its part word, the operator word, then the operand, which may itself be a reference
 * and go through PutRef again. No state is kept between calls.
 */
#include "gamedata/data_text.h"

#include <cstring>

#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/text_out.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/simple_event.h"

namespace {

// The last valid label, inclusive: id 0x8000001E gives label 30, and 0x8000001F gives NULL.
constexpr uint32_t LABEL_LAST = 30;

// GetListItemText returns NULL for an id it cannot resolve, and PutOperand dereferences the text
// to see whether it is empty.
const char* OrEmpty(const char* s) { return s ? s : ""; }

// The number of a variable within its type, for "%04d".
int32_t WithinType(uint32_t dwNumber) { return VarNumberToIndex(dwNumber); }

// Appends to whatever is already in out, so an unknown style leaves the earlier pieces as they
// were.
void PutDate(TextOut& out, PACKDATE d, int nStyle) {
    if (nStyle == 0)
        out.Printf("%d 年 %d 月 %d 日"_cp936, DateYear(d), DateMonth(d), DateDay(d));
    else if (nStyle == 1)
        out.Printf("%04d/%02d/%02d", DateYear(d), DateMonth(d), DateDay(d));
}

void PutTime(TextOut& out, PACKTIME t, int nStyle) {
    if (nStyle == 0)
        out.Printf("%d 时 %d 分"_cp936, TimeHour(t), TimeMinute(t));
    else if (nStyle == 1)
        out.Printf("%02d:%02d", TimeHour(t), TimeMinute(t));
}

void PutSpan(TextOut& out, TIMESPAN span) {
    // Indexed directly by byUnit, so the order (minutes, hours, days, weeks, months, years) is
    // fixed by the stored data and must not change.
    static const char* const kUnits[] = {"分之内"_cp936,   "小时之内"_cp936, "天之内"_cp936,
                                         "周之内"_cp936,   "个月之内"_cp936, "年之内"_cp936};
    // Tested before the unit is looked at: with a count of 0 the unit has no effect on the text.
    if (span.byCount == 0) {
        out.Printf("%s", "清除"_cp936);
        return;
    }
    // A unit of 6 or more prints the count and a space with no word, instead of reading past the
    // table.
    out.Printf("%d %s", span.byCount, span.byUnit < 6 ? kUnits[span.byUnit] : "");
}

// The sheet entry is checked first, so the index and name lookups run only for a number that has a
// definition.
void PutVarName(TextOut& out, uint32_t dwNumber) {
    if (!GetVarParamDef(dwNumber)) {
        out.Printf("%s", "未设定"_cp936);
        return;
    }
    out.Printf("%04d%s", WithinType(dwNumber), "："_cp936);
    out.Text(GetVarParamName(dwNumber));
}

void PutPlayerName(TextOut& out, uint32_t dwNumber) {
    if (!GetPlayerParamDef(dwNumber)) {
        out.Printf("%s", "未设定"_cp936);
        return;
    }
    out.Printf("%s", "主角："_cp936);
    out.Text(GetPlayerParamName(dwNumber));
}

// The sheet entry alone decides between a name and the unset text. nCharacter stays signed, and
// -2, which IsParamRefUnset accepts as set, reaches GetChrName unchanged.
void PutCharName(TextOut& out, uint32_t dwNumber, int32_t nCharacter) {
    if (!GetCharParamDef(dwNumber)) {
        out.Printf("%s", "未设定"_cp936);
        return;
    }
    out.Text(GetChrName(nCharacter));
    out.Printf("%s", "："_cp936);
    out.Text(GetCharParamName(dwNumber));
}

// -2 stands for all events and is handled before the record lookup. Other negative numbers, such
// as -1, take the unset text without being cast to a huge unsigned index.
void PutEventDone(TextOut& out, int32_t nEvent) {
    if (nEvent == -2) {
        out.Printf("%s", "＜全事件＞：已执行"_cp936);
    } else if (nEvent >= 0 && GetEvtRecord(static_cast<uint32_t>(nEvent))) {
        out.Text(GetEvtName(static_cast<uint32_t>(nEvent)));
        out.Printf("%s", "：已执行"_cp936);
    } else {
        out.Printf("%s", "未设定"_cp936);
    }
}

// The addressing is chosen first, then the kind. An unknown value of either appends nothing, which
// leaves empty brackets in an operation's text.
void PutRef(TextOut& out, const PARAMREF& r) {
    switch (r.byAddressing) {
        case PARAMADDR_SINGLE:
            switch (r.byKind) {
                case PARAMKIND_VARIABLE: PutVarName(out, r.dwNumber); break;
                case PARAMKIND_PLAYER: PutPlayerName(out, r.dwNumber); break;
                case PARAMKIND_CHARACTER: PutCharName(out, r.dwNumber, static_cast<int32_t>(r.dwCharacter)); break;
                case PARAMKIND_EVENT: PutEventDone(out, static_cast<int32_t>(r.dwNumber)); break;
                default: break;
            }
            break;
        // The kind is not consulted here: both ends are printed as variable numbers, and variables
        // are the only kind for which IsParamRefUnset accepts a range.
        case PARAMADDR_RANGE:
            out.Printf("%04d %s %04d", WithinType(r.dwNumber), "～"_cp936, WithinType(r.dwRangeEnd));
            break;
        // Braces mark a variable that supplies the real number when the command runs; only its own
        // number is shown. For a character's parameter the variable stands in dwCharacter and
        // picks the character, while dwNumber still names the parameter directly.
        case PARAMADDR_INDIRECT:
            switch (r.byKind) {
                case PARAMKIND_VARIABLE: out.Printf("{%04d}%s", WithinType(r.dwNumber), "的变数"_cp936); break;
                case PARAMKIND_PLAYER: out.Printf("%s{%04d}%s", "主角："_cp936, WithinType(r.dwNumber), "的参数"_cp936); break;
                case PARAMKIND_CHARACTER:
                    out.Printf("%s{%04d}%s", "角色"_cp936, WithinType(r.dwCharacter), "："_cp936);
                    out.Text(GetCharParamName(r.dwNumber));
                    break;
                case PARAMKIND_EVENT: out.Printf("{%04d}%s", WithinType(r.dwNumber), "的事件：已执行"_cp936); break;
                default: break;
            }
            break;
        default: break;
    }
}

// The word after a target's text: its part, for the type's own parts only.
const char* TargetPartWord(uint32_t dwType, uint8_t byPart) {
    // A part number has meaning only together with the type: part 1 is the year of a date, the
    // hour of a time and the value of a counter. The whole value and unknown parts add no word.
    switch (dwType) {
        case PARAMTYPE_DATE:
            switch (byPart) {
                case 1: return "的年"_cp936;
                case 2: return "的月"_cp936;
                case 3: return "的日"_cp936;
                case 4: return "的星期"_cp936;
                default: return "";
            }
        case PARAMTYPE_TIME:
            if (byPart == 1) return "的时"_cp936;
            if (byPart == 2) return "的分"_cp936;
            return "";
        case PARAMTYPE_COUNTER: return byPart == 1 ? "的计数器值"_cp936 : "";
        default: return "";
    }
}

// The word after an operand parameter's text, by the operand's own value type.
const char* OperandPartWord(uint32_t dwType, uint8_t byPart) {
    // Same part numbers as for a target, but the date and time words say that the part's value is
    // being read.
    switch (dwType) {
        case PARAMTYPE_DATE:
            switch (byPart) {
                case 1: return "的年的值"_cp936;
                case 2: return "的月的值"_cp936;
                case 3: return "的日的值"_cp936;
                case 4: return "的星期的值"_cp936;
                default: return "";
            }
        case PARAMTYPE_TIME:
            if (byPart == 1) return "的时的值"_cp936;
            if (byPart == 2) return "的分的值"_cp936;
            return "";
        case PARAMTYPE_COUNTER: return byPart == 1 ? "的计数器值"_cp936 : "";
        default: return "";
    }
}

// Copied bytewise because a position inside a byte array need not be aligned for a 32-bit read.
int32_t LoadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The layout of abyOperand depends on the operand kind: a constant at byte 0, two 32-bit bounds, a
// 12-byte reference or a 16-bit timer id. dwType is the target's type; it decides how a constant
// is shown and is the fallback type for a parameter.
void PutOperand(TextOut& out, uint32_t dwType, const PARAMOPREC& op, const VBUFFER* lpList) {
    const uint8_t* a = op.abyOperand;
    switch (op.byOperandKind) {
        case PARAMOPND_CONST: {
            // A date, time or counter constant is packed only when the whole target is operated
            // on. For a part it is a plain integer: 5 applied to the month of a date prints "5",
            // not a date.
            const bool bWhole = op.byTargetPart == PARAMPART_WHOLE;
            if (dwType == PARAMTYPE_STRING) {
                out.Printf("%s", "”"_cp936);
                out.Text(GetListItemText(lpList, LoadI32(a)));
                out.Printf("%s", "”"_cp936);
            } else if (dwType == PARAMTYPE_MEMO) {
                // The text the operation will use: id -1 is the empty text.
                const int32_t id = LoadI32(a);
                // GetListItemText answers -1 with the word for unset, which is not an empty text,
                // so -1 is caught first. An id that resolves to nothing counts as empty as well.
                const char* text = id == -1 ? "" : OrEmpty(GetListItemText(lpList, id));
                out.Printf("%s", *text ? "＜笔记文字列＞"_cp936 : "＜空的文字列＞"_cp936);
            } else if (dwType == PARAMTYPE_DATE && bWhole) {
                PACKDATE d;
                std::memcpy(&d, a, 4);
                PutDate(out, d, 1);
            } else if (dwType == PARAMTYPE_TIME && bWhole) {
                PACKTIME t;
                std::memcpy(&t, a, 2);
                PutTime(out, t, 1);
            } else if (dwType == PARAMTYPE_COUNTER && bWhole) {
                TIMESPAN span;
                std::memcpy(&span, a, 2);
                PutSpan(out, span);
            } else {
                out.Printf("%d", LoadI32(a));
            }
            break;
        }
        case PARAMOPND_RANDOM:
            // The bounds lie at bytes 0 and 4 and are printed in stored order, without sorting: 1
            // and 6 give "1 ～ 6" before the closing words.
            out.Printf("%d %s %d %s", LoadI32(a), "～"_cp936, LoadI32(a + 4), "范围内的乱数"_cp936);
            break;
        case PARAMOPND_PARAM: {
            PARAMREF r;
            std::memcpy(&r, a, 12);
            // r starts uninitialized and the operand supplies only 12 bytes, so the range end is
            // set by hand to the value that IsParamRefUnset reads as none.
            r.dwRangeEnd = 0xFFFFFFFFu;
            const PARAMDEF* def = GetParamRefDef(&r);
            out.Printf("[");
            PutRef(out, r);
            // The part word follows the operand's own type, which may differ from the target's: a
            // number target can take the year of a date parameter. Without a definition the
            // target's type is used.
            out.Printf("] %s", OperandPartWord(def ? ParamDefType(def) : dwType, op.byOperandPart));
            break;
        }
        case PARAMOPND_TIMER: {
            uint16_t timer;
            std::memcpy(&timer, a, 2);
            out.Printf("%s [#%04d] %s", "计时器ID"_cp936, timer, "的计时器值"_cp936);
            break;
        }
        default: break;
    }
}

}  // namespace

const char* GetListItemText(const VBUFFER* lpList, int32_t nId) {
    // Must come before the negative branch: -1 also has bit 31 set and would be masked to label
    // 0x7FFFFFFF, giving NULL instead of the unset text.
    if (nId == -1) return "未设定"_cp936;
    if (nId < 0) {
        const uint32_t n = static_cast<uint32_t>(nId) & 0x7FFFFFFFu;
        return n <= LABEL_LAST ? GetSimpleEventLabel(n) : nullptr;
    }
    // The list is needed only from here on; built-in labels resolve even with a NULL list.
    if (!lpList || static_cast<uint32_t>(nId) >= lpList->dwCount) return nullptr;
    return GetStringBuffer(lpList, nId);
}

char* FormatDate(PACKDATE date, char* lpBuffer, uint32_t dwSize, int nStyle) {
    TextOut out(lpBuffer, dwSize);
    PutDate(out, date, nStyle);
    return out.Result();
}

char* FormatTime(PACKTIME time, char* lpBuffer, uint32_t dwSize, int nStyle) {
    TextOut out(lpBuffer, dwSize);
    PutTime(out, time, nStyle);
    return out.Result();
}

char* FormatTimeSpan(TIMESPAN span, char* lpBuffer, uint32_t dwSize) {
    TextOut out(lpBuffer, dwSize);
    PutSpan(out, span);
    return out.Result();
}

// The dates are printed as stored, with no check that the first is the earlier one.
char* FormatDateRange(const PACKDATE adwDates[2], char* lpBuffer, uint32_t dwSize, int nStyle) {
    TextOut out(lpBuffer, dwSize);
    const PACKDATE a = adwDates[0], b = adwDates[1];
    if (nStyle == 0)
        out.Printf("%d 年 %d 月 %d 日 开始到 %d 年 %d 月 %d 日 之间"_cp936, DateYear(a), DateMonth(a), DateDay(a),
                   DateYear(b), DateMonth(b), DateDay(b));
    else if (nStyle == 1)
        out.Printf("%04d/%02d/%02d %s %04d/%02d/%02d", DateYear(a), DateMonth(a), DateDay(a), "～"_cp936,
                   DateYear(b), DateMonth(b), DateDay(b));
    return out.Result();
}

char* FormatTimeRange(const PACKTIME awTimes[2], char* lpBuffer, uint32_t dwSize, int nStyle) {
    return FormatTime(awTimes[0], lpBuffer, dwSize, nStyle);
}

char* FormatVarParamName(uint32_t dwNumber, char* lpBuffer, uint32_t dwSize) {
    TextOut out(lpBuffer, dwSize);
    PutVarName(out, dwNumber);
    return out.Result();
}

char* FormatPlayerParamName(uint32_t dwNumber, char* lpBuffer, uint32_t dwSize) {
    TextOut out(lpBuffer, dwSize);
    PutPlayerName(out, dwNumber);
    return out.Result();
}

char* FormatCharParamName(uint32_t dwNumber, int32_t nCharacter, char* lpBuffer, uint32_t dwSize) {
    TextOut out(lpBuffer, dwSize);
    PutCharName(out, dwNumber, nCharacter);
    return out.Result();
}

char* FormatEventDone(int32_t nEvent, char* lpBuffer, uint32_t dwSize) {
    TextOut out(lpBuffer, dwSize);
    PutEventDone(out, nEvent);
    return out.Result();
}

char* FormatParamRef(const PARAMREF* lpRef, char* lpBuffer, uint32_t dwSize) {
    TextOut out(lpBuffer, dwSize);
    if (lpRef) PutRef(out, *lpRef);
    return out.Result();
}

// Example: adding the constant 3 to a number variable shown as 0005 gives its number and name in
// brackets, the word for adding, then "3".
char* FormatParamOperation(uint32_t dwType, const PARAMREF* lpTarget, const PARAMOPREC* lpOperation,
                           char* lpBuffer, uint32_t dwSize, const VBUFFER* lpStringList) {
    TextOut out(lpBuffer, dwSize);
    // The TextOut already exists, so a missing pointer still gives the caller a finished, empty
    // text.
    if (!lpTarget || !lpOperation) return out.Result();
    out.Printf("[");
    PutRef(out, *lpTarget);
    out.Printf("] %s", TargetPartWord(dwType, lpOperation->byTargetPart));
    // Adding to a string or memo joins texts, so that operation gets a different word.
    const bool bText = dwType == PARAMTYPE_STRING || dwType == PARAMTYPE_MEMO;
    switch (lpOperation->byOperation) {
        case PARAMOP_SET: out.Printf("%s", " 被代入"_cp936); break;
        case PARAMOP_ADD: out.Printf("%s", bText ? " 被连结、"_cp936 : " 被加上、"_cp936); break;
        case PARAMOP_SUB: out.Printf("%s", " 被减去"_cp936); break;
        case PARAMOP_MUL: out.Printf("%s", " 被乘以"_cp936); break;
        case PARAMOP_DIV: out.Printf("%s", " 被除以"_cp936); break;
        case PARAMOP_MOD: out.Printf("%s", " 为剩余"_cp936); break;
        // ON, OFF and NOT take no operand. They return here so that unused operand bytes are not
        // printed.
        case PARAMOP_ON: out.Printf("%s", " 设为ON"_cp936); return out.Result();
        case PARAMOP_OFF: out.Printf("%s", " 设为OFF"_cp936); return out.Result();
        case PARAMOP_NOT: out.Printf("%s", " 被反转"_cp936); return out.Result();
        default: return out.Result();
    }
    PutOperand(out, dwType, *lpOperation, lpStringList);
    return out.Result();
}

// Unknown kinds and addressings count as unset, as does a NULL pointer.
int IsParamRefUnset(const PARAMREF* lpRef) {
    if (!lpRef) return 1;
    const PARAMREF& r = *lpRef;
    const uint32_t kNone = 0xFFFFFFFFu;
    switch (r.byAddressing) {
        case PARAMADDR_SINGLE:
            switch (r.byKind) {
                case PARAMKIND_VARIABLE:
                case PARAMKIND_PLAYER: return r.dwNumber == kNone ? 1 : 0;
                case PARAMKIND_CHARACTER:
                    if (r.dwNumber == kNone) return 1;
                    // -2 is a special value without a record of its own, so it is accepted before
                    // the lookup; any other character must exist.
                    return static_cast<int32_t>(r.dwCharacter) == -2 || GetChrRecord(r.dwCharacter) ? 0 : 1;
                case PARAMKIND_EVENT:
                    return static_cast<int32_t>(r.dwNumber) == -2 || GetEvtRecord(r.dwNumber) ? 0 : 1;
                default: return 1;
            }
        case PARAMADDR_RANGE:
            return r.byKind == PARAMKIND_VARIABLE && r.dwNumber != kNone && r.dwRangeEnd != kNone ? 0 : 1;
        // Indirect references count as set for variables only; the other kinds answer 1 even when
        // they carry a number.
        case PARAMADDR_INDIRECT: return r.byKind == PARAMKIND_VARIABLE && r.dwNumber != kNone ? 0 : 1;
        default: return 1;
    }
}
