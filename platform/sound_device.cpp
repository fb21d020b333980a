/*
 * Mixes a fixed pool of voices into PCM output, pulled by an SDL callback or, with a test device,
 * by direct calls of the render function. Callers steer voices by number through atomic fields,
 * which the render pass reads without a lock; a mutex covers creating and freeing voices and
 * opening the device. The usual order is start, open, create a voice, lock and fill its buffer,
 * unlock, play. Opening with a valid format or stopping the device frees all voices, and their
 * numbers stop working.
 */
#include "platform/sound_device.h"

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// VoiceCreate takes a slot from FREE to ACTIVE and VoiceRelease to RELEASING. The render pass
// answers with DEAD, and the next collection makes it FREE. The detour keeps the buffer alive
// while a pass may still read it.
enum { SLOT_FREE = 0, SLOT_ACTIVE = 1, SLOT_RELEASING = 2, SLOT_DEAD = 3 };

struct Voice {
    std::atomic<int> nState{SLOT_FREE};
    std::atomic<int> nId{0};
    // Fixed while the slot is active.
    WAVEFORMATEX fmt{};
    // Allocated with malloc and owned by the slot until FreeSlot.
    uint8_t* lpData = nullptr;
    uint32_t dwBytes = 0;
    uint32_t dwFrames = 0;
    // Changed by callers, read by the render pass.
    std::atomic<uint32_t> dwPublished{0};
    std::atomic<uint32_t> dwFlags{0};
    std::atomic<int32_t> lVolume{0};
    std::atomic<int32_t> lPan{0};
    // Zero stands for the rate of the voice's own format.
    std::atomic<uint32_t> dwFrequency{0};
    std::atomic<int> nLine{VOICELINE_NONE};
    // A seek waiting for the render pass, in frames, or -1 for none. Callers never touch qwPhase,
    // which therefore needs no atomic.
    std::atomic<int64_t> qwSeek{-1};
    // Written by the render pass.
    std::atomic<uint32_t> dwCursor{0};
    uint64_t qwPhase = 0;  // 32.32 frames; the render pass's own
};

Voice g_Voices[SOUND_MAX_VOICES];
int g_nNextGeneration = 1;

// Guards voice creation and freeing and the device's opening; never taken by the render pass.
std::mutex g_LayerMutex;
// Set on a thread while it runs SoundMixRender, so that LayerLock can detect misuse.
thread_local int t_bInRender = 0;

// Aborts on the audio thread instead of waiting there. A synth source or capture hook must
// therefore not call functions that take this lock, such as VoiceCreate or SoundDeviceFormat.
class LayerLock {
public:
    LayerLock() {
        if (t_bInRender) {
            std::fputs("sound layer: a layer lock was taken on the audio thread\n", stderr);
            std::abort();
        }
        g_LayerMutex.lock();
    }
    ~LayerLock() { g_LayerMutex.unlock(); }
    LayerLock(const LayerLock&) = delete;
    LayerLock& operator=(const LayerLock&) = delete;
};

int g_bSdlStarted = 0;
SDL_AudioDeviceID g_SdlDevice = 0;
std::atomic<int> g_bOpen{0};
// The render pass reads this without a lock, so SoundDeviceOpen changes it only after closing the
// old device.
WAVEFORMATEX g_DeviceFormat = MakePcmFormat(44100, 2, 16);
SoundFormatFilter g_lpfnTestFilter = nullptr;

std::atomic<SoundCaptureHook> g_lpfnCapture{nullptr};
std::atomic<void*> g_lpCaptureContext{nullptr};
std::atomic<SoundSourceRender> g_lpfnSynth{nullptr};
std::atomic<void*> g_lpSynthContext{nullptr};

std::atomic<float> g_LineGain[SOUNDLINE_COUNT][2];
// Static storage starts at zero, which would mute the lines until someone set a gain.
struct LineGainInit {
    LineGainInit() {
        for (auto& l : g_LineGain) l[0] = l[1] = 1.0f;
    }
} g_LineGainInit;

// Render-thread scratch, sized on demand.
thread_local std::vector<float> t_Mix, t_Synth;

