/*
 * Turns IMA and Microsoft ADPCM, GSM 6.10, G.711 and MP3 data into interleaved 16-bit PCM through
 * libavcodec. Opening checks the wave header strictly before a codec is made. Converting then cuts
 * the source into packets, by block size or with an MPEG parser, and appends each decoded frame to
 * a buffer of pending bytes from which the caller's destination is filled. That buffer and the
 * flag that ends a conversion stay in the decoder between calls, so a long source is converted by
 * repeated calls on one decoder, with a reset before it is started again.
 */
#include "platform/audio_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

struct AUDIODECODER {
    WAVEFORMATEX src{};
    std::vector<uint8_t> extra;
    uint32_t dwSamplesPerBlock = 0;  // per channel; 0 for MPEG
    int bMpeg = 0;
    // Points at the library's own codec description, so closing does not free it.
    const AVCodec* lpCodec = nullptr;
    AVCodecContext* lpCtx = nullptr;
    AVCodecParserContext* lpParser = nullptr;
    AVPacket* lpPacket = nullptr;
    AVFrame* lpFrame = nullptr;
    SwrContext* lpSwr = nullptr;
    int nSwrFormat = -1;
    std::vector<uint8_t> pending;  // decoded bytes that did not fit yet
    // Bytes before this offset are already handed out. Drain() sets it back to 0 as it empties the
    // vector, so pending.empty() means that nothing waits.
    size_t pendingPos = 0;
    int bStuck = 0;         // a frame of another shape ended the conversion
    int bParserFlushed = 0;
};

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The predictor pairs that an MS ADPCM header must repeat exactly; CheckFormat() turns down a
// header with other pairs.
const int16_t kMsCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

// The decoder's name and the samples per block, or NULL for a format it does not take.
const char* CheckFormat(const WAVEFORMATEX& f, const uint8_t* x, uint32_t* lpdwSpb, int* lpbMpeg) {
    *lpbMpeg = 0;
    const uint32_t ch = f.nChannels, ba = f.nBlockAlign;
    if (ch < 1 || ch > 2 || f.nSamplesPerSec < 100 || f.nSamplesPerSec > 100000) return nullptr;
    switch (f.wFormatTag) {
        case WAVE_FORMAT_IMA_ADPCM: {
            if (f.wBitsPerSample != 4 || f.cbSize < 2 || ba <= 4 * ch) return nullptr;
            // Stereo data alternates 4 bytes of one channel with 4 of the other, so what follows
            // the 8 header bytes must come in groups of 8.
            if (ch == 2 && (ba - 8) % 8 != 0) return nullptr;
            // Each channel's 4 header bytes hold one sample and every later byte holds two: a mono
            // block of 256 bytes gives (256 - 4) * 2 + 1 = 505.
            const uint32_t spb = (ba - 4 * ch) * 2 / ch + 1;
            // The count in the header must agree with the block size, because output sizes are
            // computed from it. The cbSize test above has to come first, as x is readable only as
            // far as the extra bytes go.
            if (U16(x) != spb) return nullptr;
            *lpdwSpb = spb;
            return "adpcm_ima_wav";
        }
        case WAVE_FORMAT_ADPCM: {
            if (f.wBitsPerSample != 4 || f.cbSize < 4 || ba <= 7 * ch) return nullptr;
            // The 7 header bytes of each channel include two whole samples: a stereo block of 512
            // bytes gives (512 - 14) * 2 / 2 + 2 = 500 per channel.
            const uint32_t spb = (ba - 7 * ch) * 2 / ch + 2;
            if (U16(x) != spb) return nullptr;
            const uint32_t nCoef = U16(x + 2);
            // Seven pairs need 4 + 4 * 7 = 32 extra bytes, which must be present before the loop
            // reads them.
            if (nCoef != 7 || f.cbSize < 4 + 4 * nCoef) return nullptr;
            for (uint32_t i = 0; i < 7; ++i)
                if (static_cast<int16_t>(U16(x + 4 + 4 * i)) != kMsCoefficients[i][0] ||
                    static_cast<int16_t>(U16(x + 6 + 4 * i)) != kMsCoefficients[i][1])
                    return nullptr;
            *lpdwSpb = spb;
            return "adpcm_ms";
        }
        case WAVE_FORMAT_GSM610:
            if (ch != 1 || ba != 65 || f.cbSize < 2 || U16(x) != 320) return nullptr;
            *lpdwSpb = 320;
            return "gsm_ms";
        case WAVE_FORMAT_ALAW:
        case WAVE_FORMAT_MULAW:
            if (f.wBitsPerSample != 8 || ba != ch) return nullptr;
            *lpdwSpb = 1;
            return f.wFormatTag == WAVE_FORMAT_ALAW ? "pcm_alaw" : "pcm_mulaw";
        // MPEG frames have no fixed block, so nBlockAlign goes unchecked here and must not be used
        // as a divisor for this format.
        case WAVE_FORMAT_MPEGLAYER3:
            *lpdwSpb = 0;
            *lpbMpeg = 1;
            return "mp3";
        default: return nullptr;
    }
}

