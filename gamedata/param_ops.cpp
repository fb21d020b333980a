// Parameter operations: operand evaluation, target expansion and the operation of each value type.
#include "gamedata/param_ops.h"

#include "gamedata/calendar.h"

#include <cstring>

#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/random.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "platform/cp936_text.h"

// Carries out one parameter operation in three stages. An Execute function evaluates the operand
// once, OperateParamTargets expands the target into single references, and DispatchParamOp hands
// each of them to the operation of its value type. Since the operand is read or copied before the
// first write, each target gets the same value, even when the operand is itself among the targets.
// A reference or operand that does not resolve ends that step without a write. Timers, event texts
// and memo redraws are reached through g_ParamOpHooks, whose entries may be null.
PARAMOPHOOKS g_ParamOpHooks{};

PARAMOPHOOKS SetParamOpHooks(const PARAMOPHOOKS& hooks) {
    const PARAMOPHOOKS previous = g_ParamOpHooks;
    // Replaces the whole set, so entries left null in the new one are switched off. The returned
    // set lets a caller put the former hooks back.
    g_ParamOpHooks = hooks;
    return previous;
}

namespace {

uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }
uint16_t LoadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// An operand reference: its 12 stored bytes; there is no range end.
PARAMREF OperandRef(const PARAMOPREC* lpOp) {
    PARAMREF r;
    std::memcpy(&r, lpOp->abyOperand, 12);
    // The copy fills just the first 12 bytes; this sets the field it leaves uninitialized.
    r.dwRangeEnd = 0xFFFFFFFFu;
    return r;
}

void LogRangeWarning() { DebugLog(5, "%s", "[WARNING] 请将此项操作的结果设定为有效的参数范围。\n"_cp936); }

// Appends whole characters of lpszSource to the text of *lpLength bytes in lpDest while the text
// stays within dwMax bytes; the result is zero-terminated (lpDest holds dwMax + 1 bytes).
void AppendWhole(char* lpDest, uint32_t* lpLength, uint32_t dwMax, const char* lpszSource) {
    uint32_t n = *lpLength;
    for (const char* s = lpszSource ? lpszSource : ""; *s != '\0';) {
        const size_t len = Cp936CharLength(s);
        // The first character that does not fit ends the copy, even if a shorter one follows. With
        // one byte left, a double-byte character and an "a" behind it are both dropped, so the
        // text is always a true beginning of the source.
        if (n + len > dwMax) break;
        std::memcpy(lpDest + n, s, len);
        n += static_cast<uint32_t>(len);
        s += len;
    }
    lpDest[n] = '\0';
    *lpLength = n;
}

// Copies at most dwMax bytes of whole characters into lpDest (dwMax + 1 bytes).
void CopyWhole(char* lpDest, uint32_t dwMax, const char* lpszSource) {
    uint32_t n = 0;
    AppendWhole(lpDest, &n, dwMax, lpszSource);
}

uint32_t SpanMagnitude(int32_t nValue) {
    const uint32_t u = static_cast<uint32_t>(nValue);
    // A span's count is one byte, so the low 8 bits of the absolute value remain: -3 gives 3, 300
    // gives 44 and 256 gives 0. Negating as unsigned avoids overflow for the smallest int32.
    return (nValue < 0 ? 0u - u : u) & 0xFF;
}

// Count of entries of the variables' sheet: its count word, but no more 12-byte entries than the
// item holds behind its 12-byte head, so a range walk never outlasts the sheet.
uint32_t VarSheetCount() {
    uint32_t dwLength = 0;
    const uint8_t* p = GetBlockItem(&g_GameDataBlock[GF_BLOCK_COMM_VARSHEET], 0, &dwLength);
    if (p == nullptr || dwLength < 12) return 0;
    // An item of 60 bytes has room for (60 - 12) / 12 = 4 entries, whatever the count word says.
    const uint32_t dwCount = LoadU32(p + 4), dwRoom = (dwLength - 12) / 12;
    return dwCount < dwRoom ? dwCount : dwRoom;
}