Voice* FindVoice(int nVoice) {
    if (nVoice <= 0) return nullptr;
    // A voice number is slot + 1 + SOUND_MAX_VOICES * generation, so this gives back the slot. The
    // comparison with nId then rejects a number whose slot has since been released or reused.
    Voice& v = g_Voices[(nVoice - 1) % SOUND_MAX_VOICES];
    if (v.nId.load(std::memory_order_acquire) != nVoice) return nullptr;
    if (v.nState.load(std::memory_order_acquire) != SLOT_ACTIVE) return nullptr;
    return &v;
}

void FreeSlot(Voice& v) {
    std::free(v.lpData);
    v.lpData = nullptr;
    v.dwBytes = v.dwFrames = 0;
    v.nId.store(0, std::memory_order_relaxed);
    // Stored last with release order, so a thread that sees the slot free also sees its fields
    // cleared.
    v.nState.store(SLOT_FREE, std::memory_order_release);
}

// Frees the voices that the render pass has let go. Under the layer lock.
void CollectVoices() {
    for (Voice& v : g_Voices)
        if (v.nState.load(std::memory_order_acquire) == SLOT_DEAD) FreeSlot(v);
}

// Frees active voices too, so it may run only when no render pass can be reading them.
void FreeAllVoices() {
    for (Voice& v : g_Voices)
        if (v.nState.load(std::memory_order_acquire) != SLOT_FREE) FreeSlot(v);
}

// The argument is in hundredths of a decibel: 0 gives 1.0, -2000 gives 0.1, and -10000 or less is
// full silence.
float GainOf(int32_t mB) {
    if (mB <= -10000) return 0.0f;
    return static_cast<float>(std::pow(10.0, mB / 2000.0));
}

template <int Bits, int Channels>
inline void ReadFrame(const uint8_t* p, uint32_t i, float* l, float* r) {
    if constexpr (Bits == 16) {
        const int16_t* s = reinterpret_cast<const int16_t*>(p) + static_cast<size_t>(i) * Channels;
        *l = s[0];
        *r = Channels == 2 ? s[1] : s[0];
    } else {
        // Eight-bit samples are unsigned around 128 and are brought to the 16-bit scale: 0 becomes
        // -32768 and 255 becomes 32512.
        const uint8_t* s = p + static_cast<size_t>(i) * Channels;
        *l = (s[0] - 128) * 256.0f;
        *r = Channels == 2 ? (s[1] - 128) * 256.0f : *l;
    }
}

// Mixes one voice into the stereo float buffer. Returns 0 when a non-looping voice ended.
template <int Bits, int Channels>
int MixVoice(Voice& v, float* lpMix, uint32_t dwFrames, uint64_t qwStep, int bLoop, float gl, float gr) {
    // Positions are 32.32 fixed point, with the frame in the high half and the fraction in the low
    // half. VoiceCreate guarantees at least one frame, so the modulo below never divides by zero.
    const uint64_t qwEnd = static_cast<uint64_t>(v.dwFrames) << 32;
    uint64_t ph = v.qwPhase;
    const uint8_t* p = v.lpData;
    const uint32_t n = v.dwFrames;
    int bRunning = 1;
    for (uint32_t f = 0; f < dwFrames; ++f) {
        if (ph >= qwEnd) {
            if (!bLoop) {
                bRunning = 0;
                break;
            }
            ph -= qwEnd;
            // One subtraction is normally enough; the modulo is for a step longer than the whole
            // voice.
            if (ph >= qwEnd) ph %= qwEnd;
        }
        const uint32_t i = static_cast<uint32_t>(ph >> 32);
        const uint32_t frac = static_cast<uint32_t>(ph);
        float l0, r0;
        ReadFrame<Bits, Channels>(p, i, &l0, &r0);
        // With no fraction the sample is exact and the second read is saved.
        if (frac != 0) {
            uint32_t j = i + 1;
            // After the last frame a looping voice blends into frame 0, while a one-shot voice
            // holds its last frame.
            if (j >= n) j = bLoop ? 0 : i;
            float l1, r1;
            ReadFrame<Bits, Channels>(p, j, &l1, &r1);
            const float t = frac * (1.0f / 4294967296.0f);
            l0 += (l1 - l0) * t;
            r0 += (r1 - r0) * t;
        }
        lpMix[2 * f] += l0 * gl;
        lpMix[2 * f + 1] += r0 * gr;
        ph += qwStep;
    }
    // Wraps before the position is stored, so the cursor derived from it lies inside the buffer.
    if (bRunning && ph >= qwEnd && bLoop) ph %= qwEnd;
    // A voice that ends exactly at the end of the pass is reported now, not one pass later.
    if (bRunning && ph >= qwEnd && !bLoop) bRunning = 0;
    v.qwPhase = bRunning ? ph : qwEnd;
    return bRunning;
}

