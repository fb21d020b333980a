/*
 * Runs the map selection screen: reads a map's picture, spot record and sprites, shows them,
 * follows the mouse and turns a pick into a stored number, a scheduled event or another map. An
 * event command or the clock enters through CallMapScreen, which loads the map, fills the screen
 * action and can push a task frame. MapScreenState then advances the active task one step per call
 * until the pick is wound up. Spot lookups go through two file-wide arrays that the latest reading
 * rewrites, so they describe one map at a time. The record behind each handle belongs to the
 * screen action once that is filled.
 */
#include "engine/map_screen.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "display/input_state.h"
#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "engine/buffered_data.h"
#include "engine/condition.h"
#include "engine/engine_hooks.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/screen_commands.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/app_exit.h"
#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "foundation/folders.h"
#include "foundation/str_util.h"
#include "media/sound_channel.h"
#include "gamedata/calendar.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "platform/display_device.h"
#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/input_screens.h"
#include "presentation/picture_file.h"
#include "presentation/picture_slot.h"
#include "presentation/screen_snapshot.h"
#include "presentation/scrn_record.h"
#include "presentation/standins.h"
#include "presentation/text_window.h"

namespace {

// Indexed by the map's area number, like g_ResolvedSpots: the first holds a working copy of the
// spot record, the second the spot number to act on, or -1 where the area cannot be picked.
uint8_t g_WorkSpots[MAPSPOT_COUNT][SPOT_RECORD_SIZE];
int32_t g_ResolvedSpots[MAPSPOT_COUNT];
uint32_t g_dwLastMapPicture = 0xFFFFFFFFu;
uint32_t g_dwLastSprites = 0;  // the sprite slots the last reading filled, one bit each
// Meaningful just after CallMapScreen has returned 2; CmdCallMapScreen stores it at once.
int32_t g_nPickedSpot = -1;
uint32_t g_dwMapReads = 0;
// Owns the record buffers. Actions keep the handle, and 0 stands for no record.
std::map<uint32_t, std::vector<uint8_t>> g_MapRecords;
uint32_t g_dwNextMapRecord = 1;

const char* const kCallerCommand = "事件命令“叫出地图画面”"_cp936;
const char* const kCallerClock = "指令行程表“地图移动画面”"_cp936;

int32_t I32(const uint8_t* p) { return LoadI32(p); }
uint32_t SpotKind(const uint8_t* s) { return LoadU32(s); }
uint16_t SpotFlags(const uint8_t* s) { return LoadU16(s + 4); }

// Sets bit 0 of the flags at byte 4, so IsMapSpotUsable rejects the blank record.
void EmptySpot(uint8_t* s) {
    std::memset(s, 0, SPOT_RECORD_SIZE);
    s[4] = 1;  // disabled
}

// Each area takes 152 bytes after a 4-byte head and starts with left, top, right, bottom; area 2
// begins at 4 + 304 = 308. A rectangle of zeros counts as absent because both comparisons are
// strict, which is how ResolveMapSpots drops an area.
int SpotAreaPresent(const uint8_t* lpRecord, uint32_t i) {
    const uint8_t* a = lpRecord + 4 + 152 * i;
    return I32(a) < I32(a + 8) && I32(a + 4) < I32(a + 12);
}

const char* SpotNameOf(const uint8_t* lpSpot) {
    return GetBlockItemText(&g_GameDataBlock[GF_BLOCK_SCRN_SPOTNAME], LoadU32(lpSpot + 12));
}

// A spot number of the composition looked up: the record, or NULL for -1 or one past the block.
const uint8_t* SpotOf(int32_t nSpot) { return nSpot < 0 ? nullptr : GetSpotRecord(static_cast<uint32_t>(nSpot)); }

// Looks at the top frame only: while a frame of another kind lies above the map's, this gives null
// and callers treat the map as not called from the clock.
TASK_FRAME* MapFrame() {
    TASK_FRAME* f = GetTopFrame(g_lpActiveTask);
    return f && f->dwKind == TASKFRAME_MAP ? f : nullptr;
}
uint8_t* FrameBytes(TASK_FRAME* f) { return reinterpret_cast<uint8_t*>(f); }

void SetPlayMode(uint32_t dwMode) {
    if (PLAYDATA* p = GetPlayData()) p->dwPlayMode = dwMode;
}

// The map picture's base surface, as much as fits 640x480, into system surface 2.
void CopyMapToSnapshot(uint32_t dwPicture) {
    const PICTURE_SLOT* slot = GetPictureSlot(dwPicture);
    DisplaySurface* dst = GetSystemDisplaySurface(2);
    if (!slot || !slot->base || !dst) return;
    // Clips without scaling: an 800x400 picture copies 640x400 from its top left corner.
    const int32_t w = std::min<int32_t>(slot->width, 640), h = std::min<int32_t>(slot->height, 480);
    if (w <= 0 || h <= 0) return;
    const DisplayRect r{0, 0, w, h};
    SurfaceBlt(dst, &r, slot->base, &r, 0);
}

ACTMAPSCREEN* MapAction() { return reinterpret_cast<ACTMAPSCREEN*>(FindAction(ACTST_MAPSCREEN)); }

void LostMap() { ErrorExit(1, "失去地图画面资讯。"_cp936, "地图画面"_cp936); }

}  // namespace

