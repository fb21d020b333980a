/*
 * Plays a movie from memory or a file descriptor through FFmpeg, handing out pictures and 16-bit
 * sound by way of the function table kOps. Open checks the container and the picture size and
 * makes the decoders; NextFrame then drives everything, pulling packets through DemuxOne, which
 * queues video packets and decodes sound at once. Convert scales the frame that NextFrame left in
 * lpFrame, and ReadAudio drains the sound queued along the way. A decoder runs forward once, so
 * playing again needs a new Open. Its state has no lock, so calls on one decoder must not overlap.
 */
#include "platform/movie_decoder.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/debug_output.h"

struct MovieDecoder {
    // Copied by value, but the memory or descriptor behind it stays the caller's: it must outlive
    // the decoder, and Close does not release it.
    MOVIESOURCE source{};
    MOVIEOPTIONS options{};
    int64_t nPosition = 0;  // the read position of the I/O context
    AVIOContext* lpIO = nullptr;
    AVFormatContext* lpFormat = nullptr;
    AVCodecContext* lpVideo = nullptr;
    AVCodecContext* lpAudio = nullptr;
    // -1 means no such stream. nAudioStream also falls back to -1 when the resampler cannot be
    // made, while lpAudio stays until Close.
    int nVideoStream = -1, nAudioStream = -1;
    AVFrame* lpFrame = nullptr;      // the last decoded video frame
    AVFrame* lpNext = nullptr;       // where the decoder's next frame is received
    AVFrame* lpAudioFrame = nullptr;
    AVPacket* lpPacket = nullptr;
    SwsContext* lpScale = nullptr;
    SwrContext* lpResample = nullptr;
    AVChannelLayout resampleLayout{};  // the sound frames lpResample was made for
    int nResampleFormat = -1, nResampleRate = 0;
    // The out size is what Convert writes. It differs from the movie's own size when the picture
    // is stretched.
    uint32_t dwWidth = 0, dwHeight = 0, dwOutWidth = 0, dwOutHeight = 0;
    // The sound format handed out, fixed when the movie is opened. Later changes within the stream
    // are resampled to it.
    uint32_t dwRate = 0, dwChannels = 0;
    // Interleaved 16-bit samples waiting for ReadAudio.
    std::deque<uint8_t> audio;
    uint64_t qwAudioFrames = 0;      // sample frames decoded so far
    std::deque<AVPacket*> video;     // video packets read ahead with the sound
    // bDemuxEnded says that no more packets will come, bVideoFlushed that the video decoder was
    // told so, and bHaveFrame that lpFrame can be converted.
    bool bDemuxEnded = false, bVideoFlushed = false, bHaveFrame = false;
    // Set by the first frame; the times handed out count from it.
    int64_t nFirstPts = AV_NOPTS_VALUE;
};

