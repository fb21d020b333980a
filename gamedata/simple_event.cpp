// Simple-event expansion: the command streams of the five simple-event kinds. One generator per
// kind serves both sizing (counting only) and writing, so the size always matches what is written.
#include "gamedata/simple_event.h"

#include <cstring>

#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "gamedata/evcmd.h"

namespace {

// Turns a compact simple-event record into the stream of event commands that carries it out.
// CheckSettings first proves that the record is long enough for its kind, then Generate picks a
// generator by the kind word at byte 8, and the generator emits through a Writer. The same
// generator runs twice for an expansion: once with no output, only to count, then over the
// caller's buffer. What a generator emits must therefore depend on the record alone, not on
// whether the Writer is writing. Offsets into the record count from its first byte, except those
// of the sub-lists, which count from byte 20.
const char* const kLabels[SIMPLEEVT_LABEL_COUNT] = {
    "是"_cp936,
    "否"_cp936,
    "超过限定时间时"_cp936,
    "",
    "选择打电话的角色"_cp936,
    "执行所选择角色的电话事件"_cp936,
    "选择约会的角色"_cp936,
    "执行所选择角色的约会事件"_cp936,
    "显示月历"_cp936,
    "执行储存"_cp936,
    "执行读取"_cp936,
    "执行共用事件"_cp936,
    "判定指令成功"_cp936,
    "执行成功时的事件"_cp936,
    "执行失败时的事件"_cp936,
    "执行到约会约定为止的对话"_cp936,
    "选择约会日期／约会据点"_cp936,
    "判定约会约定成功"_cp936,
    "登录约会"_cp936,
    "执行约会约定成功时的对话"_cp936,
    "执行约会约定失败时的对话"_cp936,
    "执行到选项为止的对话"_cp936,
    "显示选项"_cp936,
    "执行在得到评价之前的对话"_cp936,
    "执行在得到情报之前的对话"_cp936,
    "准备执行事件"_cp936,
    "设定场景背景音乐"_cp936,
    "预载下一个场景"_cp936,
    "卸载上一个场景"_cp936,
    "初始化管理场景时间的计时器"_cp936,
    "执行场景"_cp936,
};

// Copies through memcpy because a field may lie at any byte address; a cast pointer would demand
// alignment.
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t LoadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Put8(uint8_t* p, size_t o, uint8_t v) { p[o] = v; }
void Put16(uint8_t* p, size_t o, uint16_t v) { std::memcpy(p + o, &v, 2); }
void Put32(uint8_t* p, size_t o, uint32_t v) { std::memcpy(p + o, &v, 4); }
// A single-variable reference {0, 0, 0, v, -1}.
void PutRef(uint8_t* p, size_t o, uint32_t v) {
    Put32(p, o, 0);
    Put32(p, o + 4, v);
    Put32(p, o + 8, 0xFFFFFFFFu);
}

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t SETTING_SIZE = 48;
constexpr uint32_t SOUND_SIZE = 16;
constexpr uint32_t CONDITION_SIZE = 40;
constexpr uint32_t STEP_SIZE = 208;
constexpr uint32_t STEP_PICTURES_MAX = (STEP_SIZE - 20) / 4;  // 47
constexpr uint32_t kPreloadBase = 0x8000000;

enum : uint32_t { STEP_ANIMATION = 256, STEP_SCENE = 512 };

int SettingPresent(const uint8_t* s) { return LoadU16(s + 4) != 0 && LoadU32(s) != kNone; }
// Kind 4 counts as present even with the id -1; the other non-zero kinds need a real id.
int SoundPresent(const uint8_t* s) {
    const uint16_t wKind = LoadU16(s + 4);
    return wKind != 0 && (wKind == 4 || LoadU32(s) != kNone);
}

// A bounded writer. Without an output it only counts; past its room it stops writing and marks
// the overflow, handing out a scratch record so that callers never need to test.
struct Writer {
    uint8_t* lpOut = nullptr;
    uint64_t qwRoom = 0;
    uint64_t qwPos = 0;
    bool bOverflow = false;
    // Must be larger than the largest command, since InitCommand and the field writes of the
    // callers land here while counting and after an overflow.
    uint8_t abyScratch[1024];

    bool Writing() const { return lpOut != nullptr; }

