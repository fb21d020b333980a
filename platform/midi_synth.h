// The MIDI synthesizer: sequences played by the render pass of the sound device into FluidSynth with
// a General MIDI SoundFont. Calls come from the main thread; the render pass takes them through a
// queue and never waits.
#pragma once

#include <cstdint>

#include "platform/midi_file.h"
#include "platform/window_messages.h"

// Loads FluidSynth and the first SoundFont found (once). 1, or 0 when there is none.
int MidiSynthLoad();
// Opens a sequence (taken over); its device id (new each time), or 0 when no synthesizer.
uint32_t MidiSynthOpen(MIDISEQUENCE* lpSequence);
// Plays the device's sequence from tick 0; at its end MM_MCINOTIFY (1, id) is posted to the window.
int MidiSynthPlay(uint32_t dwDevice, WindowId hNotify);
// Stops: all sound off and the controllers reset; a stopped play posts nothing.
int MidiSynthStop(uint32_t dwDevice);
void MidiSynthClose(uint32_t dwDevice);
// Releases the synthesizer (the device is closing).
void MidiSynthRelease();

// Tests: the SoundFonts looked for (NULL restores the default list); and a recorder that receives
// the events the render pass dispatches in place of FluidSynth, with their frame.
void MidiSynthSetSoundFonts(const char* const* lplpszPaths, int nCount);
using MidiRecorder = void (*)(void* lpContext, uint64_t qwFrame, const MIDIEVENT& e);
void MidiSynthSetRecorder(MidiRecorder lpfnRecorder, void* lpContext);