namespace {

constexpr int kIOBuffer = 32768;
// Sound decoded ahead of the picture is kept up to this many bytes (a few seconds of 16-bit stereo).
constexpr size_t kAudioKeep = 4u << 20;
// How far the sound is decoded ahead of the frame handed out, and how many video packets may wait
// meanwhile.
constexpr int64_t kAudioLeadMs = 500;
constexpr size_t kVideoQueueMax = 512;
// The names as iformat->name gives them, where one demuxer may carry several joined by commas. The
// whitelist option below matches any single one of them, so there "mov" is enough.
const char* const kDemuxers[] = {"mpeg", "mpegvideo", "avi", "asf", "mov,mp4,m4a,3gp,3g2,mj2"};
constexpr const char* kDemuxerList = "mpeg,mpegvideo,avi,asf,mov";

// Counts over all decoders together; atomic because decoders may run on different threads.
std::atomic<uint32_t> g_dwRefusedOpens{0};

// FFmpeg's own messages: errors and worse go to the debugger output, the rest is dropped.
void LogCallback(void*, int level, const char* fmt, va_list vl) {
    // FFmpeg's levels grow as messages matter less, so larger numbers are dropped.
    if (level > AV_LOG_ERROR) return;
    char line[512];
    std::vsnprintf(line, sizeof line, fmt, vl);
    DebugOutputWrite(line);
}

// The callback is global to FFmpeg. The static's initializer runs once, even when several threads
// open movies at the same time.
void InstallLog() {
    static const int once = (av_log_set_callback(LogCallback), 1);
    (void)once;
}

int ReadPacket(void* opaque, uint8_t* buf, int size) {
    auto* d = static_cast<MovieDecoder*>(opaque);
    if (d->source.lpData) {
        const int64_t left = static_cast<int64_t>(d->source.dwSize) - d->nPosition;
        // FFmpeg expects an error code at the end of the data, not a count of 0.
        if (left <= 0) return AVERROR_EOF;
        const int n = static_cast<int>(std::min<int64_t>(left, size));
        std::memcpy(buf, d->source.lpData + d->nPosition, static_cast<size_t>(n));
        d->nPosition += n;
        return n;
    }
    for (;;) {
        // pread leaves the descriptor's own offset alone, so nPosition is the only read position
        // and SourceSize may move the offset freely. A read cut short by a signal is tried again.
        const ssize_t n = pread(d->source.fd, buf, static_cast<size_t>(size), d->nPosition);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(EIO);
        if (n == 0) return AVERROR_EOF;
        d->nPosition += n;
        return static_cast<int>(n);
    }
}

int64_t SourceSize(MovieDecoder* d) {
    if (d->source.lpData) return static_cast<int64_t>(d->source.dwSize);
    const off_t end = lseek(d->source.fd, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

// FFmpeg's seek callback. Moving past the end is allowed, and the next read then reports the end
// of the data. A failure returns -1 and leaves nPosition as it was.
int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
    auto* d = static_cast<MovieDecoder*>(opaque);
    // A question about the size, not a move: nPosition must not change.
    if (whence & AVSEEK_SIZE) return SourceSize(d);
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = d->nPosition; break;
        case SEEK_END: base = SourceSize(d); break;
        default: return -1;
    }
    // A base of -1 comes from a size that could not be found. The overflow test is made by
    // subtraction, before the sum is formed.
    if (base < 0 || offset > INT64_MAX - base || base + offset < 0) return -1;
    d->nPosition = base + offset;
    return d->nPosition;
}

// Every further open (a playlist entry, a reference, a second file) is refused.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    g_dwRefusedOpens.fetch_add(1);
    return AVERROR(EPERM);
}

// FFmpeg polls this during blocking work. A nonzero result makes it give up with AVERROR_EXIT,
// which Open and DemuxOne turn into MOVIEERR_INTERRUPTED.
int Interrupt(void* opaque) {
    auto* d = static_cast<MovieDecoder*>(opaque);
    return d->options.lpfnInterrupt ? d->options.lpfnInterrupt(d->options.lpInterruptContext) : 0;
}

AVPixelFormat OutputFormat(uint32_t dwFormat) {
    switch (dwFormat) {
        case MOVIEPIX_BGR24: return AV_PIX_FMT_BGR24;
        case MOVIEPIX_RGB565: return AV_PIX_FMT_RGB565LE;
        case MOVIEPIX_RGB555: return AV_PIX_FMT_RGB555LE;
        // Any other value gives 32-bit pixels, blue first with an unused fourth byte.
        default: return AV_PIX_FMT_BGR0;
    }
}

bool SizeFits(int w, int h) { return w >= 1 && h >= 1 && w <= static_cast<int>(MOVIE_SIDE_MAX) && h <= static_cast<int>(MOVIE_SIDE_MAX); }

