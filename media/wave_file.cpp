/*
 * Reads RIFF wave files in two ways: the Wav_ functions hand out raw bytes of the data chunk from
 * an open file, and the Acm_ functions load the whole chunk and decode it on demand to PCM. Both
 * start in Wav_OpenFile, which checks the headers and takes over the file handle, closing it on
 * failure. For raw reading the order is open, Wav_SeekData, then Wav_Read, with Wav_SeekData again
 * to rewind. An ACMWAVE passes its bytes from srcData through the decoder into staging and from
 * there to the caller, and starts over by itself after its end.
 */
#include "media/wave_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/debug_output.h"

namespace {

const uint32_t kRiff = MakeFourCC('R', 'I', 'F', 'F');
const uint32_t kWave = MakeFourCC('W', 'A', 'V', 'E');
const uint32_t kFmt = MakeFourCC('f', 'm', 't', ' ');
const uint32_t kData = MakeFourCC('d', 'a', 't', 'a');

// Common failure exit: the handle is closed here, so a caller must not close it again, and its
// pointer becomes NULL.
uint32_t Fail(HMMIO* lphmmio, HMMIO hmmio, WAVEFORMATEX* lpFormat, uint32_t dwResult) {
    std::free(lpFormat);
    RiffClose(hmmio);
    if (lphmmio) *lphmmio = nullptr;
    return dwResult;
}

}  // namespace

uint32_t Wav_OpenFile(HMMIO hmmio, HMMIO* lphmmio, WAVEFORMATEX** lplpFormat, MMCKINFO* lpRiff, uint16_t* lpwExtra) {
    if (lplpFormat) *lplpFormat = nullptr;
    if (lphmmio) *lphmmio = nullptr;
    if (!hmmio) return WAVEERR_OPEN;
    if (!lphmmio || !lplpFormat || !lpRiff) return Fail(lphmmio, hmmio, nullptr, WAVEERR_OPEN);
    MMCKINFO riff{};
    if (RiffDescend(hmmio, &riff, nullptr, RIFF_DESCEND_FIRST) != 0 || riff.ckid != kRiff || riff.fccType != kWave)
        return Fail(lphmmio, hmmio, nullptr, WAVEERR_NOTWAVE);
    MMCKINFO fmt{};
    fmt.ckid = kFmt;
    if (RiffDescend(hmmio, &fmt, &riff, RIFF_DESCEND_FINDCHUNK) != 0 || fmt.cksize < 16)
        return Fail(lphmmio, hmmio, nullptr, WAVEERR_NOTWAVE);
    WAVEFORMATEX head{};
    // A PCM format chunk may be just 16 bytes, without the cbSize field, so the fixed part is read
    // first and the extra-byte count separately.
    if (RiffRead(hmmio, &head, 16) != 16) return Fail(lphmmio, hmmio, nullptr, WAVEERR_READ);
    uint16_t wExtra = 0;
    // The extra-byte count lies inside the format chunk; a 16-byte chunk has none.
    if (head.wFormatTag != WAVE_FORMAT_PCM && fmt.cksize >= 18) {
        if (RiffRead(hmmio, &wExtra, 2) != 2) return Fail(lphmmio, hmmio, nullptr, WAVEERR_READ);
        // The 18 bytes are the fixed part plus the count itself: a 50-byte chunk has room for at
        // most 32 extra bytes.
        if (wExtra > fmt.cksize - 18) return Fail(lphmmio, hmmio, nullptr, WAVEERR_NOTWAVE);
    }
    WAVEFORMATEX* f = static_cast<WAVEFORMATEX*>(std::malloc(sizeof(WAVEFORMATEX) + wExtra));
    if (!f) return Fail(lphmmio, hmmio, nullptr, WAVEERR_NOMEM);
    std::memcpy(f, &head, 16);
    f->cbSize = wExtra;
    if (wExtra && RiffRead(hmmio, reinterpret_cast<uint8_t*>(f) + sizeof(WAVEFORMATEX), wExtra) != wExtra)
        return Fail(lphmmio, hmmio, f, WAVEERR_NOTWAVE);
    RiffAscend(hmmio, &fmt);
    *lphmmio = hmmio;
    *lplpFormat = f;
    *lpRiff = riff;
    if (lpwExtra) *lpwExtra = wExtra;
    return 0;
}