// Operand and result texts of the memo operations.
char g_szMemoOperand[PARAMOP_MEMO_BUFFER];
// Separate from the operand buffer because MemoParamOp reads that one while it fills this one.
// Both are shared by all memo operations, so a memo operation must not start inside another.
char g_szMemoResult[PARAMOP_MEMO_BUFFER];

}  // namespace

int32_t RandomInRange(int32_t nLow, int32_t nHigh, int32_t nDraw) {
    // Both ends are included. With 1 to 6 the span is 6: draw 0 gives 1, and draw 32767 gives 1 +
    // 196602 / 32768 = 6. This needs draws from 0 to 32767. The 64-bit span holds even the full
    // int32 range.
    const int64_t span = static_cast<int64_t>(nHigh) - nLow + 1;
    return static_cast<int32_t>(nLow + static_cast<int64_t>(nDraw) * span / 32768);
}

// Operand evaluation.

void ExecuteSwitchParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp) {
    // A switch takes its operand from another parameter only; other operand kinds do nothing.
    if (lpTarget == nullptr || lpOp == nullptr || lpOp->byOperandKind != PARAMOPND_PARAM) return;
    const PARAMREF r = OperandRef(lpOp);
    const uint8_t* p = GetParamValuePtr(PARAMTYPE_SWITCH, &r);
    if (p == nullptr) return;
    PARAMOPVALUE v;
    // The raw word is taken, not reduced to 0 or 1, and a set operation stores it as it is.
    v.nValue = LoadI32(p);
    OperateParamTargets(PARAMTYPE_SWITCH, lpTarget, lpOp, v);
}

void ExecuteNumberParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp) {
    if (lpTarget == nullptr || lpOp == nullptr) return;
    PARAMOPVALUE v;
    switch (lpOp->byOperandKind) {
    case PARAMOPND_CONST: v.nValue = LoadI32(lpOp->abyOperand); break;
    case PARAMOPND_RANDOM:
        // Drawn once here, before the target is expanded, so a range of variables gets one common
        // random number.
        v.nValue = RandomInRange(LoadI32(lpOp->abyOperand), LoadI32(lpOp->abyOperand + 4), DrawRandom());
        break;
    case PARAMOPND_PARAM: {
        const PARAMREF r = OperandRef(lpOp);
        // The reference does not say which type it means, so the types are tried in turn and a
        // mismatch yields null. The order matters for an indirect reference, which resolves to
        // another number for each type; a number that exists wins over a date, time or counter.
        if (const uint8_t* p = GetParamValuePtr(PARAMTYPE_NUMBER, &r)) {
            v.nValue = LoadI32(p);
        } else if (const DATESLOT* d = GetDateParam(&r)) {
            switch (lpOp->byOperandPart) {
            case PARAMPART_YEAR: v.nValue = static_cast<int32_t>(DateYear(d->dwDate)); break;
            case PARAMPART_MONTH: v.nValue = static_cast<int32_t>(DateMonth(d->dwDate)); break;
            case PARAMPART_DAY: v.nValue = static_cast<int32_t>(DateDay(d->dwDate)); break;
            case PARAMPART_WEEKDAY: {
                const uint32_t dwDate = d->dwDate;
                v.nValue = static_cast<int32_t>(DateWeekday(dwDate));
                // Lets a holiday be told apart from an ordinary day: weekday 3 becomes 10.
                if (IsHoliday(dwDate)) v.nValue += 7;
                break;
            }
            default: return;
            }
        } else if (const TIMESLOT* t = GetTimeParam(&r)) {
            switch (lpOp->byOperandPart) {
            case PARAMPART_HOUR: v.nValue = static_cast<int32_t>(TimeHour(t->wTime)); break;
            case PARAMPART_MINUTE: v.nValue = static_cast<int32_t>(TimeMinute(t->wTime)); break;
            default: return;
            }
        } else if (const COUNTERVALUE* c = GetCounterParam(&r)) {
            // The count is the one part of a counter that can serve as a number.
            if (lpOp->byOperandPart != PARAMPART_COUNT) return;
            v.nValue = c->span.byCount;
        } else {
            return;
        }
        break;
    }
    case PARAMOPND_TIMER: {
        // Without the hook there is no elapsed time to use, so the targets are left as they are
        // instead of being set to 0.
        if (g_ParamOpHooks.GetTimerElapsed == nullptr) {
            DebugLog(5, "[WARNING] timer operand %u not available yet, operation skipped\n",
                     static_cast<unsigned>(LoadU16(lpOp->abyOperand)));
            return;
        }
        int32_t nElapsed = 0;
        // A timer the hook cannot read also leaves the targets alone.
        if (!g_ParamOpHooks.GetTimerElapsed(LoadU16(lpOp->abyOperand), &nElapsed)) return;
        v.nValue = nElapsed;
        break;
    }
    default: return;
    }
    OperateParamTargets(PARAMTYPE_NUMBER, lpTarget, lpOp, v);
}

