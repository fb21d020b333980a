/*
 * Plays waves through device voices in two ways. CWaveStr streams a file: Open creates a ring of
 * 1.2 seconds, Play fills it and starts a 50 ms timer, and Tick refills what has been heard until
 * the source runs out. CWaveStatic loads a whole sound into memory with Load, and another
 * CWaveStatic plays a copy of it through PlayFrom. InitialDirectSound opens the output device and
 * ReleaseDirectSound tears down what plays on it. Tick runs beside the caller's thread, so
 * stopping or closing a stream has to end the timer before its file, decoder and voice are
 * touched.
 */
#include "media/wave_player.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "foundation/cp936.h"
#include "media/cd_mci.h"
#include "media/midi_mci.h"
#include "media/sound_channel.h"
#include "platform/debug_output.h"
#include "platform/midi_synth.h"
#include "platform/mul_div.h"
#include "platform/periodic_timer.h"
#include "platform/sound_device.h"

// While this is NULL there is no sound output: opening, loading and playing return 1 without doing
// anything, so callers carry on as if they had succeeded.
void* g_lpDirectSound = nullptr;
std::atomic<int> g_bWaveTestFailLock{0};

namespace {

int g_bDeviceOpen = 0;
// Only its address is used, as the non-NULL handle GetDirectSound returns while the device is
// open.
int g_DeviceToken = 0;
WindowId g_hSoundWnd = 0;

// The order is the preference: InitialDirectSound stops at the first row the device accepts, so
// 22.05 kHz stereo wins over 44.1 kHz mono. GetPrimaryFormat uses the same row numbers.
const DSPRIMARYFMT kPrimaryFormats[DSPRIMARYFMT_COUNT] = {
    {MakePcmFormat(44100, 2, 16), "44.1ＫＨＺ·ステレオ·16ビット"_cp936},
    {MakePcmFormat(22050, 2, 16), "22.05ＫＨＺ·ステレオ·16ビット"_cp936},
    {MakePcmFormat(22050, 2, 8), "22.05ＫＨＺ·ステレオ·8ビット"_cp936},
    {MakePcmFormat(44100, 2, 8), "44.1ＫＨＺ·ステレオ·8ビット"_cp936},
    {MakePcmFormat(44100, 1, 16), "44.1ＫＨＺ·モノラル·16ビット"_cp936},
    {MakePcmFormat(44100, 1, 8), "44.1ＫＨＺ·モノラル·8ビット"_cp936},
    {MakePcmFormat(22050, 1, 16), "22.05ＫＨＺ·モノラル·16ビット"_cp936},
    {MakePcmFormat(22050, 1, 8), "22.05ＫＨＺ·モノラル·8ビット"_cp936},
    {MakePcmFormat(11025, 2, 16), "11.025ＫＨＺ·ステレオ·16ビット"_cp936},
    {MakePcmFormat(11025, 1, 16), "11.025ＫＨＺ·モノラル·16ビット"_cp936},
    {MakePcmFormat(11025, 2, 8), "11.025ＫＨＺ·ステレオ·8ビット"_cp936},
    {MakePcmFormat(11025, 1, 8), "11.025ＫＨＺ·モノラル·8ビット"_cp936},
    {MakePcmFormat(8000, 2, 16), "8ＫＨＺ·ステレオ·16ビット"_cp936},
    {MakePcmFormat(8000, 1, 16), "8ＫＨＺ·モノラル·16ビット"_cp936},
    {MakePcmFormat(8000, 2, 8), "8ＫＨＺ·ステレオ·8ビット"_cp936},
    {MakePcmFormat(8000, 1, 8), "8ＫＨＺ·モノラル·8ビット"_cp936},
};

// 8-bit PCM is unsigned with its middle at 0x80; 16-bit PCM is signed, so its silence is 0.
uint8_t SilenceByte(const WAVEFORMATEX& f) { return f.wBitsPerSample == 8 ? 0x80 : 0; }

// Rounds down to whole frames, 1003 with 4 giving 1000; an alignment of 0 leaves the value as it
// is instead of dividing by it.
uint32_t AlignDown(uint64_t v, uint32_t dwAlign) {
    return dwAlign ? static_cast<uint32_t>(v - v % dwAlign) : static_cast<uint32_t>(v);
}

// Milliseconds of size bytes, in 64 bits.
uint32_t LengthMs(uint32_t dwSize, uint32_t dwBytesPerSec) {
    if (dwBytesPerSec == 0) return 0;
    const uint64_t ms = static_cast<uint64_t>(dwSize) * 1000 / dwBytesPerSec;
    return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

}  // namespace

const DSPRIMARYFMT* GetPrimaryFormat(int nRow) {
    return nRow >= 0 && nRow < DSPRIMARYFMT_COUNT ? &kPrimaryFormats[nRow] : nullptr;
}

int InitialDirectSound(WindowId hWnd) {
    if (!SoundDeviceStart()) {
        DebugOutputWrite("Direct Sound Initial Error!\n");
        SoundDeviceStop();
        return 0;
    }
    int bOpen = 0;
    for (const DSPRIMARYFMT& row : kPrimaryFormats) {
        if (SoundDeviceOpen(&row.wfx)) {
            DebugOutputWrite(row.lpszDescription);
            bOpen = 1;
            break;
        }
    }
    // No row accepted: the device keeps its own format.
    if (!bOpen && !SoundDeviceOpenDefault()) {
        DebugOutputWrite("Direct Sound Initial Error!\n");
        SoundDeviceStop();
        return 0;
    }
    g_hSoundWnd = hWnd;
    g_bDeviceOpen = 1;
    return 1;
}

void* GetDirectSound() { return g_bDeviceOpen ? &g_DeviceToken : nullptr; }
WindowId GetSoundWindow() { return g_hSoundWnd; }

void ReleaseDirectSound() {
    if (!g_bDeviceOpen) return;
    // Everything that plays or holds a voice goes first.
    SoundStopAllChannels();
    UnloadAllSounds();
    g_MidiMci.Close();
    g_CDMci.Close();
    SoundDeviceStop();
    MidiSynthRelease();
    g_bDeviceOpen = 0;
    g_hSoundWnd = 0;
}

// --- CWaveBase --------------------------------------------------------------------------------

int CWaveBase::SetVolume(int nVolume) {
    if (!g_lpDirectSound) return 1;
    if (!m_nBuffer) return 0;
    // Volume 1 to 100 maps to -4950 to 0 in steps of 50, hundredths of a decibel as in
    // DirectSound; 0 jumps to -10000, full silence, where the formula would stop at -5000.
    const int32_t mB = nVolume == 0 ? -10000 : (nVolume - 100) * 50;
    return VoiceSetVolume(m_nBuffer, mB);
}

int CWaveBase::SetPan(int nPan) {
    if (!g_lpDirectSound) return 1;
    if (!m_nBuffer) return 0;
    // Pan 50 gives 2500 and 99 gives 4950, but the ends jump to 10000 and -10000, so a full pan
    // silences the other side.
    const int32_t mB = nPan >= 100 ? 10000 : nPan <= -100 ? -10000 : nPan * 50;
    return VoiceSetPan(m_nBuffer, mB);
}

int CWaveBase::ApplyFrequency(uint32_t dwRate, int nPercent) {
    if (!g_lpDirectSound) return 1;
    if (!m_nBuffer) return 0;
    if (nPercent == 100) return VoiceSetFrequency(m_nBuffer, 0);
    const int32_t lRate = MulDiv(static_cast<int32_t>(dwRate), nPercent, 100);
    // Rates outside 100 to 100000 Hz are refused and the voice keeps its speed: 44100 at 226
    // percent is 99666 and passes, at 227 percent it is 100107 and fails.
    if (lRate < 100 || lRate > 100000) return 0;
    return VoiceSetFrequency(m_nBuffer, static_cast<uint32_t>(lRate));
}

// --- CWaveStr ---------------------------------------------------------------------------------

CWaveStr::~CWaveStr() { Close(); }

int CWaveStr::IsPlaying() { return m_bPlaying.load(); }

int CWaveStr::SetFrequency(int nPercent) { return ApplyFrequency(m_OutFormat.nSamplesPerSec, nPercent); }

int CWaveStr::Open(const char* lpszPath) {
    if (!g_lpDirectSound) return 1;
    Close();
    MMCKINFO riff{};
    if (Wav_Open(lpszPath, &m_hmmio, &m_lpFormat, &riff, nullptr) != 0) return 0;
    m_ckRiff = riff;
    if (m_lpFormat->wFormatTag == WAVE_FORMAT_PCM) {
        if (!IsVoiceFormat(m_lpFormat) || SeekData() != 0) {
            Wav_Close(&m_hmmio, &m_lpFormat);
            return 0;
        }
        m_bDecoded = 0;
        m_OutFormat = *m_lpFormat;
        m_OutFormat.cbSize = 0;
    } else {
        Wav_Close(&m_hmmio, &m_lpFormat);
        if (Acm_OpenWave(lpszPath, &m_Acm) != 0) return 0;
        m_bDecoded = 1;
        m_OutFormat = m_Acm.dst;
        if (!IsVoiceFormat(&m_OutFormat)) {
            Acm_Close(&m_Acm);
            return 0;
        }
    }
    // 1.2 seconds in whole frames, 211680 bytes at 44.1 kHz stereo 16-bit; the size is a multiple
    // of the frame, so wrapping never splits one.
    m_dwRingSize = AlignDown(static_cast<uint64_t>(m_OutFormat.nAvgBytesPerSec) * 120 / 100, m_OutFormat.nBlockAlign);
    m_nBuffer = VoiceCreate(&m_OutFormat, m_dwRingSize);
    if (!m_nBuffer) {
        if (m_bDecoded) Acm_Close(&m_Acm);
        else Wav_Close(&m_hmmio, &m_lpFormat);
        return 0;
    }
    m_bLoaded = 1;
    return 1;
}

// A failed read counts as 0 bytes, since both readers clear the count first, and Fill then treats
// it like the end of the data.
uint32_t CWaveStr::ReadSource(uint8_t* p, uint32_t n) {
    uint32_t dwRead = 0;
    if (m_bDecoded) Acm_Read(&m_Acm, n, p, &dwRead);
    else Wav_Read(m_hmmio, n, p, &m_ckData, &dwRead);
    return dwRead;
}

// Positions at the data, whose size a stream takes as no more than the file holds: data cut short
// by the end of the file plays what is there, then ends.
uint32_t CWaveStr::SeekData() {
    const uint32_t r = Wav_SeekData(&m_hmmio, &m_ckData, &m_ckRiff);
    if (r == 0) {
        const uint64_t qwLeft = RiffSize(m_hmmio) - RiffTell(m_hmmio);
        if (m_ckData.cksize > qwLeft) m_ckData.cksize = static_cast<uint32_t>(qwLeft);
    }
    return r;
}

void CWaveStr::RewindSource() {
    // A decoded source restarts by itself after its short read.
    if (!m_bDecoded) SeekData();
}

// Fills n bytes from the source, rewinding a looping source; the bytes of real data. *lpbEnd is set
// when a source ends: the end of a non-looping one, a rewind that yields nothing, or 8 empty reads
// in a row of a decoded one.
uint32_t CWaveStr::Fill(uint8_t* p, uint32_t n, int* lpbEnd) {
    uint32_t got = 0;
    int nEmpty = 0, bRewound = 0;
    *lpbEnd = 0;
    while (got < n) {
        const uint32_t r = ReadSource(p + got, n - got);
        got += r;
        // Checked before the end test: data that ends exactly at n is not reported yet, and the
        // next Fill finds it by reading 0 bytes.
        if (got == n) break;
        if (!m_bLoop) {
            *lpbEnd = 1;
            break;
        }
        if (r == 0) {
            ++nEmpty;
            // For PCM, an empty read after a rewind means there is no data to repeat. A decoded
            // source can give an empty read in normal running, right after its short read, so it
            // is given more tries.
            if ((!m_bDecoded && bRewound) || nEmpty > 8) {
                if (m_bDecoded) DebugOutputWrite("Acm Stream Convert Error.\n");
                *lpbEnd = 1;
                break;
            }
        } else {
            nEmpty = 0;
        }
        RewindSource();
        bRewound = 1;
    }
    if (got < n) std::memset(p + got, SilenceByte(m_OutFormat), n - got);
    return got;
}

int CWaveStr::Play(int bLoop) {
    if (!g_lpDirectSound) return 1;
    if (m_bPlaying.load()) Stop();
    m_bLoop = bLoop;
    if (!m_bLoaded || !m_nBuffer) return 0;
    m_bDataEnd = 0;
    m_dwTailLeft = 0;
    void* p1 = nullptr;
    uint32_t n1 = 0;
    if (!VoiceLock(m_nBuffer, 0, 0, &p1, &n1, nullptr, nullptr, 1)) return 0;
    int bEnd = 0;
    // The whole ring is filled before the voice starts, from wherever the source stands; Open and
    // Stop leave it at the start. A sound of 50000 bytes that doesn't loop can end within this
    // first fill, so the tail is 50000 and the rest is silence.
    const uint32_t dwGot = Fill(static_cast<uint8_t*>(p1), n1, &bEnd);
    if (bEnd) {
        m_bDataEnd = 1;
        m_dwTailLeft = dwGot;
    }
    VoiceUnlock(m_nBuffer);
    m_dwPlayed = 0;
    m_dwNextWrite = 0;
    m_bStopping = 0;
    VoiceSetPosition(m_nBuffer, 0);
    // The voice loops in any case because the buffer is a ring; whether the sound repeats is
    // decided in Fill through m_bLoop.
    VoicePlay(m_nBuffer, 1);
    m_lBusy.store(0);
    m_bPlaying.store(1);
    const uint32_t dwId = PeriodicTimerStart(50, TimeFunc, this);
    if (dwId == 0) {
        // Nothing would refill the ring.
        VoiceStop(m_nBuffer);
        m_bPlaying.store(0);
        return 0;
    }
    m_dwTimerId.store(dwId);
    m_bTimerRunning.store(1);
    return 1;
}

void CWaveStr::TimeFunc(uint32_t, void* lpContext) { static_cast<CWaveStr*>(lpContext)->Tick(); }

// The stream's own end: the voice stops and the timer ends; the channel deletes the player.
void CWaveStr::EndFromTimer() {
    VoiceStop(m_nBuffer);
    m_bPlaying.store(0);
    // The id stays in m_dwTimerId, which lets Close kill the timer once more and wait for this
    // tick.
    PeriodicTimerKill(m_dwTimerId.load());
    m_bTimerRunning.store(0);
}

void CWaveStr::Tick() {
    // A tick that meets another one or a Stop gives way at once; a later tick makes up for it,
    // because it measures from m_dwNextWrite again.
    if (m_lBusy.exchange(1) != 0) return;
    uint32_t dwCursor = 0;
    VoiceGetPosition(m_nBuffer, &dwCursor);
    if (dwCursor == m_dwNextWrite) {
        m_lBusy.store(0);
        return;
    }
    // The end is taken only after the real bytes have been heard, not when the source runs dry, or
    // up to a ring of sound would be cut off.
    if (m_bDataEnd && m_dwTailLeft == 0) {
        if (!m_bStopping) {
            m_bStopping = 1;
            EndFromTimer();
        }
        m_lBusy.store(0);
        return;
    }
    // The span played since the last refill, across the wrap: with a ring of 211680, next write
    // 205000 and cursor 3000 it is 9680, locked as 6680 bytes at the end and 3000 at the front.
    // The modulo can't count full laps, so refills must come less than 1.2 seconds apart.
    const uint32_t dwPlayedNow = (dwCursor + m_dwRingSize - m_dwNextWrite) % m_dwRingSize;
    m_dwPlayed += dwPlayedNow;
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (g_bWaveTestFailLock.load() || !VoiceLock(m_nBuffer, m_dwNextWrite, dwPlayedNow, &p1, &n1, &p2, &n2, 0)) {
        DebugOutputWrite("TimeFunc() could not lock DirectSoundBuffer\n");
        m_lBusy.store(0);
        return;
    }
    const uint8_t bySilence = SilenceByte(m_OutFormat);
    if (m_bDataEnd) {
        m_dwTailLeft -= m_dwTailLeft < dwPlayedNow ? m_dwTailLeft : dwPlayedNow;
        std::memset(p1, bySilence, n1);
        if (p2) std::memset(p2, bySilence, n2);
    } else if (m_bStopping) {
        std::memset(p1, bySilence, n1);
        if (p2) std::memset(p2, bySilence, n2);
    } else {
        // The real data still ahead of the play cursor, written by earlier refills.
        const uint32_t dwAhead = (m_dwNextWrite + m_dwRingSize - dwCursor) % m_dwRingSize;
        int bEnd = 0;
        uint32_t dwGot = Fill(static_cast<uint8_t*>(p1), n1, &bEnd);
        if (!bEnd && p2) dwGot += Fill(static_cast<uint8_t*>(p2), n2, &bEnd);
        else if (p2) std::memset(p2, bySilence, n2);
        if (bEnd) {
            m_bDataEnd = 1;
            // With the cursor at 3000 and next write at 205000, 202000 bytes lie ahead; if the
            // source gave 4000 more before ending, 206000 are still to be heard.
            m_dwTailLeft = dwAhead + dwGot;
        }
    }
    VoiceUnlock(m_nBuffer);
    m_dwNextWrite = (m_dwNextWrite + dwPlayedNow) % m_dwRingSize;
    m_lBusy.store(0);
}

int CWaveStr::Stop() {
    if (!g_lpDirectSound) return 1;
    if (!m_bLoaded) return 0;
    if (m_bTimerRunning.load()) {
        // No tick starts after the kill; one in progress has finished when it returns.
        PeriodicTimerKill(m_dwTimerId.load());
        // Waits for a running tick, then keeps the flag at 1 so that a late tick returns at once;
        // Play clears it.
        while (m_lBusy.exchange(1) != 0) {
            DebugOutputWrite("CWaveStr::Stop InterlockedExchange Loop\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        m_bTimerRunning.store(0);
    }
    m_bStopping = 1;
    if (m_bPlaying.load()) {
        m_bPlaying.store(0);
        VoiceStop(m_nBuffer);
        VoiceSetPosition(m_nBuffer, 0);
    }
    // Comes after the timer has ended, because Tick reads the same source and counters.
    Rewind();
    return 1;
}

int CWaveStr::Rewind() {
    if (!m_nBuffer) return 0;
    m_bDataEnd = 0;
    m_dwTailLeft = 0;
    m_dwPlayed = 0;
    m_dwNextWrite = 0;
    m_bStopping = 0;
    if (m_bDecoded) Acm_Reset(&m_Acm);
    else SeekData();
    return 1;
}

int CWaveStr::Close() {
    // A stream that ended itself killed its timer from inside its last tick, which may still be
    // running: wait for it before the stream's buffers go (a kill from this thread waits).
    if (m_dwTimerId.load()) PeriodicTimerKill(m_dwTimerId.load());
    if (!g_lpDirectSound && !m_bLoaded) return 1;
    if (m_bPlaying.load() || m_bTimerRunning.load()) Stop();
    if (m_bLoaded) {
        if (m_bDecoded) Acm_Close(&m_Acm);
        else Wav_Close(&m_hmmio, &m_lpFormat);
        VoiceRelease(m_nBuffer);
        m_nBuffer = 0;
        m_bLoaded = 0;
    }
    return 1;
}

// --- CWaveStatic ------------------------------------------------------------------------------

CWaveStatic::~CWaveStatic() { Close(); }

int CWaveStatic::SetFrequency(int nPercent) {
    return ApplyFrequency(m_lpFormat ? m_lpFormat->nSamplesPerSec : 0, nPercent);
}

int CWaveStatic::IsPlaying() {
    if (!g_lpDirectSound) return 0;
    if (!m_nBuffer) return 0;
    // The device is asked, because a sound that doesn't loop ends by itself and m_bPlaying would
    // stay 1.
    return (VoiceGetStatus(m_nBuffer) & VOICESTATUS_PLAYING) != 0;
}

int CWaveStatic::Load(const char* lpszPath) {
    if (!g_lpDirectSound) return 1;
    HMMIO h = RiffOpenFile(lpszPath);
    if (!h) {
        Close();
        return 0;
    }
    return LoadFile(h);
}

int CWaveStatic::LoadFile(HMMIO hmmio) {
    Close();
    HMMIO h = nullptr;
    WAVEFORMATEX* f = nullptr;
    MMCKINFO riff{}, data{};
    if (Wav_OpenFile(hmmio, &h, &f, &riff, nullptr) != 0) return 0;
    if (f->wFormatTag == WAVE_FORMAT_PCM) {
        // Unlike the stream, a sound in memory is refused when its data chunk claims more bytes
        // than the file holds.
        if (!IsVoiceFormat(f) || Wav_SeekData(&h, &data, &riff) != 0 ||
            data.cksize > RiffSize(h) - RiffTell(h)) {
            Wav_Close(&h, &f);
            return 0;
        }
        const uint32_t dwSize = AlignDown(data.cksize, f->nBlockAlign);
        uint8_t* p = static_cast<uint8_t*>(std::malloc(dwSize ? dwSize : 1));
        uint32_t dwRead = 0;
        if (!p || Wav_Read(h, dwSize, p, &data, &dwRead) != 0 || dwRead != dwSize) {
            std::free(p);
            Wav_Close(&h, &f);
            return 0;
        }
        WAVEFORMATEX* own = static_cast<WAVEFORMATEX*>(std::malloc(sizeof(WAVEFORMATEX)));
        if (!own) {
            std::free(p);
            Wav_Close(&h, &f);
            return 0;
        }
        *own = *f;
        own->cbSize = 0;
        Wav_Close(&h, &f);
        m_lpData = p;
        m_dwSize = dwSize;
        m_lpFormat = own;
    } else {
        // The decoder reads the same file again from its start.
        std::free(f);
        // h is still open here, because Acm_OpenWaveFile takes it over and closes it, whatever the
        // result.
        RiffSeek(h, 0);
        ACMWAVE acm;
        if (Acm_OpenWaveFile(h, &acm) != 0) return 0;
        if (!IsVoiceFormat(&acm.dst)) {
            Acm_Close(&acm);
            return 0;
        }
        const uint64_t qwOut = AudioDecoderOutputSize(acm.hStream, acm.srcData.data(), acm.srcData.size());
        const uint32_t dwCap = AlignDown(qwOut > VOICE_MAX_BYTES ? VOICE_MAX_BYTES : qwOut, acm.dst.nBlockAlign);
        uint8_t* p = static_cast<uint8_t*>(std::malloc(dwCap ? dwCap : 1));
        WAVEFORMATEX* own = static_cast<WAVEFORMATEX*>(std::malloc(sizeof(WAVEFORMATEX)));
        size_t consumed = 0, produced = 0;
        if (!p || !own ||
            AudioDecoderConvert(acm.hStream, acm.srcData.data(), acm.srcData.size(), &consumed, p, dwCap, &produced) != 0) {
            std::free(p);
            std::free(own);
            Acm_Close(&acm);
            return 0;
        }
        *own = acm.dst;
        // acm.dst had to be copied first, as Acm_Close resets the whole struct.
        Acm_Close(&acm);
        m_lpData = p;
        m_dwSize = AlignDown(produced, own->nBlockAlign);
        m_lpFormat = own;
    }
    m_dwLength = LengthMs(m_dwSize, m_lpFormat->nAvgBytesPerSec);
    m_bOwner = 1;
    m_bLoaded = 1;
    return 1;
}

int CWaveStatic::PlayFrom(int bLoop, CWaveStatic* lpLoaded) {
    if (!g_lpDirectSound) return 1;
    // An object that already holds data, loaded or played, is refused until Close; this also keeps
    // a loaded sound from playing itself.
    if (m_lpData || !lpLoaded || !lpLoaded->m_lpData || !lpLoaded->m_lpFormat) return 0;
    if (IsPlaying()) Stop();
    const WAVEFORMATEX* f = lpLoaded->m_lpFormat;
    // A looping sound has 66 ms of silence after each pass, whole frames only.
    const uint32_t dwSilence =
        bLoop ? AlignDown(static_cast<uint32_t>(MulDiv(static_cast<int32_t>(f->nAvgBytesPerSec), 66, 1000)), f->nBlockAlign) : 0;
    m_bOwner = 0;
    m_PlayFormat = *lpLoaded->m_lpFormat;
    m_lpFormat = &m_PlayFormat;
    // At 176400 bytes a second the silence is 11640 bytes: 11642 rounded down to 4-byte frames.
    // The sum is 64-bit, so it can't wrap before the limit is checked.
    const uint64_t qwBytes = static_cast<uint64_t>(lpLoaded->m_dwSize) + dwSilence;
    m_nBuffer = qwBytes <= VOICE_MAX_BYTES ? VoiceCreate(f, static_cast<uint32_t>(qwBytes)) : 0;
    if (!m_nBuffer) {
        m_lpFormat = nullptr;
        return 0;
    }
    void* p1 = nullptr;
    uint32_t n1 = 0;
    if (!VoiceLock(m_nBuffer, 0, 0, &p1, &n1, nullptr, nullptr, 1)) {
        Stop();
        m_lpFormat = nullptr;
        return 0;
    }
    // The voice starts as silence; the data goes in front of it.
    std::memcpy(p1, lpLoaded->m_lpData, lpLoaded->m_dwSize);
    VoiceUnlock(m_nBuffer);
    // The data is borrowed: the voice has its own copy, and with m_bOwner 0 Close drops this
    // pointer without freeing it.
    m_lpData = lpLoaded->m_lpData;
    m_dwSize = lpLoaded->m_dwSize;
    m_dwLength = lpLoaded->m_dwLength;
    m_bLoop = bLoop;
    VoicePlay(m_nBuffer, bLoop);
    m_bPlaying.store(1);
    return 1;
}

// Gives up the voice itself, so unlike a stream the sound can't be started again without a new
// voice; data and format stay until Close.
int CWaveStatic::Stop() {
    if (!g_lpDirectSound) return 1;
    if (m_nBuffer) {
        VoiceStop(m_nBuffer);
        VoiceRelease(m_nBuffer);
        m_nBuffer = 0;
    }
    m_bPlaying.store(0);
    return 1;
}

int CWaveStatic::Close() {
    if (m_nBuffer) Stop();
    // For a player the format points to m_PlayFormat and the data belongs to the loaded sound, so
    // neither may be freed here.
    if (m_bOwner) {
        std::free(m_lpData);
        std::free(m_lpFormat);
    }
    m_lpData = nullptr;
    m_lpFormat = nullptr;
    m_bOwner = 0;
    m_dwSize = 0;
    m_dwLength = 0;
    m_bLoaded = 0;
    return 1;
}
