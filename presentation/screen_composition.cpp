/*
 * Turns a composition record of the game data into a screen's actions and draws them. ChangeScrn
 * merges the record with an optional base in a local copy, stores that in the current SCRN_STATE
 * and calls SetupScrnActions, which replaces the old part, widget and icon actions. A group's
 * parts form a chain of indexes into one shared block, so the walks are bounded by its item count.
 * The copy must be stored before the setup, because label drawing reads its colours back through
 * GetCurrentScrn. The Act functions later draw from the settings held in the actions.
 */
#include "presentation/screen_composition.h"

#include <cstdio>
#include <cstring>

#include "engine/condition.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/records.h"
#include "media/sound_channel.h"
#include "presentation/action.h"
#include "presentation/message_page.h"
#include "presentation/scrn_record.h"
#include "presentation/text_window.h"

namespace {

uint32_t U32At(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A negative link gives null, so the end mark -2 and the free mark -1 look alike here; WalkParts
// is the one that tells them apart.
const SCRN_PART* PartAt(int32_t nIndex) {
    if (nIndex < 0) return nullptr;
    uint32_t len = 0;
    const uint8_t* p = GetBlockItem(GetGameBlock(GF_BLOCK_SCRN_SCRNPARTS), static_cast<uint32_t>(nIndex), &len);
    if (!p || len < sizeof(SCRN_PART)) return nullptr;
    return reinterpret_cast<const SCRN_PART*>(p);
}

}  // namespace

const uint8_t* GetCurrentScrn() {
    SCRN_STATE* s = GetCurrentScrnState();
    if (!s) return nullptr;
    const uint32_t kind = U32At(s->abyScrnRecord);
    // The first word is the kind; outside 1 to 4, as in a zeroed state, there is no composition to
    // read.
    return kind >= 1 && kind <= 4 ? s->abyScrnRecord : nullptr;
}

const SCRN_PART* GetFirstScrnPart(const uint8_t* lpScrn, uint32_t dwHeadOffset) {
    if (!lpScrn || dwHeadOffset + 4 > SCRN_RECORD_SIZE) return nullptr;
    return PartAt(static_cast<int32_t>(U32At(lpScrn + dwHeadOffset)));
}

const SCRN_PART* GetNextScrnPart(const SCRN_PART* lpPart) { return lpPart ? PartAt(lpPart->nNext) : nullptr; }

const SCRN_PART* FindScrnPart(const uint8_t* lpScrn, uint32_t dwHeadOffset, uint8_t byType) {
    const VBUFFER* block = GetGameBlock(GF_BLOCK_SCRN_SCRNPARTS);
    const uint32_t limit = block ? block->dwCount : 0;
    uint32_t steps = 0;
    // A chain can't hold more parts than the block has items, so more steps than that mean a loop
    // and the search ends with null.
    for (const SCRN_PART* p = GetFirstScrnPart(lpScrn, dwHeadOffset); p && steps < limit; p = GetNextScrnPart(p), ++steps)
        if (p->byType == byType) return p;
    return nullptr;
}

void GetScrnColourPair(const uint8_t* lpScrn, uint32_t dwRow, uint32_t* lpText, uint32_t* lpShadow) {
    uint32_t text = 0xFFFFFF, shadow = 0;
    if (lpScrn && dwRow < SCRN_COLOUR_ROWS) {
        // Each row is 8 bytes, text colour then shadow: row 3 reads at 24 and 28 bytes from the
        // start of the table. A missing record or a row past the table keeps the defaults,
        // 0xFFFFFF and 0.
        text = U32At(lpScrn + SCRN_OFS_COLOURS + dwRow * 8);
        shadow = U32At(lpScrn + SCRN_OFS_COLOURS + dwRow * 8 + 4);
    }
    if (lpText) *lpText = text;
    if (lpShadow) *lpShadow = shadow;
}

uint32_t GetScrnSystemGraphic(const uint8_t* lpScrn) {
    if (!lpScrn || U32At(lpScrn + SCRN_OFS_SYSGRAPHIC_ON) == 0) return 0xFFFFFFFFu;
    return U32At(lpScrn + SCRN_OFS_SYSGRAPHIC);
}

// ---------------------------------------------------------------- changing and setting up

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int32_t kLinkEnd = -2;
constexpr int32_t kLinkFree = -1;

const char* Detail() { return "发现不正确的画面构成资讯。"_cp936; }

// Error 161 naming the composition: "画面构成名称：<name>：<detail>".
void ReportScrn(const uint8_t* lpRecord, const char* lpDetail) {
    const char* name = GetScrnName(lpRecord);
    char text[600];
    std::snprintf(text, sizeof text, "%s%s%s%s", "画面构成名称："_cp936, name ? name : "", "："_cp936, lpDetail);
    ErrorExit(ERRID_GAMEFILEBROKEN, text, "");
}

const SCRN_RECORD* Rec(const uint8_t* p) { return reinterpret_cast<const SCRN_RECORD*>(p); }

// Walks a part chain: fn(part) for each part. 0 for a dangling, free or looping link (or parts
// shorter than their record), 1 otherwise.
template <typename F>
int WalkParts(int32_t nHead, F fn) {
    const VBUFFER* block = GetGameBlock(GF_BLOCK_SCRN_SCRNPARTS);
    const uint32_t count = block ? block->dwCount : 0;
    int32_t link = nHead;
    for (uint32_t steps = 0; link != kLinkEnd; ++steps) {
        // With three parts where 0 links to 1 and 1 back to 0, fn runs at steps 0, 1 and 2 and the
        // walk stops at step 3. Parts before the bad link have been handed to fn by then, so a
        // failed setup can leave some widgets set. A head of -1 fails; only -2 is an empty chain.
        if (link < 0 || static_cast<uint32_t>(link) >= count || steps >= count) return 0;
        uint32_t len = 0;
        const uint8_t* p = GetBlockItem(block, static_cast<uint32_t>(link), &len);
        if (!p || len < sizeof(SCRN_PART)) return 0;
        SCRN_PART part;
        std::memcpy(&part, p, sizeof part);
        if (part.nNext == kLinkFree) return 0;
        if (!fn(part)) return 0;
        link = part.nNext;
    }
    return 1;
}

PICTURESETTING SettingAt(const uint8_t* p) {
    PICTURESETTING s;
    std::memcpy(&s, p, sizeof s);
    return s;
}

void PutSetting(uint8_t* p, const PICTURESETTING& s) { std::memcpy(p, &s, sizeof s); }

ACTION* ResetGroup(uint16_t wState) {
    auto* g = reinterpret_cast<ACTSCREENPART*>(GetAction(wState));
    if (!g) return nullptr;
    PutSetting(g->abySetting, EmptySetting());
    return reinterpret_cast<ACTION*>(g);
}

ACTWIDGET* Widget(uint16_t wGroup, uint8_t byKind, uint8_t byIndex) {
    return reinterpret_cast<ACTWIDGET*>(GetWidgetAction(wGroup, byKind, byIndex));
}

// nOwner is -3 for the plain group A widgets, the profile's character for types 3 and 4 of that
// group, and -1 for groups B and C.
void SetWidget(ACTWIDGET* w, const SCRN_PART& part, int32_t nOwner) {
    if (!w) return;
    w->nValue = part.nValue;
    w->nOwner = nOwner;
    PutSetting(w->abySetting, part.setting);
}

uint32_t LabelKind(const PICTURESETTING& s) { return s.dwLast & 0xFFFF; }

// A parameter-value widget of group A: its label text and label-after byte, no value drawn yet.
void SetValueWidget(ACTWIDGET* w, const SCRN_RECORD* r, const SCRN_PART& part, int32_t nOwner,
                    const LABELSOURCE& label) {
    if (!w) return;
    SetWidget(w, part, nOwner);
    const uint32_t kind = LabelKind(part.setting);
    std::memset(w->szLabel, 0, sizeof w->szLabel);
    w->byLabelAfter = 0;
    // Two kinds share each label, odd before the value and even after it: kind 5 gives label 2
    // with byLabelAfter 0, kind 6 label 2 with byLabelAfter 1. Kind 0 or a kind above 8 leaves the
    // text empty.
    if (kind >= 1 && kind <= 8) {
        std::memcpy(w->szLabel, r->aszLabels[(kind - 1) / 2], sizeof w->szLabel);
        w->byLabelAfter = kind % 2 == 0 ? 1 : 0;
    }
    w->nLastValue = static_cast<int32_t>(0x80000000u);
    // The index of the memo text, 0 to 11, or -1 when the parameter is not a memo.
    w->nId = DrawCommandLabel(&label, &part.setting);
}

ACTION* ProfileAction() { return FindAction(ACTST_PROFILE); }

// Some parts need a profile. Without a profile action types 3 and 4 are passed over, not treated
// as errors, and the callback never answers false, so 0 comes from a broken chain alone.
int SetupGroupA(const SCRN_RECORD* r) {
    ACTION* g = ResetGroup(ACTST_PARTS_A);
    ACTION* profile = ProfileAction();
    const int32_t chr = profile ? GetProfileCharacter(profile) : -1;
    return WalkParts(r->nGroupA, [&](const SCRN_PART& part) {
        switch (part.byType) {
            case 0:
                if (g) PutSetting(reinterpret_cast<ACTSCREENPART*>(g)->abySetting, part.setting);
                break;
            case 1: SetWidget(Widget(4, 1, part.byIndex), part, -3); break;
            case 2:
                SetValueWidget(Widget(4, 2, part.byIndex), r, part, -3, LABELSOURCE{1, part.setting.dwHandle, -1});
                break;
            case 3:
                if (profile) SetWidget(Widget(4, 3, part.byIndex), part, chr);
                break;
            case 4:
                if (profile)
                    SetValueWidget(Widget(4, 4, part.byIndex), r, part, chr, LABELSOURCE{2, part.setting.dwHandle, chr});
                break;
            default: break;  // no meaning is given to the other types
        }
        return true;
    });
}

// Stricter than groups A and C: an unknown type, or a type 1 part that is not a rectangle, stops
// the walk. It shows its own error, so the caller must not report a second time.
int SetupGroupB(const SCRN_RECORD* r, const uint8_t* lpRecord) {
    auto* g = reinterpret_cast<ACTSCREENPART*>(ResetGroup(ACTST_PARTS_B));
    if (g) {
        g->anMessageRect[0] = 0;
        g->anMessageRect[1] = 0;
        g->anMessageRect[2] = 640;
        g->anMessageRect[3] = 480;
    }
    bool bBad = false;
    const PICTURESETTING button = SettingAt(r->abyButton);
    const int ok = WalkParts(r->nGroupB, [&](const SCRN_PART& part) {
        switch (part.byType) {
            case 0:
                if (g) PutSetting(g->abySetting, part.setting);
                return true;
            case 1:
                if (part.setting.wKind != PSKIND_RECT) {
                    bBad = true;
                    return false;
                }
                // The four words are kept as they stand; only saved records carry them.
                if (g) {
                    g->anMessageRect[0] = part.setting.nX;
                    g->anMessageRect[1] = part.setting.nY;
                    g->anMessageRect[2] = part.setting.nRectWidth;
                    g->anMessageRect[3] = part.setting.nRectHeight;
                }
                return true;
            case 2: SetWidget(Widget(5, 2, part.byIndex), part, -1); return true;
            case 3: case 4: case 5: case 6: case 7: {
                ACTWIDGET* w = Widget(5, part.byType, part.byIndex);
                if (!w) return true;
                SetWidget(w, part, -1);
                w->byHover = 0;
                PICTURESETTING s;
                // Only the position comes from the part; the picture is the record's button sheet
                // and the type picks the row. SetWidget has run first for the value and owner, and
                // its setting is replaced here.
                InitIconLabel(&s, button.dwHandle, part.setting.nX, part.setting.nY, part.byType);
                PutSetting(w->abySetting, s);
                return true;
            }
            default: bBad = true; return false;
        }
    });
    if (bBad) ReportScrn(lpRecord, "");
    else if (!ok) ReportScrn(lpRecord, Detail());
    return ok && !bBad;
}

int SetupGroupC(const SCRN_RECORD* r) {
    ACTION* g = ResetGroup(ACTST_PARTS_C);
    return WalkParts(r->nGroupC, [&](const SCRN_PART& part) {
        if (part.byType == 0) {
            if (g) PutSetting(reinterpret_cast<ACTSCREENPART*>(g)->abySetting, part.setting);
        } else if (part.byType <= 14) {
            SetWidget(Widget(6, part.byType, part.byIndex), part, -1);
        }
        return true;
    });
}

// The command icons of the composition: for each icon, the first item of it whose conditions
// hold. 0 after a data error (shown).
int SetupCommandIcons(const SCRN_RECORD* r, const uint8_t* lpRecord) {
    const VBUFFER* icons = GetGameBlock(GF_BLOCK_SCRN_ICON);
    const VBUFFER* items = GetGameBlock(GF_BLOCK_SCRN_SLOT);
    if (!icons || !items) return 1;
    for (uint32_t n : r->adwIcons) {
        if (n >= icons->dwCount || n > 255) continue;
        uint32_t len = 0;
        const uint8_t* ip = GetBlockItem(icons, n, &len);
        if (!ip || len < sizeof(ICONRECORD)) {
            ReportScrn(lpRecord, Detail());
            return 0;
        }
        ICONRECORD icon;
        std::memcpy(&icon, ip, sizeof icon);
        if (icon.dwFlags & 1) continue;
        // Items are tried in block order, so of several for one icon the earliest whose conditions
        // hold wins. A faulty item is reported before its conditions are tested, but items after
        // the winner are not looked at.
        for (uint32_t i = 0; i < items->dwCount; ++i) {
            const uint8_t* p = GetBlockItem(items, i, &len);
            if (!p || len < sizeof(CMDITEM)) {
                ReportScrn(lpRecord, Detail());
                return 0;
            }
            CMDITEM item;
            std::memcpy(&item, p, sizeof item);
            if (item.dwIcon != n) continue;
            PICTURESETTING normal = SettingAt(item.abyNormal), hover = SettingAt(item.abyHover);
            if (normal.wKind == 0 || normal.dwHandle == kNone) {
                ReportScrn(lpRecord, "未设定图示图像。"_cp936);
                return 0;
            }
            // Bit 0 lets the hover setting go without a picture, because ActCommandPanel then
            // takes the normal picture for it.
            if (normal.wKind != PSKIND_PICTURE || (hover.wKind != PSKIND_PICTURE && !(item.dwFlags & 1))) {
                ReportScrn(lpRecord, "需要图示图像档案。"_cp936);
                return 0;
            }
            if (item.byCursor >= 12) {
                ReportScrn(lpRecord, Detail());
                return 0;
            }
            if (!CheckConditions(item.aConditions, 4, nullptr, 0)) continue;
            auto* a = reinterpret_cast<ACTCMDPANEL*>(CreateAction(ACTST_CMDPANEL));
            if (!a) break;
            // The icon's place goes into the action's copy only: the game data stays as loaded.
            normal.nX = hover.nX = icon.nX;
            normal.nY = hover.nY = icon.nY;
            PutSetting(item.abyNormal, normal);
            PutSetting(item.abyHover, hover);
            std::memcpy(a->abyItem, &item, sizeof item);
            a->byIcon = static_cast<uint8_t>(n);
            a->byHover = 0;
            a->wCounter = 0;
            break;
        }
    }
    return 1;
}

void SetupBackgroundAndMusic(const SCRN_RECORD* r) {
    const PICTURESETTING bg = SettingAt(r->abyBackground);
    // A background is taken by kind 2 alone, with bit 0 of the flags clear. Otherwise the present
    // background action is left as it is, since SetupScrnActions does not delete it.
    if (r->nKind == 2 && !(r->byFlags & 1) && bg.wKind != 0 && bg.dwHandle != kNone) {
        if (ACTION* a = GetAction(ACTST_BACKGROUND)) {
            a->lpfnOnDelete = ACTCB_ONDELETEBGDWORK;
            std::memset(a->abyWork, 0, sizeof a->abyWork);
            auto* b = reinterpret_cast<ACTBACKGROUND*>(a);
            b->byFits = 1;
            PutSetting(b->abySetting, bg);
        }
    }
    // Kinds 2 and 3 may change the music unless bit 1 is set. A stop order needs no sound number,
    // so -1 rules out only the other kinds of setting.
    if ((r->nKind == 2 || r->nKind == 3) && !(r->byFlags & 2) && r->music.wKind != 0 &&
        (r->music.wKind == SNDSET_STOP || r->music.nSound != -1))
        orderPlaySound(GetSoundChannel(SNDCHNL_SCREEN), &r->music, &r->musicFade);
}

// The frameless-message flag: the record's own group B has a message rectangle and no frame.
int FramelessOf(const SCRN_RECORD* r, uint32_t* lpFlag) {
    bool rect = false, frame = false;
    const int ok = WalkParts(r->nGroupB, [&](const SCRN_PART& part) {
        if (part.byType == 1) rect = true;
        if (part.byType == 0) frame = true;
        return true;
    });
    *lpFlag = rect && !frame ? 1 : 0;
    return ok;
}

const char* KindName(int32_t nKind) {
    switch (nKind) {
        case 1: return "版面画面"_cp936;
        case 2: return "指令输入画面"_cp936;
        case 3: return "地图选择画面"_cp936;
        case 4: return "个人资料画面"_cp936;
        default: return nullptr;
    }
}

}  // namespace

