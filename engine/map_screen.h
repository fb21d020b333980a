// The map screen: map files (the map record and the spot sprites), the spots of a map composition
// with their links and conditions, the map action and its record table, and the map-screen task
// states.
#pragma once

#include <cstdint>

struct ACTION;

inline constexpr uint32_t MAPSPOT_COUNT = 32;
inline constexpr uint32_t MAP_RECORD_SIZE = 4864;
inline constexpr uint32_t MAP_RECORD_ENTRY = 257;
inline constexpr uint32_t MAP_SPRITE_ENTRY = 259;
inline constexpr uint32_t MAPSPOT_NONE = 255;
inline constexpr uint32_t MAP_SPRITE_HANDLE = 0x80000000u;

// Map screen composition fields.
enum : uint32_t {
    SCRN_KIND_MAP = 3,
    SCRN_OFS_MAP_PICTURE = 212,
    SCRN_OFS_MAP_PICTURE_KIND = 216,
    SCRN_OFS_MAP_SPOTS = 600,
};

struct MAPLOADRESULT {
    uint32_t dwPicture;  // the map picture handle
    uint32_t dwUsable;   // usable spots
};

// Reads the map of a composition: 1, or 0 after an error box. The record buffer takes the 4864
// bytes of entry 257; the working spot records and resolved numbers are rebuilt.
int LoadMapImage(const uint8_t* lpScrn, uint8_t* lpRecord, MAPLOADRESULT* lpOut, const char* lpszCaller);
// The reading's steps after the file is in memory: the map record of entry 257 (missing or short:
// error 168), the spot sprites into their slots, the spots resolved. 1, or 0 after the box.
struct FILEIMAGE;
int ReadMapImage(FILEIMAGE* lpImage, const uint8_t* lpScrn, uint8_t* lpRecord, uint32_t* lpUsable,
                 const char* lpszPath, const char* lpszCaller);
// The spot records of a composition resolved against a map record (the reading's last step, on its
// own): unusable spots cleared in the record. Returns the usable count.
uint32_t ResolveMapSpots(const uint8_t* lpScrn, uint8_t* lpRecord);
// Present, not disabled, and its four conditions hold.
int IsMapSpotUsable(const uint8_t* lpSpot);
// The spot at a game pixel of a region plane (640x480 bytes), MAPSPOT_NONE when there is none.
uint32_t MapSpotAt(const uint8_t* lpRegion, int32_t x, int32_t y);
// An area the sprite primitive can hold: left < right, top < bottom, corners in i16, size in u16.
int MapAreaDrawable(const int32_t* lpArea);
// Where the caption window goes for the mouse row.
int16_t MapCaptionRow(int16_t nWindowY, int32_t nMouseY);

// The working state of the last reading.
const uint8_t* GetWorkingSpot(uint32_t i);  // 192 bytes, NULL outside 0..31
int32_t GetResolvedSpot(uint32_t i);        // -1 none

// The map record table: handles are never 0.
uint32_t NewMapRecord();
uint8_t* GetMapRecordData(uint32_t dwHandle);  // NULL for 0 or an unknown handle
void FreeMapRecord(uint32_t dwHandle);
// The map action's release callback (ACTCB_FREEMAPDATA).
int FreeMapData(ACTION* lpAction);

// 1 opened, 0 failed, 2 (with a command) exactly one usable spot to be stored without a screen.
int CallMapScreen(const uint8_t* lpCommand, uint32_t dwScrn, int bPush);
int CmdCallMapScreen(const uint8_t* lpCommand);
void ReloadMap(uint32_t dwPicture);
// The states 150-154 of the active task: 1 dispatch again, 0 yield.
int MapScreenState();
// Installs FreeMapData as the map action's callback.
void InstallMapScreen();

// Tests: what every call of CallMapScreen (command, clock, interpreter, load) reaches instead (NULL: the
// real one); returns the previous replacement.
using CALLMAPSCREENFN = int (*)(const uint8_t* lpCommand, uint32_t dwScrn, int bPush);
CALLMAPSCREENFN SetCallMapScreenForTest(CALLMAPSCREENFN lpfn);
// Tests: forget the records and the working state.
void ResetMapScreenForTest();
uint32_t GetMapReadCountForTest();
