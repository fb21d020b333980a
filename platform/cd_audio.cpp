/*
 * Lists the CD drives through libcdio, reads a disc's table of contents and plays a range of its
 * sectors. Playback copies sectors into the looping ring of a sound voice: the first second is
 * filled before the voice starts, then a reader thread keeps topping it up until it is stopped.
 * Once that thread runs, the drive handle and the read and write positions are its own, so
 * stopping joins it before releasing the voice and the drive. A list of test drives, guarded by a
 * mutex, can take the place of the real ones.
 */
#include "platform/cd_audio.h"

#include <cdio/cdio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/sound_device.h"

namespace {

std::mutex g_DrivesMutex;
std::vector<CDDRIVE> g_TestDrives;
int g_bTestDrives = 0;

constexpr uint32_t kSectorBytes = 2352;  // 588 frames of 44.1 kHz 16-bit stereo
constexpr uint32_t kRingSectors = 150;   // 2 s
constexpr uint32_t kReadSectors = 8;

// Letter 0 takes the first drive. Only the first match is tried, so the result is NULL when that
// one does not open.
CdIo_t* OpenDrive(char chLetter) {
    const std::vector<CDDRIVE> drives = CdGetDrives();
    for (const CDDRIVE& d : drives) {
        if (chLetter && d.chLetter != chLetter) continue;
        return d.bImage ? cdio_open_cue(d.strDevice.c_str()) : cdio_open(d.strDevice.c_str(), DRIVER_DEVICE);
    }
    return nullptr;
}

}  // namespace

std::vector<CDDRIVE> CdGetDrives() {
    {
        std::lock_guard<std::mutex> lock(g_DrivesMutex);
        if (g_bTestDrives) return g_TestDrives;
    }
    std::vector<CDDRIVE> out;
    char** list = cdio_get_devices(DRIVER_DEVICE);
    // Letters follow the order of libcdio's list, starting at D; the limit of 23 makes the last
    // one 'D' + 22 = 'Z'.
    for (char** p = list; p && *p && out.size() < 23; ++p) out.push_back(CDDRIVE{static_cast<char>('D' + out.size()), *p, 0});
    if (list) cdio_free_device_list(list);
    return out;
}

void CdTestSetDrives(const std::vector<CDDRIVE>& drives) {
    std::lock_guard<std::mutex> lock(g_DrivesMutex);
    g_TestDrives = drives;
    // An empty list brings the real drives back.
    g_bTestDrives = !drives.empty();
}

int CdReadToc(char chLetter, CDTOC* lpToc) {
    if (!lpToc) return 0;
    *lpToc = CDTOC{};
    CdIo_t* p = OpenDrive(chLetter);
    if (!p) return 0;
    const track_t first = cdio_get_first_track_num(p);
    const track_t count = cdio_get_num_tracks(p);
    int ok = first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK && count > 0;
    if (ok) {
        const int n = count > CD_MAX_TRACKS ? CD_MAX_TRACKS : count;
        for (int i = 0; i < n; ++i) {
            const track_t t = static_cast<track_t>(first + i);
            const lsn_t lsn = cdio_get_track_lsn(p, t);
            if (lsn == CDIO_INVALID_LSN) {
                ok = 0;
                break;
            }
            lpToc->adwStartLsn[i] = static_cast<uint32_t>(lsn);
            lpToc->abyAudio[i] = cdio_get_track_format(p, t) == TRACK_FORMAT_AUDIO;
        }
        // The disc's end: the lead-out, or the start of the first track not kept.
        const lsn_t end = n < count ? cdio_get_track_lsn(p, static_cast<track_t>(first + n))
                                    : cdio_get_track_lsn(p, CDIO_CDROM_LEADOUT_TRACK);
        if (end == CDIO_INVALID_LSN) ok = 0;
        // Entry n holds the end, so the last track's length is also the next start minus its own.
        // The array therefore needs CD_MAX_TRACKS + 1 entries.
        lpToc->adwStartLsn[n] = static_cast<uint32_t>(end);
        lpToc->nTracks = ok ? n : 0;
    }
    cdio_destroy(p);
    return ok;
}

struct CDPLAY {
    CdIo_t* lpCdio = nullptr;
    int nVoice = 0;
    uint32_t dwNext = 0, dwEnd = 0;
    uint32_t dwWrite = 0;  // ring offset of the next write
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool bStop = false;
};