const char* GetScrnName(const uint8_t* lpRecord) {
    if (!lpRecord) return nullptr;
    const VBUFFER* names = GetGameBlock(GF_BLOCK_SCRN_SCRNNAME);
    uint32_t len = 0;
    const uint8_t* p = names ? GetBlockItem(names, Rec(lpRecord)->dwName, &len) : nullptr;
    // The text begins after four bytes and must end with a zero inside the item; otherwise a
    // reader of the string would run past it. A 4-byte item has no text and gives null.
    if (!p || len <= 4 || !std::memchr(p + 4, 0, len - 4)) return nullptr;
    return reinterpret_cast<const char*>(p + 4);
}

int ChangeScrn(uint32_t dwNumber) {
    SCRN_STATE* level = GetCurrentScrnState();
    const VBUFFER* block = GetGameBlock(GF_BLOCK_SCRN_SCRN);
    // These cases answer 0 without a message; the later failures are reported.
    if (!level || !block || dwNumber >= block->dwCount) return 0;
    uint32_t len = 0;
    const uint8_t* rec = GetBlockItem(block, dwNumber, &len);
    if (!rec || len < SCRN_RECORD_BYTES) {
        ReportScrn(nullptr, Detail());
        return 0;
    }
    const SCRN_RECORD* r = Rec(rec);
    if (const char* kind = KindName(r->nKind)) {
        DebugLog(5, " # 画面构成种类：%s\n"_cp936, kind);
    } else {
        if (r->nKind == -1) DebugLog(5, "  画面构成种类：%s\n"_cp936, "未使用"_cp936);
        else DebugLog(5, "  画面构成种类：错误(%u)\n"_cp936, static_cast<uint32_t>(r->nKind));
        ReportScrn(rec, Detail());
        return 0;
    }
    const char* name = GetScrnName(rec);
    DebugLog(5, " # 画面构成名称：%s\n"_cp936, name ? name : "(null)");

    const uint8_t* source = rec;
    int32_t nBase = -1;
    // A base that can't be found is no error: the record's own contents are used and nBase stays
    // -1.
    if (r->byUseBase == 1) {
        if (const uint8_t* base = GetScrnRecord(r->nBase)) {
            source = base;
            nBase = r->nBase;
        }
    }
    uint8_t copy[SCRN_RECORD_BYTES];
    std::memcpy(copy, source, sizeof copy);
    auto* c = reinterpret_cast<SCRN_RECORD*>(copy);
    c->nKind = r->nKind;
    c->byFlags = r->byFlags;
    c->nBase = nBase;
    // The copy starts as the base. The record's own bytes 212 to 295 and from 416 to the end are
    // then laid over it, so the base supplies what lies before 212 and from 296 to 415, apart from
    // the kind, flags and base number set above. Without a base both copies change nothing. The
    // offsets follow the layout of SCRN_RECORD and have to change with it.
    std::memcpy(copy + 212, rec + 212, 296 - 212);
    std::memcpy(copy + 416, rec + 416, SCRN_RECORD_BYTES - 416);
    // With a base, a group stays only if its keep byte is exactly 1. Otherwise its head becomes
    // -2, an empty chain to WalkParts, and the data used with it is cleared too: the labels with
    // A, the button picture with B.
    if (nBase != -1) {
        if (r->byKeepA != 1) {
            c->nGroupA = kLinkEnd;
            std::memset(c->aszLabels, 0, sizeof c->aszLabels);
        }
        if (r->byKeepB != 1) {
            c->nGroupB = kLinkEnd;
            PutSetting(c->abyButton, EmptySetting());
        }
        if (r->byKeepC != 1) {
            c->nGroupC = kLinkEnd;
            c->dwGroupCKept = 0;
        }
    }
    uint32_t frameless = 0;
    // Reads the record's own group B, not the merged one, so a base's group B has no say in the
    // flag.
    if (!FramelessOf(r, &frameless)) {
        ReportScrn(rec, Detail());
        return 0;
    }
    // Up to here a failure leaves the level's composition as it was. From here the new record
    // stays stored even if the setup fails.
    std::memcpy(level->abyScrnRecord, copy, sizeof copy);
    level->dwFrameless = frameless;
    return SetupScrnActions(level->abyScrnRecord);
}

