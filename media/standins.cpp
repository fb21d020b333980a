#include "media/standins.h"

#include "foundation/standins.h"

void* g_lpDirectSound = nullptr;
int g_bMoviePlaying = 0;
CMidiMci g_MidiMci;

int InitialDirectSound(WindowId) {
    StandInCalled("sound device", "InitialDirectSound");
    return 0;
}
void* GetDirectSound() { return nullptr; }
void ReleaseDirectSound() { StandInCalled("sound device", "ReleaseDirectSound"); }
int Mixer_Open(WindowId) {
    StandInCalled("mixer", "Mixer_Open");
    return 0;
}
void Mixer_Close() { StandInCalled("mixer", "Mixer_Close"); }
void ToggleSound() { StandInCalled("sound channels", "ToggleSound"); }
void SoundChannelUpdate() { StandInCalled("sound channels", "SoundChannelUpdate"); }
void orderPlaySound(int, const void*) { StandInCalled("sound channels", "orderPlaySound"); }
void PlaySystemSound(int) { StandInCalled("sound channels", "PlaySystemSound"); }
void StopAllSoundChannels() { StandInCalled("sound channels", "StopAllSoundChannels"); }
VBUFFER g_SoundOrderSave;
int32_t g_nCDDrive = -1;
void SaveSoundChannelOrders() { StandInCalled("sound channels", "SaveSoundChannelOrders"); }
void LoadSoundChannelOrders() { StandInCalled("sound channels", "LoadSoundChannelOrders"); }
void SoundStopAllChannels() { StandInCalled("sound channels", "SoundStopAllChannels"); }
void SoundRestartAllChannels() { StandInCalled("sound channels", "SoundRestartAllChannels"); }
int IsSoundOff() {
    StandInCalled("sound channels", "IsSoundOff");
    return 0;
}
int PlayMovie(const void*, int, int) {
    StandInCalled("movies", "PlayMovie");
    return 0;
}
void QuitMovieWorker() { StandInCalled("movies", "QuitMovieWorker"); }
void CMidiMci::Close() { StandInCalled("MIDI", "CMidiMci::Close"); }
void CMidiMci::OnNotify(uint64_t, int64_t) { StandInCalled("MIDI", "CMidiMci::OnNotify"); }