namespace {

// The text of the active event with the id, or NULL when there is no such hook.
const char* EventText(const PARAMOPREC* lpOp) {
    // The result is never null: a missing hook or a null answer becomes an empty text. A set
    // operation then clears its target, while an unresolved parameter operand skips the operation.
    const char* s = g_ParamOpHooks.GetEvtString ? g_ParamOpHooks.GetEvtString(-1, LoadI32(lpOp->abyOperand)) : "";
    return s ? s : "";
}

// The number operand of an operation on a part (year, hour, count...): a constant or a number
// parameter. Returns 0 when there is none.
int PartOperand(const PARAMOPREC* lpOp, const PARAMREF* lpRef, int32_t* lpValue) {
    if (lpOp->byOperandKind == PARAMOPND_CONST) {
        *lpValue = LoadI32(lpOp->abyOperand);
        return 1;
    }
    if (lpOp->byOperandKind != PARAMOPND_PARAM) return 0;
    // Only a number parameter will do here; dates, times and counters are not tried as they are in
    // ExecuteNumberParamOp. On failure the caller's value is not touched.
    const uint8_t* p = GetParamValuePtr(PARAMTYPE_NUMBER, lpRef);
    if (p == nullptr) return 0;
    *lpValue = LoadI32(p);
    return 1;
}

}  // namespace

void ExecuteStringParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp) {
    if (lpTarget == nullptr || lpOp == nullptr) return;
    const char* lpszSource = nullptr;
    PARAMREF r;
    switch (lpOp->byOperandKind) {
    case PARAMOPND_CONST: lpszSource = EventText(lpOp); break;
    case PARAMOPND_PARAM:
        r = OperandRef(lpOp);
        lpszSource = GetStringParam(&r);
        break;
    default: return;
    }
    if (lpszSource == nullptr) return;
    char szOperand[PARAMOP_STRING_BUFFER];
    // GetStringParam returns the live slot, which may also be a target. The copy keeps the operand
    // steady while the targets are written.
    CopyWhole(szOperand, PARAMOP_STRING_BUFFER - 1, lpszSource);
    PARAMOPVALUE v;
    v.lpszText = szOperand;
    OperateParamTargets(PARAMTYPE_STRING, lpTarget, lpOp, v);
}

void ExecuteDateParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp) {
    if (lpTarget == nullptr || lpOp == nullptr) return;
    PARAMOPVALUE v;
    uint32_t dwDate = 0;
    const PARAMREF r = OperandRef(lpOp);
    // The target part decides the operand's form: a whole date needs a date, while a year, month
    // or day needs a number. DateParamOp makes the same distinction when it picks the member to
    // read.
    if (lpOp->byTargetPart == PARAMPART_WHOLE) {
        if (lpOp->byOperandKind == PARAMOPND_CONST) {
            dwDate = LoadU32(lpOp->abyOperand);
        } else if (lpOp->byOperandKind == PARAMOPND_PARAM) {
            const DATESLOT* d = GetDateParam(&r);
            if (d == nullptr) return;
            dwDate = d->dwDate;
        } else {
            return;
        }
        // Points to a local variable, which is enough because all targets are done before this
        // function returns.
        v.lpDate = &dwDate;
    } else {
        if (!PartOperand(lpOp, &r, &v.nValue)) return;
    }
    OperateParamTargets(PARAMTYPE_DATE, lpTarget, lpOp, v);
}

void ExecuteTimeParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp) {
    if (lpTarget == nullptr || lpOp == nullptr) return;
    PARAMOPVALUE v;
    uint16_t wTime = 0;
    const PARAMREF r = OperandRef(lpOp);
    // Same split as for dates: a whole time takes a time, an hour or minute takes a number.
    if (lpOp->byTargetPart == PARAMPART_WHOLE) {
        if (lpOp->byOperandKind == PARAMOPND_CONST) {
            wTime = LoadU16(lpOp->abyOperand);
        } else if (lpOp->byOperandKind == PARAMOPND_PARAM) {
            const TIMESLOT* t = GetTimeParam(&r);
            if (t == nullptr) return;
            wTime = t->wTime;
        } else {
            return;
        }
        v.lpTime = &wTime;
    } else {
        if (!PartOperand(lpOp, &r, &v.nValue)) return;
    }
    OperateParamTargets(PARAMTYPE_TIME, lpTarget, lpOp, v);
}

void ExecuteCounterParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp) {
    if (lpTarget == nullptr || lpOp == nullptr) return;
    PARAMOPVALUE v;
    TIMESPAN span{};
    const PARAMREF r = OperandRef(lpOp);
    if (lpOp->byTargetPart == PARAMPART_WHOLE) {
        if (lpOp->byOperandKind == PARAMOPND_CONST) {
            // A constant span is stored as two bytes, the unit and then the count.
            span.byUnit = lpOp->abyOperand[0];
            span.byCount = lpOp->abyOperand[1];
        } else if (lpOp->byOperandKind == PARAMOPND_PARAM) {
            const COUNTERVALUE* c = GetCounterParam(&r);
            if (c == nullptr) return;
            // Copies the span but not the source counter's start, since the target restarts from
            // the current game time.
            span = c->span;
        } else {
            return;
        }
        v.lpSpan = &span;
    } else {
        if (!PartOperand(lpOp, &r, &v.nValue)) return;
    }
    OperateParamTargets(PARAMTYPE_COUNTER, lpTarget, lpOp, v);
}

void ExecuteMemoParamOp(const PARAMREF* lpTarget, const PARAMOPREC* lpOp) {
    if (lpTarget == nullptr || lpOp == nullptr) return;
    const char* lpszSource = nullptr;
    PARAMREF r;
    switch (lpOp->byOperandKind) {
    case PARAMOPND_CONST: lpszSource = EventText(lpOp); break;
    case PARAMOPND_PARAM:
        r = OperandRef(lpOp);
        lpszSource = GetMemoParamText(&r);
        break;
    default: return;
    }
    if (lpszSource == nullptr) return;
    // The text may lie in the same string list that MemoParamOp is about to change, so it is
    // copied out first.
    CopyWhole(g_szMemoOperand, PARAMOP_MEMO_BUFFER - 1, lpszSource);
    PARAMOPVALUE v;
    v.lpszText = g_szMemoOperand;
    OperateParamTargets(PARAMTYPE_MEMO, lpTarget, lpOp, v);
}

// Target expansion.