// Mixes the playing voices into lpMix, which it clears before the first one. Returns 0 when no
// voice played, lpMix then left as it was.
int MixAll(float* lpMix, uint32_t dwFrames) {
    const uint32_t dwDevRate = g_DeviceFormat.nSamplesPerSec;
    int bMixed = 0;
    for (Voice& v : g_Voices) {
        const int nState = v.nState.load(std::memory_order_acquire);
        if (nState == SLOT_RELEASING) {
            // Nothing of this pass reads it any more: another thread may free it.
            v.nState.store(SLOT_DEAD, std::memory_order_release);
            continue;
        }
        if (nState != SLOT_ACTIVE) continue;
        // The value is not needed. The acquire load pairs with the increment in VoiceUnlock and
        // makes the samples written before it visible here.
        v.dwPublished.load(std::memory_order_acquire);
        // Taking the seek and resetting it in one step applies it once and loses none that arrives
        // meanwhile. It is done for stopped voices too.
        const int64_t qwSeek = v.qwSeek.exchange(-1, std::memory_order_acq_rel);
        if (qwSeek >= 0) v.qwPhase = static_cast<uint64_t>(qwSeek) << 32;
        const uint32_t dwFlags = v.dwFlags.load(std::memory_order_acquire);
        if (dwFlags & VOICESTATUS_PLAYING) {
            const uint32_t dwRate = v.dwFrequency.load(std::memory_order_relaxed);
            // Source frames per output frame: 22050 Hz on a 44100 Hz device gives 0x80000000, half
            // a frame.
            const uint64_t qwStep = ((static_cast<uint64_t>(dwRate ? dwRate : v.fmt.nSamplesPerSec)) << 32) / dwDevRate;
            const int32_t vol = v.lVolume.load(std::memory_order_relaxed);
            const int32_t pan = v.lPan.load(std::memory_order_relaxed);
            // Pan only lowers the opposite side: volume -500 with pan 1000 gives -1500 on the left
            // and -500 on the right.
            float gl = GainOf(vol + (pan > 0 ? -pan : 0));
            float gr = GainOf(vol + (pan < 0 ? pan : 0));
            const int nLine = v.nLine.load(std::memory_order_relaxed);
            if (nLine == VOICELINE_CD || nLine == VOICELINE_SYNTH) {
                const int nIndex = nLine == VOICELINE_CD ? SOUNDLINE_CD : SOUNDLINE_SYNTH;
                gl *= g_LineGain[nIndex][0].load(std::memory_order_relaxed);
                gr *= g_LineGain[nIndex][1].load(std::memory_order_relaxed);
            }
            const int bLoop = (dwFlags & VOICESTATUS_LOOPING) != 0;
            if (!bMixed) {
                std::memset(lpMix, 0, sizeof(float) * dwFrames * 2u);
                bMixed = 1;
            }
            int bRunning;
            if (v.fmt.wBitsPerSample == 16)
                bRunning = v.fmt.nChannels == 2 ? MixVoice<16, 2>(v, lpMix, dwFrames, qwStep, bLoop, gl, gr)
                                                : MixVoice<16, 1>(v, lpMix, dwFrames, qwStep, bLoop, gl, gr);
            else
                bRunning = v.fmt.nChannels == 2 ? MixVoice<8, 2>(v, lpMix, dwFrames, qwStep, bLoop, gl, gr)
                                                : MixVoice<8, 1>(v, lpMix, dwFrames, qwStep, bLoop, gl, gr);
            if (!bRunning) {
                uint32_t dwExpected = dwFlags;
                // Clears the flags only if they are still those read at the start of the pass, so
                // a change made by a caller in the meantime is kept.
                v.dwFlags.compare_exchange_strong(dwExpected, 0, std::memory_order_acq_rel);
            }
        }
        uint32_t dwFrame = static_cast<uint32_t>(v.qwPhase >> 32);
        if (dwFrame >= v.dwFrames) dwFrame = v.dwFrames ? v.dwFrames - 1 : 0;
        // A voice that has played to its end reports position 0, not its last frame.
        if (!(v.dwFlags.load(std::memory_order_relaxed) & VOICESTATUS_PLAYING) && v.qwPhase >= (static_cast<uint64_t>(v.dwFrames) << 32))
            dwFrame = 0;
        v.dwCursor.store(dwFrame * v.fmt.nBlockAlign, std::memory_order_release);
    }
    return bMixed;
}

