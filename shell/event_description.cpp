/*
 * Turns one executed event command into a readable log line: a marker, an indentation, the
 * command's name and its arguments. LogEventCommand picks the indentation state of the running
 * task and passes the raw record on; the arguments are written to a buffer of their own first,
 * because describing a command may change the depth at which its own line is printed. Fields are
 * read through a bounded view of the record, so a cut record gives a shorter description instead
 * of a read past its end. Depth that a command opens is held as pending and takes effect with the
 * next command of the same task.
 */
#include "shell/event_description.h"

#include <cstdio>
#include <cstring>

#include "engine/task.h"
#include "foundation/buffer_view.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/text_out.h"
#include "gamedata/data_text.h"
#include "gamedata/evcmd.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "presentation/chr_view.h"
#include "presentation/scrn_record.h"
#include "presentation/standins.h"

namespace {

// All bits set, used for "nothing here": no range end, no picture handle, no target for a result.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// In levels of two spaces each, so at most 16 spaces are printed however deep the nesting goes.
constexpr int kMaxIndent = 8;
constexpr uint32_t kMessageCut = 128;
constexpr uint32_t kTaskStates = 21;  // the main task and the 20 parallel slots

// Indentation of one task between two commands: nLevel is the present depth, nPending what the
// last command opened for the ones after it.
struct DescribeState {
    int32_t nLevel = 0;
    int32_t nPending = 0;
};
// Entry 0 belongs to the main task, entry i + 1 to parallel slot i, so that interleaved tasks do
// not disturb each other's indentation.
DescribeState g_States[kTaskStates];

// Bounded reads of one command record: a field that does not lie wholly inside it reads as absent.
struct Rec {
    const uint8_t* p;
    uint32_t n;
    // Compares with the bytes left instead of adding offset and width, which could wrap around.
    // With n = 10, offset 8 and width 4, only 2 bytes are left and the answer is false.
    bool Has(uint32_t offset, uint32_t width) const { return offset <= n && width <= n - offset; }
    template <typename T>
    bool Get(uint32_t offset, T* v) const {
        // On failure *v stays as it was. The copy goes through memcpy because a field in the
        // record need not be aligned for its type.
        if (!Has(offset, sizeof(T))) return false;
        std::memcpy(v, p + offset, sizeof(T));
        return true;
    }
    // An absent field reads as 0, the same as a stored 0; pass ok where the two must be told
    // apart.
    int32_t I32(uint32_t o, bool* ok = nullptr) const { return Read<int32_t>(o, ok); }
    uint32_t U32(uint32_t o, bool* ok = nullptr) const { return Read<uint32_t>(o, ok); }
    int16_t I16(uint32_t o, bool* ok = nullptr) const { return Read<int16_t>(o, ok); }
    uint16_t U16(uint32_t o, bool* ok = nullptr) const { return Read<uint16_t>(o, ok); }
    uint8_t U8(uint32_t o, bool* ok = nullptr) const { return Read<uint8_t>(o, ok); }
    // A reference of 12 bytes (no range end).
    bool Ref(uint32_t o, PARAMREF* r) const {
        if (!Has(o, 12)) return false;
        std::memcpy(r, p + o, 12);
        // The record holds no range end in this short form, and callers pass a PARAMREF without an
        // initialiser, so the field must be filled here.
        r->dwRangeEnd = kNone;
        return true;
    }
    // The part of the record from the offset on (a setting or order that may be cut).
    const uint8_t* From(uint32_t o) const { return o <= n ? p + o : nullptr; }
    // Goes with From: past the end of the record the pair is a null pointer and length 0.
    uint32_t LengthFrom(uint32_t o) const { return o <= n ? n - o : 0; }

private:
    template <typename T>
    T Read(uint32_t o, bool* ok) const {
        // Value-initialised, so a failed Get leaves a defined 0 to return.
        T v{};
        const bool b = Get(o, &v);
        if (ok) *ok = b;
        return v;
    }
};

using Buffer = char[DESCRIBE_ARGS_MAX + 1];

// Writes nothing when the 12 bytes are not all there; brackets set by the caller then stay empty.
void PutRefText(TextOut& out, const Rec& r, uint32_t offset) {
    PARAMREF ref;
    if (!r.Ref(offset, &ref)) return;
    Buffer text;
    out.Text(FormatParamRef(&ref, text, sizeof text));
}

// Numbers from 0 up need an existing record and print as name and number, such as "[0007]" for 7.
// -2 stands for all characters and -3 for the main character; anything else, -1 included, is shown
// as not set.
void PutCharacterText(TextOut& out, int32_t n) {
    if (n >= 0 && GetChrRecord(static_cast<uint32_t>(n))) {
        out.Text(GetChrName(n));
        out.Printf("[%04d]", n);
    } else if (n == -2) {
        out.Printf("%s", "＜全角色＞"_cp936);
    } else if (n == -3) {
        out.Printf("%s", "＜主角＞"_cp936);
    } else {
        out.Printf("%s", "未设定"_cp936);
    }
}

// The number is shown counted from 1, so event 0 prints as [0001]. The sum is made in long long
// because adding 1 to the largest int32_t would overflow.
void PutEventText(TextOut& out, int32_t n) {
    if (n >= 0 && GetEvtRecord(static_cast<uint32_t>(n))) {
        out.Text(GetEvtName(static_cast<uint32_t>(n)));
        out.Printf("[%04lld]", static_cast<long long>(n) + 1);
    } else if (n == -2) {
        out.Printf("%s", "＜全事件＞"_cp936);
    } else {
        out.Printf("%s", "未设定"_cp936);
    }
}

// Label names are a string list per event in the label-name block, by event number.
const char* LabelName(int32_t nEvent, int32_t nLabel) {
    // Each failed step below ends in an empty string rather than null, so PutLabelText can print
    // the result without a test. Both numbers are checked against their list's count before use.
    if (nEvent < 0 || nLabel < 0) return "";
    const VBUFFER* block = &g_GameDataBlock[GF_BLOCK_EVT_LBLNAME];
    if (static_cast<uint32_t>(nEvent) >= block->dwCount) return "";
    const STRINGITEM* item = GetStringHead(block, static_cast<uint32_t>(nEvent));
    VBUFFER list{};
    if (!item || !AttachStringList(&list, item) || static_cast<uint32_t>(nLabel) >= list.dwCount) return "";
    const char* text = GetStringBuffer(&list, nLabel);
    return text ? text : "";
}

// -1 is the start of the event and -2 its end. Other labels print their number as stored, not
// counted from 1 as events are: label 3 gives "0003" and a colon, then its name if it has one.
void PutLabelText(TextOut& out, int32_t nEvent, int32_t nLabel) {
    if (nLabel == -1) {
        out.Printf("%s", "XXXX：事件的开头"_cp936);
    } else if (nLabel == -2) {
        out.Printf("%s", "XXXX：事件的终点"_cp936);
    } else {
        out.Printf("%04d%s", nLabel, "："_cp936);
        out.Text(LabelName(nEvent, nLabel));
    }
}

// -1 without an active task or event; LabelName then finds no name and a label is shown by its
// number alone.
int32_t CurrentEvent() {
    return g_lpActiveTask && GetTaskEvent(g_lpActiveTask) ? static_cast<int32_t>(g_lpActiveTask->dwEvent) : -1;
}

// A message text: its first line, at most 128 bytes of whole characters, "..." when cut.
void PutMessage(TextOut& out, const char* text) {
    if (!text) return;
    std::size_t i = 0;
    bool bCut = false;
    while (text[i]) {
        // A line end counts as a cut even if no text follows it: "ABC" with a line feed prints as
        // "ABC...".
        if (text[i] == '\r' || text[i] == '\n') {
            bCut = true;
            break;
        }
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // A lead byte takes the next byte with it. One that stands last before the terminator
        // counts as a single byte, so i cannot step over the terminator.
        const std::size_t w = b >= 0x81 && b <= 0xFE && text[i + 1] ? 2 : 1;
        // Tested before i moves, so a character is kept whole or left out. At i = 127 a two-byte
        // character would end at 129 and is cut; a text of exactly 128 bytes passes without "...".
        if (i + w > kMessageCut) {
            bCut = true;
            break;
        }
        i += w;
    }
    out.TextUpTo(text, i);
    if (bCut) out.Printf("...");
}

const char* ListText(const VBUFFER* lpStrings, int32_t id) { return GetListItemText(lpStrings, id); }

// The position of a picture setting at the offset.
void PutPosition(TextOut& out, const Rec& r, uint32_t s) {
    // s is where the setting begins: flags at s + 6, then two signed coordinates. Bit 0x4000 (same
    // position as before) wins over 0x1000, under which x is the number of a named position and y
    // is not used.
    bool okFlags, okX, okY;
    const uint16_t flags = r.U16(s + 6, &okFlags);
    const int16_t x = r.I16(s + 8, &okX), y = r.I16(s + 10, &okY);
    if (!okFlags) return;
    if (flags & 0x4000) out.Printf("%s", "相同显示位置"_cp936);
    else if (flags & 0x1000) {
        if (okX) out.Printf("%s", GetPositionName(static_cast<uint16_t>(x)));
    } else if (okX && okY) {
        out.Printf("x=%d, y=%d", x, y);
    }
}

// A setting has its handle in the first 4 bytes and its kind in the next 2. Kind 0, the handle
// kNone or a cut record all mean that no picture is given.
bool PictureGiven(const Rec& r, uint32_t s) {
    bool okHandle, okKind;
    const uint32_t handle = r.U32(s, &okHandle);
    const uint16_t kind = r.U16(s + 4, &okKind);
    return okHandle && okKind && kind != 0 && handle != kNone;
}

void PutPictureName(TextOut& out, const Rec& r, uint32_t s) {
    Buffer name;
    out.Text(GetPictureSettingName(r.From(s), r.LengthFrom(s), name, sizeof name));
}

// A sound number of -1 means no sound, except with kind 4, which counts as set whatever the number
// is. A cut order counts as not set.
bool SoundOrderSet(const Rec& r, uint32_t o) {
    bool okSound, okKind;
    const int32_t sound = r.I32(o, &okSound);
    const uint16_t kind = r.U16(o + 4, &okKind);
    if (!okSound || !okKind) return false;
    return kind != 0 && !(kind != 4 && sound == -1);
}

void PutSoundName(TextOut& out, const Rec& r, uint32_t o) {
    Buffer name;
    out.Text(GetSoundSettingName(r.From(o), r.LengthFrom(o), name, sizeof name));
}

// Views and expressions have no names in the game data: a known one is shown by its number.
bool KnownView(uint32_t dwView) { return GetChrViewRecord(dwView) != nullptr; }

// The view of a character display's setting (kind 64, the view number as its handle).
void PutViewName(TextOut& out, const Rec& r, uint32_t s) {
    bool okHandle, okKind;
    const uint32_t view = r.U32(s, &okHandle);
    const uint16_t kind = r.U16(s + 4, &okKind);
    // The handle is a view number only under kind 64; another kind, a cut setting or an unknown
    // view reads as not set.
    if (okHandle && okKind && kind == 64 && KnownView(view)) out.Printf("#%04u", view);
    else out.Printf("%s", "未设定"_cp936);
}

// "{" reference "}" closing, or the value.
void PutCharacterPart(TextOut& out, const Rec& r, bool bIndirect, uint32_t offset) {
    // Both forms start at the same offset: a 12-byte reference when indirect, otherwise a 4-byte
    // character number. The caller takes bIndirect from the command's flags.
    if (bIndirect) {
        out.Printf("{");
        PutRefText(out, r, offset);
        out.Printf("%s", "}的角色"_cp936);
        return;
    }
    bool ok;
    const int32_t n = r.I32(offset, &ok);
    if (ok) PutCharacterText(out, n);
}

// Laid out like PutCharacterPart, with a packed 32-bit date as the direct value.
void PutDatePart(TextOut& out, const Rec& r, bool bIndirect, uint32_t offset) {
    if (bIndirect) {
        out.Printf("{");
        PutRefText(out, r, offset);
        out.Printf("%s", "}的日期"_cp936);
        return;
    }
    bool ok;
    const uint32_t d = r.U32(offset, &ok);
    if (ok) out.Printf("%04u/%02u/%02u", DateYear(d), DateMonth(d), DateDay(d));
}

void PutJoined(TextOut& out, const char* const* parts, int count) {
    bool bFirst = true;
    for (int i = 0; i < count; ++i) {
        // Null parts are skipped before the separator is considered, so it stands only between
        // shown parts: null, A, B gives A／B.
        if (!parts[i]) continue;
        if (!bFirst) out.Printf("%s", "／"_cp936);
        out.Printf("%s", parts[i]);
        bFirst = false;
    }
}

// Describes a word that opens, divides or closes a branch; role, kind and number are masked out of
// the code itself. A begin leaves 2 levels pending, one for the arms and one for their commands.
// Starting at level 0, the begin prints at 0, its arms at 1 (level 2 less one for lpArm), the
// commands inside at 2 and the end at 0 again.
void DescribeBranch(TextOut& out, const Rec& r, uint16_t code, int32_t* lpLevel, int32_t* lpPending, bool* lpArm,
                    const VBUFFER* lpStrings) {
    const uint16_t role = code & BRANCHROLE_MASK, kind = code & BRANCH_KIND_MASK;
    const int number = code & BRANCH_NUMBER_MASK;
    switch (role) {
        case BRANCHROLE_BEGIN:
            *lpPending = 2;
            // From 2 up the number is the count of arms and is printed as it is; below that the
            // wording depends on the kind.
            if (number >= 2) out.Printf("%s%d", "：分歧数 = "_cp936, number);
            else if (kind == BRANCH_CONDITIONS) out.Printf("%s", "：分歧数 = 2"_cp936);
            else if (kind == BRANCH_SWITCH || kind == BRANCH_NUMBER) out.Printf("%s", "：单独分歧"_cp936);
            else if (kind == BRANCH_CHOICE) out.Printf("%s", "：是／否分歧"_cp936);
            break;
        case BRANCHROLE_ARM:
            *lpArm = true;
            // Tested before the "otherwise" number, so an arm of a choice is described by its own
            // text whatever its number is.
            if (kind == BRANCH_CHOICE) {
                bool okText, okFlag;
                const int32_t id = r.I32(4, &okText);
                const uint8_t flag = r.U8(8, &okFlag);
                out.Printf("%s ", "－－－－"_cp936);
                if (okText) out.Text(ListText(lpStrings, id));
                if (okFlag && flag) out.Printf("%s", "[有条件]"_cp936);
                out.Printf(" %s", "－－－－"_cp936);
            } else if (number == BRANCH_ARM_OTHERWISE) {
                out.Printf("%s", "－－－－ 除此之外的时候 －－－－"_cp936);
            } else if (kind == BRANCH_CLICK) {
                // Two pairs of signed 16-bit values. A pair is printed only when both its halves
                // were read, while the brackets appear in any case.
                bool ok[4];
                const int16_t v[4] = {r.I16(4, &ok[0]), r.I16(6, &ok[1]), r.I16(8, &ok[2]), r.I16(10, &ok[3])};
                out.Printf("%s (", "－－－－"_cp936);
                if (ok[0] && ok[1]) out.Printf("%d, %d", v[0], v[1]);
                out.Printf(") %s (", "－"_cp936);
                if (ok[2] && ok[3]) out.Printf("%d, %d", v[2], v[3]);
                out.Printf(") %s", "－－－－"_cp936);
            } else {
                // The condition begins after the first 4 bytes and is passed with the length that
                // is left, which may be 0.
                Buffer condition;
                DescribeCondition(r.From(4), r.LengthFrom(4), nullptr, condition, sizeof condition);
                out.Printf("%s ", "－－－－"_cp936);
                out.Text(condition);
                out.Printf(" %s", "－－－－"_cp936);
            }
            break;
        // Takes back both levels before the line is indented, so the end lines up with its begin.
        // An end without a begin stops at 0.
        case BRANCHROLE_END:
            *lpLevel = *lpLevel >= 2 ? *lpLevel - 2 : 0;
            break;
        default: break;
    }
}

// Writes the arguments of an ordinary command. Each case knows its record's layout by fixed
// offsets and leaves out what was not read; a command without a case is shown by its name only.
// Three cases also change the indentation through lpLevel or lpPending.
void DescribePlain(TextOut& out, const Rec& r, uint16_t code, int32_t* lpLevel, int32_t* lpPending,
                   const VBUFFER* lpStrings) {
    bool ok;
    switch (code) {
        // Branches still open no longer count: the next command of the task starts at the left
        // margin.
        case EVCMD_EVENT_END: *lpLevel = 0; break;
        case EVCMD_SHOW_MESSAGE: {
            const int32_t id = r.I32(4, &ok);
            out.Printf("%s", "“"_cp936);
            if (ok) PutMessage(out, ListText(lpStrings, id));
            out.Printf("%s", "”"_cp936);
            break;
        }
        case EVCMD_WAIT: {
            if (r.U8(6, &ok) && ok) out.Printf("%s", "(可略过)"_cp936);
            // The top bit is not part of the duration and is masked off; 0 means no limit.
            const uint16_t f = r.U16(4, &ok) & 0x7FFF;
            if (!ok) break;
            // The duration is divided by 6 as an integer and shown in tenths of a second: 60 gives
            // 1.0, 100 gives 16 tenths or 1.6, and a value below 6 shows as 0.0.
            if (f == 0) out.Printf("%s", "[无限制]"_cp936);
            else out.Printf("%s%3.1f %s", "＜"_cp936, (f / 6) * 0.1, "秒＞"_cp936);
            break;
        }
        case EVCMD_ADVANCE_TIME: {
            TIMESPAN span;
            // The span must be there in full; otherwise not even the brackets are written.
            if (!r.Get(4, &span)) break;
            Buffer text;
            out.Printf("[");
            out.Text(FormatTimeSpan(span, text, sizeof text));
            out.Printf("] %s", "前进"_cp936);
            break;
        }
        case EVCMD_EVENT_JUMP: {
            bool okMode, okFlags;
            const uint8_t mode = r.U8(4, &okMode), flags = r.U8(5, &okFlags);
            if (okMode) out.Printf("%s", mode ? "[继续]"_cp936 : "[复原]"_cp936);
            out.Printf("[");
            // A jump with flag 4 names no event and stays in the running one, so that event's
            // label names apply. A directly given event replaces the target below, and the label
            // is then looked up in the event jumped to.
            int32_t target = CurrentEvent();
            if (okFlags && !(flags & 4)) {
                // Flag 1 makes the event a reference at offset 8; flag 2 does the same for the
                // label at offset 20.
                if (flags & 1) {
                    out.Printf("{");
                    PutRefText(out, r, 8);
                    out.Printf("%s", "}的事件"_cp936);
                } else {
                    target = r.I32(8, &ok);
                    if (ok) PutEventText(out, target);
                }
                out.Printf("%s", "、"_cp936);
            }
            if (okFlags && (flags & 2)) {
                out.Printf("{");
                PutRefText(out, r, 20);
                out.Printf("%s", "}的标签"_cp936);
            } else if (okFlags) {
                const int32_t label = r.I32(20, &ok);
                if (ok) PutLabelText(out, target, label);
            }
            out.Printf("]");
            break;
        }
        case EVCMD_LABEL: {
            const int32_t label = r.I32(4, &ok);
            out.Printf("[");
            if (ok) PutLabelText(out, CurrentEvent(), label);
            out.Printf("]");
            break;
        }
        case EVCMD_COMMENT: {
            const int32_t id = r.I32(4, &ok);
            // -1 is a comment without text.
            if (ok && id != -1) out.Text(ListText(lpStrings, id));
            break;
        }
        case EVCMD_SWITCH_PARAM: case EVCMD_NUMBER_PARAM: case EVCMD_STRING_PARAM: case EVCMD_DATE_PARAM:
        case EVCMD_TIME_PARAM: case EVCMD_COUNTER_PARAM: case EVCMD_MEMO_PARAM: {
            PARAMREF target{};
            PARAMOPREC op{};
            // The target here is the full 16-byte reference with its range end, unlike the 12
            // bytes that Ref reads. The operation follows at 4 + 16 = 20, and both must be
            // complete.
            if (!r.Has(4, 16) || !r.Get(20, &op)) break;
            std::memcpy(&target, r.p + 4, 16);
            // The type is the distance of the code from EVCMD_SWITCH_PARAM, so those command codes
            // must stay in the order of the parameter types; the memo command is set apart by
            // hand.
            const uint32_t type = code == EVCMD_MEMO_PARAM ? uint32_t{PARAMTYPE_MEMO} : uint32_t{code} - EVCMD_SWITCH_PARAM;
            Buffer text;
            out.Text(FormatParamOperation(type, &target, &op, text, sizeof text, lpStrings));
            break;
        }
        case EVCMD_CHR_STATE: {
            // Several settings share this word: bits 0-1 eyes, 2-3 mouth, 6 expression, 7-8
            // pop-up, 9-10 walking. In the two-bit fields 1 switches on, 2 switches off and other
            // values print nothing. 0x0205 therefore shows eyes on, mouth on and walking on.
            const uint16_t flags = r.U16(8, &ok);
            if (!ok) break;
            const char* parts[6] = {};
            parts[0] = (flags & 3) == 1 ? "开启眼部动画"_cp936 : (flags & 3) == 2 ? "关闭眼部动画"_cp936 : nullptr;
            parts[1] = (flags >> 2 & 3) == 1 ? "开启嘴部动画"_cp936 : (flags >> 2 & 3) == 2 ? "关闭嘴部动画"_cp936 : nullptr;
            out.Printf("[");
            PutJoined(out, parts, 2);
            bool bAny = parts[0] || parts[1];
            // Puts the separator before a part only if something already stands in the brackets;
            // bAny therefore starts from the eye and mouth parts written by PutJoined.
            auto separator = [&]() {
                if (bAny) out.Printf("%s", "／"_cp936);
                bAny = true;
            };
            if (flags & 0x40) {
                separator();
                out.Printf("%s", "表情变更："_cp936);
                // -1 lets the expression follow the character's affection; a number from 0 up is
                // shown only if its record exists.
                const int32_t expression = r.I32(12, &ok);
                if (ok && expression == -1) out.Printf("%s", "＜配合好感度＞"_cp936);
                else if (ok && expression >= 0 && GetChrExprRecord(static_cast<uint32_t>(expression)))
                    out.Printf("#%04d", expression);
                else if (ok) out.Printf("%s", "未设定"_cp936);
            }
            if ((flags >> 7 & 3) == 1) {
                separator();
                out.Printf("%s", "显示弹出："_cp936);
                PutPictureName(out, r, 16);
            } else if ((flags >> 7 & 3) == 2) {
                separator();
                out.Printf("%s", "消除弹出"_cp936);
            }
            if ((flags >> 9 & 3) == 1) {
                separator();
                out.Printf("%s", "步行动画ON"_cp936);
            } else if ((flags >> 9 & 3) == 2) {
                separator();
                out.Printf("%s", "步行动画OFF"_cp936);
            }
            out.Printf("]");
            break;
        }
        case EVCMD_GAME_CONTROL: {
            static const char* const kControls[7] = {"：从头开始"_cp936, "：游戏结束"_cp936, "：清除资料"_cp936,
                                                     "：从标题画面启动"_cp936, "：执行结局"_cp936,
                                                     "：储存"_cp936, "：读取"_cp936};
            const uint32_t kind = r.U32(4, &ok);
            // The bound is the size of kControls; a larger value leaves the command's name alone.
            if (ok && kind < 7) out.Printf("%s", kControls[kind]);
            break;
        }
        case EVCMD_CHR_APPEAR_CHECK: {
            const uint8_t flags = r.U8(4, &ok);
            if (!ok) break;
            if (flags & 1) {
                out.Printf("{");
                PutRefText(out, r, 8);
                out.Printf("%s", "} 中间接指定"_cp936);
            } else {
                out.Printf("[");
                // Always the direct form, since the indirect one has a different wording and is
                // written above.
                PutCharacterPart(out, r, false, 8);
                out.Printf("]");
            }
            break;
        }
        case EVCMD_REGISTER_APPOINTMENT: {
            const uint8_t flags = r.U8(4, &ok);
            if (!ok) break;
            // Four fields of 12 bytes each, at 8, 20, 32 and 44, wide enough for a reference.
            // Flags 1, 2, 4 and 8 tell in that order whether character, map spot, date and time
            // are references or direct values.
            out.Printf("[");
            PutCharacterPart(out, r, flags & 1, 8);
            out.Printf("%s", "、"_cp936);
            if (flags & 2) {
                out.Printf("{");
                PutRefText(out, r, 20);
                out.Printf("%s", "}的地图据点"_cp936);
            } else {
                const int32_t spot = r.I32(20, &ok);
                Buffer name;
                if (ok) out.Text(FormatSpotName(spot, name, sizeof name));
            }
            out.Printf("%s", "、"_cp936);
            PutDatePart(out, r, flags & 4, 32);
            out.Printf("%s", "、"_cp936);
            if (flags & 8) {
                out.Printf("{");
                PutRefText(out, r, 44);
                out.Printf("%s", "}的时刻"_cp936);
            } else {
                const uint16_t t = r.U16(44, &ok);
                if (ok) out.Printf("%02u:%02u", TimeHour(t), TimeMinute(t));
            }
            out.Printf("]");
            break;
        }
        case EVCMD_EXECUTE_APPOINTMENT: {
            const uint8_t flags = r.U8(4, &ok);
            bool okTarget;
            // Offset 12 lies inside the reference that starts at 8. kNone there means that the
            // result goes nowhere, and only the execution is shown.
            const uint32_t target = r.U32(12, &okTarget);
            if (okTarget && target == kNone) {
                out.Printf("%s", "(执行)"_cp936);
            } else if (okTarget) {
                out.Printf("(");
                PutRefText(out, r, 8);
                out.Printf(" %s", "中输入)"_cp936);
            }
            if (!ok) break;
            out.Printf("[");
            PutCharacterPart(out, r, flags & 1, 20);
            out.Printf("%s", "、"_cp936);
            PutDatePart(out, r, flags & 4, 32);
            out.Printf("]");
            break;
        }
        case EVCMD_CHANGE_WEATHER: {
            const int16_t n = r.I16(4, &ok);
            if (ok) {
                // The sign tells past from future and is not printed: -3 is worded as 3 days ago,
                // 3 as 3 days later. Negating is done in int, so even -32768 does not overflow.
                if (n < 0) out.Printf("%s%d %s", "："_cp936, -n, "天前的天气变更为"_cp936);
                else if (n == 0) out.Printf("%s", "：现在的天气变更为"_cp936);
                else out.Printf("%s%d %s", "："_cp936, n, "天后的天气变更为"_cp936);
            }
            static const char* const kWeather[5] = {"[晴天]"_cp936, "[大晴天]"_cp936, "[阴天]"_cp936,
                                                    "[雨天]"_cp936, "[下雪]"_cp936};
            const uint8_t w = r.U8(6, &ok);
            // 0 to 4 pick from the table and 255 is random weather; other values print nothing.
            if (ok && w < 5) out.Printf("%s", kWeather[w]);
            else if (ok && w == 255) out.Printf("%s", "[随机]"_cp936);
            break;
        }
        case EVCMD_REGISTER_CLOSEUP: {
            const uint16_t c = r.U16(4, &ok);
            if (!ok) break;
            out.Printf("(");
            // Read as unsigned, so the special negative numbers of PutCharacterText cannot occur
            // here.
            PutCharacterText(out, c);
            out.Printf(")");
            break;
        }
        case EVCMD_STAFF_CREDITS: {
            const int32_t c = r.I32(4, &ok);
            if (!ok) break;
            // -1 is caught here because PutCharacterText would call it not set, while for this
            // command it means no close-up.
            if (c == -1) {
                out.Printf("%s", "(无特写)"_cp936);
            } else {
                out.Printf("(");
                PutCharacterText(out, c);
                out.Printf(")");
            }
            break;
        }
        case EVCMD_INPUT_NUMBER:
        case EVCMD_INPUT_STRING:
            out.Printf("[");
            PutRefText(out, r, 8);
            out.Printf("] %s", "中输入"_cp936);
            break;
        case EVCMD_CALENDAR_SCREEN:
        case EVCMD_CHR_SCREEN:
        case EVCMD_MAP_SCREEN: {
            // The map screen's record has its reference 4 bytes further on than the other two.
            const uint32_t at = code == EVCMD_MAP_SCREEN ? 12 : 8;
            PARAMREF ref;
            if (!r.Ref(at, &ref)) break;
            // Without a variable to take the answer the screen is for display only.
            if (IsParamRefUnset(&ref)) {
                out.Printf("%s", "＜显示限定＞"_cp936);
            } else {
                out.Printf("[");
                PutRefText(out, r, at);
                out.Printf("] %s", "中输入"_cp936);
            }
            break;
        }
        case EVCMD_INPUT_PLAYER_INFO: {
            const uint8_t flags = r.U8(8, &ok);
            if (!ok) break;
            static const char* const kFields[5] = {"名"_cp936, "姓"_cp936, "昵称"_cp936, "生日"_cp936, "血型"_cp936};
            const char* parts[5];
            // One bit for each field, in the order of kFields: flags 0x09 has bits 0 and 3 set and
            // lists the first name and the birthday.
            for (int i = 0; i < 5; ++i) parts[i] = (flags >> i) & 1 ? kFields[i] : nullptr;
            out.Printf("%s", "：["_cp936);
            PutJoined(out, parts, 5);
            out.Printf("%s", "]中输入"_cp936);
            break;
        }
        case EVCMD_EXECUTE_PHONE:
        case EVCMD_SHOW_PROFILE: {
            const uint8_t flags = r.U8(4, &ok);
            if (!ok) break;
            out.Printf("[");
            PutCharacterPart(out, r, flags & 1, 8);
            out.Printf("]");
            break;
        }
        case EVCMD_RUN_COMMAND_SCHEDULE: {
            static const char* const kKinds[3] = {"：指令输入"_cp936, "：指令执行"_cp936, "：地图移动"_cp936};
            const uint32_t kind = r.U32(4, &ok);
            // Kinds count from 1, hence the table index kind - 1; 0 prints nothing.
            if (ok && kind >= 1 && kind <= 3) out.Printf("%s", kKinds[kind - 1]);
            break;
        }
        case EVCMD_CHANGE_CURSOR:
        case EVCMD_CHANGE_SYSTEM_SOUND: {
            const uint8_t row = r.U8(4, &ok);
            out.Printf("[");
            if (ok) out.Printf("%s", GetCursorRowName(row));
            out.Printf("] ");
            // The two commands share row and layout, but the order at offset 8 is a picture
            // setting for one and a sound order for the other, each with its own test for "none".
            const bool bGiven = code == EVCMD_CHANGE_CURSOR ? PictureGiven(r, 8) : SoundOrderSet(r, 8);
            if (!bGiven) {
                out.Printf("%s", "变更为＜无＞"_cp936);
                break;
            }
            out.Printf("%s", "变更为”"_cp936);
            if (code == EVCMD_CHANGE_CURSOR) PutPictureName(out, r, 8);
            else PutSoundName(out, r, 8);
            out.Printf("%s", "”"_cp936);
            break;
        }
        case EVCMD_TOGGLE_FRAMES: {
            const uint32_t bits = r.U32(4, &ok);
            if (!ok) break;
            static const char* const kShow[3] = {"显示参数"_cp936, "显示文字"_cp936, "显示日期"_cp936};
            static const char* const kHide[3] = {"消除参数"_cp936, "消除文字"_cp936, "消除日期"_cp936};
            const char* parts[3];
            for (int i = 0; i < 3; ++i) {
                // Two bits for each frame, 1 to show and 2 to hide. Bits of 9 (binary 1001) show
                // the parameters, hide the text and leave the date out.
                const uint32_t v = bits >> (2 * i) & 3;
                parts[i] = v == 1 ? kShow[i] : v == 2 ? kHide[i] : nullptr;
            }
            out.Printf("[");
            PutJoined(out, parts, 3);
            out.Printf("]");
            break;
        }
        case EVCMD_SCREEN_EFFECT: {
            const int16_t e = r.I16(4, &ok);
            if (ok) out.Printf("(%s)", GetScreenEffectName(e));
            break;
        }
        case EVCMD_SCREEN_TRANSITION:
        case EVCMD_PREPARE_SCENE_CHANGE: {
            // The commands between preparing and executing a scene change are set one level in,
            // beginning with the next one.
            if (code == EVCMD_PREPARE_SCENE_CHANGE) *lpPending = 1;
            const int16_t t = r.I16(8, &ok);
            if (ok) out.Printf("(%s)", GetTransitionName(t));
            break;
        }
        // Takes back the level opened by EVCMD_PREPARE_SCENE_CHANGE before its own line is
        // indented, so the two line up; it does not go below 0.
        case EVCMD_EXECUTE_SCENE_CHANGE: *lpLevel = *lpLevel >= 1 ? *lpLevel - 1 : 0; break;
        case EVCMD_CHANGE_VIEW_AREA: {
            bool o[4];
            const int16_t v[4] = {r.I16(8, &o[0]), r.I16(10, &o[1]), r.I16(12, &o[2]), r.I16(14, &o[3])};
            // The area is shown whole or not at all: the first pair as a position, the second as a
            // size.
            if (o[0] && o[1] && o[2] && o[3])
                out.Printf("%s(%d, %d) %s (%d x %d)", "："_cp936, v[0], v[1], "－"_cp936, v[2], v[3]);
            break;
        }
        case EVCMD_CHANGE_FACE_PICTURE:
            if (!PictureGiven(r, 4)) {
                out.Printf("%s", "＜无＞"_cp936);
                break;
            }
            out.Printf("%s", "”"_cp936);
            PutPictureName(out, r, 4);
            out.Printf("%s", "”"_cp936);
            break;
        case EVCMD_SHOW_CHR:
        case EVCMD_MOVE_CHR: {
            out.Printf("[");
            PutCharacterPart(out, r, false, 52);
            out.Printf("] (");
            PutPosition(out, r, 4);
            out.Printf(")");
            // A move without a picture keeps the present image; showing a character without one
            // goes on to PutViewName and reads as not set.
            if (code == EVCMD_MOVE_CHR && !PictureGiven(r, 4)) {
                out.Printf(" %s", "＜相同图像＞"_cp936);
                break;
            }
            out.Printf("%s", "”"_cp936);
            PutViewName(out, r, 4);
            out.Printf("%s", "”"_cp936);
            break;
        }
        case EVCMD_SHOW_TEXT:
        case EVCMD_MOVE_TEXT:
        case EVCMD_SHOW_PICTURE:
        case EVCMD_MOVE_PICTURE: {
            const uint32_t slot = r.U32(52, &ok);
            out.Printf("[#");
            if (ok) out.Printf("%04u", slot);
            out.Printf("] (");
            PutPosition(out, r, 4);
            out.Printf(")");
            // Moving a text changes only its position, so nothing follows the brackets.
            if (code == EVCMD_MOVE_TEXT) break;
            if (code == EVCMD_SHOW_TEXT) {
                // For a text the first 4 bytes of the setting are a string number instead of a
                // picture handle.
                const int32_t id = r.I32(4, &ok);
                out.Printf("%s", "”"_cp936);
                if (ok) PutMessage(out, ListText(lpStrings, id));
                out.Printf("%s", "”"_cp936);
                break;
            }
            if (code == EVCMD_MOVE_PICTURE && !PictureGiven(r, 4)) {
                out.Printf("%s", "＜相同图像＞"_cp936);
                break;
            }
            out.Printf("%s", "”"_cp936);
            PutPictureName(out, r, 4);
            out.Printf("%s", "”"_cp936);
            break;
        }
        case EVCMD_ERASE_CHR: {
            const int32_t c = r.I32(4, &ok);
            if (!ok) break;
            // -1 erases all characters.
            if (c == -1) {
                out.Printf("%s", "[消除全部角色]"_cp936);
            } else {
                out.Printf("[");
                out.Text(GetChrName(c));
                out.Printf("]");
            }
            break;
        }
        case EVCMD_ERASE_TEXT:
        case EVCMD_ERASE_PICTURE:
        case EVCMD_STOP_SOUND:
        case EVCMD_STOP_PARALLEL: {
            const int32_t n = r.I32(4, &ok);
            if (!ok) break;
            // The four commands share this layout: a number picks one text, picture, channel or
            // slot, and -1 means all of them.
            if (n != -1) {
                out.Printf("[#%04d]", n);
                break;
            }
            out.Printf("%s", code == EVCMD_ERASE_TEXT      ? "[消除全部文字]"_cp936
                             : code == EVCMD_ERASE_PICTURE ? "[消除全部图片]"_cp936
                             : code == EVCMD_STOP_SOUND    ? "[停止全部音效]"_cp936
                                                           : "[停止全部事件]"_cp936);
            break;
        }
        case EVCMD_CHANGE_BACKGROUND:
        case EVCMD_CHANGE_BACKGROUND_EX:
            out.Printf("(");
            PutPosition(out, r, 4);
            out.Printf(")%s", "”"_cp936);
            PutPictureName(out, r, 4);
            out.Printf("%s", "”"_cp936);
            break;
        case EVCMD_SCROLL_BACKGROUND: {
            static const char* const kDirections[9] = {
                "：停止卷动"_cp936, "：向左卷动"_cp936,   "：向上卷动"_cp936,   "：向右卷动"_cp936, "：向下卷动"_cp936,
                "：向左上卷动"_cp936, "：向右上卷动"_cp936, "：向左下卷动"_cp936, "：向右下卷动"_cp936};
            const uint8_t d = r.U8(4, &ok);
            if (!ok || d > 8) break;
            out.Printf("%s", kDirections[d]);
            // A stop has no loop count.
            if (d == 0) break;
            const uint8_t loops = r.U8(5, &ok);
            if (!ok) break;
            // 0 is no loop and 255 an endless one; the values between are printed as the count.
            if (loops == 0) out.Printf("%s", "(没有循环)"_cp936);
            else if (loops == 255) out.Printf("%s", "(无限循环)"_cp936);
            else out.Printf("(%d%s", loops, "次循环)"_cp936);
            break;
        }
        case EVCMD_CHANGE_BGM:
            // An order without a sound is how the music is stopped.
            if (!SoundOrderSet(r, 4)) {
                out.Printf("%s", "＜停止＞"_cp936);
                break;
            }
            out.Printf("%s", "”"_cp936);
            PutSoundName(out, r, 4);
            out.Printf("%s", "”"_cp936);
            break;
        case EVCMD_PLAY_SOUND: {
            const uint32_t channel = r.U32(20, &ok);
            out.Printf("[#");
            if (ok) out.Printf("%04u", channel);
            out.Printf("]%s", "”"_cp936);
            PutSoundName(out, r, 4);
            out.Printf("%s", "”"_cp936);
            break;
        }
        case EVCMD_PLAY_MOVIE: {
            const uint8_t flags = r.U8(10, &ok);
            if (ok && (flags & 2)) out.Printf("%s", "(可略过)"_cp936);
            Buffer name;
            out.Printf("%s", "”"_cp936);
            out.Text(GetMovieSettingName(r.From(4), r.LengthFrom(4), name, sizeof name));
            out.Printf("%s", "”"_cp936);
            break;
        }
        case EVCMD_RUN_PARALLEL: {
            // The slot is stored after the event but printed before it.
            const uint32_t slot = r.U32(8, &ok);
            out.Printf("[#");
            if (ok) out.Printf("%04u", slot);
            out.Printf("] [");
            const int32_t e = r.I32(4, &ok);
            if (ok) PutEventText(out, e);
            out.Printf("]");
            break;
        }
        case EVCMD_RESET_TIMER:
        case EVCMD_TIMER_WAIT: {
            const uint16_t timer = r.U16(6, &ok);
            out.Printf("[#");
            if (ok) out.Printf("%04u", timer);
            out.Printf("]");
            // The record of a reset is described by its timer alone; only the wait has a duration.
            if (code == EVCMD_RESET_TIMER) break;
            const uint32_t ms = r.U32(8, &ok);
            // The duration is in milliseconds: 2500 shows as 2.5 seconds, padded to five places.
            if (ok) out.Printf(" %s%5.1f %s", "＜"_cp936, ms * 0.001, "秒＞"_cp936);
            break;
        }
        case EVCMD_PRELOAD_PICTURE:
        case EVCMD_UNLOAD_PICTURE: {
            const uint8_t flags = r.U8(4, &ok);
            const char* prefix = ok && (flags & 1) ? "(等待)"_cp936 : "";
            // The setting begins at offset 8, so its kind is at 8 + 4 = 12.
            const uint16_t kind = r.U16(12, &ok);
            if (ok && kind == 64) {
                bool okView;
                const uint32_t view = r.U32(8, &okView);
                const CHRVIEWRECORD* v = okView ? GetChrViewRecord(view) : nullptr;
                // Kind 64 holds a character view, whose record supplies the name of its character.
                // A view that was cut off or is unknown ends here, before the record is used.
                if (!v) {
                    out.Printf("%s%s", prefix, "＜未设定＞"_cp936);
                    break;
                }
                out.Printf("%s [", prefix);
                out.Text(GetChrName(v->nCharacter));
                out.Printf("]%s#%04u%s", "”"_cp936, view, "”"_cp936);
                break;
            }
            out.Printf("%s%s", prefix, "”"_cp936);
            PutPictureName(out, r, 8);
            out.Printf("%s", "”"_cp936);
            break;
        }
        case EVCMD_PRELOAD_SOUND:
        case EVCMD_UNLOAD_SOUND: {
            const uint8_t flags = r.U8(4, &ok);
            out.Printf("%s%s", ok && (flags & 1) ? "(等待)"_cp936 : "", "”"_cp936);
            PutSoundName(out, r, 8);
            out.Printf("%s", "”"_cp936);
            break;
        }
        case EVCMD_KEY_TRIGGER: {
            const int16_t key = r.I16(8, &ok);
            if (!ok) break;
            // -1 is no key, and the label is then left out.
            if (key == -1) {
                out.Printf("%s%s", "："_cp936, "无"_cp936);
                break;
            }
            out.Printf("%s%s [", "："_cp936, GetKeySlotName(key));
            const int32_t label = r.I32(4, &ok);
            if (ok) PutLabelText(out, CurrentEvent(), label);
            out.Printf("] %s", "跳跃至"_cp936);
            break;
        }
        default: break;
    }
}

// Keeps a depth between 0 and DESCRIBE_LEVEL_MAX. It takes 64 bits so that the caller can add
// level and pending without overflow first.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(v < 0 ? 0 : v > DESCRIBE_LEVEL_MAX ? DESCRIBE_LEVEL_MAX : v); }

}  // namespace

