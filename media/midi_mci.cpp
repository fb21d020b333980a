/*
 * Plays one MIDI file at a time through the synthesizer. Open reads the file and obtains the
 * device id that Play, Stop and OnNotify depend on. Looping is driven by OnNotify, which stops at
 * the end notice and plays again. A synthesizer call that fails to open, play or stop puts the
 * object back to its closed state.
 */
#include "media/midi_mci.h"

#include <cstring>

#include "platform/midi_synth.h"
#include "platform/window.h"

CMidiMci g_MidiMci;

CMidiMci::CMidiMci() : m_szPath{}, m_bPlaying(0), m_bLoop(0), m_dwLength(0), m_hWnd(0), m_dwDeviceId(0xFFFFFFFFu) {}

CMidiMci::~CMidiMci() { Close(); }

int CMidiMci::Open(const char* lpszPath) {
    if (!lpszPath || !*lpszPath || IsOpen()) return 0;
    // The last byte stays zero, since the constructor and Close leave the buffer all zero.
    std::strncpy(m_szPath, lpszPath, sizeof m_szPath - 1);
    MIDISEQUENCE* s = new MIDISEQUENCE;
    // The file is read here; the synthesizer never sees a path.
    if (!MidiReadFile(lpszPath, s) || !MidiSynthLoad()) {
        delete s;
        Close();
        return 0;
    }
    m_dwLength = s->dwLengthMs;
    const uint32_t dwDevice = MidiSynthOpen(s);
    if (dwDevice == 0) {
        Close();
        return 0;
    }
    m_dwDeviceId = dwDevice;
    return 1;
}

int CMidiMci::Play(int bLoop, WindowId hWnd) {
    if (!IsOpen() || !IsWindow(hWnd) || m_dwLength == 0) return 0;
    if (m_bPlaying) return 1;
    m_hWnd = hWnd;
    m_bLoop = bLoop;
    if (!MidiSynthPlay(m_dwDeviceId, hWnd)) {
        Close();
        return 0;
    }
    m_bPlaying = 1;
    return 1;
}

int CMidiMci::Stop() {
    if (!IsOpen()) return 0;
    if (!m_bPlaying) return 1;
    if (!MidiSynthStop(m_dwDeviceId)) {
        // Cleared first, because Close would otherwise call Stop again.
        m_bPlaying = 0;
        Close();
        return 0;
    }
    m_bPlaying = 0;
    return 1;
}

int CMidiMci::Close() {
    if (m_bPlaying) Stop();
    if (IsOpen()) MidiSynthClose(m_dwDeviceId);
    std::memset(m_szPath, 0, sizeof m_szPath);
    m_bPlaying = 0;
    m_bLoop = 0;
    m_dwLength = 0;
    m_hWnd = 0;
    m_dwDeviceId = 0xFFFFFFFFu;
    return 0;
}

void CMidiMci::OnNotify(uint64_t wParam, int64_t lParam) {
    // Notices that carry another device id are ignored.
    if (!IsOpen() || static_cast<uint32_t>(lParam) != m_dwDeviceId) return;
    if (wParam == MCI_NOTIFY_FAILURE) {
        Close();
    } else if (wParam == MCI_NOTIFY_SUCCESSFUL && m_bPlaying) {
        // The file has ended.
        const WindowId hWnd = m_hWnd;
        // Play does nothing while m_bPlaying is set, so Stop comes first. If Stop fails, Close
        // clears m_bLoop and no replay follows.
        Stop();
        if (m_bLoop) Play(1, hWnd);
    }
}
