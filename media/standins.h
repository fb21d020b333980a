// Sound channels, the sound device, the mixer, MIDI and movies, reached through stand-ins until
// they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

#include "platform/window_messages.h"

extern void* g_lpDirectSound;
extern int g_bMoviePlaying;
int InitialDirectSound(WindowId hWnd);  // the stand-in fails: no sound, no mixer
void* GetDirectSound();
void ReleaseDirectSound();
int Mixer_Open(WindowId hWnd);
void Mixer_Close();
void ToggleSound();
void SoundChannelUpdate();
void orderPlaySound(int nChannel, const void* lpOrder);
void PlaySystemSound(int nNumber);
void StopAllSoundChannels();
// Wave sounds prepared by the loader.
void* GetSoundEntry(uint32_t dwId);
int IsSoundPrepared(const void* lpEntry);
void PreloadSound(uint32_t dwId);
void UnloadSound(uint32_t dwId);
// Plays a movie; 1 when it started.
int PlayMovie(const void* lpSetting, int bSkippable, int bStretch);
void QuitMovieWorker();
class CMidiMci {
public:
    void Close();
    void OnNotify(uint64_t wParam, int64_t lParam);
};
extern CMidiMci g_MidiMci;
// Sound tables of the game preparation.
int CreateSoundCache();
void UnloadSoundCache();
void FreeSoundCache();
int CreateSoundOrderSave();
void FreeSoundOrderSave();
