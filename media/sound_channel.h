// The 100 sound channels: play orders carried out a tick later, fades of volume, pan and speed,
// the sound switch, the system sounds, the preload cache and the orders a save file keeps.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"
#include "gamedata/records.h"

class CWaveBase;

enum : uint16_t { SNDSET_NONE = 0, SNDSET_CDDA = 1, SNDSET_WAVE = 2, SNDSET_MIDI = 3, SNDSET_STOP = 4 };
enum : uint16_t {
    SNDCHNL_IDLE = 0,
    SNDCHNL_PLAYING = 1,
    SNDCHNL_CHANGE = 2,
    SNDCHNL_FADEOUT = 3,
    SNDCHNL_STOPWAIT = 4,
};
enum : uint16_t { SNDPLAYER_NONE = 0, SNDPLAYER_CD = 1, SNDPLAYER_WAVE = 2, SNDPLAYER_MIDI = 8 };
inline constexpr int SNDCHNL_MAX = 100;
inline constexpr int SNDCHNL_SCREEN = 63;
inline constexpr int SNDCHNL_SYSTEM = 64;
inline constexpr uint16_t SNDFLAG_LOOP = 1;
// Files up to this size are decoded once and kept in memory.
inline constexpr uint32_t SOUND_PRELOAD_MAX = 0x40000;

struct SNDCHNL {
    uint16_t wState;
    uint16_t wPlayer;
    SNDCHNL_PLAYODR current;
    void* lpPlayer;  // the channel's CWaveBase, or the global CD or MIDI player
    int32_t nDelay;
    uint16_t wPendingPlayer;
    uint16_t wForceRestart;
    SNDCHNL_PLAYODR pending;
    SNDCHNL_FADE fade;
    uint16_t wFadeLength;
    uint16_t wFadeStep;
    uint8_t byVolumeFrom, byVolumeTo;
    int8_t chPanFrom, chPanTo;
    uint8_t bySpeedFrom, bySpeedTo;
    uint16_t wInMemory;
    // What was applied last: where a new fade starts.
    uint8_t byVolumeNow;
    int8_t chPanNow;
    uint8_t bySpeedNow;
};

class CWaveStatic;
struct SOUNDCACHE {
    int bPrepared;
    CWaveStatic* lpWave;
};

extern SNDCHNL g_SoundChannel[SNDCHNL_MAX];
extern int g_bSoundOff;
// One entry per file-name number (made by the game preparation) and its count.
extern SOUNDCACHE* g_SoundCache;
extern uint32_t g_dwSoundCacheCount;
// The sound-order array: 100 orders, the buffer of save block 36.
extern VBUFFER g_SoundOrderSave;
// The chosen CD drive: 0..25 for A..Z, else the default CD device (written by the menu).
extern int32_t g_nCDDrive;

SNDCHNL* GetSoundChannel(int n);
// The cache entry (a SOUNDCACHE) of a file-name number while the cache exists, else NULL.
void* GetSoundEntry(uint32_t dwNumber);
int IsSoundPrepared(const void* lpEntry);
int orderPlaySound(SNDCHNL* lpChannel, const SNDCHNL_PLAYODR* lpOrder, const SNDCHNL_FADE* lpFade);
void SoundChannelUpdate();
void SoundStop(SNDCHNL* lpChannel);
void SoundStopAllChannels();
void StopAllSoundChannels();
void SoundRestartAllChannels();
void SaveSoundChannelOrders();
void LoadSoundChannelOrders();
void SoundChannelStart(SNDCHNL* lpChannel);
void SoundPlayCDDA(SNDCHNL* lpChannel, const SNDCHNL_PLAYODR* lpOrder);
void SoundPlayWaveMem(SNDCHNL* lpChannel, const SNDCHNL_PLAYODR* lpOrder);
void SoundPlayMidiFile(SNDCHNL* lpChannel, const SNDCHNL_PLAYODR* lpOrder);
void SoundChannelApplyFade(SNDCHNL* lpChannel, int nIncrement);
void SoundChannelSetVolume(SNDCHNL* lpChannel, int nVolume);
void SoundChannelSetPan(SNDCHNL* lpChannel, int nPan);
void SoundChannelSetSpeed(SNDCHNL* lpChannel, int nSpeed);
void ToggleSound();
int IsSoundOff();
// Loader side: prepares an entry (a small file loaded into memory) or unloads it.
int PreloadSound(uint32_t dwNumber);
void UnloadSound(uint32_t dwNumber);
void UnloadAllSounds();
const uint8_t* GetCursorSetting(int n);
const SNDCHNL_PLAYODR* GetSystemSoundSetting(int n);
void PlaySystemSound(int n);

// The tables of the game preparation.
int CreateSoundCache();
void UnloadSoundCache();
void FreeSoundCache();
int CreateSoundOrderSave();
void FreeSoundOrderSave();

// What the media layer reaches in the shell: the menus follow the sound switch.
struct MEDIAHOOKS {
    void (*lpfnUpdateMenus)();
};
extern MEDIAHOOKS g_MediaHooks;

// Tests: every channel idle and forgotten, sound on.
void ResetSoundChannelsForTest();
