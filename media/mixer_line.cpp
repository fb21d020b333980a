/*
 * Finds the mixer lines for speakers, CD and synthesizer, and reads and sets their volume and
 * balance. Mixer_Open comes first, since the searches and value calls answer 0 while the mixer is
 * closed. A search ends in Take, which copies the line, looks for its volume control and allocates
 * the value buffer. Volume and balance are both worked out from the raw left and right values, so
 * each setter reads the current pair before it writes a new one.
 */
#include "media/mixer_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debug_output.h"
#include "platform/mul_div.h"

CMixerLine g_MixerSpeakers;
CMixerLine g_MixerCD;
CMixerLine g_MixerSynth;
MIXERSAVE g_MixerSaved[3];

namespace {

int g_bMixerOpen = 0;

// A format with a single placeholder is fine, as snprintf ignores surplus arguments. Text beyond
// the buffer is cut off.
void DebugF(const char* lpszFormat, uint32_t a, uint32_t b = 0) {
    char sz[160];
    std::snprintf(sz, sizeof sz, lpszFormat, a, b);
    DebugOutputWrite(sz);
}

}  // namespace

int Mixer_Open(WindowId) {
    // A second open also answers 0, so 1 means that this very call opened the device.
    if (g_bMixerOpen) return 0;
    if (MixerDeviceCount() == 0) return 0;
    if (MixerDeviceOpen() != 0) return 0;
    g_bMixerOpen = 1;
    return 1;
}

void Mixer_Close() {
    if (g_bMixerOpen) MixerDeviceClose();
    g_bMixerOpen = 0;
}

int Mixer_IsOpen() { return g_bMixerOpen; }

int Mixer_GetVolumeControl(const MIXERLINEINFO* lpLine, MIXERCONTROLINFO* lpControl) {
    MIXERCONTROLINFO controls[8];
    uint32_t dwCount = 0;
    // At most eight controls are fetched, the size of the local array.
    const uint32_t rc = MixerGetLineControls(lpLine->dwLineID, controls, 8, &dwCount);
    if (rc != 0) {
        DebugF("mixerGetLineControls(ctrlid=%.08Xh) failed.  rc=%u!\n", lpLine->dwLineID, rc);
        return 0;
    }
    for (uint32_t i = 0; i < dwCount; ++i) {
        if (controls[i].dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME) continue;
        // The first volume control decides: when it is disabled, the search ends without trying
        // later ones.
        if (controls[i].fdwControl & MIXERCONTROL_CONTROLF_DISABLED) {
            DebugF("This control (ctrlid=%.08Xh) is disabled.\n", controls[i].dwControlID);
            return 0;
        }
        DebugF("This control (ctrlid=%.08Xh) able to volume control.\n", controls[i].dwControlID);
        *lpControl = controls[i];
        return 1;
    }
    DebugOutputWrite("Unable to find volume control...\n");
    return 0;
}

