#include "media/midi_mci.h"

#include <cstring>

#include "foundation/standins.h"

CMidiMci g_MidiMci;

CMidiMci::CMidiMci() : m_szPath{}, m_bPlaying(0), m_bLoop(0), m_dwLength(0), m_hWnd(0), m_dwDeviceId(0xFFFFFFFFu) {}

CMidiMci::~CMidiMci() { Close(); }

int CMidiMci::Open(const char* lpszPath) {
    if (!lpszPath || !*lpszPath || IsOpen()) return 0;
    StandInCalled("MIDI sequencer", "CMidiMci::Open");
    return 0;
}

int CMidiMci::Play(int, WindowId) { return 0; }

int CMidiMci::Stop() {
    if (!IsOpen()) return 0;
    m_bPlaying = 0;
    return 1;
}

int CMidiMci::Close() {
    if (m_bPlaying) Stop();
    std::memset(m_szPath, 0, sizeof m_szPath);
    m_bPlaying = 0;
    m_bLoop = 0;
    m_dwLength = 0;
    m_hWnd = 0;
    m_dwDeviceId = 0xFFFFFFFFu;
    return 0;
}

void CMidiMci::OnNotify(uint64_t wParam, int64_t lParam) {
    if (!IsOpen() || static_cast<uint32_t>(lParam) != m_dwDeviceId) return;
    if (wParam == MCI_NOTIFY_FAILURE) {
        Close();
    } else if (wParam == MCI_NOTIFY_SUCCESSFUL && m_bPlaying) {
        Stop();
        if (m_bLoop) Play(1, m_hWnd);
    }
}