const uint8_t* GetWorkingSpot(uint32_t i) { return i < MAPSPOT_COUNT ? g_WorkSpots[i] : nullptr; }
int32_t GetResolvedSpot(uint32_t i) { return i < MAPSPOT_COUNT ? g_ResolvedSpots[i] : -1; }

// Handles count up from 1, and the second increment skips 0 when the counter wraps, since 0 means
// no record. The buffer starts zeroed.
uint32_t NewMapRecord() {
    uint32_t h = g_dwNextMapRecord++;
    if (h == 0) h = g_dwNextMapRecord++;
    g_MapRecords[h].assign(MAP_RECORD_SIZE, 0);
    return h;
}

// The pointer holds until this record is freed; adding or erasing other records does not move it,
// as map nodes stay in place and the buffer is not resized here.
uint8_t* GetMapRecordData(uint32_t dwHandle) {
    auto it = dwHandle ? g_MapRecords.find(dwHandle) : g_MapRecords.end();
    return it == g_MapRecords.end() ? nullptr : it->second.data();
}

void FreeMapRecord(uint32_t dwHandle) {
    if (dwHandle) g_MapRecords.erase(dwHandle);
}

// Serves both as the action's delete callback and as a direct call before CallMapScreen reuses the
// action. Zeroing the handle makes a second call do nothing.
int FreeMapData(ACTION* lpAction) {
    auto* m = reinterpret_cast<ACTMAPSCREEN*>(lpAction);
    if (m) {
        FreeMapRecord(m->dwMapRecord);
        m->dwMapRecord = 0;
    }
    return 1;
}

// Actions refer to the callback by the id ACTCB_FREEMAPDATA, so it has to be installed before an
// action carrying that id is deleted.
void InstallMapScreen() { SetActionCallback(ACTCB_FREEMAPDATA, FreeMapData); }

// Usable means that flag bit 0 is clear and the four conditions from byte 32 on hold. The answer
// depends on the game state at the time of the call.
int IsMapSpotUsable(const uint8_t* s) {
    if (!s || (SpotFlags(s) & 1)) return 0;
    return CheckConditions(reinterpret_cast<const CONDITION*>(s + 32), 4, nullptr, 0) ? 1 : 0;
}

// The region holds one byte per pixel, row by row, whose value is the area number: x = 3, y = 2
// reads byte 2 * MAP_REGION_WIDTH + 3. Negative positions must be refused before the casts to
// unsigned. A missing region or a value past the last area gives MAPSPOT_NONE.
uint32_t MapSpotAt(const uint8_t* lpRegion, int32_t x, int32_t y) {
    if (!lpRegion || x < 0 || y < 0 || x >= static_cast<int32_t>(MAP_REGION_WIDTH) ||
        y >= static_cast<int32_t>(MAP_REGION_HEIGHT))
        return MAPSPOT_NONE;
    const uint8_t v = lpRegion[static_cast<uint32_t>(y) * MAP_REGION_WIDTH + static_cast<uint32_t>(x)];
    return v < MAPSPOT_COUNT ? v : MAPSPOT_NONE;
}