// On failure returns 0 and leaves what it has made in d, for AudioDecoderOpen() to free through
// AudioDecoderClose(). The context fields are set before avcodec_open2() because the raw blocks do
// not tell the decoder their rate, channel count or size.
int OpenCodec(AUDIODECODER* d) {
    d->lpCtx = avcodec_alloc_context3(d->lpCodec);
    if (!d->lpCtx) return 0;
    d->lpCtx->sample_rate = static_cast<int>(d->src.nSamplesPerSec);
    av_channel_layout_default(&d->lpCtx->ch_layout, d->src.nChannels);
    d->lpCtx->block_align = d->src.nBlockAlign;
    d->lpCtx->bits_per_coded_sample = d->src.wBitsPerSample;
    if (!d->extra.empty()) {
        // libavcodec may read past the end of the extra data and wants zeroed padding there. The
        // memory must come from the av_malloc family, since avcodec_free_context() frees it.
        d->lpCtx->extradata = static_cast<uint8_t*>(av_mallocz(d->extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!d->lpCtx->extradata) return 0;
        std::memcpy(d->lpCtx->extradata, d->extra.data(), d->extra.size());
        d->lpCtx->extradata_size = static_cast<int>(d->extra.size());
    }
    if (avcodec_open2(d->lpCtx, d->lpCodec, nullptr) < 0) return 0;
    if (d->bMpeg) {
        d->lpParser = av_parser_init(AV_CODEC_ID_MP3);
        if (!d->lpParser) return 0;
    }
    return 1;
}

void CloseCodec(AUDIODECODER* d) {
    if (d->lpParser) av_parser_close(d->lpParser);
    d->lpParser = nullptr;
    avcodec_free_context(&d->lpCtx);
}

// Appends the frame as interleaved 16-bit samples to the pending bytes. 0 when it has another shape.
int TakeFrame(AUDIODECODER* d, const AVFrame* fr) {
    // The output format is fixed when the decoder is opened, so a frame of another shape is
    // refused before anything is appended.
    if (fr->sample_rate != static_cast<int>(d->src.nSamplesPerSec) ||
        fr->ch_layout.nb_channels != d->src.nChannels)
        return 0;
    const size_t bytes = static_cast<size_t>(fr->nb_samples) * d->src.nChannels * 2;
    const size_t at = d->pending.size();
    d->pending.resize(at + bytes);
    if (fr->format == AV_SAMPLE_FMT_S16) {
        std::memcpy(d->pending.data() + at, fr->data[0], bytes);
        return 1;
    }
    // Planar or floating-point frames go through a converter, which is kept until the frames'
    // sample format changes. Rate and layout are the same on both sides, so the number of samples
    // stays the same.
    if (!d->lpSwr || d->nSwrFormat != fr->format) {
        swr_free(&d->lpSwr);
        AVChannelLayout layout = fr->ch_layout;
        if (swr_alloc_set_opts2(&d->lpSwr, &layout, AV_SAMPLE_FMT_S16, fr->sample_rate, &layout,
                                static_cast<AVSampleFormat>(fr->format), fr->sample_rate, 0, nullptr) < 0 ||
            swr_init(d->lpSwr) < 0) {
            swr_free(&d->lpSwr);
            // Takes back the room made above, so that bytes without sound in them are not handed
            // out later.
            d->pending.resize(at);
            return 0;
        }
        d->nSwrFormat = fr->format;
    }
    uint8_t* out[1] = {d->pending.data() + at};
    const int n = swr_convert(d->lpSwr, out, fr->nb_samples, const_cast<const uint8_t**>(fr->extended_data),
                              fr->nb_samples);
    // Cuts the room to the samples really written; a failed conversion adds none and the stream
    // goes on.
    d->pending.resize(at + static_cast<size_t>(n < 0 ? 0 : n) * d->src.nChannels * 2);
    return 1;
}

// Decodes one packet (or the flush, with NULL) into the pending bytes. 0 when the conversion ends.
int DecodePacket(AUDIODECODER* d, const uint8_t* p, size_t n) {
    int r;
    if (p) {
        // The copy gives the packet the padding that libavcodec requires behind the data, which
        // the caller's buffer may lack.
        if (av_new_packet(d->lpPacket, static_cast<int>(n)) < 0) return 0;
        std::memcpy(d->lpPacket->data, p, n);
        r = avcodec_send_packet(d->lpCtx, d->lpPacket);
        av_packet_unref(d->lpPacket);
    } else {
        r = avcodec_send_packet(d->lpCtx, nullptr);
    }
    // A damaged packet is skipped as the decoder would skip it.
    if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) return 0;
    // A packet may give no frame or several, so frames are taken until the decoder has no more,
    // which also makes it ready for the next packet. An error from the receive call ends only this
    // loop, not the conversion.
    for (;;) {
        r = avcodec_receive_frame(d->lpCtx, d->lpFrame);
        if (r < 0) break;
        const int bOk = TakeFrame(d, d->lpFrame);
        av_frame_unref(d->lpFrame);
        if (!bOk) return 0;
    }
    return 1;
}