void SdlCallback(void*, Uint8* lpStream, int nLength) {
    const uint32_t dwAlign = g_DeviceFormat.nBlockAlign;
    // SDL gives the length in bytes: 2048 bytes of 16-bit stereo are 512 frames.
    SoundMixRender(lpStream, static_cast<uint32_t>(nLength) / dwAlign);
}

// The caller holds the layer lock. Waiting for the callback under it cannot deadlock, because the
// render pass never takes that lock. Voices are freed last, once no callback can read them.
void CloseDeviceLocked() {
    if (g_SdlDevice) {
        // Closing waits for a callback in progress; no callback runs after it.
        SDL_CloseAudioDevice(g_SdlDevice);
        g_SdlDevice = 0;
    }
    g_bOpen.store(0);
    FreeAllVoices();
}

}  // namespace

// Repeated calls succeed without a second SDL start, and the test device needs no SDL at all.
int SoundDeviceStart() {
    LayerLock lock;
    if (g_lpfnTestFilter) return 1;
    if (g_bSdlStarted) return 1;
    // Nothing here pumps SDL events: its signal handlers would swallow SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    g_bSdlStarted = 1;
    return 1;
}

int SoundDeviceOpen(const WAVEFORMATEX* lpFormat) {
    // A bad format is refused before anything is closed, so the current device keeps running. Any
    // later failure leaves the device closed.
    if (!IsVoiceFormat(lpFormat)) return 0;
    LayerLock lock;
    CloseDeviceLocked();
    if (g_lpfnTestFilter) {
        if (!g_lpfnTestFilter(lpFormat)) return 0;
        g_DeviceFormat = *lpFormat;
        g_DeviceFormat.cbSize = 0;
        g_bOpen.store(1);
        return 1;
    }
    if (!g_bSdlStarted) return 0;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(lpFormat->nSamplesPerSec);
    want.format = lpFormat->wBitsPerSample == 16 ? AUDIO_S16SYS : AUDIO_U8;
    want.channels = static_cast<Uint8>(lpFormat->nChannels);
    want.samples = 512;
    want.callback = SdlCallback;
    g_DeviceFormat = *lpFormat;
    g_DeviceFormat.cbSize = 0;
    SDL_AudioSpec have{};
    // The final 0 allows SDL no change of format; it converts if the hardware differs, so the
    // callback gets exactly the format asked for.
    g_SdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!g_SdlDevice) return 0;
    g_bOpen.store(1);
    // SDL opens a device paused; the callbacks start here.
    SDL_PauseAudioDevice(g_SdlDevice, 0);
    return 1;
}

int SoundDeviceOpenDefault() {
    const WAVEFORMATEX f = MakePcmFormat(44100, 2, 16);
    if (SoundDeviceOpen(&f)) return 1;
    if (g_lpfnTestFilter) {
        // The test device takes any format when asked for its own.
        LayerLock lock;
        // SoundDeviceOpen has already given up the lock, which matters because the mutex is not
        // recursive.
        g_DeviceFormat = f;
        g_bOpen.store(1);
        return 1;
    }
    return 0;
}

void SoundDeviceStop() {
    LayerLock lock;
    CloseDeviceLocked();
    if (g_bSdlStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_bSdlStarted = 0;
    }
}

int SoundDeviceIsOpen() { return g_bOpen.load(); }

WAVEFORMATEX SoundDeviceFormat() {
    LayerLock lock;
    return g_DeviceFormat;
}

void SoundUseTestDevice(SoundFormatFilter lpfnAccept) {
    // Runs before the lock below is taken, since it takes the same lock itself. A null filter goes
    // back to SDL, and either way the device has to be opened again.
    SoundDeviceStop();
    LayerLock lock;
    g_lpfnTestFilter = lpfnAccept;
}

int SoundIsTestDevice() {
    LayerLock lock;
    return g_lpfnTestFilter != nullptr;
}

int SoundOnAudioThread() { return t_bInRender; }