// Takes left, top, right, bottom. Empty or reversed rectangles fail, as do corners outside 16
// bits; the extents are subtracted in 64 bits so that they cannot overflow. A span from -32768 to
// 32767 is 65535 and still passes.
int MapAreaDrawable(const int32_t* a) {
    if (!(a[0] < a[2] && a[1] < a[3])) return 0;
    for (int i = 0; i < 4; ++i)
        if (a[i] < INT16_MIN || a[i] > INT16_MAX) return 0;
    return int64_t{a[2]} - a[0] <= UINT16_MAX && int64_t{a[3]} - a[1] <= UINT16_MAX;
}

// Keeps the caption away from the mouse: with the mouse at y = 100 a window at 24 moves to 432,
// and with it at 400 a window at 432 moves to 24. Between 120 and 359 the row stays as it is, so
// the caption does not flip back and forth around the middle.
int16_t MapCaptionRow(int16_t nWindowY, int32_t nMouseY) {
    if (nMouseY < 120 && nWindowY < 240) return 432;
    if (nMouseY >= 360 && nWindowY >= 240) return 24;
    return nWindowY;
}

// Matches each area of the record with the spot number the screen gives it and returns how many
// can be picked. Every entry is reset first, so nothing of the previous map survives. An area
// whose spot is missing, unusable or a bad link also loses its rectangle in lpRecord, so the
// caller's copy is changed too.
uint32_t ResolveMapSpots(const uint8_t* lpScrn, uint8_t* lpRecord) {
    uint32_t usable = 0;
    for (uint32_t i = 0; i < MAPSPOT_COUNT; ++i) {
        g_ResolvedSpots[i] = -1;
        EmptySpot(g_WorkSpots[i]);
        if (!SpotAreaPresent(lpRecord, i)) continue;
        const int32_t nSpot = I32(lpScrn + SCRN_OFS_MAP_SPOTS + 4 * i);
        const uint8_t* s = SpotOf(nSpot);
        if (s) std::memcpy(g_WorkSpots[i], s, SPOT_RECORD_SIZE);
        if (s && IsMapSpotUsable(s)) {
            if (SpotKind(s) == 3) {
                // A link takes the linked spot's work, one step only, keeping its own name.
                const int32_t nLinked = I32(s + 20);
                const uint8_t* t = SpotOf(nLinked);
                // The target must exist, differ from the link, not be a link itself and be usable
                // in its own right; this rules out loops and chains.
                if (t && t != s && SpotKind(t) != 3 && IsMapSpotUsable(t)) {
                    std::memcpy(g_WorkSpots[i], t, SPOT_RECORD_SIZE);
                    // Bytes 12 to 15 hold the name number, so the link shows its own name while
                    // the resolved number is the linked spot's.
                    std::memcpy(g_WorkSpots[i] + 12, s + 12, 4);
                    g_ResolvedSpots[i] = nLinked;
                    ++usable;
                    continue;
                }
                DebugLog(5, " # 地图据点的动作内容不正确。\n  # (选择时进行与其他地图据点相同的动作)\n  # 地图据点名称：%s\n"_cp936,
                         t ? SpotNameOf(t) : "");
            } else {
                g_ResolvedSpots[i] = nSpot;
                ++usable;
                continue;
            }
        }
        // Reached by an absent or unusable spot and by a rejected link; the good cases have left
        // through continue. Clearing the 16 rectangle bytes makes SpotAreaPresent false for this
        // area.
        EmptySpot(g_WorkSpots[i]);
        std::memset(lpRecord + 4 + 152 * i, 0, 16);
    }
    return usable;
}

// Needs lpRecord to have room for MAP_RECORD_SIZE bytes. Refuses a null screen, a screen of
// another kind or one without a map picture, and returns 0 on failure. lpOut is optional and is
// written on success only.
int LoadMapImage(const uint8_t* lpScrn, uint8_t* lpRecord, MAPLOADRESULT* lpOut, const char* lpszCaller) {
    const char* caller = lpszCaller ? lpszCaller : "";
    if (!lpScrn || LoadU32(lpScrn) != SCRN_KIND_MAP || LoadU16(lpScrn + SCRN_OFS_MAP_PICTURE_KIND) != 2 ||
        LoadU32(lpScrn + SCRN_OFS_MAP_PICTURE) == 0xFFFFFFFFu) {
        ErrorExit(ERRID_GAMESETTING, "尚未设定有效的地图选择画面。"_cp936, caller);
        return 0;
    }
    const uint32_t dwPicture = LoadU32(lpScrn + SCRN_OFS_MAP_PICTURE);
    if (PICTURE_SLOT* slot = GetPictureSlot(dwPicture)) AcquirePicture(slot, dwPicture, PICFLAG_BASE, 1);
    // Counted before the file is opened, so a reading that fails later is included.
    ++g_dwMapReads;
    const char* name = GetResourceFileName(dwPicture);
    char path[260] = {};
    if (!name || !ResolveResourcePath(path, name)) {
        ErrorExit(ERRID_OPEN, name ? name : "", "");
        return 0;
    }
    FILEIMAGE* image = LoadFileImage(path);
    uint32_t usable = 0;
    const int bRead = ReadMapImage(image, lpScrn, lpRecord, &usable, path, caller);
    // Freed before the result is tested, so both outcomes release the image.
    FreeFileImage(image);
    if (!bRead) return 0;
    if (lpOut) *lpOut = MAPLOADRESULT{dwPicture, usable};
    return 1;
}

