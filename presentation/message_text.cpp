/*
 * Expands message markup into text with embedded two-byte codes. ExpandMessageText finds the
 * nearest sign, copies the text before it and passes the sign to DollarEscape or BackslashEscape,
 * which append through Dest and return where reading goes on. Parameter values are looked up as
 * they are needed, and a bracket argument may itself name a variable. Row, AppendCode, the escape
 * letters and FindMsgCode share one order of table rows, so a change to that order has to be made
 * in all of them.
 */
#include "gamedata/gamefile.h"
#include "presentation/message_text.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/task.h"
#include "gamedata/param.h"
#include "platform/cp936_text.h"
#include "presentation/scrn_record.h"
#include "presentation/standins.h"

namespace {

// Rows 0 to 11 are symbols, 12 to 39 icons in 24-pixel cells, 40 to 51 sounds and 52 to 54 waits.
// Row 13 gives code 0x8541 and the cell at x 72, y 96. n must be below 55, as frames has three
// entries.
constexpr MSGCODE Row(uint32_t n) {
    if (n < 12) return {static_cast<uint16_t>(0x855C + n), MSGKIND_SYMBOL, static_cast<uint16_t>(n), 0};
    if (n < 20) return {static_cast<uint16_t>(0x8540 + n - 12), MSGKIND_ICON, static_cast<uint16_t>(48 + 24 * (n - 12)), 96};
    if (n < 30) return {static_cast<uint16_t>(0x8548 + n - 20), MSGKIND_ICON, static_cast<uint16_t>(24 * (n - 20)), 120};
    if (n < 40) return {static_cast<uint16_t>(0x8552 + n - 30), MSGKIND_ICON, static_cast<uint16_t>(24 * (n - 30)), 168};
    if (n < 52) return {static_cast<uint16_t>(0x8580 + n - 40), MSGKIND_SOUND, static_cast<uint16_t>(n - 40), 0};
    const uint16_t frames[3] = {60, 30, 15};
    return {static_cast<uint16_t>(0x858C + n - 52), MSGKIND_WAIT, frames[n - 52], 0};
}

// The struct wraps the rows because a function cannot return a plain array.
constexpr auto MakeTable() {
    struct T {
        MSGCODE rows[MSGCODE_ROWS];
    } t{};
    for (uint32_t n = 0; n < MSGCODE_ROWS; ++n) t.rows[n] = Row(n);
    return t;
}
constexpr auto kTable = MakeTable();

// Longest prefix of the argument search: a separator farther away is none.
constexpr uint32_t kSeparatorSearch = 32768;
constexpr uint32_t kArgumentMax = 32767;

// The destination being filled: its bytes in use and its size.
struct Dest {
    char* p;
    uint32_t used;
    uint32_t size;
    // One byte stays reserved for the final zero, which comes from the zero fill in
    // ExpandMessageText and not from Append. Size 0 counts as full too.
    bool Full() const { return used + 1 >= size; }
    // Appends the longest whole-character prefix that fits; a lone lead byte at the end of the text
    // is dropped, so it can never pair with the next appended byte.
    void Append(const char* text, size_t length) {
        if (Full() || length == 0) return;
        std::string_view v(text, length);
        size_t whole = 0;
        for (size_t i = 0; i < v.size();) {
            const size_t n = Cp936CharLength(v, i);
            if (n == 0) break;
            if (n == 1 && Cp936IsLeadByte(v[i])) break;  // a lead byte without its trail byte
            i += n;
            whole = i;
        }
        // The subtraction cannot wrap, since Full() was ruled out above.
        const size_t n = Cp936CutLength(v.substr(0, whole), size - 1 - used);
        std::memcpy(p + used, text, n);
        used += static_cast<uint32_t>(n);
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
};

// The next single-byte c at or after p, walking whole characters; NULL at the end.
const char* FindFrom(const char* p, char c) {
    // A two-byte character can have 0x5C, the backslash, as its trail byte. Stepping by whole
    // characters keeps such a byte from being taken for a sign.
    for (; *p != '\0'; p += Cp936CharLength(p))
        if (*p == c) return p;
    return nullptr;
}

// Both numbers are narrowed to 32 bits without a test, so callers check the range first.
// nCharacter -1 becomes 0xFFFFFFFF, for kinds that belong to no character.
PARAMREF MakeRef(uint8_t byKind, int64_t nNumber, int64_t nCharacter) {
    PARAMREF r{};
    r.byKind = byKind;
    r.byAddressing = PARAMADDR_SINGLE;
    r.dwNumber = static_cast<uint32_t>(nNumber);
    r.dwCharacter = static_cast<uint32_t>(nCharacter);
    r.dwRangeEnd = 0xFFFFFFFFu;
    return r;
}

// A parameter number that resolves: 0 to 0xFFFFFFFE.
bool ValidNumber(int64_t n) { return n >= 0 && n <= 0xFFFFFFFELL; }

void AppendNumber(Dest& d, const PARAMREF& r) {
    const int32_t v = GetValueNumber(&r);
    // INT32_MIN is the mark of an unresolved parameter, which inserts nothing.
    if (v == INT32_MIN) return;
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", v);
    d.Append(text, static_cast<size_t>(n));
}

void AppendString(Dest& d, const PARAMREF& r) {
    const char* s = GetValueString(&r);
    // The length is bounded by the slot size, so a string that fills its slot without a final zero
    // is not read past the end.
    if (s != nullptr) d.Append(s, strnlen(s, PARAM_STRING_SLOT));
}

// Writes the row's code high byte first. row must be below MSGCODE_ROWS.
void AppendCode(Dest& d, uint32_t row) {
    const char code[2] = {static_cast<char>(kTable.rows[row].wCode >> 8), static_cast<char>(kTable.rows[row].wCode & 0xFF)};
    d.Append(code, 2);
}

// One "$" escape at p (the dollar sign); the text behind it, or NULL when it fails.
const char* DollarEscape(Dest& d, const char* p) {
    const char letter = Cp936FoldAscii(p[1]);
    if (letter == '$') {
        d.Append("$", 1);
        return p + 2;
    }
    const uint32_t count = letter == 'c' ? 2 : 1;
    // strchr also finds the terminating zero, so a dollar sign at the end of the text needs the
    // second test.
    if (std::strchr("cemnpsx", letter) == nullptr || letter == '\0') return nullptr;
    int32_t a[2] = {0, 0};
    const char* next = ParseBracketArgs(p + 2, count, a);
    if (next == nullptr) return nullptr;
    const int64_t n = a[0];
    switch (letter) {
        // The first argument counts characters from 1, the second picks a text (0 to 15) or a
        // number (16 to 31). "$c[3,16]" inserts number 16 of character 2.
        case 'c': {
            const int64_t p2 = a[1];
            if (n <= 0 || !ValidNumber(n - 1)) break;
            if (p2 >= 0 && p2 <= 15) AppendString(d, MakeRef(PARAMKIND_CHARACTER, p2, n - 1));
            else if (p2 >= 16 && p2 <= 31) AppendNumber(d, MakeRef(PARAMKIND_CHARACTER, p2, n - 1));
            break;
        }
        case 'e':
            if (n > 0) d.Append(GetEvtName(static_cast<uint32_t>(n - 1)));
            break;
        case 'm':
            if (n > 0) d.Append(GetSpotName(static_cast<int32_t>(n - 1)));
            break;
        case 'n':
            // Numbers start at variable 1000 and texts, under "s", at 2000: "$n[5]" inserts
            // variable 1005. The sum is 64-bit, so a large argument cannot wrap into the valid
            // range.
            if (ValidNumber(1000 + n)) AppendNumber(d, MakeRef(PARAMKIND_VARIABLE, 1000 + n, -1));
            break;
        case 'p':
            if (n >= 0 && n <= 7) AppendString(d, MakeRef(PARAMKIND_PLAYER, n, -1));
            else if (n >= 8 && n <= 39) AppendNumber(d, MakeRef(PARAMKIND_PLAYER, n, -1));
            break;
        case 's':
            if (ValidNumber(2000 + n)) AppendString(d, MakeRef(PARAMKIND_VARIABLE, 2000 + n, -1));
            break;
        case 'x':
            // Reaches symbols and icons, rows 0 to 39; sounds and waits have backslash escapes
            // instead.
            if (n >= 0 && n <= 39) AppendCode(d, static_cast<uint32_t>(n));
            break;
    }
    // A well-formed escape whose argument is out of range also ends here: it is consumed and
    // inserts nothing.
    return next;
}

// One "\" escape at p; the text behind it, or NULL when it fails.
const char* BackslashEscape(Dest& d, const char* p) {
    const char c = p[1];
    if (c == '\\') {
        d.Append("\\", 1);
        return p + 2;
    }
    const char f = Cp936FoldAscii(c);
    // Letters a to l select sounds, so "\c" gives row 42, code 0x8582. The signs behind them
    // select waits of 60, 30 and 15 frames.
    if (f >= 'a' && f <= 'l') AppendCode(d, 40 + static_cast<uint32_t>(f - 'a'));
    else if (c == '|') AppendCode(d, 52);
    else if (c == '^') AppendCode(d, 53);
    else if (c == '.') AppendCode(d, 54);
    else return nullptr;
    return p + 2;
}

}  // namespace

const MSGCODE g_MsgCodeTable[MSGCODE_ROWS] = {
#define R(n) kTable.rows[n]
    R(0),  R(1),  R(2),  R(3),  R(4),  R(5),  R(6),  R(7),  R(8),  R(9),  R(10), R(11), R(12), R(13),
    R(14), R(15), R(16), R(17), R(18), R(19), R(20), R(21), R(22), R(23), R(24), R(25), R(26), R(27),
    R(28), R(29), R(30), R(31), R(32), R(33), R(34), R(35), R(36), R(37), R(38), R(39), R(40), R(41),
    R(42), R(43), R(44), R(45), R(46), R(47), R(48), R(49), R(50), R(51), R(52), R(53), R(54),
#undef R
};

// Reverses the code assignment in Row. Trail 0x48 gives row 12 + 8 = 20, the first icon at y 120;
// trails 0x68 to 0x7F belong to no row.
const MSGCODE* FindMsgCode(uint8_t byLead, uint8_t byTrail) {
    if (byLead != 0x85) return nullptr;
    uint32_t row;
    if (byTrail >= 0x5C && byTrail <= 0x67) row = byTrail - 0x5C;
    else if (byTrail >= 0x40 && byTrail <= 0x5B) row = 12 + byTrail - 0x40;
    else if (byTrail >= 0x80 && byTrail <= 0x8E) row = 40 + byTrail - 0x80;
    else return nullptr;
    return &g_MsgCodeTable[row];
}

int32_t MessageAtol(const char* lpText, uint32_t dwLength) {
    uint32_t i = 0;
    while (i < dwLength && (lpText[i] == ' ' || (lpText[i] >= '\t' && lpText[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < dwLength && (lpText[i] == '+' || lpText[i] == '-')) negative = lpText[i++] == '-';
    int64_t v = 0;
    for (; i < dwLength && lpText[i] >= '0' && lpText[i] <= '9'; ++i) {
        v = v * 10 + (lpText[i] - '0');
        // Clamping after each digit keeps a long number from overflowing v. The limit is one above
        // INT32_MAX so that a minus sign can still reach INT32_MIN.
        if (v > static_cast<int64_t>(INT32_MAX) + 1) v = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

// A leading N makes an argument indirect: "[N5,2]" yields the value of variable 1005, and 2.
// Arguments are stored as they are read, so lpOut may be partly filled when a later one fails.
const char* ParseBracketArgs(const char* lpText, uint32_t dwCount, int32_t* lpOut) {
    if (lpText == nullptr || *lpText != '[') return nullptr;
    const char* p = lpText + 1;
    for (uint32_t i = 0; i < dwCount; ++i) {
        const bool indirect = *p == 'N' || *p == 'n';
        if (indirect) ++p;
        const char separator = i + 1 == dwCount ? ']' : ',';
        const char* q = p;
        while (*q != '\0' && *q != separator && static_cast<uint32_t>(q - p) < kSeparatorSearch) q += Cp936CharLength(q);
        // The search also stops at the end of the text and at its length limit, so the separator
        // has to be confirmed.
        if (*q != separator) return nullptr;
        const uint32_t length = static_cast<uint32_t>(q - p);
        if (length == 0 || length > kArgumentMax) return nullptr;
        int32_t v = MessageAtol(p, length);
        if (indirect) {
            PARAMREF r{};
            r.byKind = PARAMKIND_VARIABLE;
            r.dwCharacter = r.dwRangeEnd = 0xFFFFFFFFu;
            const int64_t number = 1000 + static_cast<int64_t>(v);
            v = 0;
            if (ValidNumber(number)) {
                r.dwNumber = static_cast<uint32_t>(number);
                const int32_t value = GetValueNumber(&r);
                // An unresolved variable counts as 0 and does not fail the list.
                v = value == INT32_MIN ? 0 : value;
            }
        }
        lpOut[i] = v;
        p = q + 1;
    }
    return p;
}

int32_t GetValueNumber(const PARAMREF* lpRef) {
    const uint8_t* p = GetParamValuePtr(PARAMTYPE_NUMBER, lpRef);
    if (p == nullptr) return INT32_MIN;
    int32_t v;
    // Copying the bytes makes no demand on the alignment of the value.
    std::memcpy(&v, p, 4);
    return v;
}

const char* GetValueString(const PARAMREF* lpRef) {
    return reinterpret_cast<const char*>(GetParamValuePtr(PARAMTYPE_STRING, lpRef));
}

// The destination is cleared before the source is read, so the two must not overlap.
void ExpandMessageText(char* lpDest, const char* lpSource, uint32_t dwSize) {
    if (dwSize == 0) return;
    std::memset(lpDest, 0, dwSize);
    Dest d{lpDest, 0, dwSize};
    const char* p = lpSource;
    // The next sign of each kind, found once and kept while it still lies ahead.
    const char* dollar = nullptr;
    const char* backslash = nullptr;
    bool dollarDone = false, backslashDone = false;
    while (!d.Full()) {
        // A sign behind p has been consumed, perhaps inside an escape's brackets, and the next one
        // is searched. The done flag saves scanning the rest again once no sign of that kind is
        // left.
        if (!dollarDone && (dollar == nullptr || dollar < p)) {
            dollar = FindFrom(p, '$');
            dollarDone = dollar == nullptr;
        }
        if (!backslashDone && (backslash == nullptr || backslash < p)) {
            backslash = FindFrom(p, '\\');
            backslashDone = backslash == nullptr;
        }
        const char* sign = dollar;
        if (sign == nullptr || (backslash != nullptr && backslash < sign)) sign = backslash;
        if (sign == nullptr) {
            d.Append(p, std::strlen(p));
            return;
        }
        d.Append(p, static_cast<size_t>(sign - p));
        // Reading goes on in the source, so a dollar sign or backslash inside an inserted value
        // stays plain text.
        const char* next = *sign == '$' ? DollarEscape(d, sign) : BackslashEscape(d, sign);
        // A failed escape drops only its sign; the character behind it stays text.
        p = next != nullptr ? next : sign + 1;
    }
}
