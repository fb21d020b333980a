/*
 * Keeps the volume of three lines in memory and turns it into gains for the sound device. Queries
 * fill the caller's structures from g_Lines and fixed tables, while a set clamps the values,
 * stores them and passes them on through PushGains. A line id is the index into g_Lines, kTypes
 * and kGainLines alike, and a control id is that index plus kControlBase. The public functions
 * other than MixerDeviceClose hold g_Mutex for their whole run, so a stored value and the gain
 * pushed for it change together.
 */
#include "platform/mixer_device.h"

#include <mutex>

#include "platform/sound_device.h"

namespace {

// A line starts at full volume; adwValue holds the left value, then the right.
struct LineState {
    uint32_t dwMinimum = 0;
    uint32_t dwMaximum = 65535;
    uint32_t adwValue[2] = {65535, 65535};
    int bDisabled = 0;
};

// Guards g_Lines and g_bRemoved. It is not recursive, and PushGains calls the sound device while
// it is held, so SoundSetLineGain must not call back into the mixer.
std::mutex g_Mutex;
LineState g_Lines[MIXERDEV_LINES];
int g_bRemoved = 0;

// Indexed by line id, as kGainLines is: the order must follow the MIXERDEV_ enum.
const uint32_t kTypes[MIXERDEV_LINES] = {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC,
                                         MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER};
const int kGainLines[MIXERDEV_LINES] = {SOUNDLINE_SPEAKERS, SOUNDLINE_CD, SOUNDLINE_SYNTH};

// Control ids run from 0x100 to 0x102, so a line id passed where a control id belongs is refused
// by ControlLine.
constexpr uint32_t kControlBase = 0x100;

// Maps the values linearly from the line's bounds to gains of 0 to 1: with bounds 0 and 65535, a
// value of 32768 gives about 0.5. Equal bounds would divide by zero, so the range becomes 1 and
// the gain 0. Needs g_Mutex held and the new values already stored.
void PushGains(int nLine) {
    const LineState& l = g_Lines[nLine];
    const double range = l.dwMaximum > l.dwMinimum ? static_cast<double>(l.dwMaximum - l.dwMinimum) : 1.0;
    const float gl = static_cast<float>((l.adwValue[0] - l.dwMinimum) / range);
    const float gr = static_cast<float>((l.adwValue[1] - l.dwMinimum) / range);
    SoundSetLineGain(kGainLines[nLine], gl, gr);
}

void FillLine(int nLine, MIXERLINEINFO* p) {
    *p = MIXERLINEINFO{};
    p->dwDestination = 0;
    p->dwSource = nLine == MIXERDEV_SPEAKERS ? 0 : static_cast<uint32_t>(nLine - 1);
    p->dwLineID = static_cast<uint32_t>(nLine);
    p->dwComponentType = kTypes[nLine];
    p->cChannels = 2;
    p->cConnections = nLine == MIXERDEV_SPEAKERS ? 2 : 0;
    p->cControls = 1;
}

int ControlLine(uint32_t dwControlID) {
    if (dwControlID < kControlBase || dwControlID >= kControlBase + MIXERDEV_LINES) return -1;
    return static_cast<int>(dwControlID - kControlBase);
}

}  // namespace

uint32_t MixerDeviceCount() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_bRemoved ? 0 : 1;
}

uint32_t MixerDeviceOpen() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_bRemoved ? MMSYSERR_NODRIVER : 0;
}

void MixerDeviceClose() {}

uint32_t MixerDestinationCount() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_bRemoved ? 0 : 1;
}

uint32_t MixerGetDestination(uint32_t dwDestination, MIXERLINEINFO* lpLine) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_bRemoved) return MMSYSERR_NODRIVER;
    if (dwDestination != 0 || !lpLine) return MIXERR_INVALLINE;
    FillLine(MIXERDEV_SPEAKERS, lpLine);
    return 0;
}