// Copies the map record out of the image, reloads the spot sprites and resolves the spots. Nothing
// is changed when the record entry is missing or too short. The image stays the caller's.
int ReadMapImage(FILEIMAGE* image, const uint8_t* lpScrn, uint8_t* lpRecord, uint32_t* lpUsable, const char* path,
                 const char* lpszCaller) {
    uint32_t size = 0;
    const uint8_t* entry = image ? FindFileImageEntry(image, MAP_RECORD_ENTRY, &size) : nullptr;
    if (!entry || size < MAP_RECORD_SIZE) {
        ErrorExit(ERRID_NOTMAPFILE, "地图画像处理"_cp936, lpszCaller ? lpszCaller : "");
        return 0;
    }
    std::memcpy(lpRecord, entry, MAP_RECORD_SIZE);
    g_dwLastSprites = 0;
    for (uint32_t i = 0; i < MAPSPOT_COUNT; ++i) {
        PICTURE_SLOT* slot = GetPictureSlot(MAP_SPRITE_HANDLE | i);
        if (!slot) continue;
        // Emptied even if this map has no sprite for the area; otherwise the previous map's sprite
        // would remain in the slot.
        FreePictureSlot(slot);
        uint32_t n = 0;
        if (const uint8_t* sprite = FindFileImageEntry(image, MAP_SPRITE_ENTRY + i, &n)) {
            FitQGSSurface(slot, sprite, n, path, 0);
            if (slot->base) {
                slot->flags |= PICFLAG_BASE;
                // ReloadMap later checks exactly the slots marked here. The mask has 32 bits,
                // which limits the number of areas it can cover.
                g_dwLastSprites |= 1u << i;
            }
            slot->handle = MAP_SPRITE_HANDLE | i;
        }
    }
    const uint32_t usable = ResolveMapSpots(lpScrn, lpRecord);
    if (lpUsable) *lpUsable = usable;
    return 1;
}

namespace {
CALLMAPSCREENFN g_lpfnCallMapForTest = nullptr;
}  // namespace

// Returns the function set before, so a test can put it back; null brings the normal path of
// CallMapScreen back.
CALLMAPSCREENFN SetCallMapScreenForTest(CALLMAPSCREENFN lpfn) {
    const CALLMAPSCREENFN previous = g_lpfnCallMapForTest;
    g_lpfnCallMapForTest = lpfn;
    return previous;
}

