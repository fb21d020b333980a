// The sample game's movie and staff roll. The movie (320x240, 15 frames a second, 3 s, MPEG-1 video
// with MP2 sound: a moving pattern and a 441 Hz tone) is written through libavformat and libavcodec
// into the Movie folder; the title's time-out plays it, and the start event registers close-ups of
// character 0, plays the movie and ends with the staff roll.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "foundation/cp936.h"
#include "gamedata/gamefile.h"
#include "tests/support/gamefile_builder.h"
#include "tools/sample_parts.h"

namespace {

constexpr int kWidth = 320, kHeight = 240, kFps = 15, kSeconds = 3, kRate = 22050;

// Sends one frame (NULL flushes) and writes what the encoder gives back.
bool Encode(AVFormatContext* fmt, AVCodecContext* c, AVStream* s, AVFrame* f) {
    if (avcodec_send_frame(c, f) < 0) return false;
    AVPacket* p = av_packet_alloc();
    while (avcodec_receive_packet(c, p) == 0) {
        av_packet_rescale_ts(p, c->time_base, s->time_base);
        p->stream_index = s->index;
        if (av_interleaved_write_frame(fmt, p) < 0) {
            av_packet_free(&p);
            return false;
        }
    }
    av_packet_free(&p);
    return true;
}

AVCodecContext* OpenEncoder(AVFormatContext* fmt, AVCodecID id, AVStream** out) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) return nullptr;
    AVStream* s = avformat_new_stream(fmt, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!s || !c) return nullptr;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    c->thread_count = 1;
    if (codec->type == AVMEDIA_TYPE_VIDEO) {
        c->width = kWidth;
        c->height = kHeight;
        c->time_base = AVRational{1, kFps};
        c->framerate = AVRational{kFps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = kFps * kSeconds;  // one key frame
        c->max_b_frames = 0;
        // A fixed coarse quantizer keeps the file small.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 31;
        // 15 frames a second is an extension of MPEG-1.
        c->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    } else {
        c->sample_rate = kRate;
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&c->ch_layout, 1);
        c->bit_rate = 8000;
        c->time_base = AVRational{1, kRate};
    }
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0 || avcodec_parameters_from_context(s->codecpar, c) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    s->time_base = c->time_base;
    *out = s;
    return c;
}

// Diagonal bands in three colours moving one step a frame: the picture only moves, so that each
// frame after the first costs little more than its motion.
int Band(int x, int y, int k) { return (x + y + 8 * k) / 32; }
void FillPicture(AVFrame* f, int k) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(Band(x, y, k) % 2 ? 200 : 60);
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            const int band = Band(2 * x, 2 * y, k);
            f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(128 + 50 * (band % 3 - 1));
            f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(128 + 50 * ((band / 3) % 3 - 1));
        }
}

