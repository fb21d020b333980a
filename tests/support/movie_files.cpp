/*
 * Makes, probes and decodes test movies by running ffmpeg and ffprobe as child processes.
 * RunProgram is the one place that starts them, and the other functions build argument lists for
 * it. Results come back through temporary files beside the movie, which are read, parsed and then
 * removed, so the movie's folder must be writable.
 */
#include "tests/support/movie_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

// Spawns the program, waits for it and returns its exit status. argv needs at least the program
// name, which is looked up on PATH. The CPU time is set once the child has been waited for, even
// if it exited with an error, and is left alone on an earlier failure.
int RunProgram(const std::vector<std::string>& argv, const std::string& outputPath, double* lpCpuSeconds) {
    std::vector<char*> args;
    // The spawn call takes non-const pointers. They borrow the strings of argv, which outlive the
    // call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outputPath.empty() ? "/dev/null" : outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Error output is discarded, so a failure shows just in the returned status.
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawnp returns an error number directly, and pid is not usable then.
    if (r != 0) return -1;
    int status = 0;
    rusage ru{};
    // wait4 reports the usage of this one child, whereas a total over all children would mix in
    // earlier runs.
    if (wait4(pid, &status, 0, &ru) < 0) return -1;
    if (lpCpuSeconds)
        *lpCpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                        static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    // A child ended by a signal has no exit status and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::vector<MovieFixture>& MovieFixtures() {
    static const std::vector<MovieFixture> k = {
        {"mpeg1.mpg", "mpeg", "mpeg1video", "", "mp2"},
        {"cinepak.avi", "avi", "cinepak", "", "pcm_s16le"},
        {"msvideo1.avi", "avi", "msvideo1", "", ""},
        {"bgr24.avi", "avi", "rawvideo", "bgr24", ""},
        {"wmv2.asf", "asf", "wmv2", "", "wmav2"},
        {"wmv1.asf", "asf", "wmv1", "", ""},
    };
    return k;
}

std::string MakeMovie(const std::string& folder, const MovieFixture& f, int w, int h, int fps, double seconds) {
    const std::string path = folder + "/" + f.name;
    char video[128], tone[128];
    std::snprintf(video, sizeof video, "testsrc=size=%dx%d:rate=%d:duration=%g", w, h, fps, seconds);
    std::snprintf(tone, sizeof tone, "sine=frequency=441:sample_rate=44100:duration=%g", seconds);
    // The -y option lets ffmpeg replace an existing file without asking. The global options and
    // inputs must precede the encoder options, which apply to the output file named last.
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", video};
    if (*f.audio) a.insert(a.end(), {"-f", "lavfi", "-i", tone});
    // MPEG-1 knows 15 frames a second only as an extension.
    a.insert(a.end(), {"-c:v", f.video});
    if (std::string(f.video) == "mpeg1video") a.insert(a.end(), {"-strict", "unofficial"});
    if (*f.pixfmt) a.insert(a.end(), {"-pix_fmt", f.pixfmt});
    if (*f.audio) a.insert(a.end(), {"-c:a", f.audio});
    else a.push_back("-an");
    a.insert(a.end(), {"-f", f.container, path});
    return RunProgram(a) == 0 ? path : "";
}

// Runs ffprobe once for the stream's size and once for the frame times, then parses both outputs
// as key=value lines. Values that were not reported stay 0.
ProbedMovie ProbeMovie(const std::string& path) {
    ProbedMovie p;
    const std::string out = path + ".probe";
    RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                "default=noprint_wrappers=1", path},
               out);
    RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=best_effort_timestamp_time",
                "-of", "default=noprint_wrappers=1", path},
               out + "2");
    std::ifstream first(out), second(out + "2");
    std::stringstream both;
    both << first.rdbuf() << second.rdbuf();
    std::istream& in = both;
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "width") p.width = std::stoi(value);
        else if (key == "height") p.height = std::stoi(value);
        else if (key == "best_effort_timestamp_time" && value != "N/A") {
            // Adding 0.5 rounds to the nearest microsecond; plain truncation could turn a product
            // just under 66667 into 66666.
            p.times.push_back(static_cast<int64_t>(std::stod(value) * 1e6 + 0.5));
            ++p.frames;
        }
    }
    std::remove(out.c_str());
    std::remove((out + "2").c_str());
    return p;
}

// Raw video has no headers or frame marks, so the output is cut purely by size. bytesPerPixel must
// therefore match pixfmt, such as 4 for bgr0 or 2 for rgb565le.
std::vector<std::vector<uint8_t>> ReferenceFrames(const std::string& path, const char* pixfmt, int w, int h,
                                                  int bytesPerPixel) {
    const std::string out = path + "." + pixfmt + ".raw";
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", w, h);
    // Passthrough keeps one output picture for each decoded frame, where a constant rate could
    // repeat or drop some.
    RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", path, "-an", "-vsync", "passthrough",
                "-sws_flags", "bilinear", "-s", size, "-pix_fmt", pixfmt, "-f", "rawvideo", out});
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(out.c_str());
    std::vector<std::vector<uint8_t>> frames;
    // A 320 x 240 picture at 4 bytes a pixel takes 307200 bytes. The product must be above zero,
    // because it is the step of the loop below.
    const size_t frame = static_cast<size_t>(w) * h * bytesPerPixel;
    // An incomplete frame at the end is left out, and an empty or absent output gives no frames.
    for (size_t off = 0; off + frame <= all.size(); off += frame)
        frames.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(off),
                            all.begin() + static_cast<std::ptrdiff_t>(off + frame));
    return frames;
}