uint32_t Wav_Open(const char* lpszPath, HMMIO* lphmmio, WAVEFORMATEX** lplpFormat, MMCKINFO* lpRiff, uint16_t* lpwExtra) {
    HMMIO h = RiffOpenFile(lpszPath);
    if (!h) {
        if (lphmmio) *lphmmio = nullptr;
        if (lplpFormat) *lplpFormat = nullptr;
        return WAVEERR_OPEN;
    }
    return Wav_OpenFile(h, lphmmio, lplpFormat, lpRiff, lpwExtra);
}

uint32_t Wav_SeekData(HMMIO* lphmmio, MMCKINFO* lpData, MMCKINFO* lpRiff) {
    if (!lphmmio || !*lphmmio || !lpData || !lpRiff) return MMIOERR_CANNOTSEEK;
    // The RIFF data begins with the 4-byte form type, so the chunk search starts just behind it;
    // seeking from there each time makes the call usable as a rewind.
    if (!RiffSeek(*lphmmio, static_cast<uint64_t>(lpRiff->dwDataOffset) + 4)) return MMIOERR_CANNOTSEEK;
    lpData->ckid = kData;
    return RiffDescend(*lphmmio, lpData, lpRiff, RIFF_DESCEND_FINDCHUNK);
}

uint32_t Wav_Read(HMMIO hmmio, uint32_t n, uint8_t* lpDest, MMCKINFO* lpData, uint32_t* lpdwRead) {
    if (lpdwRead) *lpdwRead = 0;
    if (!hmmio || !lpData || !lpDest || !lpdwRead) return WAVEERR_READ;
    if (n > lpData->cksize) n = lpData->cksize;
    // cksize counts down to what is left: with 100 bytes, two reads of 60 give 60 and then 40, and
    // a third succeeds with 0 bytes, which marks the end.
    lpData->cksize -= n;
    if (n == 0) return 0;
    const size_t got = RiffRead(hmmio, lpDest, n);
    if (got != n) return WAVEERR_CORRUPT;
    *lpdwRead = n;
    return 0;
}

uint32_t Wav_Close(HMMIO* lphmmio, WAVEFORMATEX** lplpFormat) {
    if (lplpFormat) {
        std::free(*lplpFormat);
        *lplpFormat = nullptr;
    }
    if (lphmmio) {
        RiffClose(*lphmmio);
        *lphmmio = nullptr;
    }
    return 0;
}

uint32_t Acm_OpenWaveFile(HMMIO hmmio, ACMWAVE* a) {
    if (!a) {
        RiffClose(hmmio);
        return static_cast<uint32_t>(-1);
    }
    Acm_Close(a);
    HMMIO h = nullptr;
    WAVEFORMATEX* f = nullptr;
    MMCKINFO riff{}, data{};
    if (Wav_OpenFile(hmmio, &h, &f, &riff, nullptr) != 0) return static_cast<uint32_t>(-1);
    // The format is copied because Wav_Close frees f before the decoder is opened.
    a->srcFormat.assign(reinterpret_cast<uint8_t*>(f), reinterpret_cast<uint8_t*>(f) + WaveFormatBytes(f));
    if (Wav_SeekData(&h, &data, &riff) != 0) {
        Wav_Close(&h, &f);
        a->srcFormat.clear();
        return static_cast<uint32_t>(-1);
    }
    // At most the bytes the file holds.
    const uint64_t qwLeft = RiffSize(h) - RiffTell(h);
    const size_t size = static_cast<size_t>(data.cksize < qwLeft ? data.cksize : qwLeft);
    a->srcData.resize(size);
    const size_t got = size ? RiffRead(h, a->srcData.data(), size) : 0;
    a->srcData.resize(got);
    Wav_Close(&h, &f);
    const uint32_t dwResult =
        AudioDecoderOpen(&a->hStream, reinterpret_cast<const WAVEFORMATEX*>(a->srcFormat.data()));
    if (dwResult != 0) {
        a->hStream = nullptr;
        a->srcFormat.clear();
        a->srcData.clear();
        return dwResult;
    }
    a->dst = AudioDecoderOutputFormat(a->hStream);
    // Staging holds 2.4 seconds of output in whole frames, twice the stream ring: 44.1 kHz stereo
    // 16-bit gives 176400 * 120 / 100 * 2 = 423360 bytes.
    uint32_t dwStaging = a->dst.nAvgBytesPerSec * 120 / 100 * 2;
    dwStaging -= dwStaging % a->dst.nBlockAlign;
    a->staging.assign(dwStaging, 0);
    a->dwSrcPos = a->dwStagingPos = a->dwStagingLen = 0;
    a->bEnded = 0;
    return 0;
}