bool WriteMovie(const std::string& path) {
    av_log_set_level(AV_LOG_FATAL);
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "mpeg", path.c_str()) < 0 || !fmt) return false;
    fmt->flags |= AVFMT_FLAG_BITEXACT;
    AVStream *vs = nullptr, *as = nullptr;
    AVCodecContext* vc = OpenEncoder(fmt, AV_CODEC_ID_MPEG1VIDEO, &vs);
    AVCodecContext* ac = OpenEncoder(fmt, AV_CODEC_ID_MP2, &as);
    bool ok = vc && ac && avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "fflags", "+bitexact", 0);
    ok = ok && avformat_write_header(fmt, &opts) >= 0;
    av_dict_free(&opts);
    AVFrame* vf = av_frame_alloc();
    AVFrame* af = av_frame_alloc();
    if (ok) {
        vf->format = vc->pix_fmt;
        vf->width = kWidth;
        vf->height = kHeight;
        af->format = ac->sample_fmt;
        af->sample_rate = kRate;
        af->nb_samples = ac->frame_size;
        av_channel_layout_copy(&af->ch_layout, &ac->ch_layout);
        ok = av_frame_get_buffer(vf, 0) >= 0 && av_frame_get_buffer(af, 0) >= 0;
    }
    int64_t samples = 0;
    for (int k = 0; ok && k < kFps * kSeconds; ++k) {
        ok = av_frame_make_writable(vf) >= 0;
        FillPicture(vf, k);
        vf->pts = k;
        vf->quality = vc->global_quality;
        ok = ok && Encode(fmt, vc, vs, vf);
        // The sound up to the end of this frame.
        while (ok && samples * kFps < static_cast<int64_t>(k + 1) * kRate) {
            ok = av_frame_make_writable(af) >= 0;
            auto* pcm = reinterpret_cast<int16_t*>(af->data[0]);
            for (int i = 0; i < af->nb_samples; ++i)
                pcm[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 441 * double(samples + i) / kRate)));
            af->pts = samples;
            samples += af->nb_samples;
            ok = ok && Encode(fmt, ac, as, af);
        }
    }
    ok = ok && Encode(fmt, vc, vs, nullptr) && Encode(fmt, ac, as, nullptr) && av_write_trailer(fmt) >= 0;
    av_frame_free(&vf);
    av_frame_free(&af);
    avcodec_free_context(&vc);
    avcodec_free_context(&ac);
    if (fmt->pb) avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return ok;
}

gamefile::Bytes CreditLine(int32_t text, uint8_t row, uint8_t font, uint8_t align) {
    gamefile::Bytes b(7, 0);
    gamefile::PutU32(b, 0, static_cast<uint32_t>(text));
    b[4] = row;
    b[5] = font;
    b[6] = align;
    return b;
}

}  // namespace

void AddSampleMovie(gamefile::Builder& b, std::vector<std::string>& names, gamefile::Event& start,
                    const std::string& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(folder) / "Movie");
    if (!WriteMovie((fs::path(folder) / "Movie" / "sample.mpg").string()))
        std::fprintf(stderr, "the sample movie could not be written\n");
    names.push_back("Movie\\sample.mpg");
    const uint32_t file = static_cast<uint32_t>(names.size() - 1);
    // The title's time-out plays the movie (a file, not stretched).
    gamefile::Bytes title(8, 0);
    gamefile::PutU32(title, 0, file);
    gamefile::PutU16(title, 4, 1);
    b.Sys().patches.push_back({852, title});
    // The staff roll: 600 frames; with a character sepia close-ups of 320x240 in the right half and
    // the text in the left column.
    gamefile::Bytes roll(24, 0);
    gamefile::PutU16(roll, 0, 600);
    gamefile::PutU32(roll, 4, 0x2u | (2u << 4) | 0x02000000u | (1u << 16));
    gamefile::PutU32(roll, 8, 0);
    b.Sys().patches.push_back({864, roll});
    b.Block(GF_BLOCK_SYS_CRDTLIST, gamefile::ArrayBlock(7, {CreditLine(0, 1, 4, 1), CreditLine(-1, 0, 0, 0),
                                                            CreditLine(1, 2, 2, 1), CreditLine(2, 2, 2, 1),
                                                            CreditLine(3, 2, 2, 1)}));
    b.Block(GF_BLOCK_SYS_CRDTSTR, gamefile::StringList({"样例游戏"_cp936, "剧本  小林"_cp936, "图画  小林"_cp936,
                                                        "音乐  小林"_cp936}));
    // Close-ups of character 0, the movie (skippable), then the staff roll.
    gamefile::Command closeup;
    closeup.code = 0x1415;
    closeup.U16(4, 0);
    gamefile::Command movie;
    movie.code = 0x1920;
    movie.U32(4, file).U16(8, 1).U16(10, 0x2);
    gamefile::Command credits;
    credits.code = 0x1416;
    credits.U32(4, 0);
    start.commands.insert(start.commands.end(), {closeup, movie, credits});
}