// Null c means the call comes from the clock, otherwise c is the event command. Returns 0 on
// failure, 1 when the screen is set up, and 2 when the single usable spot was taken without
// showing it. Without bPush the existing task frame is kept, as when one map leads to another.
int CallMapScreen(const uint8_t* c, uint32_t dwScrn, int bPush) {
    if (g_lpfnCallMapForTest) return g_lpfnCallMapForTest(c, dwScrn, bPush);
    const char* caller = c ? kCallerCommand : kCallerClock;
    CheckDrawSurfaces();
    const uint8_t* scrn = GetScrnRecord(static_cast<int32_t>(dwScrn));
    if (!scrn) {
        DebugTrace("%s：指定的地图编号不正确。\n"_cp936, caller);
        return 0;
    }
    // Until the action takes the handle below, each early return has to free the record itself.
    const uint32_t hRecord = NewMapRecord();
    MAPLOADRESULT loaded{};
    if (!LoadMapImage(scrn, GetMapRecordData(hRecord), &loaded, caller)) {
        FreeMapRecord(hRecord);
        return 0;
    }
    g_dwLastMapPicture = loaded.dwPicture;
    if (loaded.dwUsable == 0) DebugTrace("%s：没有有效的地图据点。\n"_cp936, caller);
    if (c) {
        const PARAMREF target = OperandRef(c + 12);
        // The shortcut needs bit 0 of byte 26, a valid number parameter as target and exactly one
        // usable spot. With one usable spot the loop below finds a single entry that is not -1.
        if ((c[26] & 1) && GetParamValuePtr(PARAMTYPE_NUMBER, &target) && loaded.dwUsable == 1) {
            FreeMapRecord(hRecord);
            g_nPickedSpot = -1;
            for (uint32_t i = 0; i < MAPSPOT_COUNT; ++i)
                if (g_ResolvedSpots[i] >= 0) g_nPickedSpot = g_ResolvedSpots[i];
            return 2;
        }
    }
    RedrawAllActions(0, 0, 0);
    auto* m = MapAction();
    // The old record must go before the memset below wipes its handle, or the buffer would stay in
    // g_MapRecords with nobody to free it.
    if (m) FreeMapData(reinterpret_cast<ACTION*>(m));
    else m = reinterpret_cast<ACTMAPSCREEN*>(CreateAction(ACTST_MAPSCREEN));
    if (!m) {
        FreeMapRecord(hRecord);
        return 0;
    }
    std::memset(reinterpret_cast<uint8_t*>(m) + 12, 0, ACTION_SIZE - 12);
    reinterpret_cast<ACTION*>(m)->lpfnOnDelete = ACTCB_FREEMAPDATA;
    m->dwSurface = 2;
    m->nChosenEvent = -1;
    m->dwPicture = loaded.dwPicture;
    m->dwMapRecord = hRecord;
    m->byHovered = MAPSPOT_NONE;
    // All bits set marks the absence of a target; state 153 tests bytes 4 to 7 for this before
    // storing a number.
    std::memset(m->abyTarget, 0xFF, sizeof m->abyTarget);
    m->nCaptionEvent = -1;
    m->nCaptionString = -1;
    const char* caption = "";
    if (c) {
        // The operand is copied because the pick comes in a later step, when MapScreenState has
        // only the action to read it from.
        std::memcpy(m->abyTarget, c + 12, 12);
        m->nCaptionString = LoadI32(c + 4);
        if (const char* t = GetEvtString(-1, m->nCaptionString)) caption = t;
    }
    ShowCaptionItem(0, caption, 1);
    if (bPush) {
        TASK_FRAME f{};
        f.dwKind = TASKFRAME_MAP;
        f.dwRestoreState = TASKST_MAPSCREEN;
        const PLAYDATA* p = GetPlayData();
        SetFrameStamp(&f, p ? p->dwDate : 0, p ? p->wTime : 0);
        // Byte 14 records who called: 1 for the clock, 0 for a command. States 152 and 153 choose
        // their course by it.
        FrameBytes(&f)[14] = c ? 0 : 1;
        if (!PushTaskFrame(&f)) {
            QuestionBox(ERRID_JUMPDEPTH, "", "");
            // The record now belongs to the action, so it is left to the delete callback and not
            // freed here.
            DeleteAction(ACTST_MAPSCREEN);
            return 0;
        }
    }
    if (SCRN_STATE* s = GetCurrentScrnState()) s->dwScrn = dwScrn;
    EngineChangeScrn(dwScrn);
    CopyMapToSnapshot(loaded.dwPicture);
    GetSnapshotAction();
    return 1;
}

// A failed call gives EVRET_PUMP and leaves the task state alone. A spot taken without the screen
// is stored in the operand at byte 12 and the event goes on at once; otherwise the task changes to
// the map state.
int CmdCallMapScreen(const uint8_t* c) {
    const int r = CallMapScreen(c, LoadU32(c + 8), 1);
    if (r == 0) return EVRET_PUMP;
    if (r == 2) {
        const PARAMREF target = OperandRef(c + 12);
        SetNumberParam(&target, IndexToNumber(g_nPickedSpot));
        return EVRET_NEXT;
    }
    if (g_lpActiveTask) g_lpActiveTask->dwState = TASKST_MAPSCREEN;
    return EVRET_DISPATCH;
}

