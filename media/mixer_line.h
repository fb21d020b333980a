// The mixer lines of the speakers, the compact disc and the synthesizer, and the state saved at start.
#pragma once

#include <cstdint>

#include "platform/mixer_device.h"
#include "platform/window_messages.h"

int Mixer_Open(WindowId hWnd);
void Mixer_Close();
int Mixer_IsOpen();

class CMixerLine {
public:
    CMixerLine() = default;
    ~CMixerLine();
    CMixerLine(const CMixerLine&) = delete;
    CMixerLine& operator=(const CMixerLine&) = delete;

    int FindDestination(uint32_t dwType);
    int FindSource(uint32_t dwType, CMixerLine* lpDestination);
    int GetValues(uint32_t* lpdwLeft, uint32_t* lpdwRight);
    int SetValues(uint32_t dwLeft, uint32_t dwRight);
    int GetVolume();
    int SetVolume(int nPercent);
    int GetBalance();
    int SetBalance(int nBalance);

    uint32_t m_dwComponentType = 0;
    MIXERLINEINFO m_Line{};
    MIXERCONTROLINFO m_Control{};
    int m_bHasControl = 0;
    uint32_t* m_lpValues = nullptr;

private:
    int Take(const MIXERLINEINFO& line, uint32_t dwType, const char* lpszFound);
};

int Mixer_GetVolumeControl(const MIXERLINEINFO* lpLine, MIXERCONTROLINFO* lpControl);
uint32_t* Mixer_AllocValues(const MIXERLINEINFO* lpLine, const MIXERCONTROLINFO* lpControl);
int Mixer_GetControlValues(const MIXERLINEINFO* lpLine, const MIXERCONTROLINFO* lpControl, uint32_t* lpValues,
                           uint32_t* lpdwLeft, uint32_t* lpdwRight);
int Mixer_SetControlValues(const MIXERLINEINFO* lpLine, const MIXERCONTROLINFO* lpControl, uint32_t* lpValues,
                           uint32_t dwLeft, uint32_t dwRight);

extern CMixerLine g_MixerSpeakers;
extern CMixerLine g_MixerCD;
extern CMixerLine g_MixerSynth;

// The state of a line read once at start.
struct MIXERSAVE {
    uint32_t dwLeft;
    uint32_t dwRight;
    int nVolume;
    int nBalance;
};
enum { MIXERSAVE_SPEAKERS = 0, MIXERSAVE_CD = 1, MIXERSAVE_SYNTH = 2 };
extern MIXERSAVE g_MixerSaved[3];

// Start-up: the three lines found and their state saved, speakers, CD, synthesizer.
void FindAndSaveMixerLines();
// Shutdown: the raw values written back to the synthesizer, CD and speakers lines.
void RestoreMixerLines();