int SetupScrnActions(const uint8_t* lpRecord) {
    if (!lpRecord) return 0;
    // Without this, widgets that the new record lacks would stay on from the last composition.
    for (uint16_t s : {ACTST_PARTS_A, ACTST_PARTS_B, ACTST_PARTS_C, ACTST_CMDPANEL, ACTST_WIDGET}) DeleteAction(s);
    const SCRN_RECORD* r = Rec(lpRecord);
    SetupBackgroundAndMusic(r);
    if (!SetupGroupA(r)) {
        ReportScrn(lpRecord, Detail());
        return 0;
    }
    if (!SetupGroupB(r, lpRecord)) return 0;
    if (!SetupGroupC(r)) {
        ReportScrn(lpRecord, Detail());
        return 0;
    }
    if (ACTION* profile = ProfileAction()) {
        if (ACTWIDGET* w = Widget(8, 0, 0)) {
            w->nOwner = GetProfileCharacter(profile);
            std::memcpy(w->abySetting, r->abyProfile, sizeof w->abySetting);
        }
    }
    return SetupCommandIcons(r, lpRecord);
}

void InitIconLabel(PICTURESETTING* lpSetting, uint32_t dwHandle, int32_t x, int32_t y, uint32_t dwType) {
    if (!lpSetting) return;
    *lpSetting = EmptySetting();
    lpSetting->dwHandle = dwHandle;
    lpSetting->wKind = PSKIND_PICTURE197;
    lpSetting->nX = static_cast<int16_t>(x);
    lpSetting->nY = static_cast<int16_t>(y);
    lpSetting->nSrcX = 0;
    // Types start at 3 and each has a row 24 pixels high: type 3 gives 0, type 4 gives 24 and type
    // 7 gives 96.
    lpSetting->nSrcY = static_cast<int16_t>(24 * static_cast<int32_t>(dwType) - 72);
    lpSetting->wWidth = 48;
    lpSetting->wHeight = 24;
    lpSetting->wZoomX = lpSetting->wZoomY = 100;
    lpSetting->bySlot = 118;
}