// Produces one pass: voices, then the synth source, then speaker gain and conversion, then the
// capture hook. lpOut must hold dwFrames * nBlockAlign bytes.
void SoundMixRender(void* lpOut, uint32_t dwFrames) {
    t_bInRender = 1;
    // The scratch buffers only grow, so passes of the same size allocate nothing after the first
    // on a thread.
    if (t_Mix.size() < dwFrames * 2u) t_Mix.resize(dwFrames * 2u);
    float* lpMix = t_Mix.data();
    int bMixed = MixAll(lpMix, dwFrames);
    const WAVEFORMATEX& d = g_DeviceFormat;
    if (SoundSourceRender lpfnSynth = g_lpfnSynth.load(std::memory_order_acquire)) {
        // MixAll leaves the buffer uncleared when no voice played, and old samples would be added
        // to the synth's.
        if (!bMixed) std::memset(lpMix, 0, sizeof(float) * dwFrames * 2u);
        bMixed = 1;
        if (t_Synth.size() < dwFrames * 2u) t_Synth.resize(dwFrames * 2u);
        float* lpSynth = t_Synth.data();
        // The source may add to the buffer or fill just a part of it; the rest is silence.
        std::memset(lpSynth, 0, sizeof(float) * dwFrames * 2u);
        lpfnSynth(g_lpSynthContext.load(std::memory_order_acquire), lpSynth, dwFrames);
        const float gl = g_LineGain[SOUNDLINE_SYNTH][0].load(std::memory_order_relaxed);
        const float gr = g_LineGain[SOUNDLINE_SYNTH][1].load(std::memory_order_relaxed);
        for (uint32_t f = 0; f < dwFrames; ++f) {
            lpMix[2 * f] += lpSynth[2 * f] * gl;
            lpMix[2 * f + 1] += lpSynth[2 * f + 1] * gr;
        }
    }
    const float sl = g_LineGain[SOUNDLINE_SPEAKERS][0].load(std::memory_order_relaxed);
    const float sr = g_LineGain[SOUNDLINE_SPEAKERS][1].load(std::memory_order_relaxed);
    // Nothing played: the pass is silence, as converting a mix of zeros gives.
    if (!bMixed) std::memset(lpOut, d.wBitsPerSample == 16 ? 0 : 0x80, static_cast<size_t>(dwFrames) * d.nBlockAlign);
    for (uint32_t f = 0; bMixed && f < dwFrames; ++f) {
        float l = lpMix[2 * f], r = lpMix[2 * f + 1];
        if (sl != 1.0f) l *= sl;
        if (sr != 1.0f) r *= sr;
        float s[2] = {l, r};
        const int nOut = d.nChannels;
        // A mono device gets the average of both sides, which cannot be louder than the louder
        // one.
        if (nOut == 1) s[0] = (l + r) * 0.5f;
        for (int c = 0; c < nOut; ++c) {
            long x = std::lrintf(s[c]);
            // Voices are summed in float without limit, so the clamp comes at the very end: 30000
            // + 10000 becomes 32767. For 8 bits the result is then shifted to unsigned, with 32767
            // giving 255 and -32768 giving 0.
            if (x > 32767) x = 32767;
            if (x < -32768) x = -32768;
            if (d.wBitsPerSample == 16)
                static_cast<int16_t*>(lpOut)[f * nOut + c] = static_cast<int16_t>(x);
            else
                static_cast<uint8_t*>(lpOut)[f * nOut + c] = static_cast<uint8_t>((x >> 8) + 128);
        }
    }
    if (SoundCaptureHook lpfn = g_lpfnCapture.load(std::memory_order_acquire))
        lpfn(g_lpCaptureContext.load(std::memory_order_acquire), lpOut, dwFrames * d.nBlockAlign);
    t_bInRender = 0;
}

void SoundSetCaptureHook(SoundCaptureHook lpfnHook, void* lpContext) {
    // The context goes in before the function, so a pass that sees the new hook also sees its
    // context. SoundSetSynthSource keeps the same order.
    g_lpCaptureContext.store(lpContext, std::memory_order_release);
    g_lpfnCapture.store(lpfnHook, std::memory_order_release);
}

void SoundSetLineGain(int nLine, float fLeft, float fRight) {
    if (nLine < 0 || nLine >= SOUNDLINE_COUNT) return;
    g_LineGain[nLine][0].store(fLeft, std::memory_order_relaxed);
    g_LineGain[nLine][1].store(fRight, std::memory_order_relaxed);
}