    // Reserves the next command, initialises it and returns its start so that the caller can fill
    // in fields. A code without an info entry is taken as 4 bytes long. The position advances even
    // when nothing is stored, which is what makes counting work. While counting, every call
    // returns the same scratch record, so finish one command's fields before asking for the next.
    uint8_t* Cmd(uint16_t wCode) {
        const CMDINFO* info = GetCommandInfo(wCode);
        const uint32_t dwSize = info ? info->dwSize : 4;
        uint8_t* p = abyScratch;
        if (Writing() && !bOverflow && qwPos + dwSize <= qwRoom) p = lpOut + qwPos;
        else if (Writing()) bOverflow = true;
        InitCommand(p, wCode);
        qwPos += dwSize;
        return p;
    }
    // Copies ready-made commands as they stand. A block that does not fit is dropped whole, and
    // the overflow mark then keeps later, shorter commands from being stored behind the gap.
    void Bytes(const uint8_t* lpSource, uint32_t dwLength) {
        if (Writing()) {
            if (!bOverflow && qwPos + dwLength <= qwRoom) std::memcpy(lpOut + qwPos, lpSource, dwLength);
            else bOverflow = true;
        }
        qwPos += dwLength;
    }
};

// A branch word: kind, role and arm number or arm count.
uint16_t Branch(uint16_t wKind, uint16_t wRole, uint16_t wNumber) {
    return static_cast<uint16_t>(static_cast<uint16_t>(EVCMD_BLOCK) | wKind | wRole | wNumber);
}

void Comment(Writer& w, uint32_t dwText) { Put32(w.Cmd(EVCMD_COMMENT), 4, dwText); }
// The flag marks n as an index into kLabels; step titles go through Comment without it, as the
// plain value from the record.
void Label(Writer& w, uint32_t n) { Comment(w, SIMPLEEVT_LABEL_FLAG | n); }
void Header(Writer& w, uint32_t n) {
    Label(w, 3);
    Label(w, n);
    Label(w, 3);
}
void End(Writer& w) { w.Cmd(EVCMD_EVENT_END); }

void Wait(Writer& w, uint16_t wFrames) { Put16(w.Cmd(EVCMD_WAIT), 4, wFrames & 0x7FFF); }
void ToggleFrames(Writer& w, uint32_t dwFlags) { Put32(w.Cmd(EVCMD_TOGGLE_FRAMES), 4, dwFlags); }
void Music(Writer& w, const uint8_t* lpOrder) {
    uint8_t* p = w.Cmd(EVCMD_CHANGE_BGM);
    std::memcpy(p + 4, lpOrder, SOUND_SIZE);
    Put32(p, 20, 63);
}
void PlaySound(Writer& w, const uint8_t* lpOrder, uint32_t dwChannel) {
    uint8_t* p = w.Cmd(EVCMD_PLAY_SOUND);
    std::memcpy(p + 4, lpOrder, SOUND_SIZE);
    Put32(p, 20, dwChannel);
}
void NumberSet(Writer& w, uint32_t dwVariable, uint8_t byOperation, int32_t nValue) {
    uint8_t* p = w.Cmd(EVCMD_NUMBER_PARAM);
    PutRef(p, 4, dwVariable);
    Put8(p, 20, byOperation);
    Put32(p, 24, static_cast<uint32_t>(nValue));
}
// Same command as NumberSet but with 1 in byte 4, so the field at 8 takes a number's index instead
// of a variable.
void NumberAddToPlayer(Writer& w, uint32_t dwNumber, int32_t nValue) {
    uint8_t* p = w.Cmd(EVCMD_NUMBER_PARAM);
    Put8(p, 4, 1);
    Put32(p, 8, dwNumber);
    Put32(p, 12, kNone);
    Put8(p, 20, 0x81);
    Put32(p, 24, static_cast<uint32_t>(nValue));
}
// With a null setting the command carries picture -1 and 100 in the words at 36 and 38, the form
// SceneBody uses to take the background away at its end.
void Background(Writer& w, const uint8_t* lpSetting) {
    uint8_t* p = w.Cmd(EVCMD_CHANGE_BACKGROUND);
    if (lpSetting) {
        std::memcpy(p + 4, lpSetting, SETTING_SIZE);
    } else {
        Put32(p, 4, kNone);
        Put16(p, 4 + 36, 100);
        Put16(p, 4 + 38, 100);
    }
}
// A show, move or erase-less display command with its setting, slot, mode and frames.
void Display(Writer& w, uint16_t wCode, const uint8_t* lpSetting, uint32_t dwSlot, uint16_t wMode, uint16_t wFrames) {
    uint8_t* p = w.Cmd(wCode);
    std::memcpy(p + 4, lpSetting, SETTING_SIZE);
    Put32(p, 52, dwSlot);
    Put16(p, 60, wMode);
    Put16(p, 62, wFrames);
}
void Erase(Writer& w, uint16_t wCode, uint32_t dwSlot) { Put32(w.Cmd(wCode), 4, dwSlot); }
void ResetTimer(Writer& w, uint16_t wTimer) { Put16(w.Cmd(EVCMD_RESET_TIMER), 6, wTimer); }
void TimerWait(Writer& w, uint16_t wTimer, uint32_t dwMilliseconds) {
    uint8_t* p = w.Cmd(EVCMD_TIMER_WAIT);
    Put16(p, 6, wTimer);
    Put32(p, 8, dwMilliseconds);
}
// The flags reach the command for a picture preload only; an unload gets 0 there whatever the
// caller passes.
void Preload(Writer& w, uint16_t wCode, uint32_t dwFlags, uint32_t dwPicture, uint16_t wKind) {
    uint8_t* p = w.Cmd(wCode);
    Put32(p, 4, wCode == EVCMD_PRELOAD_PICTURE ? dwFlags : 0);
    Put32(p, 8, dwPicture);
    Put16(p, 12, wKind);
}
// Returns the command because some callers set one more field, at 28 or 30. They must do so before
// the next command is emitted.
uint8_t* CharacterScreen(Writer& w, uint32_t dwArgument, uint32_t dwRef, uint32_t dwA, uint32_t dwB) {
    uint8_t* p = w.Cmd(EVCMD_CHR_SCREEN);
    Put32(p, 4, dwArgument);
    PutRef(p, 8, dwRef);
    Put32(p, 20, dwA);
    Put32(p, 24, dwB);
    return p;
}
void CalendarScreen(Writer& w, uint32_t dwArgument, uint32_t dwRef, uint16_t wA, uint16_t wB) {
    uint8_t* p = w.Cmd(EVCMD_CALENDAR_SCREEN);
    Put32(p, 4, dwArgument);
    PutRef(p, 8, dwRef);
    Put16(p, 20, wA);
    Put16(p, 24, wB);
}

// Kind 2: one system action.
void ExpandSystem(Writer& w, const uint8_t* rec) {
    const uint32_t dwArgument = LoadU32(rec + 24);
    switch (LoadU32(rec + 20)) {
    case 0: {
        Header(w, 4);
        CharacterScreen(w, dwArgument, SIMPLEEVT_VAR_NUMBER, 3, 57);
        Header(w, 5);
        uint8_t* p = w.Cmd(EVCMD_EXECUTE_PHONE);
        Put16(p, 4, 1);
        PutRef(p, 8, SIMPLEEVT_VAR_NUMBER);
        break;
    }
    case 1: {
        Header(w, 6);
        Put16(CharacterScreen(w, dwArgument, SIMPLEEVT_VAR_NUMBER, 1, 59), 30, 1);
        Header(w, 7);
        uint8_t* p = w.Cmd(EVCMD_EXECUTE_APPOINTMENT);
        Put16(p, 4, 0x8005);
        PutRef(p, 8, kNone);
        PutRef(p, 20, SIMPLEEVT_VAR_NUMBER);
        PutRef(p, 32, SIMPLEEVT_VAR_SYSTEM);
        break;
    }
    case 2:
        Header(w, 8);
        CalendarScreen(w, dwArgument, kNone, 0, 511);
        break;
    case 3:
    case 4:
        Header(w, LoadU32(rec + 20) == 3 ? 9 : 10);
        Put32(w.Cmd(EVCMD_GAME_CONTROL), 4, LoadU32(rec + 20) == 3 ? 5 : 6);
        break;
    default: break;
    }
    End(w);
}

// The shown picture of kind 1: bit 15 of byte 6 decides between 0x9000 and 0x1000.
void ShowLook(uint8_t* s, uint8_t bySlot) {
    Put16(s, 6, (LoadU16(s + 6) & 0x8000) ? 0x9000 : 0x1000);
    Put16(s, 8, 0x8004);
    Put8(s, 10, 0);
    Put8(s, 27, bySlot);
}

// Kind 1: a test with success and failure.
void ExpandTest(Writer& w, uint8_t* rec) {
    Header(w, 11);
    if (SoundPresent(rec + 68)) Music(w, rec + 68);
    if (SettingPresent(rec + 20)) {
        uint8_t bg[SETTING_SIZE];
        std::memcpy(bg, rec + 20, SETTING_SIZE);
        ShowLook(bg, 1);
        Background(w, bg);
    }
    ToggleFrames(w, 25);
    Preload(w, EVCMD_PRELOAD_PICTURE, kPreloadBase, LoadU32(rec + 84), LoadU16(rec + 84 + 4));
    Preload(w, EVCMD_PRELOAD_PICTURE, kPreloadBase, LoadU32(rec + 172), LoadU16(rec + 172 + 4));
    // Bit 0 asks to wait for the load. It is set on the last of the three preloads only, so the
    // test goes on to show its picture after the whole group was requested.
    Preload(w, EVCMD_PRELOAD_PICTURE, kPreloadBase | 1, LoadU32(rec + 364), LoadU16(rec + 364 + 4));
    // The picture is changed in the loaded record itself, as it always was.
    uint8_t shown[SETTING_SIZE];
    std::memcpy(shown, rec + 84, SETTING_SIZE);
    ShowLook(shown, 54);
    // Only the writing pass may touch the record, because GetSimpleEventSize hands in a record its
    // caller gave as const. Expanding the same record again is harmless, as ShowLook does not
    // change a setting it has already changed.
    if (w.Writing()) std::memcpy(rec + 84, shown, SETTING_SIZE);
    Display(w, EVCMD_SHOW_PICTURE, shown, 0, 0, 0);
    Wait(w, 96);
    Header(w, 12);
    w.Cmd(Branch(BRANCH_CONDITIONS, BRANCHROLE_BEGIN, 2));
    std::memcpy(w.Cmd(Branch(BRANCH_CONDITIONS, BRANCHROLE_ARM, 0)) + 4, rec + 132, CONDITION_SIZE);
    // Both outcomes have the same shape 192 bytes apart: setting (48 bytes), sound (16), then 32
    // values (128). Success is 172, 220 and 236; failure is 364, 412 and 428.
    for (int outcome = 0; outcome < 2; ++outcome) {
        const uint32_t dwValues = outcome == 0 ? 236 : 428;
        const uint32_t dwSound = outcome == 0 ? 220 : 412;
        const uint32_t dwSetting = outcome == 0 ? 172 : 364;
        if (outcome == 1) w.Cmd(Branch(BRANCH_CONDITIONS, BRANCHROLE_ARM, BRANCH_ARM_OTHERWISE));
        Header(w, outcome == 0 ? 13 : 14);
        // Writes all 32 commands, for numbers 8 to 39, even where the value is zero, so the values
        // do not affect the length of the stream.
        for (uint32_t i = 0; i < 32; ++i)
            NumberAddToPlayer(w, 8 + i, static_cast<int32_t>(LoadU32(rec + dwValues + 4 * i)));
        if (SoundPresent(rec + dwSound)) PlaySound(w, rec + dwSound, 0);
        uint8_t moved[SETTING_SIZE];
        std::memcpy(moved, rec + dwSetting, SETTING_SIZE);
        // Keeps bit 15 of the stored word and replaces all the rest: 0x9000 becomes 0xE000, 0x1000
        // becomes 0x6000.
        Put16(moved, 6, (LoadU16(moved + 6) & 0x8000) | 0x6000);
        Display(w, EVCMD_MOVE_PICTURE, moved, 0, 0, 0);
        Wait(w, 96);
    }
    w.Cmd(Branch(BRANCH_CONDITIONS, BRANCHROLE_END, 0));
    End(w);
}

// Kind 0x1000, a sequence of steps.
struct Step {
    const uint8_t* p;
    uint32_t Type() const { return LoadU32(p); }
    uint32_t Title() const { return LoadU32(p + 4); }
    // Six frames make a tenth, and the remainder is dropped: 125 frames give 20 tenths, later used
    // as 2000 ms or 120 frames. Bit 15 is not part of the length.
    uint32_t Tenths() const { return (LoadU16(p + 8) & 0x7FFF) / 6u; }
    // Animation.
    uint32_t Count() const { return LoadU16(p + 14); }
    uint32_t Repeats() const { return LoadU16(p + 16); }
    uint16_t Kind() const { return LoadU16(p + 18); }
    uint32_t Picture(uint32_t j) const { return LoadU32(p + 20 + 4 * j); }
    // A zero count or repeat must stop here, because AnimationBody divides by their product.
    // Preloading uses the same test, so a step that shows nothing loads nothing.
    bool Animates() const { return Type() == STEP_ANIMATION && Count() != 0 && Repeats() != 0; }
    // Scene.
    uint8_t Transition() const { return p[14]; }
    uint32_t BackPicture() const { return LoadU32(p + 16); }
    uint16_t BackKind() const { return LoadU16(p + 20); }
    uint32_t Character() const { return LoadU32(p + 24); }
    bool HasBackground() const { return Type() == STEP_SCENE && BackKind() != 0 && BackPicture() != kNone; }
    // Layers 1, 2, 3 (0-based here): character, picture slot 0, picture slot 1.
    const uint8_t* Layer(int n) const { return p + (n == 0 ? 148 : n == 1 ? 28 : 88); }
};

// Positions 0 to 8 map to 0x8000 to 0x8008, and later ones start again from 0xA000: 4 gives
// 0x8004, 9 gives 0xA000, 11 gives 0xA002.
uint16_t PositionCode(uint16_t wPosition) {
    return static_cast<uint16_t>(wPosition <= 8 ? 0x8000 + wPosition : 0xA000 + (wPosition - 9));
}

// Kind 2 writes a word at 26 and so also clears byte 27; a caller that wants its own value in byte
// 27 must set it afterwards.
void PositionKind(uint8_t* s, uint16_t wKind) {
    switch (wKind) {
    case 2: Put16(s, 26, 100); break;
    case 3: Put16(s, 24, 1); break;
    case 4: Put16(s, 24, 2); break;
    case 5: Put16(s, 24, 3); Put16(s, 28, 0); break;
    case 6: Put16(s, 24, 3); Put16(s, 28, 0xFFFF); break;
    default: break;
    }
}

// Collects the kinds of all three points of the layer, as the picture is needed for the whole
// path. Kinds 3 to 6 set bits 28 to 31: points of kind 3 and 5 give 0x58000000 together with the
// base flag. Other kinds add nothing.
uint32_t LayerPreloadFlags(const uint8_t* layer) {
    uint32_t dwFlags = kPreloadBase;
    for (int i = 0; i < 3; ++i) {
        const uint16_t wKind = LoadU16(layer + SETTING_SIZE + 2 + 4 * i);
        if (wKind >= 3 && wKind <= 6) dwFlags |= 1u << (wKind + 25);
    }
    return dwFlags;
}

// Preloads (or unloads) the pictures of a step; with bWait the last preload waits for its load.
void StepPictures(Writer& w, const Step& s, uint16_t wCode, bool bWait) {
    if (s.Animates()) {
        for (uint32_t j = 0; j < s.Count(); ++j) {
            // The last preload of the first step waits for its load (flag bit 0).
            const bool bLast = bWait && j + 1 == s.Count() && wCode == EVCMD_PRELOAD_PICTURE;
            Preload(w, wCode, kPreloadBase | (bLast ? 1u : 0u), s.Picture(j), s.Kind());
        }
        return;
    }
    if (!s.HasBackground()) return;
    // The background, then each present layer in the order 1, 2, 3.
    struct Item {
        uint32_t dwPicture;
        uint16_t wKind;
        uint32_t dwFlags;
    } items[4];
    uint32_t nItems = 0;
    items[nItems++] = {s.BackPicture(), s.BackKind(), kPreloadBase};
    for (int n = 0; n < 3; ++n) {
        const uint8_t* layer = s.Layer(n);
        if (SettingPresent(layer)) items[nItems++] = {LoadU32(layer), LoadU16(layer + 4), LayerPreloadFlags(layer)};
    }
    // The last item, be it the background or a layer, has its flag word replaced by 1, whereas the
    // animation branch keeps the base flag beside bit 0.
    if (bWait) items[nItems - 1].dwFlags = 1;
    for (uint32_t i = 0; i < nItems; ++i) Preload(w, wCode, items[i].dwFlags, items[i].dwPicture, items[i].wKind);
}

// Shows the pictures in turn, r times over, within the time of the step. Repeats are made with a
// label and a jump in the stream, using SIMPLEEVT_VAR_NUMBER as pass counter, so the stream does
// not grow with r. A single pass needs neither counter nor label.
void AnimationBody(Writer& w, const Step& s, uint32_t i) {
    if (!s.Animates()) return;
    const uint32_t m = s.Count(), r = s.Repeats(), t = s.Tenths();
    if (r > 1) {
        NumberSet(w, SIMPLEEVT_VAR_NUMBER, 0x80, static_cast<int32_t>(r));
        // The step index serves as label number, so the jump below returns to this step and not to
        // another animation of the sequence.
        Put32(w.Cmd(EVCMD_LABEL), 4, i);
    }
    // Has to follow the label: each pass then starts timer 1 afresh, and the waits below count
    // from the start of the pass.
    ResetTimer(w, 1);
    for (uint32_t j = 0; j < m; ++j) {
        uint8_t setting[SETTING_SIZE] = {};
        Put32(setting, 0, s.Picture(j));
        Put16(setting, 4, s.Kind());
        Put16(setting, 36, 100);
        Put16(setting, 38, 100);
        Put16(setting, 6, 0x1000);
        Put16(setting, 8, 0x8004);
        Put8(setting, 10, 0);
        Put8(setting, 27, 54);
        Display(w, EVCMD_SHOW_PICTURE, setting, 0, 0, 0);
        // Multiplying before dividing spreads the rounding over the pictures. With t = 20, four
        // pictures and two passes, the waits end at 200, 500, 700 and 1000 ms of each pass, so
        // both passes fill the 2000 ms.
        TimerWait(w, 1, (t * (j + 1) / (r * m)) * 100);
    }
    if (r > 1) {
        NumberSet(w, SIMPLEEVT_VAR_NUMBER, 0x82, 1);
        w.Cmd(Branch(BRANCH_NUMBER, BRANCHROLE_BEGIN, 1));
        // Two arms test the counter against 0 and differ in the compare code alone; the arm with
        // 33 jumps back to the label, the one with 32 stays empty and lets the stream run on.
        for (uint8_t byCompare : {uint8_t{32}, uint8_t{33}}) {
            uint8_t* a = w.Cmd(Branch(BRANCH_NUMBER, BRANCHROLE_ARM, 0));
            Put8(a, 4, byCompare);
            Put32(a, 8, 0);
            Put8(a, 20, 0);
            Put8(a, 21, 0);
            Put32(a, 24, SIMPLEEVT_VAR_NUMBER);
            Put32(a, 28, kNone);
            if (byCompare == 33) {
                uint8_t* j = w.Cmd(EVCMD_EVENT_JUMP);
                Put8(j, 4, 1);
                Put8(j, 5, 4);
                Put32(j, 8, kNone);
                Put32(j, 20, i);
            }
        }
        w.Cmd(Branch(BRANCH_NUMBER, BRANCHROLE_END, 0));
    }
    // Timer 0 runs from the start of the step, so this wait makes up the time lost to rounding
    // before the picture is erased.
    TimerWait(w, 0, t * 100);
    Erase(w, EVCMD_ERASE_PICTURE, 0);
}

// Shows the background, starts every present layer on its path, sends layers with a middle point
// on to their end at half time, then clears up. Without a background the layers are not shown
// either, matching what StepPictures loads.
void SceneBody(Writer& w, const Step& s) {
    if (!s.HasBackground()) return;
    static const uint16_t kTransition[9] = {0x8004, 0x8005, 0x8007, 0x8003, 0x8001, 0x8008, 0x8006, 0x8002, 0x8000};
    const uint32_t t = s.Tenths();
    uint8_t bg[SETTING_SIZE] = {};
    Put32(bg, 0, s.BackPicture());
    Put16(bg, 4, s.BackKind());
    Put16(bg, 36, 100);
    Put16(bg, 38, 100);
    Put16(bg, 6, 0x1000);
    // A transition above 8 falls back to the first entry, which keeps the index inside the table;
    // the scroll command below still gets the stored number.
    Put16(bg, 8, s.Transition() <= 8 ? kTransition[s.Transition()] : kTransition[0]);
    Put8(bg, 10, 0);
    Put8(bg, 27, 1);
    Background(w, bg);
    uint8_t* scroll = w.Cmd(EVCMD_SCROLL_BACKGROUND);
    Put8(scroll, 4, s.Transition());
    Put16(scroll, 6, static_cast<uint16_t>(((t * 6) & 0x7FFF) | 0x8000));

    static const uint16_t kShow[3] = {EVCMD_SHOW_CHR, EVCMD_SHOW_PICTURE, EVCMD_SHOW_PICTURE};
    static const uint16_t kMove[3] = {EVCMD_MOVE_CHR, EVCMD_MOVE_PICTURE, EVCMD_MOVE_PICTURE};
    const uint32_t dwSlot[3] = {s.Character(), 0, 1};
    // Builds the setting of a move towards one of the layer's points. It starts from the stored
    // setting, then blanks picture id and kind, so the move names no picture and acts on what the
    // slot already shows.
    auto target = [](const uint8_t* layer, int nPoint, uint8_t* out) {
        std::memcpy(out, layer, SETTING_SIZE);
        const uint16_t wOld = LoadU16(layer + 6);
        Put16(out, 6, (wOld & 0x8000) ? 0xB000 : 0x3000);
        Put32(out, 0, kNone);
        Put16(out, 4, 0);
        Put16(out, 8, PositionCode(LoadU16(layer + SETTING_SIZE + 4 * nPoint)));
        PositionKind(out, LoadU16(layer + SETTING_SIZE + 4 * nPoint + 2));
    };
    // The half is rounded down to a whole tenth so that frames and milliseconds agree. For t = 15
    // the first leg is 42 frames, the wait 700 ms, and the second leg gets the remaining 48 of 90
    // frames.
    const uint32_t dwHalf = (t / 2) * 6, dwWhole = t * 6;
    for (int n = 0; n < 3; ++n) {
        const uint8_t* layer = s.Layer(n);
        if (!SettingPresent(layer)) continue;
        uint8_t start[SETTING_SIZE];
        std::memcpy(start, layer, SETTING_SIZE);
        Put16(start, 6, (LoadU16(layer + 6) & 0x8000) ? 0x9000 : 0x1000);
        Put16(start, 8, PositionCode(LoadU16(layer + SETTING_SIZE)));
        PositionKind(start, LoadU16(layer + SETTING_SIZE + 2));
        // Must come after PositionKind, which clears this byte for kind 2.
        Put8(start, 27, 54);
        Display(w, kShow[n], start, dwSlot[n], 0, 0);
        // The kind word of point 1 tells whether the path has a middle point. Without one the
        // layer goes straight to point 2 over the whole time, and the second loop skips it by the
        // same test.
        const bool bMiddle = LoadU16(layer + SETTING_SIZE + 6) != 0;
        uint8_t to[SETTING_SIZE];
        target(layer, bMiddle ? 1 : 2, to);
        Display(w, kMove[n], to, dwSlot[n], 128, static_cast<uint16_t>((bMiddle ? dwHalf : dwWhole) & 0x7FFF));
    }
    TimerWait(w, 0, (t / 2) * 100);
    for (int n = 0; n < 3; ++n) {
        const uint8_t* layer = s.Layer(n);
        if (!SettingPresent(layer) || LoadU16(layer + SETTING_SIZE + 6) == 0) continue;
        uint8_t to[SETTING_SIZE];
        target(layer, 2, to);
        Display(w, kMove[n], to, dwSlot[n], 128, static_cast<uint16_t>((dwWhole - dwHalf) & 0x7FFF));
    }
    // Timer 0 is not reset between the legs, so this waits until t tenths after the start of the
    // step, not t tenths more.
    TimerWait(w, 0, t * 100);
    Background(w, nullptr);
    for (int n = 0; n < 3; ++n)
        if (SettingPresent(s.Layer(n))) Erase(w, n == 0 ? EVCMD_ERASE_CHR : EVCMD_ERASE_PICTURE, dwSlot[n]);
}

// Keeps picture loading one step ahead of what is shown. With three steps: step 0 is loaded first;
// step 0 loads 1; step 1 unloads 0 and loads 2; step 2 unloads 1. A sequence without steps is just
// the end command. A step of another type still gets its title and labels, but no body.
void ExpandScenes(Writer& w, const uint8_t* rec) {
    const uint32_t n = LoadU32(rec + 20);
    if (n == 0) {
        End(w);
        return;
    }
    auto step = [&](uint32_t i) { return Step{rec + 40 + static_cast<size_t>(STEP_SIZE) * i}; };
    Header(w, 25);
    ToggleFrames(w, 42);
    Label(w, 27);
    // Only this preload waits, since nothing has been shown yet that could cover the loading.
    StepPictures(w, step(0), EVCMD_PRELOAD_PICTURE, true);
    if (SoundPresent(rec + 24)) {
        Header(w, 26);
        Music(w, rec + 24);
    }
    for (uint32_t i = 0; i < n; ++i) {
        const Step s = step(i);
        Label(w, 3);
        Comment(w, s.Title());
        Label(w, 3);
        if (i > 0) {
            Label(w, 28);
            StepPictures(w, step(i - 1), EVCMD_UNLOAD_PICTURE, false);
        }
        if (i + 1 < n) {
            Label(w, 27);
            StepPictures(w, step(i + 1), EVCMD_PRELOAD_PICTURE, false);
        }
        Label(w, 29);
        // Placed after the unload and preload commands, so the waits of the body count from here.
        // Both bodies rely on timer 0 having been restarted.
        ResetTimer(w, 0);
        Label(w, 30);
        if (s.Type() == STEP_ANIMATION) AnimationBody(w, s, i);
        else if (s.Type() == STEP_SCENE) SceneBody(w, s);
    }
    End(w);
}

// A sub-list: offset and size at lpEntry, counted from byte 20; the size includes its end record.
void SubList(Writer& w, const uint8_t* rec, uint32_t dwEntry) {
    const uint32_t dwOffset = LoadU32(rec + dwEntry), dwSize = LoadU32(rec + dwEntry + 4);
    // The last 4 bytes, the end record, are left out; copied along, they would end the whole
    // stream in the middle. An entry with offset 96 and size 44 copies 40 bytes from byte 116. A
    // size below 4 would wrap round, which CheckSettings rules out.
    w.Bytes(rec + 20 + static_cast<size_t>(dwOffset), dwSize - 4);
}

void OpeningSound(Writer& w, const uint8_t* lpOrder) {
    if (!SoundPresent(lpOrder)) return;
    PlaySound(w, lpOrder, 0);
    Wait(w, 60);
    Put32(w.Cmd(EVCMD_STOP_SOUND), 4, 0);
}

// Plays the talk up to the proposal, lets the player pick date and place, and branches on the
// stored condition. Date, time and place travel through the three SIMPLEEVT_VAR variables: the
// calendar, time and map commands refer to them first, the registration in the success arm
// afterwards. The sub-lists at 92, 100 and 108 are the talk before the choice, on success and on
// failure.
void ExpandAppointment(Writer& w, const uint8_t* rec) {
    Header(w, 15);
    OpeningSound(w, rec + 28);
    ToggleFrames(w, 41);
    SubList(w, rec, 92);
    Header(w, 16);
    CalendarScreen(w, LoadU32(rec + 84), SIMPLEEVT_VAR_DATE, 1, 256);
    uint8_t* t = w.Cmd(EVCMD_TIME_PARAM);
    PutRef(t, 4, SIMPLEEVT_VAR_TIME);
    Put8(t, 20, 0x80);
    // Byte 39 lies within the 16-byte sound order at 28 to 43 as well. Shifted by 6, even 255
    // gives 16320 and fits the word.
    Put16(t, 24, static_cast<uint16_t>(rec[39] << 6));
    uint8_t* m = w.Cmd(EVCMD_MAP_SCREEN);
    Put32(m, 4, LoadU32(rec + 88));
    Put32(m, 8, LoadU32(rec + 24));
    PutRef(m, 12, SIMPLEEVT_VAR_NUMBER);
    Put16(m, 24, 2);
    PutRef(m, 28, SIMPLEEVT_VAR_DATE);
    PutRef(m, 40, SIMPLEEVT_VAR_TIME);
    Header(w, 17);
    w.Cmd(Branch(BRANCH_CONDITIONS, BRANCHROLE_BEGIN, 2));
    std::memcpy(w.Cmd(Branch(BRANCH_CONDITIONS, BRANCHROLE_ARM, 0)) + 4, rec + 44, CONDITION_SIZE);
    Header(w, 18);
    uint8_t* a = w.Cmd(EVCMD_REGISTER_APPOINTMENT);
    Put16(a, 4, 14);
    Put32(a, 8, LoadU32(rec + 20));
    PutRef(a, 20, SIMPLEEVT_VAR_NUMBER);
    PutRef(a, 32, SIMPLEEVT_VAR_DATE);
    PutRef(a, 44, SIMPLEEVT_VAR_TIME);
    Header(w, 19);
    SubList(w, rec, 100);
    w.Cmd(Branch(BRANCH_CONDITIONS, BRANCHROLE_ARM, BRANCH_ARM_OTHERWISE));
    Header(w, 20);
    SubList(w, rec, 108);
    w.Cmd(Branch(BRANCH_CONDITIONS, BRANCHROLE_END, 0));
    End(w);
}

// The record layout shares the sub-list entries at 92, 100 and 108 with the appointment kind, here
// for the talk before the choice and for each of its two options. The option texts are at 76 and
// 80, the arguments of their character screens at 84 and 88.
void ExpandChoice(Writer& w, const uint8_t* rec) {
    Header(w, 21);
    OpeningSound(w, rec + 20);
    ToggleFrames(w, 41);
    SubList(w, rec, 92);
    Header(w, 22);
    w.Cmd(Branch(BRANCH_CHOICE, BRANCHROLE_BEGIN, 2));
    Put32(w.Cmd(Branch(BRANCH_CHOICE, BRANCHROLE_ARM, 0)), 4, LoadU32(rec + 76));
    Header(w, 23);
    SubList(w, rec, 100);
    Put32(CharacterScreen(w, LoadU32(rec + 84), kNone, 1, 56), 28, 1);
    Put32(w.Cmd(Branch(BRANCH_CHOICE, BRANCHROLE_ARM, 1)), 4, LoadU32(rec + 80));
    Header(w, 24);
    SubList(w, rec, 108);
    CharacterScreen(w, LoadU32(rec + 88), SIMPLEEVT_VAR_NUMBER, 1, 56);
    uint8_t* p = w.Cmd(EVCMD_SHOW_PROFILE);
    Put16(p, 4, 1);
    PutRef(p, 8, SIMPLEEVT_VAR_NUMBER);
    w.Cmd(Branch(BRANCH_CHOICE, BRANCHROLE_END, 0));
    End(w);
}

// Checks that every field the expansion reads lies inside the record. Returns 1 when it does.
int CheckSettings(const uint8_t* rec) {
    const uint64_t qwSize = LoadU32(rec);
    auto subListFits = [&](uint32_t dwEntry) {
        const uint64_t qwOffset = LoadU32(rec + dwEntry), qwLength = LoadU32(rec + dwEntry + 4);
        return qwLength >= 4 && 20 + qwOffset + qwLength <= qwSize;
    };
    switch (LoadU16(rec + 8)) {
    case SIMPLEEVT_SYSTEM: return qwSize >= 28;
    case SIMPLEEVT_TEST: return qwSize >= 556;
    case SIMPLEEVT_APPOINTMENT:
    case SIMPLEEVT_CHOICE:
        return qwSize >= 116 && subListFits(92) && subListFits(100) && subListFits(108);
    case SIMPLEEVT_SCENES: {
        if (qwSize < 24) return 0;
        const uint64_t n = LoadU32(rec + 20);
        if (n == 0) return 1;
        if (40 + STEP_SIZE * n > qwSize) return 0;
        for (uint64_t i = 0; i < n; ++i) {
            const Step s{rec + 40 + STEP_SIZE * i};
            // More than 47 picture ids would run out of this step into the next one, or past the
            // record for the last step.
            if (s.Type() == STEP_ANIMATION && s.Count() > STEP_PICTURES_MAX) return 0;
        }
        return 1;
    }
    default: return 1;
    }
}

// Runs the kind's generator; returns the bytes it counted or wrote.
uint64_t Generate(Writer& w, uint8_t* rec) {
    switch (LoadU16(rec + 8)) {
    case SIMPLEEVT_SYSTEM: ExpandSystem(w, rec); break;
    case SIMPLEEVT_TEST: ExpandTest(w, rec); break;
    case SIMPLEEVT_SCENES: ExpandScenes(w, rec); break;
    case SIMPLEEVT_APPOINTMENT: ExpandAppointment(w, rec); break;
    case SIMPLEEVT_CHOICE: ExpandChoice(w, rec); break;
    default: return 0;
    }
    return w.qwPos;
}

// The size of the record's expansion with the allowance the stream is given; 0 after the error.
uint64_t CheckedSize(const uint8_t* lpEvent) {
    if (!CheckSettings(lpEvent)) {
        ErrorExit(ERRID_GAMEFILEBROKEN, "GF_BLOCK_EVT_EVT", "");
        return 0;
    }
    Writer counter;
    uint64_t qwSize = Generate(counter, const_cast<uint8_t*>(lpEvent));  // counting writes nothing
    // The test scene counts one wait command more than it writes.
    if (LoadU16(lpEvent + 8) == SIMPLEEVT_TEST) qwSize += 8;
    // The 20 bytes added match the part of a record that precedes byte 20, so the limit covers the
    // stream together with such a head.
    if (qwSize + 20 > SIMPLEEVT_SIZE_MAX) {
        ErrorExit(ERRID_GAMEFILEBROKEN, "GF_BLOCK_EVT_EVT", "");
        return 0;
    }
    return qwSize;
}

}  // namespace