namespace {

// Fills the ring's bytes from the disc, silence past the end. 0 when the drive fails.
void FillRing(CDPLAY* c, uint32_t dwOffset, uint32_t dwBytes) {
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (!VoiceLock(c->nVoice, dwOffset, dwBytes, &p1, &n1, &p2, &n2, 0)) return;
    for (auto [p, n] : {std::pair<void*, uint32_t>{p1, n1}, {p2, n2}}) {
        uint8_t* dst = static_cast<uint8_t*>(p);
        // Each step writes a whole sector, so offsets and sizes must be multiples of kSectorBytes
        // or the last step would run past the locked part. A sector that cannot be read becomes
        // silence but is still counted, which keeps the rest in time.
        for (uint32_t done = 0; dst && done < n; done += kSectorBytes) {
            if (c->dwNext >= c->dwEnd ||
                cdio_read_audio_sectors(c->lpCdio, dst + done, static_cast<lsn_t>(c->dwNext), 1) != DRIVER_OP_SUCCESS)
                std::memset(dst + done, 0, kSectorBytes);
            if (c->dwNext < c->dwEnd) ++c->dwNext;
        }
    }
    VoiceUnlock(c->nVoice);
}

// The reader: keeps about a second ahead of the play cursor.
void Reader(CDPLAY* c) {
    const uint32_t dwRing = kRingSectors * kSectorBytes;
    std::unique_lock<std::mutex> lock(c->mutex);
    while (!c->bStop) {
        // The mutex is not held while the disc is read, so CdPlayStop() can set bStop without
        // waiting for the drive.
        lock.unlock();
        uint32_t dwCursor = 0;
        VoiceGetPosition(c->nVoice, &dwCursor);
        dwCursor -= dwCursor % kSectorBytes;
        // With the cursor at sector 10 and the next write at 75, (10 + 150 - 75) = 85 sectors are
        // free. Taking off the half ring of 75 leaves 10, of which one pass fills at most 8.
        uint32_t dwFree = (dwCursor + dwRing - c->dwWrite) % dwRing;
        // Never closer than a second behind the cursor's sector.
        if (dwFree > dwRing / 2) dwFree -= dwRing / 2;
        else dwFree = 0;
        const uint32_t dwBytes = std::min(dwFree, kReadSectors * kSectorBytes);
        if (dwBytes) {
            FillRing(c, c->dwWrite, dwBytes);
            c->dwWrite = (c->dwWrite + dwBytes) % dwRing;
        }
        lock.lock();
        // Sleeps only when there was nothing to write. A stop signalled just before the wait is
        // missed by it but seen after 20 ms at the latest.
        if (!dwBytes) c->wake.wait_for(lock, std::chrono::milliseconds(20));
    }
}

}  // namespace

CDPLAY* CdPlayStart(char chLetter, uint32_t dwStartLsn, uint32_t dwEndLsn) {
    CdIo_t* p = OpenDrive(chLetter);
    if (!p) return nullptr;
    const WAVEFORMATEX f = MakePcmFormat(44100, 2, 16);
    const int nVoice = VoiceCreate(&f, kRingSectors * kSectorBytes);
    if (!nVoice) {
        cdio_destroy(p);
        return nullptr;
    }
    CDPLAY* c = new CDPLAY;
    c->lpCdio = p;
    c->nVoice = nVoice;
    c->dwNext = dwStartLsn;
    c->dwEnd = dwEndLsn;
    VoiceSetLine(nVoice, VOICELINE_CD);
    // A second ahead before the first frame plays.
    FillRing(c, 0, kRingSectors / 2 * kSectorBytes);
    c->dwWrite = kRingSectors / 2 * kSectorBytes;
    VoicePlay(nVoice, 1);
    // std::thread throws when no thread can be started; everything made so far is then undone
    // here, as the caller gets no handle to stop.
    try {
        c->thread = std::thread(Reader, c);
    } catch (...) {
        VoiceRelease(nVoice);
        cdio_destroy(p);
        delete c;
        return nullptr;
    }
    return c;
}

void CdPlayStop(CDPLAY* c) {
    if (!c) return;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        c->bStop = true;
    }
    c->wake.notify_all();
    if (c->thread.joinable()) c->thread.join();
    VoiceRelease(c->nVoice);
    cdio_destroy(c->lpCdio);
    delete c;
}