// Lays out a memo parameter's text in a text slot and answers its index, or -1 when the parameter
// is not one of the twelve memos. The colours come from the current composition, so that must
// already be stored in the state.
int32_t DrawCommandLabel(const LABELSOURCE* lpSource, const PICTURESETTING* lpSetting) {
    if (!lpSource || !lpSetting) return -1;
    const PARAMDEF* def = nullptr;
    int64_t index = -1;
    if (lpSource->dwKind == 1) {
        def = GetPlayerParamDef(lpSource->dwParam);
        // Memos are player parameters 52 to 63 or character parameters 44 to 55. Player 55 gives
        // index 3 and so text slot 21, and character 47 gives the same, so the two share a slot.
        // The 64-bit type keeps a number below the first memo negative instead of wrapping round.
        index = int64_t{lpSource->dwParam} - 52;
    } else if (lpSource->dwKind == 2) {
        def = GetCharParamDef(lpSource->dwParam);
        index = int64_t{lpSource->dwParam} - 44;
    }
    if (!def || ParamDefType(def) != PARAMTYPE_MEMO || index < 0 || index > 11) return -1;
    PARAMREF ref{};
    ref.byKind = static_cast<uint8_t>(lpSource->dwKind == 1 ? PARAMKIND_PLAYER : PARAMKIND_CHARACTER);
    ref.byAddressing = PARAMADDR_SINGLE;
    ref.dwNumber = lpSource->dwParam;
    ref.dwCharacter = static_cast<uint32_t>(lpSource->nOwner);
    ref.dwRangeEnd = kNone;
    const char* text = GetMemoParamText(&ref);
    const uint8_t* scrn = GetCurrentScrn();
    const SCRN_STATE* level = GetCurrentScrnState();
    uint32_t colours[2];
    GetScrnColourPair(scrn, lpSetting->abyTextAttr[0], &colours[0], &colours[1]);
    uint8_t pair[8];
    std::memcpy(pair, colours, sizeof pair);
    const MSGRECT box{0, 0, 528, 96};
    const uint32_t slot = 18 + static_cast<uint32_t>(index);
    LayoutTextSlot(text ? text : "", &box, lpSetting->abyTextAttr[0], 2, lpSetting->abyTextAttr[2], 5,
                   level ? static_cast<int32_t>(level->dwScrn) : 0, GetScrnSystemGraphic(scrn), pair, slot);
    FinishMessagePage(GetTextSlotPage(slot));
    return static_cast<int32_t>(index);
}

