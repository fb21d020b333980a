// Movie files on FFmpeg: one checked descriptor (or bytes in memory) read through a custom I/O
// context, only the movie containers of the era (MPEG, AVI, ASF/WMV, QuickTime), frames of 1-2048
// pixels a side converted into the display's pixel format, and the first sound stream as 16-bit PCM
// of at most two channels. No URL, device, playlist entry or second file is ever opened.
//
// The player reaches the decoder through MOVIEDECODEROPS, so that tests can put a decoder of their
// own behind the same calls.
#pragma once

#include <cstddef>
#include <cstdint>

// The pixel layouts of the frames handed out (the display's formats).
enum : uint32_t {
    MOVIEPIX_BGR0 = 0,    // 32 bits: 0x00RRGGBB words
    MOVIEPIX_BGR24 = 1,   // 24 bits: B, G, R bytes
    MOVIEPIX_RGB565 = 2,  // 16 bits, little-endian
    MOVIEPIX_RGB555 = 3,
};

inline constexpr uint32_t MOVIE_SIDE_MAX = 2048;

// Failure codes of the decoder (negative); 0 is success.
enum : int32_t {
    MOVIEERR_OPEN = -1,       // the source cannot be read
    MOVIEERR_FORMAT = -2,     // not a movie of an allowed container
    MOVIEERR_NOVIDEO = -3,    // no video stream that a decoder decodes
    MOVIEERR_SIZE = -4,       // a frame size outside 1-2048
    MOVIEERR_DECODER = -5,    // the decoder or the converter could not be made
    MOVIEERR_READ = -6,       // a read or decode failure during the movie
    MOVIEERR_INTERRUPTED = -7,
};
// The text of a failure code.
const char* MovieErrorText(int32_t nCode);

struct MOVIESOURCE {
    int fd;                   // an open regular file, read from its start; -1 when lpData is given
    const uint8_t* lpData;    // bytes in memory (the fuzz target)
    size_t dwSize;
};

struct MOVIEOPTIONS {
    uint32_t dwPixelFormat;  // MOVIEPIX_*
    int bStretch;            // convert to 640x480 instead of the video's own size
    int bAudio;              // decode the first sound stream
    // Asked during every blocking step; 1 stops the step (the quit flag, a deadline).
    int (*lpfnInterrupt)(void* lpContext);
    void* lpInterruptContext;
};

struct MovieDecoder;

struct MOVIEDECODEROPS {
    // 0 with *lplpOut, or a failure code.
    int32_t (*lpfnOpen)(const MOVIESOURCE* lpSource, const MOVIEOPTIONS* lpOptions, MovieDecoder** lplpOut);
    // The video's own size.
    void (*lpfnGetSize)(MovieDecoder* d, uint32_t* lpdwWidth, uint32_t* lpdwHeight);
    // Decodes the next frame: 1 with its time and duration in milliseconds from the stream's start,
    // 0 at the end of the stream, or a failure code.
    int32_t (*lpfnNextFrame)(MovieDecoder* d, int64_t* lpnTime, int64_t* lpnDuration);
    // Converts the last decoded frame into rows of the output size (the video's own, or 640x480
    // when stretched). 0 or a failure code.
    int32_t (*lpfnConvert)(MovieDecoder* d, uint8_t* lpBits, int32_t nPitch);
    // The sound as 16-bit PCM: its rate and channels (0 when there is none).
    void (*lpfnGetAudioFormat)(MovieDecoder* d, uint32_t* lpdwRate, uint32_t* lpdwChannels);
    // Takes up to dwBytes of the PCM decoded so far; the bytes taken.
    uint32_t (*lpfnReadAudio)(MovieDecoder* d, void* lpOut, uint32_t dwBytes);
    void (*lpfnClose)(MovieDecoder* d);
};

// The FFmpeg decoder.
const MOVIEDECODEROPS& GetFFmpegMovieDecoder();

// Tests: the number of files the I/O layer was asked to open besides the one descriptor (always
// refused).
uint32_t MovieRefusedOpenCount();