void ReloadMap(uint32_t dwPicture) {
    // Read again for another map, or when the map picture or a sprite the last reading filled has been
    // released since (an event's end frees the sprites even while the picture stays in use).
    const PICTURE_SLOT* slot = GetPictureSlot(dwPicture);
    bool bLost = !slot || !slot->base;
    for (uint32_t i = 0; i < MAPSPOT_COUNT && !bLost; ++i) {
        // Slots the last reading did not fill are passed over; an area that simply has no sprite
        // would otherwise force a new reading on every call.
        const PICTURE_SLOT* sprite = (g_dwLastSprites >> i & 1) ? GetPictureSlot(MAP_SPRITE_HANDLE | i) : nullptr;
        bLost = sprite && !sprite->base;
    }
    if (dwPicture == g_dwLastMapPicture && !bLost) return;
    g_dwLastMapPicture = dwPicture;
    const uint8_t* scrn = GetScrnRecord(static_cast<int32_t>(EngineGetCurrentScrn()));
    // The reading is wanted for the picture, the sprites and the two spot arrays, so the record
    // goes to a scratch buffer and the action's own record is not touched. Spot conditions are
    // checked again on the way.
    std::vector<uint8_t> scratch(MAP_RECORD_SIZE);
    LoadMapImage(scrn, scratch.data(), nullptr, "重新载入"_cp936);
}