// Draws the whole picture at the setting's position; the setting's own source rectangle and zoom
// are not used.
void DrawScreenPart(ACTION*, const PICTURESETTING* s, uint32_t dwSlot) {
    if (!s || !IsPictureKind(s->wKind)) return;
    const PICTURE_SLOT* slot = LoadPictureEntry(s->dwHandle, PICFLAG_BASE);
    if (!slot) return;
    AddSpritePrim(dwSlot, s->dwHandle, s->nX, s->nY, slot->width, slot->height, 0, 0, slot->width, slot->height, 255, 0,
                  0, 0, 0);
    // Inserted after the picture, so drawn under it.
    if (slot->frameLeft < slot->frameRight && slot->frameTop < slot->frameBottom) {
        // The frame is relative to the picture: left 10 and right 110 fill 100 pixels from nX +
        // 10. With an empty frame the second surface, if there is one, is drawn instead.
        AddFillPrim(s->nX + slot->frameLeft, s->nY + slot->frameTop, slot->frameRight - slot->frameLeft,
                    slot->frameBottom - slot->frameTop, slot->frameColour, dwSlot);
    } else if (slot->second) {
        if (SPRITEPRIM* p = AddSpritePrim(dwSlot, s->dwHandle, s->nX, s->nY, slot->width, slot->height, 0, 0,
                                          slot->width, slot->height, TransparencyToAlpha(50), 0, 0, 0, 0))
            p->bySurface = 1;
    }
}