uint32_t* Mixer_AllocValues(const MIXERLINEINFO* lpLine, const MIXERCONTROLINFO* lpControl) {
    // A uniform control has one value for all channels, and a multiple control has one per item.
    // The count is then raised to the channel count and to at least 2, because the value functions
    // touch entries 0 and 1. A mono line with a plain control thus gets 1 raised to 2.
    uint32_t n = (lpControl->fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : lpLine->cChannels;
    if (lpControl->fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) n *= lpControl->cMultipleItems;
    if (n < lpLine->cChannels) n = lpLine->cChannels;
    if (n < 2) n = 2;
    // The buffer comes from calloc, so its owner has to release it with free, as CMixerLine does.
    uint32_t* p = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
    if (!p) DebugOutputWrite("Unable to allocate required memory...\n");
    return p;
}

int Mixer_GetControlValues(const MIXERLINEINFO* lpLine, const MIXERCONTROLINFO* lpControl, uint32_t* lpValues,
                           uint32_t* lpdwLeft, uint32_t* lpdwRight) {
    const uint32_t rc = MixerGetControlValues(lpControl->dwControlID, lpLine->cChannels, lpValues);
    if (rc != 0) {
        DebugF("mixerGetControlDetails(ctrlid=%.08Xh) failed.  rc=%u!\n", lpControl->dwControlID, rc);
        return 0;
    }
    *lpdwLeft = lpValues[0];
    *lpdwRight = lpValues[1];
    return 1;
}

int Mixer_SetControlValues(const MIXERLINEINFO* lpLine, const MIXERCONTROLINFO* lpControl, uint32_t* lpValues,
                           uint32_t dwLeft, uint32_t dwRight) {
    // Only the first two entries are set; for a line with more channels, the others go out as the
    // buffer last held them.
    lpValues[0] = dwLeft;
    lpValues[1] = dwRight;
    const uint32_t rc = MixerSetControlValues(lpControl->dwControlID, lpLine->cChannels, lpValues);
    if (rc != 0) {
        DebugF("mixerSetControlDetails(ctrlid=%.08Xh) failed.  rc=%u!\n", lpControl->dwControlID, rc);
        return 0;
    }
    return 1;
}

CMixerLine::~CMixerLine() { std::free(m_lpValues); }

int CMixerLine::Take(const MIXERLINEINFO& line, uint32_t dwType, const char* lpszFound) {
    m_dwComponentType = dwType;
    m_Line = line;
    m_bHasControl = Mixer_GetVolumeControl(&m_Line, &m_Control);
    DebugOutputWrite(lpszFound);
    // The previous buffer is freed first, so a search can be repeated on the same object.
    std::free(m_lpValues);
    m_lpValues = m_bHasControl ? Mixer_AllocValues(&m_Line, &m_Control) : nullptr;
    // The line counts as found even without a usable volume control; m_bHasControl records the
    // difference.
    return 1;
}

int CMixerLine::FindDestination(uint32_t dwType) {
    if (!g_bMixerOpen) return 0;
    const uint32_t n = MixerDestinationCount();
    for (uint32_t d = 0; d < n; ++d) {
        MIXERLINEINFO line{};
        const uint32_t rc = MixerGetDestination(d, &line);
        if (rc != 0) {
            DebugF("mixerGetLineInfo(dst=%u) failed.  mmrval=%u!\n", d, rc);
            // A destination that cannot be queried is skipped and the search goes on.
            continue;
        }
        if (line.dwComponentType == dwType) return Take(line, dwType, "Found it... we use dest\n");
    }
    return 0;
}

int CMixerLine::FindSource(uint32_t dwType, CMixerLine* lpDestination) {
    // A component type of 0 marks a destination that has not been found yet, so there are no
    // sources to search.
    if (!g_bMixerOpen || !lpDestination || lpDestination->m_dwComponentType == 0) return 0;
    for (uint32_t s = 0; s < lpDestination->m_Line.cConnections; ++s) {
        MIXERLINEINFO line{};
        const uint32_t rc = MixerGetSource(lpDestination->m_Line.dwDestination, s, &line);
        if (rc != 0) {
            DebugF("mixerGetLineInfo(src=%u) failed.  mmrval=%u!\n", s, rc);
            continue;
        }
        if (line.dwComponentType == dwType) return Take(line, dwType, "Found it... we use src\n");
    }
    return 0;
}

// A line without an enabled volume control answers every value call with 0 and changes nothing.
int CMixerLine::GetValues(uint32_t* lpdwLeft, uint32_t* lpdwRight) {
    if (!g_bMixerOpen || !m_bHasControl || !m_lpValues) return 0;
    return Mixer_GetControlValues(&m_Line, &m_Control, m_lpValues, lpdwLeft, lpdwRight);
}

int CMixerLine::SetValues(uint32_t dwLeft, uint32_t dwRight) {
    if (!g_bMixerOpen || !m_bHasControl || !m_lpValues) return 0;
    return Mixer_SetControlValues(&m_Line, &m_Control, m_lpValues, dwLeft, dwRight);
}

int CMixerLine::GetVolume() {
    uint32_t l = 0, r = 0;
    if (!GetValues(&l, &r)) return 0;
    const int32_t lo = static_cast<int32_t>(l - m_Control.dwMinimum), ro = static_cast<int32_t>(r - m_Control.dwMinimum);
    // The louder channel stands for the volume. With a range of 0-1000, left 800 and right 400
    // give 80.
    const int32_t v = MulDiv(lo > ro ? lo : ro, 100, static_cast<int32_t>(m_Control.dwMaximum - m_Control.dwMinimum));
    return v < 0 ? 0 : v;
}

int CMixerLine::SetVolume(int nPercent) {
    uint32_t l = 0, r = 0;
    if (!GetValues(&l, &r)) return 0;
    const uint32_t mn = m_Control.dwMinimum;
    const int32_t lo = static_cast<int32_t>(l - mn), ro = static_cast<int32_t>(r - mn);
    const int32_t v = MulDiv(static_cast<int32_t>(m_Control.dwMaximum - mn), nPercent, 100);
    int32_t nl = v, nr = v;
    // The louder channel takes the new level and the other keeps its ratio. With a range of
    // 0-1000, left 800, right 400 and 50 percent, v is 500 and the right becomes 500 * 400 / 800 =
    // 250. At 0 percent both channels meet at the minimum, so the ratio is gone and the next call
    // sets them equal.
    if (lo > ro) nr = MulDiv(v, ro, lo);
    else if (ro > lo) nl = MulDiv(v, lo, ro);
    // The levels were worked out relative to the minimum, which is added back after negative
    // results are raised to 0.
    return SetValues(static_cast<uint32_t>(nl < 0 ? 0 : nl) + mn, static_cast<uint32_t>(nr < 0 ? 0 : nr) + mn);
}

int CMixerLine::GetBalance() {
    uint32_t l = 0, r = 0;
    if (!GetValues(&l, &r)) return 0;
    const int32_t lo = static_cast<int32_t>(l - m_Control.dwMinimum), ro = static_cast<int32_t>(r - m_Control.dwMinimum);
    // Both channels at the minimum are centred.
    if (lo == 0 && ro == 0) return 0;
    // Positive means the right is louder: left 250 and right 1000 give 100 - 25 = 75. The mirrored
    // case gives 25 - 100 = -75, and equal channels give 0.
    if (lo < ro) return 100 - MulDiv(lo, 100, ro);
    return MulDiv(ro, 100, lo) - 100;
}

int CMixerLine::SetBalance(int nBalance) {
    uint32_t l = 0, r = 0;
    if (!GetValues(&l, &r)) return 0;
    const uint32_t mn = m_Control.dwMinimum;
    const int32_t lo = static_cast<int32_t>(l - mn), ro = static_cast<int32_t>(r - mn);
    const int32_t v = lo > ro ? lo : ro;
    int32_t nl = v, nr = v;
    // The louder level is kept and the side turned away from is lowered. At -40 a level of 1000
    // leaves the left at 1000 and sets the right to 600, which GetBalance reads back as -40. Below
    // -100 the product turns negative and is raised to 0 further down.
    if (nBalance < 0) nr = MulDiv(v, nBalance + 100, 100);
    else if (nBalance > 0) nl = MulDiv(v, 100 - nBalance, 100);
    return SetValues(static_cast<uint32_t>(nl < 0 ? 0 : nl) + mn, static_cast<uint32_t>(nr < 0 ? 0 : nr) + mn);
}

void FindAndSaveMixerLines() {
    // The speakers come first because both sources are looked up among that destination's
    // connections.
    g_MixerSpeakers.FindDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    g_MixerCD.FindSource(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, &g_MixerSpeakers);
    g_MixerSynth.FindSource(MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, &g_MixerSpeakers);
    // RestoreMixerLines picks the saved entries by the MIXERSAVE constants, so this order has to
    // agree with them.
    CMixerLine* lines[3] = {&g_MixerSpeakers, &g_MixerCD, &g_MixerSynth};
    for (int i = 0; i < 3; ++i) {
        MIXERSAVE& s = g_MixerSaved[i];
        // Cleared first, so a line that was not found or has no control is saved as zeros.
        s = MIXERSAVE{};
        lines[i]->GetValues(&s.dwLeft, &s.dwRight);
        s.nVolume = lines[i]->GetVolume();
        s.nBalance = lines[i]->GetBalance();
    }
}

void RestoreMixerLines() {
    // The raw pairs are written back instead of the percentages, which avoids rounding. This has
    // to run before Mixer_Close, since SetValues does nothing once the mixer is closed.
    g_MixerSynth.SetValues(g_MixerSaved[MIXERSAVE_SYNTH].dwLeft, g_MixerSaved[MIXERSAVE_SYNTH].dwRight);
    g_MixerCD.SetValues(g_MixerSaved[MIXERSAVE_CD].dwLeft, g_MixerSaved[MIXERSAVE_CD].dwRight);
    g_MixerSpeakers.SetValues(g_MixerSaved[MIXERSAVE_SPEAKERS].dwLeft, g_MixerSaved[MIXERSAVE_SPEAKERS].dwRight);
}
