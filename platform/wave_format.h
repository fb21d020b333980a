// The wave format record as wave files store it (18 bytes, little-endian) and the values the
// sound layer shares with its callers.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;  // extra bytes that follow the record
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nAvgBytesPerSec) == 8 && offsetof(WAVEFORMATEX, cbSize) == 16);

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_ADPCM = 2;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr uint16_t WAVE_FORMAT_ALAW = 6;
inline constexpr uint16_t WAVE_FORMAT_MULAW = 7;
inline constexpr uint16_t WAVE_FORMAT_IMA_ADPCM = 0x11;
inline constexpr uint16_t WAVE_FORMAT_GSM610 = 0x31;
inline constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 0x55;

// A PCM format of 1-2 channels, 8 or 16 bits, 100-100000 Hz whose block align and bytes per second
// agree: what a voice accepts.
inline int IsVoiceFormat(const WAVEFORMATEX* f) {
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM) return 0;
    if (f->nChannels < 1 || f->nChannels > 2) return 0;
    if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return 0;
    if (f->nSamplesPerSec < 100 || f->nSamplesPerSec > 100000) return 0;
    if (f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8) return 0;
    return f->nAvgBytesPerSec == f->nSamplesPerSec * f->nBlockAlign;
}

// A PCM format record with its block align and bytes per second computed.
inline WAVEFORMATEX MakePcmFormat(uint32_t dwRate, uint16_t wChannels, uint16_t wBits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = wChannels;
    f.nSamplesPerSec = dwRate;
    f.nBlockAlign = static_cast<uint16_t>(wChannels * wBits / 8);
    f.nAvgBytesPerSec = dwRate * f.nBlockAlign;
    f.wBitsPerSample = wBits;
    return f;
}