void SoundSetSynthSource(SoundSourceRender lpfnRender, void* lpContext) {
    g_lpSynthContext.store(lpContext, std::memory_order_release);
    g_lpfnSynth.store(lpfnRender, std::memory_order_release);
}

// Returns a positive voice number, or 0 for a bad format or size, a closed device, a full pool or
// no memory. The size must be a whole number of frames.
int VoiceCreate(const WAVEFORMATEX* lpFormat, uint32_t dwBytes) {
    if (!IsVoiceFormat(lpFormat)) return 0;
    if (dwBytes < 4 || dwBytes > VOICE_MAX_BYTES || dwBytes % lpFormat->nBlockAlign != 0) return 0;
    LayerLock lock;
    if (!g_bOpen.load()) return 0;
    // Reclaims slots that the render pass has let go, so they can be used again below.
    CollectVoices();
    for (int i = 0; i < SOUND_MAX_VOICES; ++i) {
        Voice& v = g_Voices[i];
        if (v.nState.load(std::memory_order_acquire) != SLOT_FREE) continue;
        uint8_t* p = static_cast<uint8_t*>(std::malloc(dwBytes));
        if (!p) return 0;
        // Silence is 0x80 in unsigned 8-bit samples, so a voice played before it is filled makes
        // no noise.
        std::memset(p, lpFormat->wBitsPerSample == 8 ? 0x80 : 0, dwBytes);
        v.fmt = *lpFormat;
        v.fmt.cbSize = 0;
        v.lpData = p;
        v.dwBytes = dwBytes;
        v.dwFrames = dwBytes / lpFormat->nBlockAlign;
        v.dwFlags.store(0);
        v.lVolume.store(0);
        v.lPan.store(0);
        v.dwFrequency.store(0);
        v.nLine.store(VOICELINE_NONE);
        v.qwSeek.store(-1);
        v.dwCursor.store(0);
        v.qwPhase = 0;
        // The generation gives a reused slot a new number; the mask limits it to 22 bits.
        const int nId = i + 1 + SOUND_MAX_VOICES * (g_nNextGeneration++ & 0x3FFFFF);
        v.nId.store(nId, std::memory_order_relaxed);
        // Stored last with release order: a render pass that sees ACTIVE also sees the buffer,
        // format and sizes set above.
        v.nState.store(SLOT_ACTIVE, std::memory_order_release);
        return nId;
    }
    return 0;
}

void VoiceRelease(int nVoice) {
    LayerLock lock;
    Voice* v = FindVoice(nVoice);
    if (!v) return;
    v->dwFlags.store(0, std::memory_order_release);
    // The number stops working at once, even if the buffer lives on until the render pass has let
    // go.
    v->nId.store(0, std::memory_order_release);
    if (g_SdlDevice || g_lpfnTestFilter) {
        // A render pass may be reading it: it lets go at its next pass.
        v->nState.store(SLOT_RELEASING, std::memory_order_release);
    } else {
        FreeSlot(*v);
    }
    // Picks up voices released earlier; the one just marked is usually freed by a later create or
    // release.
    CollectVoices();
}

// Hands out direct pointers into the ring buffer, in two parts when the range wraps. It does not
// hold off the render pass, and the pointers are valid until the voice is freed.
int VoiceLock(int nVoice, uint32_t dwOffset, uint32_t dwBytes, void** lplpPart1, uint32_t* lpdwBytes1,
              void** lplpPart2, uint32_t* lpdwBytes2, int bWhole) {
    Voice* v = FindVoice(nVoice);
    if (!v || !lplpPart1 || !lpdwBytes1) return 0;
    if (bWhole) {
        dwOffset = 0;
        dwBytes = v->dwBytes;
    }
    if (dwOffset >= v->dwBytes || dwBytes > v->dwBytes || dwBytes == 0) return 0;
    // In a 1000-byte buffer, 300 bytes from offset 900 give a first part of 100 and a second of
    // 200 at the start.
    const uint32_t dwFirst = v->dwBytes - dwOffset < dwBytes ? v->dwBytes - dwOffset : dwBytes;
    *lplpPart1 = v->lpData + dwOffset;
    *lpdwBytes1 = dwFirst;
    const uint32_t dwSecond = dwBytes - dwFirst;
    if (lplpPart2) *lplpPart2 = dwSecond ? v->lpData : nullptr;
    if (lpdwBytes2) *lpdwBytes2 = dwSecond;
    if (dwSecond && (!lplpPart2 || !lpdwBytes2)) return 0;
    return 1;
}

