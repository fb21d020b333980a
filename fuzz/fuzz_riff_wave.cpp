// A wave file from arbitrary bytes: the RIFF reader, the PCM reads, the decoding of compressed data
// in two read sizes and loading into memory never read outside the file or hang.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/wave_file.h"
#include "media/wave_player.h"
#include "platform/sound_device.h"

namespace {
int AcceptAll(const WAVEFORMATEX*) { return 1; }
}  // namespace

// Each stage opens the same bytes afresh with RiffOpenMemory, so no stage depends on the read
// position another one left behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int token = 0;
    static const int ready = [] {
        SoundUseTestDevice(AcceptAll);
        SoundDeviceOpenDefault();
        return 1;
    }();
    (void)ready;
    // The address of a local static serves only as a non-null device pointer for this run; it is
    // cleared again before returning.
    g_lpDirectSound = &token;

    HMMIO h = nullptr;
    WAVEFORMATEX* f = nullptr;
    MMCKINFO riff{}, ck{};
    uint16_t extra = 0;
    if (Wav_OpenFile(RiffOpenMemory(data, size), &h, &f, &riff, &extra) == 0) {
        if (f->wFormatTag == WAVE_FORMAT_PCM && extra != 0) std::abort();
        if (Wav_SeekData(&h, &ck, &riff) == 0) {
            std::vector<uint8_t> buf(4096);
            uint32_t got = 0;
            // A short read ends the loop: 10000 bytes of data come as 4096, 4096 and 1808.
            do {
                if (Wav_Read(h, 4096, buf.data(), &ck, &got) != 0) break;
                if (got > 4096) std::abort();
            } while (got == 4096);
        }
        Wav_Close(&h, &f);
    }

    // 1002 is not a multiple of 4, so with 4-byte frames a read ends in the middle of one.
    for (uint32_t piece : {4096u, 1002u}) {
        ACMWAVE acm;
        if (Acm_OpenWaveFile(RiffOpenMemory(data, size), &acm) == 0) {
            std::vector<uint8_t> out(piece);
            uint32_t got = 0;
            // The cap ends the loop even if the decoder keeps filling whole pieces.
            for (int i = 0; i < 100000; ++i) {
                Acm_Read(&acm, piece, out.data(), &got);
                if (got > piece) std::abort();
                if (got < piece) break;
            }
        }
        Acm_Close(&acm);
    }

    CWaveStatic loaded;
    if (loaded.LoadFile(RiffOpenMemory(data, size))) {
        // Declared after loaded, so it is destroyed before the wave it plays from.
        CWaveStatic play;
        if (play.PlayFrom(1, &loaded)) {
            std::vector<int16_t> mix(2 * 512);
            SoundMixRender(mix.data(), 512);
            play.Stop();
        }
    }
    g_lpDirectSound = nullptr;
    return 0;
}