int OnDeleteBgdWork(ACTION*) { return 0; }

int32_t GetProfileCharacter(const ACTION* lpProfile) {
    int32_t chr = -1;
    if (lpProfile) std::memcpy(&chr, lpProfile->abyWork, 4);
    return chr;
}

namespace {

void PartGroup(ACTWALK* lpWalk, uint32_t bHidden, uint32_t dwSlot) {
    if (bHidden) return;
    auto* g = reinterpret_cast<ACTSCREENPART*>(lpWalk->lpCurrent);
    const PICTURESETTING s = SettingAt(g->abySetting);
    DrawScreenPart(lpWalk->lpCurrent, &s, dwSlot);
}

// 0 without an active task, so the tests for states 5 and 303 fail and nothing is drawn.
uint32_t ActiveState() { return g_lpActiveTask ? g_lpActiveTask->dwState : 0; }

}  // namespace

void ActScreenPartA(ACTWALK* lpWalk) { PartGroup(lpWalk, g_bHidePartsA, 111); }
void ActScreenPartB(ACTWALK* lpWalk) { PartGroup(lpWalk, g_bHidePartsB, 117); }
void ActScreenPartC(ACTWALK* lpWalk) { PartGroup(lpWalk, g_bHidePartsC, 114); }

void ActCommandPanel(ACTWALK* lpWalk) {
    if (ActiveState() != 5) return;
    auto* a = reinterpret_cast<ACTCMDPANEL*>(lpWalk->lpCurrent);
    CMDITEM item;
    std::memcpy(&item, a->abyItem, sizeof item);
    const PICTURESETTING normal = SettingAt(item.abyNormal);
    PICTURESETTING s;
    if (a->byHover) {
        s = SettingAt(item.abyHover);
        if (item.dwFlags & 1) {
            // The hover look borrows the normal picture and its source rectangle, but keeps its
            // own position, zoom and other flags. The animated bit goes with the picture, since
            // the cells are cut from it.
            s.dwHandle = normal.dwHandle;
            s.wKind = normal.wKind;
            s.nSrcX = normal.nSrcX;
            s.nSrcY = normal.nSrcY;
            s.wWidth = normal.wWidth;
            s.wHeight = normal.wHeight;
            s.wFlags = static_cast<uint16_t>((s.wFlags & ~PSFLAG_ANIMATED) | (normal.wFlags & PSFLAG_ANIMATED));
        }
        if (item.dwFlags & 2) {
            s.wFlags |= PSFLAG_CENTREZOOM;
            s.wZoomX = s.wZoomY = 120;
        }
        s.bySlot = 121;
    } else {
        s = normal;
        s.bySlot = 120;
    }
    CELLRECT cell{};
    // The counter returned is stored for the next call, so the animation goes on from where it
    // stood; the cell then replaces the source rectangle in the local copy only.
    a->wCounter = GetAnimCellRect(&cell, &s, a->wCounter);
    s.nSrcX = static_cast<int16_t>(cell.nX);
    s.nSrcY = static_cast<int16_t>(cell.nY);
    s.wWidth = static_cast<uint16_t>(cell.nWidth);
    s.wHeight = static_cast<uint16_t>(cell.nHeight);
    AddPictureSprite(s.nX, s.nY, &s);
}

void ActTitleButtons(ACTWALK* lpWalk) {
    if (ActiveState() != 303) return;
    auto* t = reinterpret_cast<ACTTITLE*>(lpWalk->lpCurrent);
    const PICTURESETTING s = SettingAt(t->abySetting);
    if (s.wKind == 0 || s.dwHandle == kNone) return;
    AddSpritePrim(1, s.dwHandle, 0, 0, 640, 480, 0, 0, 640, 480, 255, 0, 0, 0, 0);
    // The sheet holds the 640 by 480 background with the button strips under it, at rows 480 and
    // 528. Each strip is two images of 320 side by side, and a hovered button takes the right one,
    // from x 320.
    AddSpritePrim(2, s.dwHandle, 160, 312, 320, 48, t->abyHover[0] ? 320 : 0, 480, 320, 48, 255, 0, 0, 0, 0);
    AddSpritePrim(2, s.dwHandle, 160, 372, 320, 48, t->abyHover[1] ? 320 : 0, 528, 320, 48, 255, 0, 0, 0, 0);
}
