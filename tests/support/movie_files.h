// Movie fixtures made on this machine with the ffmpeg program (testsrc pictures and a 441 Hz tone),
// their facts as ffprobe reports them, and ffmpeg's own decode of their frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs a program with an argument vector (no shell), its output to the file (or /dev/null).
// The exit status, or -1 when it could not run; *lpCpuSeconds gets its user + system time.
int RunProgram(const std::vector<std::string>& argv, const std::string& outputPath = "",
               double* lpCpuSeconds = nullptr);

struct MovieFixture {
    const char* name;       // file name, e.g. "mpeg1.mpg"
    const char* container;  // ffmpeg's -f
    const char* video;      // -c:v
    const char* pixfmt;     // -pix_fmt for the encoder, or ""
    const char* audio;      // -c:a, or "" for none
};
// The fixture table: MPEG-1/MP2 program stream, AVI Cinepak/PCM, AVI MS Video 1, AVI BGR24,
// ASF WMV2/WMA2, ASF WMV1.
const std::vector<MovieFixture>& MovieFixtures();

// Makes the fixture in the folder (w x h, fps, seconds); the path, or "" when ffmpeg failed.
std::string MakeMovie(const std::string& folder, const MovieFixture& f, int w = 320, int h = 240, int fps = 15,
                      double seconds = 2.0);

// ffprobe's frame count, width and height of the first video stream, and each frame's time in
// microseconds; MillisecondsAfterFirst gives frame k's time from the first, rounded up.
struct ProbedMovie {
    int frames = 0, width = 0, height = 0;
    std::vector<int64_t> times;
    int64_t MillisecondsAfterFirst(size_t k) const { return (times[k] - times[0] + 999) / 1000; }
};
ProbedMovie ProbeMovie(const std::string& path);

// ffmpeg's decode of every frame (-vsync passthrough -f rawvideo) in the pixel format ("bgr0",
// "rgb565le", ...) at the size, bilinear; one byte vector per frame.
std::vector<std::vector<uint8_t>> ReferenceFrames(const std::string& path, const char* pixfmt, int w, int h,
                                                  int bytesPerPixel);