// Hands out as much as fits and remembers the place. An MP3 frame of 1152 stereo samples is 4608
// bytes: with room for 4000, the first call gives 4000 and the next one the other 608.
size_t Drain(AUDIODECODER* d, uint8_t* lpDest, size_t cbDest) {
    const size_t n = std::min(cbDest, d->pending.size() - d->pendingPos);
    if (n) std::memcpy(lpDest, d->pending.data() + d->pendingPos, n);
    d->pendingPos += n;
    if (d->pendingPos == d->pending.size()) {
        d->pending.clear();
        d->pendingPos = 0;
    }
    return n;
}

}  // namespace

uint32_t AudioDecoderOpen(AUDIODECODER** lplpDecoder, const WAVEFORMATEX* lpSource) {
    if (!lplpDecoder) return ACMERR_NOTPOSSIBLE;
    *lplpDecoder = nullptr;
    // Damaged data is an expected input: the decoders' complaints stay quiet.
    static const int quiet = (av_log_set_level(AV_LOG_FATAL), 1);
    (void)quiet;
    if (!lpSource) return ACMERR_NOTPOSSIBLE;
    const uint8_t* x = reinterpret_cast<const uint8_t*>(lpSource) + sizeof(WAVEFORMATEX);
    uint32_t dwSpb = 0;
    int bMpeg = 0;
    const char* lpszName = CheckFormat(*lpSource, x, &dwSpb, &bMpeg);
    if (!lpszName) return ACMERR_NOTPOSSIBLE;
    AUDIODECODER* d = new (std::nothrow) AUDIODECODER;
    if (!d) return ACMERR_NOTPOSSIBLE;
    // The header and its extra bytes are both copied, so the decoder does not depend on the
    // caller's record after this call.
    d->src = *lpSource;
    d->extra.assign(x, x + lpSource->cbSize);
    d->dwSamplesPerBlock = dwSpb;
    d->bMpeg = bMpeg;
    // MPEG audio takes the library's default decoder, the one its own file reading uses.
    d->lpCodec = bMpeg ? avcodec_find_decoder(AV_CODEC_ID_MP3) : avcodec_find_decoder_by_name(lpszName);
    d->lpPacket = av_packet_alloc();
    d->lpFrame = av_frame_alloc();
    // AudioDecoderClose() accepts a half-built decoder, so one exit serves every failure from here
    // on.
    if (!d->lpCodec || !d->lpPacket || !d->lpFrame || !OpenCodec(d)) {
        AudioDecoderClose(d);
        return ACMERR_NOTPOSSIBLE;
    }
    *lplpDecoder = d;
    return 0;
}

void AudioDecoderClose(AUDIODECODER* d) {
    if (!d) return;
    CloseCodec(d);
    av_packet_free(&d->lpPacket);
    av_frame_free(&d->lpFrame);
    swr_free(&d->lpSwr);
    delete d;
}

WAVEFORMATEX AudioDecoderOutputFormat(const AUDIODECODER* d) {
    return d ? MakePcmFormat(d->src.nSamplesPerSec, d->src.nChannels, 16) : WAVEFORMATEX{};
}

