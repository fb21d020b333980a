// The program's own mixer device: the speakers destination with the compact-disc and synthesizer
// sources, each with one volume control whose values set the gains of the sound device. The
// desktop's mixer is never read or written.
#pragma once

#include <cstdint>

inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x1004;
inline constexpr uint32_t MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
inline constexpr uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
inline constexpr uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 1;
inline constexpr uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 2;
inline constexpr uint32_t MIXERCONTROL_CONTROLF_DISABLED = 0x80000000u;
inline constexpr uint32_t MIXERR_INVALLINE = 1024;
inline constexpr uint32_t MIXERR_INVALCONTROL = 1025;
inline constexpr uint32_t MMSYSERR_NODRIVER = 6;

struct MIXERLINEINFO {
    uint32_t dwDestination;
    uint32_t dwSource;
    uint32_t dwLineID;
    uint32_t dwComponentType;
    uint32_t cChannels;
    uint32_t cConnections;
    uint32_t cControls;
};

struct MIXERCONTROLINFO {
    uint32_t dwControlID;
    uint32_t dwControlType;
    uint32_t fdwControl;
    uint32_t cMultipleItems;
    uint32_t dwMinimum;
    uint32_t dwMaximum;
};

// The lines of the device, by their id.
enum { MIXERDEV_SPEAKERS = 0, MIXERDEV_CD = 1, MIXERDEV_SYNTH = 2, MIXERDEV_LINES = 3 };

// 1 device, or 0 when a test removed it.
uint32_t MixerDeviceCount();
// 0, or MMSYSERR_NODRIVER.
uint32_t MixerDeviceOpen();
void MixerDeviceClose();
uint32_t MixerDestinationCount();
uint32_t MixerGetDestination(uint32_t dwDestination, MIXERLINEINFO* lpLine);
uint32_t MixerGetSource(uint32_t dwDestination, uint32_t dwSource, MIXERLINEINFO* lpLine);
// Up to dwMax controls of the line.
uint32_t MixerGetLineControls(uint32_t dwLineID, MIXERCONTROLINFO* lpControls, uint32_t dwMax, uint32_t* lpdwCount);
// dwChannels values of the control (one item).
uint32_t MixerGetControlValues(uint32_t dwControlID, uint32_t dwChannels, uint32_t* lpValues);
// Values beyond the bounds are clamped; the line's gains follow.
uint32_t MixerSetControlValues(uint32_t dwControlID, uint32_t dwChannels, const uint32_t* lpValues);

// Tests: other bounds, a disabled control, no device; reset restores the start state.
void MixerTestSetBounds(int nLine, uint32_t dwMinimum, uint32_t dwMaximum);
void MixerTestDisableControl(int nLine, int bDisabled);
void MixerTestRemoveDevice(int bRemoved);
void MixerTestReset();
