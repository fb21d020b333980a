/*
 * Plays tracks of an audio CD and times them on a thread of its own. ReadDisc fills the track
 * table, which PlayStart's thread needs to find a track and its length. The thread starts the
 * drive and waits on the condition variable until the track's time is over or PlayStop orders an
 * end. The mutex guards the stop order and the done flag, while the atomic m_bRunning tells other
 * threads whether a play is under way.
 */
#include "media/cd_mci.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/cd_audio.h"
#include "platform/debug_output.h"

CCDMci g_CDMci;
uint32_t g_dwCDStopWaitMs = 16384;

namespace {

// The identity of a table: the 8 hex digits of a 32-bit hash of it.
void Identity(const CDTOC& toc, char* lpszOut) {
    uint32_t h = 2166136261u;
    auto mix = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 16777619u;
    };
    mix(static_cast<uint32_t>(toc.nTracks));
    // The entry after the last track, the disc's end, is hashed too.
    for (int i = 0; i <= toc.nTracks; ++i) mix(toc.adwStartLsn[i]);
    for (int i = 0; i < toc.nTracks; ++i) mix(toc.abyAudio[i]);
    // All 16 bytes are cleared because ReadDisc compares the whole buffer, not just the text.
    std::memset(lpszOut, 0, 16);
    std::snprintf(lpszOut, 16, "%08X", h);
}

}  // namespace

CCDMci::~CCDMci() { Close(); }

int CCDMci::ReadDisc(const char* lpszDrive) {
    char chDrive = 0;
    if (lpszDrive && lpszDrive[0]) chDrive = static_cast<char>(lpszDrive[0] >= 'a' && lpszDrive[0] <= 'z' ? lpszDrive[0] - 32 : lpszDrive[0]);
    m_bDriveGiven = chDrive != 0;
    CDTOC toc;
    if (!CdReadToc(chDrive, &toc)) {
        // With the identity cleared, the next successful read fills the table again, even for the
        // same disc.
        std::memset(m_szIdentity, 0, sizeof m_szIdentity);
        return 0;
    }
    m_chDrive = chDrive;
    char szId[16];
    Identity(toc, szId);
    if (std::memcmp(szId, m_szIdentity, 16) == 0) return 1;
    std::memcpy(m_szIdentity, szId, 16);
    m_nTracks = toc.nTracks;
    for (int i = 0; i <= toc.nTracks; ++i) {
        m_adwLsn[i] = toc.adwStartLsn[i];
        // Sectors run at 75 a second and the count starts 150 sectors in, so sector 7350 gives
        // 7500 * 1000 / 75 = 100000 ms. The product needs 64 bits.
        m_adwStart[i] = static_cast<uint32_t>((static_cast<uint64_t>(toc.adwStartLsn[i]) + 150) * 1000 / 75);
    }
    for (int i = 0; i < toc.nTracks; ++i) m_adwType[i] = toc.abyAudio[i];
    return 1;
}

uint32_t CCDMci::GetTrackLength(int nTrack) const {
    if (nTrack < 1 || nTrack > m_nTracks) return 0;
    // The last track is measured against the disc's end, stored one entry past it.
    return m_adwStart[nTrack] - m_adwStart[nTrack - 1];
}

int CCDMci::PlayStart(int nTrack, int bLoop) {
    // A play under way goes on with its own track; the new track and loop setting are ignored.
    if (m_bRunning.load()) return 1;
    // A play thread that ended by itself is joined first.
    if (m_Thread.joinable()) m_Thread.join();
    // Set before the thread starts, so that a thread that fails at once can reset it without being
    // overwritten.
    m_bRunning.store(1);
    m_nTrack = nTrack;
    m_bLoop = bLoop;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A stop order left from the previous play would end the new one at its first wait.
        m_bStopOrdered = false;
        m_bThreadDone = false;
    }
    try {
        m_Thread = std::thread(&CCDMci::ThreadProc, this);
    } catch (...) {
        m_bRunning.store(0);
        return 0;
    }
    return 1;
}

int CCDMci::PlayTrack() {
    // A data track or a track outside the table does not play.
    if (m_nTrack < 1 || m_nTrack > m_nTracks || !m_adwType[m_nTrack - 1]) return 0;
    // From the track's start on to the disc's end.
    m_lpPlay = CdPlayStart(m_chDrive, m_adwLsn[m_nTrack - 1], m_adwLsn[m_nTracks]);
    return m_lpPlay != nullptr;
}

void CCDMci::StopClose() {
    CdPlayStop(m_lpPlay);
    m_lpPlay = nullptr;
    m_bRunning.store(0);
}

void CCDMci::ThreadProc() {
    if (!PlayTrack()) {
        // Nothing to time: the thread ends at once, loop or not.
        m_bRunning.store(0);
    } else {
        DebugOutputWrite("CCDMci: Play Start\n");
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;) {
            const auto length = std::chrono::milliseconds(GetTrackLength(m_nTrack));
            // True means a stop was ordered, false that the track's time has run out. An order
            // given before the wait begins is seen at once, as the condition is tested first.
            if (m_Event.wait_for(lock, length, [this] { return m_bStopOrdered; })) {
                lock.unlock();
                StopClose();
                DebugOutputWrite("CCDMci: Order Stop\n");
                lock.lock();
                break;
            }
            // The mutex is released around the drive calls, so PlayStop can place its order
            // meanwhile.
            lock.unlock();
            if (!m_bLoop) {
                StopClose();
                DebugOutputWrite("CCDMci: Not Replay Stop\n");
                lock.lock();
                break;
            }
            // The drive was told to play on to the disc's end, so a replay has to stop it and
            // start again at the track.
            CdPlayStop(m_lpPlay);
            m_lpPlay = nullptr;
            const int ok = PlayTrack();
            lock.lock();
            if (!ok) {
                m_bRunning.store(0);
                break;
            }
            DebugOutputWrite("CCDMci: Replay Start\n");
        }
    }
    // The loop's lock has gone out of scope by now; taking this mutex while still holding it would
    // deadlock.
    std::lock_guard<std::mutex> done(m_Mutex);
    m_bThreadDone = true;
    m_Event.notify_all();
}

int CCDMci::PlayStop() {
    if (!m_Thread.joinable()) {
        m_bRunning.store(0);
        return 1;
    }
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_bStopOrdered = true;
    m_Event.notify_all();
    // A thread that has already ended by itself has set the done flag, so the wait returns
    // immediately.
    const bool bDone = m_Event.wait_for(lock, std::chrono::milliseconds(g_dwCDStopWaitMs), [this] { return m_bThreadDone; });
    lock.unlock();
    if (bDone) {
        m_Thread.join();
    } else {
        // A guard that is never reached with a working drive: the thread is left to end by itself.
        DebugOutputWrite("CCDMci: the play thread did not stop in time\n");
        m_Thread.detach();
    }
    m_bRunning.store(0);
    return 1;
}

int CCDMci::Close() {
    // The thread reads the track table, so it is stopped before the track count is cleared.
    PlayStop();
    m_nTracks = 0;
    std::memset(m_szIdentity, 0, sizeof m_szIdentity);
    return 1;
}
