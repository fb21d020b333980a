// CD audio: one global player that reads a disc's track table and plays a track; a play thread of
// its own times the track and replays it when looping.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct CDPLAY;

class CCDMci {
public:
    CCDMci() = default;
    ~CCDMci();
    CCDMci(const CCDMci&) = delete;
    CCDMci& operator=(const CCDMci&) = delete;

    // "%c:" names a drive letter; NULL the first drive.
    int ReadDisc(const char* lpszDrive);
    int PlayStart(int nTrack, int bLoop);
    int PlayStop();
    int Close();
    uint32_t GetTrackLength(int nTrack) const;
    int IsRunning() const { return m_bRunning.load(); }

    std::atomic<int> m_bRunning{0};  // a play thread plays
    int m_bLoop = 0;
    int m_bDriveGiven = 0;
    int32_t m_nTracks = 0;
    int32_t m_nTrack = 0;
    uint32_t m_adwStart[101] = {};  // milliseconds, tracks 1..n then the disc's end
    uint32_t m_adwType[100] = {};   // 1 audio, 0 other
    char m_szIdentity[16] = {};

private:
    void ThreadProc();
    int PlayTrack();
    void StopClose();

    char m_chDrive = 0;
    uint32_t m_adwLsn[101] = {};
    CDPLAY* m_lpPlay = nullptr;  // the play thread's
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Event;
    bool m_bStopOrdered = false;
    bool m_bThreadDone = false;
};

extern CCDMci g_CDMci;
// Tests: how long a stop waits for the play thread before it gives up on it (16384 ms).
extern uint32_t g_dwCDStopWaitMs;
