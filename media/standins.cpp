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
int PlayMovie(const void*, int, int) {
    StandInCalled("movies", "PlayMovie");
    return 0;
}
void QuitMovieWorker() { StandInCalled("movies", "QuitMovieWorker"); }
void CMidiMci::Close() { StandInCalled("MIDI", "CMidiMci::Close"); }
void CMidiMci::OnNotify(uint64_t, int64_t) { StandInCalled("MIDI", "CMidiMci::OnNotify"); }

// The sound tables of the game preparation: they succeed.
int CreateSoundCache() {
    StandInCalled("sound cache", "CreateSoundCache");
    return 1;
}
void UnloadSoundCache() { StandInCalled("sound cache", "UnloadSoundCache"); }
void FreeSoundCache() { StandInCalled("sound cache", "FreeSoundCache"); }
int CreateSoundOrderSave() {
    StandInCalled("sound orders", "CreateSoundOrderSave");
    return 1;
}
void FreeSoundOrderSave() { StandInCalled("sound orders", "FreeSoundOrderSave"); }
void* GetSoundEntry(uint32_t) {
    StandInCalled("wave sounds", "GetSoundEntry");
    return nullptr;
}
int IsSoundPrepared(const void*) { return 0; }
void PreloadSound(uint32_t) { StandInCalled("wave sounds", "PreloadSound"); }
void UnloadSound(uint32_t) { StandInCalled("wave sounds", "UnloadSound"); }
