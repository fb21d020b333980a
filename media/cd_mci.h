// CD audio: one global player that reads a disc's track table and plays a track on a thread of
// its own.
#pragma once

#include <atomic>
#include <cstdint>

class CCDMci {
public:
    CCDMci() = default;
    ~CCDMci();
    CCDMci(const CCDMci&) = delete;
    CCDMci& operator=(const CCDMci&) = delete;

    int ReadDisc(const char* lpszDrive);
    int PlayStart(int nTrack, int bLoop);
    int PlayStop();
    int Close();
    uint32_t GetTrackLength(int nTrack) const;
    int IsRunning() const { return m_bRunning.load(); }

    std::atomic<int> m_bRunning{0};
    int m_bLoop = 0;
    int m_bDriveGiven = 0;
    int32_t m_nTracks = 0;
    int32_t m_nTrack = 0;
    uint32_t m_adwStart[101] = {};
    uint32_t m_adwType[100] = {};
    char m_szIdentity[16] = {};
};

extern CCDMci g_CDMci;
