// MIDI music: one global player that opens a file, tells its length, plays it (looping through its
// end notification) and stops.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/window_messages.h"

inline constexpr uint64_t MCI_NOTIFY_SUCCESSFUL = 1;
inline constexpr uint64_t MCI_NOTIFY_FAILURE = 8;

class CMidiMci {
public:
    CMidiMci();
    ~CMidiMci();
    CMidiMci(const CMidiMci&) = delete;
    CMidiMci& operator=(const CMidiMci&) = delete;

    int Open(const char* lpszPath);
    int Play(int bLoop, WindowId hWnd);
    int Stop();
    int Close();
    void OnNotify(uint64_t wParam, int64_t lParam);
    int IsPlaying() const { return m_bPlaying; }
    int IsOpen() const { return m_dwDeviceId != 0xFFFFFFFFu; }

    char m_szPath[260];
    int m_bPlaying;
    int m_bLoop;
    uint32_t m_dwLength;  // milliseconds
    WindowId m_hWnd;
    uint32_t m_dwDeviceId;  // 0xFFFFFFFF while closed
};

extern CMidiMci g_MidiMci;