int VoiceUnlock(int nVoice) {
    Voice* v = FindVoice(nVoice);
    if (!v) return 0;
    v->dwPublished.fetch_add(1, std::memory_order_release);
    return 1;
}

int VoicePlay(int nVoice, int bLoop) {
    Voice* v = FindVoice(nVoice);
    if (!v) return 0;
    // Replaces both flags together, so a call on a playing voice changes just its looping; the
    // position is not moved.
    v->dwFlags.store(VOICESTATUS_PLAYING | (bLoop ? VOICESTATUS_LOOPING : 0), std::memory_order_release);
    return 1;
}

int VoiceStop(int nVoice) {
    Voice* v = FindVoice(nVoice);
    if (!v) return 0;
    // The position stays where it is, so a voice stopped midway goes on from there when played
    // again.
    v->dwFlags.store(0, std::memory_order_release);
    return 1;
}

uint32_t VoiceGetStatus(int nVoice) {
    Voice* v = FindVoice(nVoice);
    return v ? v->dwFlags.load(std::memory_order_acquire) : 0;
}

int VoiceGetPosition(int nVoice, uint32_t* lpdwPlay) {
    Voice* v = FindVoice(nVoice);
    if (!v || !lpdwPlay) return 0;
    // A seek not yet taken by the render pass is reported as the position, so a get right after a
    // set agrees with it.
    const int64_t qwSeek = v->qwSeek.load(std::memory_order_acquire);
    *lpdwPlay = qwSeek >= 0 ? static_cast<uint32_t>(qwSeek) * v->fmt.nBlockAlign : v->dwCursor.load(std::memory_order_acquire);
    return 1;
}

int VoiceSetPosition(int nVoice, uint32_t dwPlay) {
    Voice* v = FindVoice(nVoice);
    if (!v || dwPlay >= v->dwBytes) return 0;
    // Rounds down to a whole frame: byte 7 with 4-byte frames becomes frame 1, which reads back as
    // byte 4.
    v->qwSeek.store(dwPlay / v->fmt.nBlockAlign, std::memory_order_release);
    return 1;
}

int VoiceSetVolume(int nVoice, int32_t lVolume) {
    Voice* v = FindVoice(nVoice);
    if (!v || lVolume < -10000 || lVolume > 0) return 0;
    v->lVolume.store(lVolume, std::memory_order_relaxed);
    return 1;
}

int VoiceGetVolume(int nVoice, int32_t* lpVolume) {
    Voice* v = FindVoice(nVoice);
    if (!v || !lpVolume) return 0;
    *lpVolume = v->lVolume.load(std::memory_order_relaxed);
    return 1;
}

int VoiceSetPan(int nVoice, int32_t lPan) {
    Voice* v = FindVoice(nVoice);
    if (!v || lPan < -10000 || lPan > 10000) return 0;
    v->lPan.store(lPan, std::memory_order_relaxed);
    return 1;
}

int VoiceGetPan(int nVoice, int32_t* lpPan) {
    Voice* v = FindVoice(nVoice);
    if (!v || !lpPan) return 0;
    *lpPan = v->lPan.load(std::memory_order_relaxed);
    return 1;
}

int VoiceSetFrequency(int nVoice, uint32_t dwFrequency) {
    Voice* v = FindVoice(nVoice);
    if (!v) return 0;
    // Zero is let through as the way back to the format's own rate.
    if (dwFrequency != 0 && (dwFrequency < 100 || dwFrequency > 100000)) return 0;
    v->dwFrequency.store(dwFrequency, std::memory_order_relaxed);
    return 1;
}

int VoiceGetFrequency(int nVoice, uint32_t* lpdwFrequency) {
    Voice* v = FindVoice(nVoice);
    if (!v || !lpdwFrequency) return 0;
    *lpdwFrequency = v->dwFrequency.load(std::memory_order_relaxed);
    return 1;
}

int VoiceSetLine(int nVoice, int nLine) {
    Voice* v = FindVoice(nVoice);
    if (!v) return 0;
    // Values other than the CD and synth lines are accepted and mean that no line gain applies to
    // the voice.
    v->nLine.store(nLine, std::memory_order_relaxed);
    return 1;
}