void OperateParamTargets(uint32_t dwType, const PARAMREF* lpTarget, const PARAMOPREC* lpOp, PARAMOPVALUE value) {
    if (lpTarget == nullptr || lpOp == nullptr) return;
    // A private copy, rewritten for each target while the caller's reference stays as it was.
    PARAMREF r = *lpTarget;
    const bool bDirect = r.byAddressing == PARAMADDR_SINGLE || r.byAddressing == PARAMADDR_RANGE;

    if (r.byKind == PARAMKIND_EVENT) {
        if (dwType != PARAMTYPE_SWITCH) return;
        // The number 0xFFFFFFFE stands for every event. It counts only when stored directly, not
        // when an indirect reference is used.
        if (bDirect && r.dwNumber == 0xFFFFFFFEu) {
            r.byAddressing = PARAMADDR_SINGLE;
            const uint32_t dwCount = g_GameDataBlock[GF_BLOCK_EVT_EVT].dwCount;
            for (uint32_t e = 0; e < dwCount; ++e) {
                r.dwNumber = e;
                // An index without an event record is skipped, because GetParamSlot finds no slot
                // for it.
                DispatchParamOp(dwType, &r, lpOp, value);
            }
            return;
        }
        DispatchParamOp(dwType, &r, lpOp, value);
        return;
    }

    if (r.byAddressing == PARAMADDR_RANGE) {
        // Ranges exist for variables only; for the player and characters the operation is dropped.
        if (r.byKind != PARAMKIND_VARIABLE) return;
        const int64_t first = static_cast<int32_t>(r.dwNumber);
        // Read as signed, so an end of 0xFFFFFFFF is -1 and the loop does not run at all.
        int64_t last = static_cast<int32_t>(r.dwRangeEnd);
        // Numbers beyond the sheet resolve to nothing, so the walk ends at its count.
        const int64_t end = static_cast<int64_t>(VarSheetCount()) - 1;
        if (last > end) last = end;
        r.byAddressing = PARAMADDR_SINGLE;
        r.dwRangeEnd = 0xFFFFFFFFu;
        for (int64_t n = first < 0 ? 0 : first; n <= last; ++n) {
            r.dwNumber = static_cast<uint32_t>(n);
            // Variables of another type inside the range are passed over, because their slot
            // lookup fails on the type.
            DispatchParamOp(dwType, &r, lpOp, value);
        }
        return;
    }

    // The character 0xFFFFFFFE stands for every character in the list block. The first four bytes
    // of each entry give the character to use, which need not equal its position in the list.
    if (r.byKind == PARAMKIND_CHARACTER && r.byAddressing == PARAMADDR_SINGLE && r.dwCharacter == 0xFFFFFFFEu) {
        const VBUFFER* list = &g_GameDataBlock[GF_BLOCK_CHR_CHRLIST];
        for (uint32_t i = 0; i < list->dwCount; ++i) {
            uint32_t dwLength = 0;
            const uint8_t* entry = GetBlockItem(list, i, &dwLength);
            // An entry too short to hold a character ends the walk; characters after it are not
            // reached.
            if (entry == nullptr || dwLength < 4) break;
            r.dwCharacter = LoadU32(entry);
            DispatchParamOp(dwType, &r, lpOp, value);
        }
        return;
    }

    DispatchParamOp(dwType, &r, lpOp, value);
}

void DispatchParamOp(uint32_t dwType, const PARAMREF* lpRef, const PARAMOPREC* lpOp, PARAMOPVALUE value) {
    switch (dwType) {
    // Each type reads its own member of the value. Dates, times and counters get all of it, since
    // the target part decides between pointer and number.
    case PARAMTYPE_SWITCH: SwitchParamOp(lpRef, lpOp, value.nValue); break;
    case PARAMTYPE_NUMBER: NumberParamOp(lpRef, lpOp, value.nValue); break;
    case PARAMTYPE_STRING: StringParamOp(lpRef, lpOp, value.lpszText); break;
    case PARAMTYPE_DATE: DateParamOp(lpRef, lpOp, value); break;
    case PARAMTYPE_TIME: TimeParamOp(lpRef, lpOp, value); break;
    case PARAMTYPE_COUNTER: CounterParamOp(lpRef, lpOp, value); break;
    case PARAMTYPE_MEMO: MemoParamOp(lpRef, lpOp, value.lpszText); break;
    default: break;
    }
}

// Operations.

void SwitchParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, int32_t nValue) {
    uint8_t* p = GetParamValuePtr(PARAMTYPE_SWITCH, lpRef);
    if (p == nullptr || lpOp == nullptr) return;
    switch (lpOp->byOperation) {
    case PARAMOP_SET: StoreU32(p, static_cast<uint32_t>(nValue)); break;
    case PARAMOP_ON: StoreU32(p, 1); break;
    case PARAMOP_OFF: StoreU32(p, 0); break;
    // Any nonzero word counts as on and becomes 0.
    case PARAMOP_NOT: StoreU32(p, LoadU32(p) == 0 ? 1 : 0); break;
    default: break;
    }
}

void NumberParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, int32_t nValue) {
    const PARAMDEF* def = nullptr;
    uint8_t* p = GetParamValuePtr(PARAMTYPE_NUMBER, lpRef, nullptr, &def);
    if (p == nullptr || def == nullptr || lpOp == nullptr) return;
    // Computed wide: the sum, product and quotient of two i32 values always fit in 64 bits.
    const int64_t c = LoadI32(p), v = nValue;
    int64_t r;
    switch (lpOp->byOperation) {
    case PARAMOP_SET: r = v; break;
    case PARAMOP_ADD: r = c + v; break;
    case PARAMOP_SUB: r = c - v; break;
    case PARAMOP_MUL: r = c * v; break;
    // Division by zero gives 0 rather than a fault, and the limits below still apply: with a
    // minimum of 1 the stored result is 1. Quotients drop the fraction toward zero, so -7 / 2 is
    // -3 and -7 % 2 is -1.
    case PARAMOP_DIV: r = v == 0 ? 0 : c / v; break;
    case PARAMOP_MOD: r = v == 0 ? 0 : c % v; break;
    default: return;
    }
    // Clamping comes before narrowing. 100000 * 100000 is 10000000000 and ends at nMax instead of
    // wrapping when it is cast to 32 bits.
    if (r > def->nMax) r = def->nMax;
    if (r < def->nMin) r = def->nMin;
    StoreU32(p, static_cast<uint32_t>(static_cast<int32_t>(r)));
}

void StringParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, const char* lpszText) {
    const PARAMDEF* def = nullptr;
    uint8_t* p = GetParamValuePtr(PARAMTYPE_STRING, lpRef, nullptr, &def);
    if (p == nullptr || def == nullptr || lpOp == nullptr) return;
    char szResult[PARAMOP_CONCAT_BUFFER];
    uint32_t n = 0;
    szResult[0] = '\0';
    switch (lpOp->byOperation) {
    case PARAMOP_SET: break;
    // Adding starts from the current text and setting from an empty one; the operand is then
    // appended the same way for both.
    case PARAMOP_ADD: AppendWhole(szResult, &n, PARAMOP_CONCAT_BUFFER - 1, reinterpret_cast<const char*>(p)); break;
    default: return;
    }
    AppendWhole(szResult, &n, PARAMOP_CONCAT_BUFFER - 1, lpszText);
    int32_t nMax = def->nMax;
    if (nMax < 0) nMax = 0;
    if (nMax > static_cast<int32_t>(PARAM_STRING_MAX)) nMax = PARAM_STRING_MAX;
    // Done after the result is built, because szResult may have been read from this slot. Clearing
    // all 132 bytes leaves no remains of a longer text.
    std::memset(p, 0, PARAM_STRING_SLOT);
    // The entry's nMax limits the length in bytes, and a character that would cross it is left out
    // whole.
    CopyWhole(reinterpret_cast<char*>(p), static_cast<uint32_t>(nMax), szResult);
}

void DateParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, PARAMOPVALUE value) {
    auto* slot = reinterpret_cast<DATESLOT*>(GetParamValuePtr(PARAMTYPE_DATE, lpRef));
    if (slot == nullptr || lpOp == nullptr) return;
    PACKDATE d = slot->dwDate;
    const uint8_t part = lpOp->byTargetPart;
    if (part == PARAMPART_WHOLE) {
        // A whole date can only be set; adding and subtracting work on one part.
        if (lpOp->byOperation != PARAMOP_SET || value.lpDate == nullptr) return;
        d = *value.lpDate;
    } else if (part <= PARAMPART_DAY) {
        if (lpOp->byOperation == PARAMOP_SET) {
            // Indexed by the target part; entry 0 belongs to the whole date and is not used here.
            static const int32_t kMax[4] = {0, 9999, 12, 31};
            int32_t v = value.nValue;
            // An invalid value becomes the maximum, not the nearest bound: month 0 and month 13
            // both give 12.
            if (v < 1 || v > kMax[part]) {
                LogRangeWarning();
                v = kMax[part];
            }
            const uint32_t u = static_cast<uint32_t>(v);
            switch (part) {
            // The year starts at bit 14, the month fills bits 10 to 13 and the day bits 5 to 9.
            // Each case clears its own field and keeps the others.
            case PARAMPART_YEAR: d = (d & 0x3FFF) | u << 14; break;
            case PARAMPART_MONTH: d = (d & ~(0x0Fu << 10)) | u << 10; break;
            default: d = (d & ~(0x1Fu << 5)) | u << 5; break;
            }
        } else if (lpOp->byOperation == PARAMOP_ADD || lpOp->byOperation == PARAMOP_SUB) {
            static const uint8_t kUnit[4] = {0, TSU_YEAR, TSU_MONTH, TSU_DAY};
            const TIMESPAN span{kUnit[part], static_cast<uint8_t>(SpanMagnitude(value.nValue))};
            // The count has lost its sign, so direction is settled here: adding -3 goes back 3
            // units, and subtracting -3 goes forward 3.
            const bool bForward = (lpOp->byOperation == PARAMOP_ADD) == (value.nValue >= 0);
            // The date functions also need a time; midnight serves, and it is dropped afterwards.
            PACKTIME t = 0;
            if (bForward) AddDateTime(&d, &t, &span);
            else SubDateTime(&d, &t, &span);
        } else {
            return;
        }
    } else {
        return;
    }
    // The weekday is recomputed last, since each branch above may have changed the day it belongs
    // to.
    slot->dwDate = PackDateWithWeekday(d);
}

void TimeParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, PARAMOPVALUE value) {
    auto* slot = reinterpret_cast<TIMESLOT*>(GetParamValuePtr(PARAMTYPE_TIME, lpRef));
    if (slot == nullptr || lpOp == nullptr) return;
    PACKTIME t = slot->wTime;
    const uint8_t part = lpOp->byTargetPart;
    if (part == PARAMPART_WHOLE) {
        if (lpOp->byOperation != PARAMOP_SET || value.lpTime == nullptr) return;
        t = *value.lpTime;
    } else if (part == PARAMPART_HOUR || part == PARAMPART_MINUTE) {
        if (lpOp->byOperation == PARAMOP_SET) {
            const int32_t nMax = part == PARAMPART_HOUR ? 23 : 59;
            int32_t v = value.nValue;
            // As with dates, an invalid value turns into the maximum: hour 24 and hour -1 both
            // give 23.
            if (v < 0 || v > nMax) {
                LogRangeWarning();
                v = nMax;
            }
            // Minutes fill the low 6 bits and the hour lies above them, so 13:45 is 13 * 64 + 45 =
            // 877.
            if (part == PARAMPART_HOUR) t = static_cast<PACKTIME>((t & 0x3F) | static_cast<uint32_t>(v) << 6);
            else t = static_cast<PACKTIME>((t & ~0x3Fu) | static_cast<uint32_t>(v));
        } else if (lpOp->byOperation == PARAMOP_ADD || lpOp->byOperation == PARAMOP_SUB) {
            const bool bForward = (lpOp->byOperation == PARAMOP_ADD) == (value.nValue >= 0);
            // At most 255 steps, because the magnitude is cut to one byte; adding 300 minutes
            // moves the time by 44.
            const uint32_t dwCount = SpanMagnitude(value.nValue);
            // The time wraps around midnight; the carries go to a date that is thrown away.
            for (uint32_t i = 0; i < dwCount; ++i) {
                if (part == PARAMPART_HOUR) bForward ? IncHour(&t) : DecHour(&t);
                else bForward ? IncMinute(&t) : DecMinute(&t);
            }
        } else {
            return;
        }
    } else {
        return;
    }
    slot->wTime = t;
}

void CounterParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, PARAMOPVALUE value) {
    COUNTERVALUE* c = GetCounterParam(lpRef);
    if (c == nullptr || lpOp == nullptr) return;
    if (lpOp->byTargetPart == PARAMPART_WHOLE) {
        if (lpOp->byOperation != PARAMOP_SET || value.lpSpan == nullptr) return;
        c->span = *value.lpSpan;
        // A new span counts from the current game time, not from the counter's old start.
        RestartCounter(c);
        return;
    }
    // Changing only the count keeps the start, so the due time moves relative to when the counter
    // began.
    if (lpOp->byTargetPart != PARAMPART_COUNT) return;
    int64_t n;
    switch (lpOp->byOperation) {
    case PARAMOP_SET: n = value.nValue; break;
    // Widened first, so adding an extreme int32 value cannot overflow before the range check.
    case PARAMOP_ADD: n = static_cast<int64_t>(c->span.byCount) + value.nValue; break;
    case PARAMOP_SUB: n = static_cast<int64_t>(c->span.byCount) - value.nValue; break;
    default: return;
    }
    // Both directions end at 255, so 3 - 5 = -2 is stored as 255, not as 0.
    if (n < 0 || n > 255) {
        LogRangeWarning();
        n = 255;
    }
    c->span.byCount = static_cast<uint8_t>(n);
}

void MemoParamOp(const PARAMREF* lpRef, const PARAMOPREC* lpOp, const char* lpszText) {
    if (lpOp == nullptr) return;
    const uint8_t* p = GetParamValuePtr(PARAMTYPE_MEMO, lpRef);
    VBUFFER* list = GetParamMemoList(lpRef);
    if (p == nullptr || list == nullptr) return;
    // The slot only says which list entry belongs to the parameter. The operation replaces the
    // text of that entry and leaves the slot unchanged.
    const uint32_t dwIndex = LoadU32(p);
    uint32_t n = 0;
    g_szMemoResult[0] = '\0';
    switch (lpOp->byOperation) {
    case PARAMOP_SET: break;
    // The old text is copied out before the list is changed, as the new text begins with it.
    case PARAMOP_ADD: AppendWhole(g_szMemoResult, &n, PARAMOP_MEMO_BUFFER - 1, GetBlockItemText(list, dwIndex)); break;
    default: return;
    }
    AppendWhole(g_szMemoResult, &n, PARAMOP_MEMO_BUFFER - 1, lpszText);
    // The list checks the index, so a value from a save file cannot reach outside it.
    if (ChangeStringBuffer(list, dwIndex, g_szMemoResult) < 0) return;

    if (g_ParamOpHooks.RedrawMemoWidget == nullptr) return;
    int32_t nCharacter = -1;
    // Resolved again because an indirect reference does not carry the effective number itself.
    const int32_t nNumber = ResolveParamRef(PARAMTYPE_MEMO, lpRef, &nCharacter);
    // Widgets are numbered across both owners: player memos 52 to 55 map to 0 to 3, character
    // memos 48 to 55 to 4 to 11. Memos of variables cause no redraw.
    if (lpRef->byKind == PARAMKIND_PLAYER && nNumber >= 52 && nNumber <= 55)
        g_ParamOpHooks.RedrawMemoWidget(static_cast<uint32_t>(nNumber - 52));
    else if (lpRef->byKind == PARAMKIND_CHARACTER && nNumber >= 48 && nNumber <= 55)
        g_ParamOpHooks.RedrawMemoWidget(static_cast<uint32_t>(nNumber - 44));
}
