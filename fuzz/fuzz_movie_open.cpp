// A movie file's bytes behind a memory source, through the same opener, container list and limits
// as a file: one byte chooses the pixel format and the stretch. At most 16 frames and a second of
// sound are decoded and converted, with a one-second deadline per input. A refusal is a result.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/movie_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_deadline;
int PastDeadline(void*) { return Clock::now() > g_deadline ? 1 : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    g_deadline = Clock::now() + std::chrono::seconds(1);
    MOVIESOURCE src{-1, data + 1, size - 1};
    MOVIEOPTIONS opt{static_cast<uint32_t>(choice & 3), (choice >> 2) & 1, 1, PastDeadline, nullptr};
    const MOVIEDECODEROPS& ops = GetFFmpegMovieDecoder();
    MovieDecoder* d = nullptr;
    if (ops.lpfnOpen(&src, &opt, &d) != 0) return 0;
    uint32_t w = 0, h = 0, rate = 0, channels = 0;
    ops.lpfnGetSize(d, &w, &h);
    ops.lpfnGetAudioFormat(d, &rate, &channels);
    if (opt.bStretch) w = 640, h = 480;
    static const int32_t kBytes[4] = {4, 3, 2, 2};
    const int32_t pitch = static_cast<int32_t>((w * kBytes[choice & 3] + 63) / 64 * 64);
    std::vector<uint8_t> frame(static_cast<size_t>(pitch) * h);
    std::vector<uint8_t> pcm(1 << 16);
    uint64_t audio = 0;
    const uint64_t second = static_cast<uint64_t>(rate) * channels * 2;
    for (int k = 0; k < 16; ++k) {
        int64_t t = 0, dur = 0;
        if (ops.lpfnNextFrame(d, &t, &dur) != 1) break;
        ops.lpfnConvert(d, frame.data(), pitch);
        while (audio < second)
            if (const uint32_t n = ops.lpfnReadAudio(d, pcm.data(), static_cast<uint32_t>(pcm.size()))) audio += n;
            else break;
    }
    ops.lpfnClose(d);
    return 0;
}