// Writes the line to lpOut, which must have room for DESCRIBE_LINE_MAX + 1 bytes, and moves the
// caller's level and pending on. Call it in the order of execution with the same pair of
// variables, since each line's depth depends on the commands before it.
char* DescribeEventCommand(char* lpOut, const uint8_t* lpCommand, uint32_t dwLength, int32_t* lpLevel,
                           int32_t* lpPending, const VBUFFER* lpStrings) {
    TextOut line(lpOut, DESCRIBE_LINE_MAX + 1);
    const Rec r{lpCommand, lpCommand ? dwLength : 0};
    uint16_t code = 0;
    // A null command or one shorter than 2 bytes gives an empty line and leaves level and pending
    // untouched.
    if (!r.Get(0, &code)) return line.Result();
    // The upper two bits are not part of the code and would spoil the lookup and the comparisons
    // below.
    code &= 0x3FFF;
    *lpLevel = Saturate(int64_t{*lpLevel} + *lpPending);
    *lpPending = 0;

    // Filled before the line is begun, because a branch end or an executed scene change lowers the
    // level of this same line.
    Buffer args;
    TextOut out(args, sizeof args);
    bool bArm = false;
    const CMDINFO* info = GetCommandInfo(code);
    if (code & EVCMD_BLOCK) {
        // A branch word of an unknown kind still moves the indentation by its role.
        DescribeBranch(out, r, code, lpLevel, lpPending, &bArm, lpStrings);
    } else if (info) {
        // Reached only with a known code; an unknown one has no layout to read and shows its
        // number alone.
        DescribePlain(out, r, code, lpLevel, lpPending, lpStrings);
    }

    line.Printf("%s", "＞  "_cp936);
    // An arm stands one level further out than the commands it contains.
    int indent = *lpLevel - (bArm ? 1 : 0);
    // Only the printed indentation stops at kMaxIndent. The level itself goes on counting, so
    // closing deep branches returns to the right depth.
    indent = indent < 0 ? 0 : indent > kMaxIndent ? kMaxIndent : indent;
    // Pads an empty string to the given width, which yields two spaces for each level.
    line.Printf("%*s", indent * 2, "");
    if (info) line.Text(info->lpszName);
    else line.Printf("%s0x%04X%s", "＜"_cp936, code, "＞"_cp936);
    line.Text(args);
    return line.Result();
}

void LogEventCommand(const uint8_t* lpCommand, uint32_t dwLength) {
    // A null command is the signal to forget the indentation of all tasks.
    if (!lpCommand) {
        for (DescribeState& s : g_States) s = DescribeState{};
        return;
    }
    // Without a sink the text would go nowhere, so the work is saved; the indentation states do
    // not move either.
    if (!DebugLogHasSink()) return;
    const int task = GetActiveTaskIndex();
    // Parallel slots 0 to 19 map to entries 1 to 20. Any other index, negative ones included,
    // falls to entry 0, so the array is not overrun.
    DescribeState& state = g_States[task >= 0 && task < static_cast<int>(kTaskStates) - 1 ? task + 1 : 0];
    VBUFFER strings;
    GetEvtStringList(-1, &strings);
    char line[DESCRIBE_LINE_MAX + 1];
    DescribeEventCommand(line, lpCommand, dwLength, &state.nLevel, &state.nPending, &strings);
    // The line is passed as an argument, not as the format, so a percent sign in a game text is
    // printed as it is.
    DebugLog(5, "%s\n", line);
}
