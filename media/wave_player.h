// The sound device and the two wave players: CWaveStr streams a file through a ring refilled by a
// periodic timer, CWaveStatic plays a wave decoded once into memory.
#pragma once

#include <atomic>
#include <cstdint>

#include "media/wave_file.h"
#include "platform/window_messages.h"

// The sound device, NULL when there is no sound (every user takes NULL as silence).
extern void* g_lpDirectSound;

int InitialDirectSound(WindowId hWnd);
void* GetDirectSound();
void ReleaseDirectSound();
// The window that MIDI notifications go to.
WindowId GetSoundWindow();

// The primary format rows, best first, and their descriptions.
inline constexpr int DSPRIMARYFMT_COUNT = 16;
struct DSPRIMARYFMT {
    WAVEFORMATEX wfx;
    const char* lpszDescription;
};
const DSPRIMARYFMT* GetPrimaryFormat(int nRow);

class CWaveBase {
public:
    CWaveBase() = default;
    virtual ~CWaveBase() = default;
    CWaveBase(const CWaveBase&) = delete;
    CWaveBase& operator=(const CWaveBase&) = delete;
    virtual int Close() = 0;
    virtual int IsPlaying() = 0;
    virtual int SetFrequency(int nPercent) = 0;
    int SetVolume(int nVolume);
    int SetPan(int nPan);

protected:
    // The output rate × percent / 100 on the voice; 100 restores the recorded rate.
    int ApplyFrequency(uint32_t dwRate, int nPercent);

public:
    int m_nBuffer = 0;  // the voice, 0 when none
    int m_bLoaded = 0;
    std::atomic<int> m_bPlaying{0};
    int m_bLoop = 1;
};

class CWaveStr : public CWaveBase {
public:
    ~CWaveStr() override;
    int Open(const char* lpszPath);
    int Play(int bLoop);
    int Stop();
    int Rewind();
    int Close() override;
    int IsPlaying() override;
    int SetFrequency(int nPercent) override;
    static void TimeFunc(uint32_t dwId, void* lpContext);

    int m_bDecoded = 0;
    WAVEFORMATEX* m_lpFormat = nullptr;  // the file's format (PCM) or NULL (decoded)
    WAVEFORMATEX m_OutFormat{};
    HMMIO m_hmmio = nullptr;
    MMCKINFO m_ckData{};
    MMCKINFO m_ckRiff{};
    uint32_t m_dwRingSize = 0;
    uint32_t m_dwNextWrite = 0;
    uint32_t m_dwPlayed = 0;
    uint32_t m_dwTailLeft = 0;
    int m_bStopping = 0;
    int m_bDataEnd = 0;
    ACMWAVE m_Acm;
    std::atomic<int> m_bTimerRunning{0};
    std::atomic<int> m_lBusy{0};
    std::atomic<uint32_t> m_dwTimerId{0};

private:
    void Tick();
    uint32_t ReadSource(uint8_t* p, uint32_t n);
    void RewindSource();
    uint32_t SeekData();
    uint32_t Fill(uint8_t* p, uint32_t n, int* lpbEnd);
    void EndFromTimer();
};

class CWaveStatic : public CWaveBase {
public:
    ~CWaveStatic() override;
    int Load(const char* lpszPath);
    // The same over an open wave file (memory, for fuzzing).
    int LoadFile(HMMIO hmmio);
    int PlayFrom(int bLoop, CWaveStatic* lpLoaded);
    int Stop();
    int Close() override;
    int IsPlaying() override;
    int SetFrequency(int nPercent) override;

    uint8_t* m_lpData = nullptr;  // borrowed by a playback: never read after PlayFrom
    uint32_t m_dwSize = 0;
    WAVEFORMATEX* m_lpFormat = nullptr;
    uint32_t m_dwLength = 0;  // milliseconds
    int m_bOwner = 0;
    // A playback's own copy of the format, so that unloading the wave leaves it playing.
    WAVEFORMATEX m_PlayFormat{};
};

// Tests: makes the next stream locks fail while set.
extern std::atomic<int> g_bWaveTestFailLock;