// Makes an opened decoder for a stream, or returns null with nothing left allocated. The caller
// owns the context.
AVCodecContext* OpenDecoder(const AVStream* s) {
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    if (avcodec_parameters_to_context(c, s->codecpar) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    // Lets the decoder relate packet times to the stream's time base.
    c->pkt_timebase = s->time_base;
    c->thread_count = 0;  // automatic, as the ffmpeg tool
    // Bounds the area even if the stream changes its size later. A long, thin frame can still
    // pass, which is why NextFrame checks the sides as well.
    if (c->codec_type == AVMEDIA_TYPE_VIDEO) c->max_pixels = static_cast<int64_t>(MOVIE_SIDE_MAX) * MOVIE_SIDE_MAX;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

// Takes a decoder in any state of construction: the FFmpeg free functions used here accept null
// pointers, so each failure path in Open can end here.
void Close(MovieDecoder* d) {
    if (!d) return;
    for (AVPacket*& p : d->video) av_packet_free(&p);
    sws_freeContext(d->lpScale);
    swr_free(&d->lpResample);
    av_channel_layout_uninit(&d->resampleLayout);
    av_frame_free(&d->lpFrame);
    av_frame_free(&d->lpNext);
    av_frame_free(&d->lpAudioFrame);
    av_packet_free(&d->lpPacket);
    avcodec_free_context(&d->lpVideo);
    avcodec_free_context(&d->lpAudio);
    avformat_close_input(&d->lpFormat);
    // The I/O context goes after lpFormat, which uses it until closed. The buffer is freed through
    // the context because FFmpeg may have replaced the one Open allocated.
    if (d->lpIO) {
        av_freep(&d->lpIO->buffer);
        avio_context_free(&d->lpIO);
    }
    delete d;
}

// Failure is not fatal: nAudioStream stays -1 and the movie plays without sound.
bool OpenAudio(MovieDecoder* d) {
    const int n = av_find_best_stream(d->lpFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (n < 0) return false;
    d->lpAudio = OpenDecoder(d->lpFormat->streams[n]);
    if (!d->lpAudio || d->lpAudio->sample_rate <= 0 || d->lpAudio->ch_layout.nb_channels <= 0) {
        avcodec_free_context(&d->lpAudio);
        return false;
    }
    d->nAudioStream = n;
    d->dwRate = static_cast<uint32_t>(d->lpAudio->sample_rate);
    // Mono stays mono, and anything wider comes out as stereo: six channels are mixed down to two
    // by the resampler.
    d->dwChannels = d->lpAudio->ch_layout.nb_channels >= 2 ? 2 : 1;
    return true;
}

// Resamples one decoded sound frame into the queue.
void QueueAudio(MovieDecoder* d, const AVFrame* f) {
    // Keeps the queue bounded when nobody reads it. Frames arriving above the limit are dropped
    // and not counted in qwAudioFrames.
    if (d->audio.size() > kAudioKeep) return;
    if (f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0 || f->nb_samples <= 0) return;
    // A stream may change its layout, sample format or rate between frames (a damaged or spliced
    // file): the resampler is made again for the new frames rather than reading planes they lack.
    if (d->lpResample && (f->format != d->nResampleFormat || f->sample_rate != d->nResampleRate ||
                          av_channel_layout_compare(&f->ch_layout, &d->resampleLayout) != 0)) {
        swr_free(&d->lpResample);
    }
    if (!d->lpResample) {
        av_channel_layout_uninit(&d->resampleLayout);
        if (av_channel_layout_copy(&d->resampleLayout, &f->ch_layout) < 0) {
            d->nAudioStream = -1;
            return;
        }
        d->nResampleFormat = f->format;
        d->nResampleRate = f->sample_rate;
        AVChannelLayout out{};
        av_channel_layout_default(&out, static_cast<int>(d->dwChannels));
        AVChannelLayout in = f->ch_layout;
        if (swr_alloc_set_opts2(&d->lpResample, &out, AV_SAMPLE_FMT_S16, static_cast<int>(d->dwRate), &in,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
            swr_init(d->lpResample) < 0) {
            swr_free(&d->lpResample);
            d->nAudioStream = -1;  // the picture plays silent
            return;
        }
    }
    // An upper bound that includes samples the resampler still holds. With a cap of 1024 in stereo
    // the buffer is 1024 * 2 * 2 = 4096 bytes, and only the part actually converted is queued.
    const int cap = swr_get_out_samples(d->lpResample, f->nb_samples);
    if (cap <= 0) return;
    std::vector<uint8_t> buf(static_cast<size_t>(cap) * d->dwChannels * 2);
    uint8_t* out[1] = {buf.data()};
    const int got = swr_convert(d->lpResample, out, cap, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (got > 0) {
        d->audio.insert(d->audio.end(), buf.begin(), buf.begin() + static_cast<size_t>(got) * d->dwChannels * 2);
        d->qwAudioFrames += static_cast<uint64_t>(got);
    }
}

// Sends one packet and takes out every frame it yields, so the decoder has room for the next. A
// null packet drains the frames held back at the end. A packet the decoder rejects is skipped and
// the sound goes on.
void DecodeAudioPacket(MovieDecoder* d, const AVPacket* p) {
    if (d->nAudioStream < 0 || !d->lpAudio) return;
    if (avcodec_send_packet(d->lpAudio, p) < 0) return;
    while (avcodec_receive_frame(d->lpAudio, d->lpAudioFrame) == 0) {
        QueueAudio(d, d->lpAudioFrame);
        av_frame_unref(d->lpAudioFrame);
    }
}

int32_t Open(const MOVIESOURCE* src, const MOVIEOPTIONS* opt, MovieDecoder** out) {
    if (!src || !opt || !out) return MOVIEERR_OPEN;
    *out = nullptr;
    // Memory wins when both are given, as ReadPacket tests lpData first.
    if (src->fd < 0 && !src->lpData) return MOVIEERR_OPEN;
    InstallLog();
    auto* d = new MovieDecoder;
    d->source = *src;
    d->options = *opt;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBuffer));
    d->lpIO = buffer ? avio_alloc_context(buffer, kIOBuffer, 0, d, ReadPacket, nullptr, SeekPacket) : nullptr;
    d->lpFormat = avformat_alloc_context();
    d->lpFrame = av_frame_alloc();
    d->lpNext = av_frame_alloc();
    d->lpAudioFrame = av_frame_alloc();
    d->lpPacket = av_packet_alloc();
    // Once the context exists it owns the buffer and Close frees both; without it the buffer must
    // be freed here.
    if (!d->lpIO) av_free(buffer);
    if (!d->lpIO || !d->lpFormat || !d->lpFrame || !d->lpNext || !d->lpAudioFrame || !d->lpPacket) {
        Close(d);
        return MOVIEERR_DECODER;
    }
    d->lpFormat->pb = d->lpIO;
    // Keeps FFmpeg from closing lpIO along with the format context; Close frees it instead. These
    // fields must be set before avformat_open_input, which already reads through them.
    d->lpFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    d->lpFormat->io_open = RefuseOpen;
    d->lpFormat->interrupt_callback = AVIOInterruptCB{Interrupt, d};
    AVDictionary* dict = nullptr;
    av_dict_set(&dict, "protocol_whitelist", "file", 0);
    av_dict_set(&dict, "format_whitelist", kDemuxerList, 0);
    const int r = avformat_open_input(&d->lpFormat, "", nullptr, &dict);
    av_dict_free(&dict);
    if (r < 0) {
        // avformat_open_input frees the context on failure.
        Close(d);
        return r == AVERROR_EXIT ? MOVIEERR_INTERRUPTED : MOVIEERR_FORMAT;
    }
    bool allowed = false;
    // Compares the whole name of the demuxer that was chosen, so acceptance does not rest on the
    // whitelist option alone.
    for (const char* name : kDemuxers) allowed = allowed || std::strcmp(d->lpFormat->iformat->name, name) == 0;
    if (!allowed) {
        Close(d);
        return MOVIEERR_FORMAT;
    }
    // The sizes are checked from the stream's parameters before any decoder is made.
    const int v = av_find_best_stream(d->lpFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A width of 0 means that the container has not told the size yet. Such a stream passes here
    // and is judged after avformat_find_stream_info, which may run decoders of its own to find it.
    if (v >= 0 && !SizeFits(d->lpFormat->streams[v]->codecpar->width, d->lpFormat->streams[v]->codecpar->height) &&
        d->lpFormat->streams[v]->codecpar->width != 0) {
        Close(d);
        return MOVIEERR_SIZE;
    }
    if (avformat_find_stream_info(d->lpFormat, nullptr) < 0) {
        Close(d);
        return MOVIEERR_FORMAT;
    }
    // Chosen again, because probing can reveal streams or fill in parameters that were unknown
    // before.
    d->nVideoStream = av_find_best_stream(d->lpFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (d->nVideoStream < 0) {
        Close(d);
        return MOVIEERR_NOVIDEO;
    }
    const AVCodecParameters* par = d->lpFormat->streams[d->nVideoStream]->codecpar;
    if (!SizeFits(par->width, par->height)) {
        Close(d);
        return MOVIEERR_SIZE;
    }
    d->lpVideo = OpenDecoder(d->lpFormat->streams[d->nVideoStream]);
    if (!d->lpVideo) {
        Close(d);
        return MOVIEERR_NOVIDEO;
    }
    d->dwWidth = static_cast<uint32_t>(par->width);
    d->dwHeight = static_cast<uint32_t>(par->height);
    // GetSize still reports the movie's own size, so with bStretch the buffer given to Convert
    // must be laid out for 640 by 480.
    d->dwOutWidth = opt->bStretch ? 640 : d->dwWidth;
    d->dwOutHeight = opt->bStretch ? 480 : d->dwHeight;
    if (opt->bAudio) OpenAudio(d);
    *out = d;
    return 0;
}

void GetSize(MovieDecoder* d, uint32_t* w, uint32_t* h) {
    if (w) *w = d ? d->dwWidth : 0;
    if (h) *h = d ? d->dwHeight : 0;
}

// The frame's time in milliseconds from the first frame's.
void FrameTimes(MovieDecoder* d, int64_t* t, int64_t* dur) {
    const AVStream* s = d->lpFormat->streams[d->nVideoStream];
    int64_t pts = d->lpFrame->best_effort_timestamp;
    // The decoder's best guess comes first, then the frame's own stamp, then 0.
    if (pts == AV_NOPTS_VALUE) pts = d->lpFrame->pts;
    const AVRational ms{1, 1000};
    if (pts == AV_NOPTS_VALUE) pts = 0;
    if (d->nFirstPts == AV_NOPTS_VALUE) d->nFirstPts = pts;
    // Rounded down: a clock at the frame's exact time has reached it.
    *t = av_rescale_q_rnd(pts - d->nFirstPts, s->time_base, ms, AV_ROUND_DOWN);
    int64_t frameDur = d->lpFrame->pkt_duration;
    int64_t dd = frameDur > 0 ? av_rescale_q(frameDur, s->time_base, ms) : 0;
    if (dd <= 0) {
        const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        // Without a duration the frame rate decides: 30000/1001 gives 1000 * 1001 / 30000, about
        // 33 ms. With no rate either, 40 ms is used, as for 25 frames a second.
        dd = rate.num > 0 && rate.den > 0 ? av_rescale(1000, rate.den, rate.num) : 40;
    }
    *dur = dd;
}

// Reads one packet: video packets are kept for the decoder in their order, sound is decoded at
// once. 0, or 1 when the data ended, or a failure code.
int32_t DemuxOne(MovieDecoder* d) {
    const int r = av_read_frame(d->lpFormat, d->lpPacket);
    if (r == AVERROR_EXIT) return MOVIEERR_INTERRUPTED;
    if (r < 0) {
        // The end of the data, or a read that failed: what decoded is shown, then the end.
        d->bDemuxEnded = true;
        // A null packet brings out the last sound frames still inside the decoder.
        DecodeAudioPacket(d, nullptr);
        return 1;
    }
    // NextFrame calls this only while the queue has room, so no video packet is lost to the limit.
    if (d->lpPacket->stream_index == d->nVideoStream && d->video.size() < kVideoQueueMax) {
        AVPacket* keep = av_packet_alloc();
        if (!keep) return MOVIEERR_DECODER;
        // Moves the data without copying and leaves lpPacket blank for the next read.
        av_packet_move_ref(keep, d->lpPacket);
        d->video.push_back(keep);
        return 0;
    }
    if (d->lpPacket->stream_index == d->nAudioStream) DecodeAudioPacket(d, d->lpPacket);
    av_packet_unref(d->lpPacket);
    return 0;
}

// The sound decoded so far, in milliseconds from its start.
int64_t AudioDecodedMs(const MovieDecoder* d) {
    // qwAudioFrames counts at the output rate: 22050 frames at 44100 Hz are 500 ms. Sound already
    // taken by ReadAudio still counts.
    return d->dwRate ? static_cast<int64_t>(d->qwAudioFrames * 1000 / d->dwRate) : 0;
}

// Returns 1 with a new frame in lpFrame, 0 at the end, or a failure code. Each round asks the
// decoder first, then feeds it a queued packet, and reads from the file only when the queue is
// empty. That order keeps the packets in sequence and the queue short.
int32_t NextFrame(MovieDecoder* d, int64_t* t, int64_t* dur) {
    if (!d || !d->lpVideo) return MOVIEERR_READ;
    for (;;) {
        // Received aside: the frame handed out before stays whole until a new one is there (the
        // last frame is shown after the end was found).
        const int rr = avcodec_receive_frame(d->lpVideo, d->lpNext);
        if (rr == 0) {
            av_frame_unref(d->lpFrame);
            av_frame_move_ref(d->lpFrame, d->lpNext);
            // The size is checked on the decoded frame, as a stream can change it after Open.
            if (!SizeFits(d->lpFrame->width, d->lpFrame->height)) return MOVIEERR_SIZE;
            d->bHaveFrame = true;
            FrameTimes(d, t, dur);
            // The sound is read ahead of the picture, so that it is there when its time comes.
            while (d->nAudioStream >= 0 && !d->bDemuxEnded && d->video.size() < kVideoQueueMax &&
                   AudioDecodedMs(d) < *t + kAudioLeadMs && d->audio.size() <= kAudioKeep) {
                const int32_t r = DemuxOne(d);
                if (r < 0) return r;
            }
            return 1;
        }
        if (rr == AVERROR_EOF) return 0;
        if (rr != AVERROR(EAGAIN)) return MOVIEERR_READ;
        if (!d->video.empty()) {
            AVPacket* p = d->video.front();
            d->video.pop_front();
            const int s = avcodec_send_packet(d->lpVideo, p);
            av_packet_free(&p);
            // Damaged data costs only its own packet, and decoding goes on with the next one.
            if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA) return MOVIEERR_READ;
            continue;
        }
        if (d->bDemuxEnded) {
            if (d->bVideoFlushed) return 0;
            // The decoder may hold frames back for reordering. A null packet releases them, and
            // the following rounds collect them until it reports AVERROR_EOF.
            d->bVideoFlushed = true;
            avcodec_send_packet(d->lpVideo, nullptr);
            continue;
        }
        const int32_t r = DemuxOne(d);
        if (r < 0) return r;
    }
}

// Writes the current frame to bits in the chosen pixel format, with pitch bytes from one row to
// the next. The frame is not used up, so it can be converted again, for instance to repaint while
// paused. The buffer must have room for dwOutHeight rows.
int32_t Convert(MovieDecoder* d, uint8_t* bits, int32_t pitch) {
    if (!d || !d->bHaveFrame || !bits) return MOVIEERR_READ;
    const AVFrame* f = d->lpFrame;
    if (f->format < 0 || !SizeFits(f->width, f->height)) return MOVIEERR_READ;
    // Reuses the scaler while size and format stay the same and makes a new one when the frame
    // differs, so the output size holds throughout.
    d->lpScale = sws_getCachedContext(d->lpScale, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                      static_cast<int>(d->dwOutWidth), static_cast<int>(d->dwOutHeight),
                                      OutputFormat(d->options.dwPixelFormat), SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!d->lpScale) return MOVIEERR_DECODER;
    uint8_t* dst[4] = {bits, nullptr, nullptr, nullptr};
    int lines[4] = {pitch, 0, 0, 0};
    if (sws_scale(d->lpScale, f->data, f->linesize, 0, f->height, dst, lines) <= 0) return MOVIEERR_DECODER;
    return 0;
}

// Both values are 0 when there is no sound, also after the resampler failed in mid-play.
void GetAudioFormat(MovieDecoder* d, uint32_t* rate, uint32_t* channels) {
    const bool on = d && d->nAudioStream >= 0;
    if (rate) *rate = on ? d->dwRate : 0;
    if (channels) *channels = on ? d->dwChannels : 0;
}

// Hands out queued sound and decodes nothing itself: the queue grows only through NextFrame. A
// result of 0 can therefore mean that no sound is ready yet, not only that it has ended.
uint32_t ReadAudio(MovieDecoder* d, void* out, uint32_t bytes) {
    if (!d || !out) return 0;
    const uint32_t align = d->dwChannels ? d->dwChannels * 2 : 1;
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(bytes, d->audio.size()));
    // Only whole sample frames leave the queue, or left and right would swap: in stereo a request
    // for 1023 bytes gets at most 1020.
    n -= n % align;
    std::copy_n(d->audio.begin(), n, static_cast<uint8_t*>(out));
    d->audio.erase(d->audio.begin(), d->audio.begin() + n);
    return n;
}

// Filled by position, so the order must match the fields of MOVIEDECODEROPS.
const MOVIEDECODEROPS kOps = {Open, GetSize, NextFrame, Convert, GetAudioFormat, ReadAudio, Close};

}  // namespace

const char* MovieErrorText(int32_t n) {
    switch (n) {
        case 0: return "no error";
        case MOVIEERR_OPEN: return "the file cannot be read";
        case MOVIEERR_FORMAT: return "not a movie of an accepted container";
        case MOVIEERR_NOVIDEO: return "no decodable video stream";
        case MOVIEERR_SIZE: return "frame size outside 1-2048";
        case MOVIEERR_DECODER: return "the decoder cannot be made";
        case MOVIEERR_READ: return "read or decode failure";
        case MOVIEERR_INTERRUPTED: return "interrupted";
        default: return "unknown failure";
    }
}

// The table is static, so the reference stays valid for the whole run.
const MOVIEDECODEROPS& GetFFmpegMovieDecoder() { return kOps; }

uint32_t MovieRefusedOpenCount() { return g_dwRefusedOpens.load(); }
