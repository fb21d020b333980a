// RIFF WAVE files: the format and the data chunk, and ACMWAVE, a compressed wave held whole in memory
// and decoded piecewise to 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio_decoder.h"
#include "platform/riff_file.h"
#include "platform/wave_format.h"

using HMMIO = RIFFFILE*;

inline constexpr uint32_t WAVEERR_NOMEM = 0xE000;
inline constexpr uint32_t WAVEERR_OPEN = 0xE100;
inline constexpr uint32_t WAVEERR_NOTWAVE = 0xE101;
inline constexpr uint32_t WAVEERR_READ = 0xE102;
inline constexpr uint32_t WAVEERR_CORRUPT = 0xE103;

// Opens the file and reads its format: the block (18 bytes plus its extra bytes, freed by Wav_Close),
// the RIFF chunk and the extra-byte count (0 for PCM whatever the file says).
uint32_t Wav_Open(const char* lpszPath, HMMIO* lphmmio, WAVEFORMATEX** lplpFormat, MMCKINFO* lpRiff, uint16_t* lpwExtra);
// The same over a file already open (memory, for fuzzing); the file is closed on failure.
uint32_t Wav_OpenFile(HMMIO hmmio, HMMIO* lphmmio, WAVEFORMATEX** lplpFormat, MMCKINFO* lpRiff, uint16_t* lpwExtra);
// Positions at the data chunk, whose size then counts the bytes not yet read.
uint32_t Wav_SeekData(HMMIO* lphmmio, MMCKINFO* lpData, MMCKINFO* lpRiff);
uint32_t Wav_Read(HMMIO hmmio, uint32_t n, uint8_t* lpDest, MMCKINFO* lpData, uint32_t* lpdwRead);
uint32_t Wav_Close(HMMIO* lphmmio, WAVEFORMATEX** lplpFormat);
// The bytes of the format block, 18 plus its extra bytes.
inline size_t WaveFormatBytes(const WAVEFORMATEX* f) { return sizeof(WAVEFORMATEX) + f->cbSize; }

struct ACMWAVE {
    AUDIODECODER* hStream = nullptr;  // NULL when closed
    WAVEFORMATEX dst{};
    std::vector<uint8_t> srcFormat;
    std::vector<uint8_t> srcData;
    size_t dwSrcPos = 0;
    std::vector<uint8_t> staging;
    size_t dwStagingPos = 0;
    size_t dwStagingLen = 0;
    int bEnded = 0;
};

uint32_t Acm_OpenWave(const char* lpszPath, ACMWAVE* lpAcm);
// The same over an open wave file (memory, for fuzzing); the file is always closed.
uint32_t Acm_OpenWaveFile(HMMIO hmmio, ACMWAVE* lpAcm);
uint32_t Acm_Read(ACMWAVE* lpAcm, uint32_t n, uint8_t* lpDest, uint32_t* lpdwRead);
uint32_t Acm_Reset(ACMWAVE* lpAcm);
uint32_t Acm_Close(ACMWAVE* lpAcm);