// States 150 and 154 both lead to 151, which prepares input and cursor for 153; 150 also updates
// the menus. State 153 repeats until a pick changes the state, and 152 cleans up and decides where
// the task goes on. A state not handled here, or no active task, returns 0.
int MapScreenState() {
    TASK* t = g_lpActiveTask;
    if (!t) return 0;
    switch (t->dwState) {
        case 150:
            SetPlayMode(PLAYMODE_INPUTSCREEN);
            EngineUpdateMenusIfWindowed();
            t->dwState = 151;
            return 1;
        case 154:
            SetPlayMode(PLAYMODE_INPUTSCREEN);
            t->dwState = 151;
            return 1;
        case 151:
            EngineUpdateInput();
            EngineInitCursor(3);
            t->dwState = 153;
            return 1;
        case 153: {
            ACTMAPSCREEN* m = MapAction();
            if (!m || !GetPictureSlot(m->dwPicture)) {
                LostMap();
                return 0;
            }
            ReloadMap(m->dwPicture);
            // Looked up again so that no pointer from before the reload is used.
            m = MapAction();
            if (!m) return 0;
            const PICTURE_SLOT* slot = GetPictureSlot(m->dwPicture);
            const uint32_t hovered = MapSpotAt(slot ? slot->region : nullptr, g_Input.x, g_Input.y);
            m->byHovered = static_cast<uint8_t>(hovered);
            // The range test comes first because MAPSPOT_NONE must not index the array.
            const int bUsable = hovered < MAPSPOT_COUNT && g_ResolvedSpots[hovered] >= 0;
            if (ACTION* w = FindTextWindowAction(0)) {
                TEXTWINDOW tw;
                std::memcpy(&tw, w->abyWork, sizeof tw);
                tw.nY = MapCaptionRow(tw.nY, g_Input.y);
                const char* text = GetEvtString(m->nCaptionEvent, m->nCaptionString);
                // The command's own caption is the default, and a negative string number gives an
                // empty one. A usable spot under the mouse replaces it with its name unless flag
                // value 2 is set or the name is empty.
                if (m->nCaptionString < 0 || !text) text = "";
                if (bUsable && !(SpotFlags(g_WorkSpots[hovered]) & 2)) {
                    const char* name = SpotNameOf(g_WorkSpots[hovered]);
                    if (name && *name) text = name;
                }
                // The last argument tells whether the row lies in the upper half: row 24 gives
                // true, row 432 false.
                ShowCaptionItem(0, text, tw.nY < 240);
                std::memcpy(&tw, w->abyWork, sizeof tw);
            }
            if (bUsable && (g_Input.pressed & INPUT_DECIDE)) {
                PlaySystemSound(1);
                EngineUpdateInput();
                // The frame must be read before the pick is served, since its byte 14 decides
                // between the clock's handling by spot kind and the plain storing of a number.
                TASK_FRAME* f = MapFrame();
                const int bClock = f && FrameBytes(f)[14] != 0;
                const int32_t resolved = g_ResolvedSpots[hovered];
                if (bClock) {
                    const uint32_t kind = SpotKind(g_WorkSpots[hovered]);
                    if (kind == 1) {
                        const PLAYDATA* p = GetPlayData();
                        const uint32_t date = p ? p->dwDate : 0;
                        const uint16_t time = p ? p->wTime : 0;
                        // The search uses the resolved number, so a link finds the events of the
                        // spot it points to. If none fits the current date and time, the chosen
                        // event stays -1.
                        EVTSCHDL* e = SearchEventList(EVTLIST_MAPMOVE, -1, resolved, date, time);
                        if (e) {
                            m->nChosenEvent = static_cast<int32_t>(e->dwEvent);
                            SetEventNextRun(e->dwEvent, &date, &time, e->byRepeat);
                        } else {
                            DebugLog(5, "%s", "没有符合的地图移动事件：移至时刻确认。\n"_cp936);
                            m->nChosenEvent = -1;
                        }
                        t->dwState = TASKST_MAPSCREEN_END;
                    } else if (kind == 2) {
                        // Kind 2 opens the map screen named at byte 16 in place of this one. No
                        // frame is pushed, so the depth does not grow and the clock mark stays;
                        // the task restarts at 151 with the new map.
                        if (!CallMapScreen(nullptr, LoadU32(g_WorkSpots[hovered] + 16), 0)) {
                            t->dwState = TASKST_GAMEOVER;
                        } else {
                            EngineUpdateInput();
                            t->dwState = 151;
                        }
                        return 1;
                    } else {
                        if (kind == 3) DebugTrace("%s", "[W] SPOT_TYPE_SPOTLINK\n");
                        t->dwState = TASKST_MAPSCREEN_END;
                    }
                } else {
                    uint32_t n;
                    // Copied out because the byte array gives no promise of alignment for a 32-bit
                    // read.
                    std::memcpy(&n, m->abyTarget + 4, 4);
                    if (n != 0xFFFFFFFFu) {
                        const PARAMREF target = OperandRef(m->abyTarget);
                        SetNumberParam(&target, IndexToNumber(resolved));
                    }
                    t->dwState = TASKST_MAPSCREEN_END;
                }
            }
            return ServePanelButtons();
        }
        case 152: {
            EngineInitCursor(1);
            const ACTMAPSCREEN* m = MapAction();
            // Read before the actions from 400 to 499 are deleted, because the pointer may not
            // outlive that.
            const int32_t chosen = m ? m->nChosenEvent : -1;
            SetPlayMode(PLAYMODE_NORMAL);
            DeleteActionRange(400, 499);
            TASK_FRAME* f = MapFrame();
            const int bClock = f && FrameBytes(f)[14] != 0;
            // For a clock call with a valid event the frame is left on the stack, still carrying
            // TASKST_MAPSCREEN as its restore state. In the other cases it is popped.
            if (bClock && chosen >= 0 && GetEvtRecord(static_cast<uint32_t>(chosen))) {
                CallEvent(static_cast<uint32_t>(chosen));
                return 1;
            }
            if (f) PopTaskFrame();
            // Tested after the pop: an empty stack means no event is waiting, so the clock takes
            // over. Otherwise the current screen is set again and the event continues.
            if (bClock && t->nStackTop < 0) {
                t->dwState = TASKST_CLOCK;
            } else {
                const SCRN_STATE* s = GetCurrentScrnState();
                EngineChangeScrn(s ? s->dwScrn : 0);
                t->dwState = TASKST_EVENT;
            }
            return 1;
        }
        default: return 0;
    }
}

// Handles still held by actions find no record afterwards. A replacement set with
// SetCallMapScreenForTest stays in force.
void ResetMapScreenForTest() {
    g_MapRecords.clear();
    g_dwNextMapRecord = 1;
    g_dwLastMapPicture = 0xFFFFFFFFu;
    g_dwLastSprites = 0;
    g_nPickedSpot = -1;
    g_dwMapReads = 0;
    for (uint32_t i = 0; i < MAPSPOT_COUNT; ++i) {
        EmptySpot(g_WorkSpots[i]);
        g_ResolvedSpots[i] = -1;
    }
}

// Lets a test see whether ReloadMap really read the map again or returned early.
uint32_t GetMapReadCountForTest() { return g_dwMapReads; }