uint32_t Acm_OpenWave(const char* lpszPath, ACMWAVE* a) {
    HMMIO h = RiffOpenFile(lpszPath);
    if (!h) {
        if (a) Acm_Close(a);
        return static_cast<uint32_t>(-1);
    }
    return Acm_OpenWaveFile(h, a);
}

uint32_t Acm_Read(ACMWAVE* a, uint32_t n, uint8_t* lpDest, uint32_t* lpdwRead) {
    if (lpdwRead) *lpdwRead = 0;
    if (!a || !a->hStream || !lpDest || !lpdwRead) return 1;
    uint32_t dwDone = 0;
    // Too little is staged for the request: hand out the held bytes first, then decode one more
    // batch over the staging buffer. With exactly n bytes held the other branch runs, so an end
    // falling there shows up as an empty read next time.
    if (a->dwStagingLen - a->dwStagingPos < n) {
        const size_t held = a->dwStagingLen - a->dwStagingPos;
        std::memcpy(lpDest, a->staging.data() + a->dwStagingPos, held);
        dwDone = static_cast<uint32_t>(held);
        a->dwStagingPos = a->dwStagingLen = 0;
        if (a->bEnded) {
            // The short read tells the caller the end was reached; the next read starts again.
            a->bEnded = 0;
            *lpdwRead = dwDone;
            return 0;
        }
        size_t consumed = 0, produced = 0;
        AudioDecoderConvert(a->hStream, a->srcData.data() + a->dwSrcPos, a->srcData.size() - a->dwSrcPos, &consumed,
                            a->staging.data(), a->staging.size(), &produced);
        a->dwSrcPos += consumed;
        a->dwStagingLen = produced;
        // The source is used up or yields nothing more. Position and decoder go back to the start
        // now, but bEnded holds the news until the bytes still staged have been handed out.
        if ((a->dwSrcPos >= a->srcData.size() && !AudioDecoderHasPending(a->hStream)) || produced == 0) {
            a->bEnded = 1;
            a->dwSrcPos = 0;
            AudioDecoderReset(a->hStream);
            DebugOutputWrite("SrcBuff Find End\n");
        }
        const uint32_t dwMore = static_cast<uint32_t>(
            std::min<size_t>(n - dwDone, a->dwStagingLen));
        std::memcpy(lpDest + dwDone, a->staging.data(), dwMore);
        a->dwStagingPos = dwMore;
        dwDone += dwMore;
    } else {
        std::memcpy(lpDest, a->staging.data() + a->dwStagingPos, n);
        a->dwStagingPos += n;
        dwDone = n;
    }
    if (a->dwStagingPos == a->dwStagingLen) a->dwStagingPos = a->dwStagingLen = 0;
    *lpdwRead = dwDone;
    return 0;
}

uint32_t Acm_Reset(ACMWAVE* a) {
    if (!a) return 0;
    a->dwSrcPos = a->dwStagingPos = a->dwStagingLen = 0;
    a->bEnded = 0;
    AudioDecoderReset(a->hStream);
    return 0;
}

uint32_t Acm_Close(ACMWAVE* a) {
    if (!a || !a->hStream) {
        // Even a closed ACMWAVE is reset to its defaults, so leftover buffers go; the result 1
        // only says that no decoder was open.
        if (a) *a = ACMWAVE{};
        return 1;
    }
    AudioDecoderClose(a->hStream);
    *a = ACMWAVE{};
    return 0;
}