uint32_t MixerGetSource(uint32_t dwDestination, uint32_t dwSource, MIXERLINEINFO* lpLine) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_bRemoved) return MMSYSERR_NODRIVER;
    if (dwDestination != 0 || dwSource > 1 || !lpLine) return MIXERR_INVALLINE;
    FillLine(static_cast<int>(dwSource) + 1, lpLine);
    return 0;
}

uint32_t MixerGetLineControls(uint32_t dwLineID, MIXERCONTROLINFO* lpControls, uint32_t dwMax, uint32_t* lpdwCount) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_bRemoved) return MMSYSERR_NODRIVER;
    if (dwLineID >= MIXERDEV_LINES || !lpdwCount) return MIXERR_INVALLINE;
    *lpdwCount = 0;
    // Asking with no room is not an error: the call succeeds with a count of 0.
    if (dwMax == 0 || !lpControls) return 0;
    const LineState& l = g_Lines[dwLineID];
    MIXERCONTROLINFO c{};
    c.dwControlID = kControlBase + dwLineID;
    c.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    c.fdwControl = l.bDisabled ? MIXERCONTROL_CONTROLF_DISABLED : 0;
    c.cMultipleItems = 0;
    c.dwMinimum = l.dwMinimum;
    c.dwMaximum = l.dwMaximum;
    lpControls[0] = c;
    *lpdwCount = 1;
    return 0;
}

uint32_t MixerGetControlValues(uint32_t dwControlID, uint32_t dwChannels, uint32_t* lpValues) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_bRemoved) return MMSYSERR_NODRIVER;
    const int n = ControlLine(dwControlID);
    if (n < 0 || !lpValues || dwChannels == 0) return MIXERR_INVALCONTROL;
    // Two values are kept, so channels past the second repeat the right one. A disabled control
    // can still be read.
    for (uint32_t c = 0; c < dwChannels; ++c) lpValues[c] = g_Lines[n].adwValue[c < 2 ? c : 1];
    return 0;
}

uint32_t MixerSetControlValues(uint32_t dwControlID, uint32_t dwChannels, const uint32_t* lpValues) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_bRemoved) return MMSYSERR_NODRIVER;
    const int n = ControlLine(dwControlID);
    if (n < 0 || !lpValues || dwChannels == 0) return MIXERR_INVALCONTROL;
    LineState& l = g_Lines[n];
    if (l.bDisabled) return MIXERR_INVALCONTROL;
    for (uint32_t c = 0; c < 2; ++c) {
        // A single value sets both channels, and values past the second are ignored. One value of
        // 70000 under the start bounds stores 65535 left and right.
        uint32_t v = lpValues[c < dwChannels ? c : 0];
        if (v < l.dwMinimum) v = l.dwMinimum;
        if (v > l.dwMaximum) v = l.dwMaximum;
        l.adwValue[c] = v;
    }
    PushGains(n);
    return 0;
}

void MixerTestSetBounds(int nLine, uint32_t dwMinimum, uint32_t dwMaximum) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (nLine < 0 || nLine >= MIXERDEV_LINES) return;
    g_Lines[nLine].dwMinimum = dwMinimum;
    g_Lines[nLine].dwMaximum = dwMaximum;
    // Both channels move to the new maximum, since the old values could lie outside the new
    // bounds.
    g_Lines[nLine].adwValue[0] = g_Lines[nLine].adwValue[1] = dwMaximum;
    PushGains(nLine);
}

void MixerTestDisableControl(int nLine, int bDisabled) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (nLine >= 0 && nLine < MIXERDEV_LINES) g_Lines[nLine].bDisabled = bDisabled;
}

void MixerTestRemoveDevice(int bRemoved) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_bRemoved = bRemoved;
}

void MixerTestReset() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_bRemoved = 0;
    for (int i = 0; i < MIXERDEV_LINES; ++i) {
        g_Lines[i] = LineState{};
        // Without this the sound device would keep the gains of the last test.
        PushGains(i);
    }
}
