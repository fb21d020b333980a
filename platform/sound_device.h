// The sound device: a software mixer of voices (static and streamed buffers) on SDL 2 audio, and the
// mixer lines that scale parts of its output. The render pass runs on SDL's audio thread and takes no
// lock; every other call may come from any thread and never waits for the audio thread.
#pragma once

#include <cstdint>

#include "platform/wave_format.h"

// --- The device ---------------------------------------------------------------------------------

// Starts SDL audio (signal handlers left alone). 1, or 0 when it cannot start.
int SoundDeviceStart();
// Opens the device in the format, with no changes allowed (SDL converts to the hardware). 1 when
// accepted; a device already open is closed first.
int SoundDeviceOpen(const WAVEFORMATEX* lpFormat);
// Opens the device in its own format (44.1 kHz, 16-bit stereo). 1 when it opened.
int SoundDeviceOpenDefault();
// Closes the device, frees every voice and shuts SDL audio down again.
void SoundDeviceStop();
// 1 while a device (SDL or the test device) is open.
int SoundDeviceIsOpen();
// The format the voices are mixed to.
WAVEFORMATEX SoundDeviceFormat();

// Tests: replaces SDL by a device that accepts the formats the predicate accepts and that the test
// pulls with SoundMixRender. NULL restores SDL.
using SoundFormatFilter = int (*)(const WAVEFORMATEX* lpFormat);
void SoundUseTestDevice(SoundFormatFilter lpfnAccept);
int SoundIsTestDevice();

// Renders the next frames of the device format into lpOut (the render pass; the test device's pull).
void SoundMixRender(void* lpOut, uint32_t dwFrames);

// Receives every rendered block, on the thread that renders.
using SoundCaptureHook = void (*)(void* lpContext, const void* lpData, uint32_t dwBytes);
void SoundSetCaptureHook(SoundCaptureHook lpfnHook, void* lpContext);

// Tests: 1 while the calling thread is inside a render pass.
int SoundOnAudioThread();

// --- Voices ---------------------------------------------------------------------------------

inline constexpr int SOUND_MAX_VOICES = 256;
inline constexpr uint32_t VOICE_MAX_BYTES = 0x0FFFFFFF;

// Which line gain a voice passes through besides the speakers.
enum { VOICELINE_NONE = 0, VOICELINE_CD = 1, VOICELINE_SYNTH = 2 };

// Status bits.
inline constexpr uint32_t VOICESTATUS_PLAYING = 1;
inline constexpr uint32_t VOICESTATUS_LOOPING = 4;

// A voice of the PCM format (IsVoiceFormat) and size (a multiple of the block align, 4 bytes to
// VOICE_MAX_BYTES), filled with silence. Its id (> 0), or 0 when refused or no device is open.
int VoiceCreate(const WAVEFORMATEX* lpFormat, uint32_t dwBytes);
// Stops and forgets the voice; its memory is freed once no render pass can read it.
void VoiceRelease(int nVoice);
// Gives the bytes from the offset (or the whole buffer) as one or two pieces. 1, or 0 when refused.
int VoiceLock(int nVoice, uint32_t dwOffset, uint32_t dwBytes, void** lplpPart1, uint32_t* lpdwBytes1,
              void** lplpPart2, uint32_t* lpdwBytes2, int bWhole);
// Publishes what was written since the lock.
int VoiceUnlock(int nVoice);
int VoicePlay(int nVoice, int bLoop);
int VoiceStop(int nVoice);
// VOICESTATUS_* bits; 0 for an unknown voice.
uint32_t VoiceGetStatus(int nVoice);
// The play cursor in block-aligned bytes.
int VoiceGetPosition(int nVoice, uint32_t* lpdwPlay);
int VoiceSetPosition(int nVoice, uint32_t dwPlay);
// Volume -10000..0 and pan -10000..10000 in hundredths of a decibel; frequency 0 (the recorded
// rate) or 100-100000 Hz. Out of range: 0 and nothing changes.
int VoiceSetVolume(int nVoice, int32_t lVolume);
int VoiceGetVolume(int nVoice, int32_t* lpVolume);
int VoiceSetPan(int nVoice, int32_t lPan);
int VoiceGetPan(int nVoice, int32_t* lpPan);
int VoiceSetFrequency(int nVoice, uint32_t dwFrequency);
int VoiceGetFrequency(int nVoice, uint32_t* lpdwFrequency);
int VoiceSetLine(int nVoice, int nLine);

// --- Line gains ------------------------------------------------------------------------------

enum { SOUNDLINE_SPEAKERS = 0, SOUNDLINE_CD = 1, SOUNDLINE_SYNTH = 2, SOUNDLINE_COUNT = 3 };
// Linear gains 0..1 of each side.
void SoundSetLineGain(int nLine, float fLeft, float fRight);

// --- Extra sources mixed by the render pass (the MIDI synthesizer) -------------------------

// Adds dwFrames stereo float frames at the device rate into lpMix (already holding the voices);
// called on the render thread only.
using SoundSourceRender = void (*)(void* lpContext, float* lpMix, uint32_t dwFrames);
void SoundSetSynthSource(SoundSourceRender lpfnRender, void* lpContext);