uint64_t AudioDecoderOutputSize(AUDIODECODER* d, const uint8_t* lpSource, size_t cbSource) {
    if (!d || !lpSource) return 0;
    const uint64_t qwFrame = 2ull * d->src.nChannels;
    // An incomplete block at the end counts for nothing: 1000 bytes of mono IMA blocks of 256
    // bytes are 3 blocks, so 3 * 505 * 2 = 3030 bytes.
    if (!d->bMpeg) return static_cast<uint64_t>(cbSource / d->src.nBlockAlign) * d->dwSamplesPerBlock * qwFrame;
    // Measuring uses a parser and context of its own, so it does not disturb a conversion already
    // under way on d.
    AVCodecParserContext* pc = av_parser_init(AV_CODEC_ID_MP3);
    AVCodecContext* ctx = avcodec_alloc_context3(d->lpCodec);
    uint64_t qwSamples = 0;
    if (pc && ctx) {
        size_t pos = 0;
        int bFlushed = 0;
        while (!bFlushed) {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int nIn = static_cast<int>(std::min<size_t>(cbSource - pos, 1 << 20));
            const int used = av_parser_parse2(pc, ctx, &out, &outSize, nIn ? lpSource + pos : nullptr, nIn,
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            // Once the source is used up the calls pass no bytes, which makes the parser release a
            // frame it still holds. Only an empty answer to such a call ends the loop.
            if (nIn == 0 && outSize == 0) bFlushed = 1;
            if (used > 0) pos += static_cast<size_t>(used);
            if (outSize > 0) {
                // A frame at another rate ends the data, as it ends the conversion.
                if (ctx->sample_rate != 0 && ctx->sample_rate != static_cast<int>(d->src.nSamplesPerSec)) break;
                qwSamples += static_cast<uint64_t>(pc->duration > 0 ? pc->duration : ctx->frame_size);
            }
            if (used <= 0 && outSize == 0 && nIn) break;
        }
    }
    if (pc) av_parser_close(pc);
    avcodec_free_context(&ctx);
    return qwSamples * qwFrame;
}

// Leftover bytes go out first, and new data is decoded only while none are pending and room is
// left. The caller must move its source on by the consumed count and offer the rest again, as an
// incomplete block stays unconsumed.
uint32_t AudioDecoderConvert(AUDIODECODER* d, const uint8_t* lpSource, size_t cbSource, size_t* lpcbConsumed,
                             uint8_t* lpDest, size_t cbDest, size_t* lpcbProduced) {
    size_t consumed = 0, produced = 0;
    if (lpcbConsumed) *lpcbConsumed = 0;
    if (lpcbProduced) *lpcbProduced = 0;
    if (!d || !lpDest) return ACMERR_NOTPOSSIBLE;
    produced += Drain(d, lpDest, cbDest);
    const size_t frame = 2u * d->src.nChannels;
    while (!d->bStuck && d->pending.empty() && produced < cbDest) {
        if (d->bMpeg) {
            uint8_t* out = nullptr;
            int outSize = 0;
            const size_t left = cbSource - consumed;
            if (left == 0 && d->bParserFlushed) break;
            const int nIn = static_cast<int>(std::min<size_t>(left, 1 << 16));
            const int used = av_parser_parse2(d->lpParser, d->lpCtx, &out, &outSize, nIn ? lpSource + consumed : nullptr,
                                              nIn, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            // The empty input that flushes the parser is given once; without the flag a used-up
            // source would keep this loop turning.
            if (nIn == 0) d->bParserFlushed = 1;
            if (used > 0) consumed += static_cast<size_t>(used);
            if (outSize > 0 && !DecodePacket(d, out, static_cast<size_t>(outSize))) d->bStuck = 1;
            if (used <= 0 && outSize == 0 && nIn) break;
        } else {
            const size_t ba = d->src.nBlockAlign;
            const size_t perBlock = static_cast<size_t>(d->dwSamplesPerBlock) * frame;
            size_t blocks = (cbSource - consumed) / ba;
            // Only blocks whose whole output fits are decoded. With 1000 bytes of room, a mono IMA
            // block of 505 samples needs 1010, so nothing is consumed and the call ends.
            const size_t fit = (cbDest - produced) / perBlock;
            // G.711 blocks are single samples: decode many at once; the others one block a packet.
            if (d->dwSamplesPerBlock != 1 && blocks > 1) blocks = 1;
            if (blocks > fit) blocks = fit;
            if (blocks == 0) break;
            if (!DecodePacket(d, lpSource + consumed, blocks * ba)) {
                d->bStuck = 1;
                break;
            }
            consumed += blocks * ba;
        }
        produced += Drain(d, lpDest + produced, cbDest - produced);
    }
    if (lpcbConsumed) *lpcbConsumed = consumed;
    if (lpcbProduced) *lpcbProduced = produced;
    return 0;
}

// The parser is closed and made anew to drop any partial frame it holds. The sample converter is
// kept, since TakeFrame() replaces it when the sample format changes.
void AudioDecoderReset(AUDIODECODER* d) {
    if (!d) return;
    avcodec_flush_buffers(d->lpCtx);
    if (d->lpParser) {
        av_parser_close(d->lpParser);
        d->lpParser = av_parser_init(AV_CODEC_ID_MP3);
    }
    d->pending.clear();
    d->pendingPos = 0;
    d->bStuck = 0;
    d->bParserFlushed = 0;
}

int AudioDecoderHasPending(const AUDIODECODER* d) { return d && !d->pending.empty(); }
