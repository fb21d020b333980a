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
// The save file's sound orders: 100 orders of 16 bytes, one per channel (made by the game
// preparation), and their save and restart.
#include "foundation/buffer.h"
extern VBUFFER g_SoundOrderSave;
void SaveSoundChannelOrders();
void LoadSoundChannelOrders();
void SoundStopAllChannels();
void SoundRestartAllChannels();
// The chosen CD drive: 0..25 for A..Z, else the default CD device (written by the menu).
extern int32_t g_nCDDrive;
// 1 while the sound is switched off (F8).
int IsSoundOff();
// Plays a movie; 1 when it started.
int PlayMovie(const void* lpSetting, int bSkippable, int bStretch);
void QuitMovieWorker();
class CMidiMci {
public:
    void Close();
    void OnNotify(uint64_t wParam, int64_t lParam);
};
extern CMidiMci g_MidiMci;