const char* GetSimpleEventLabel(uint32_t dwLabel) { return dwLabel < SIMPLEEVT_LABEL_COUNT ? kLabels[dwLabel] : ""; }

// Both public functions turn away other kinds with this test. A new kind has to be added here, in
// CheckSettings and in Generate.
int IsSimpleEventKind(uint16_t wKind) {
    switch (wKind) {
    case SIMPLEEVT_TEST:
    case SIMPLEEVT_SYSTEM:
    case SIMPLEEVT_SCENES:
    case SIMPLEEVT_APPOINTMENT:
    case SIMPLEEVT_CHOICE: return 1;
    default: return 0;
    }
}

// Returns 0 for a null, too short or different record without an error box; only a record of a
// simple kind that fails the checks raises the error. For the test kind the result is 8 bytes more
// than ExpandSimpleEvent reports as written.
uint32_t GetSimpleEventSize(const uint8_t* lpEvent) {
    if (lpEvent == nullptr || LoadU32(lpEvent) < 20 || !IsSimpleEventKind(LoadU16(lpEvent + 8))) return 0;
    return static_cast<uint32_t>(CheckedSize(lpEvent));
}

// Returns the bytes written, or 0 when nothing usable was produced. The record is not const
// because expanding a test changes its opening picture in place.
uint32_t ExpandSimpleEvent(uint8_t* lpEvent, uint8_t* lpOutput, uint32_t dwEvent, uint32_t dwOutputSize) {
    (void)dwEvent;
    if (lpEvent == nullptr || lpOutput == nullptr || LoadU32(lpEvent) < 20 || !IsSimpleEventKind(LoadU16(lpEvent + 8)))
        return 0;
    const uint64_t qwNeeded = CheckedSize(lpEvent);
    // Tested before anything is written, so a buffer that is too small leaves both output and
    // record untouched. The room needed includes the 8 extra bytes of the test kind.
    if (qwNeeded == 0 || qwNeeded > dwOutputSize) return 0;
    Writer w;
    w.lpOut = lpOutput;
    w.qwRoom = dwOutputSize;
    const uint64_t qwWritten = Generate(w, lpEvent);
    if (w.bOverflow) return 0;
    return static_cast<uint32_t>(qwWritten);
}
