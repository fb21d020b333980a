/*
 * Builds the BIN bytes and the cue sheet side by side in memory, then writes both. Each track's
 * start is taken from the BIN size reached so far, so the index line must be made before the
 * track's samples are appended.
 */
#include "tests/support/cue_writer.h"

#include <cmath>
#include <cstdio>

std::string WriteCueImage(const TempTree& tree, const std::string& name, const std::vector<CueTrack>& tracks) {
    std::string bin, cue = "FILE \"" + name + ".bin\" BINARY\n";
    int n = 1;
    for (const CueTrack& t : tracks) {
        const size_t sector = bin.size() / 2352;
        char line[128];
        // Minutes, seconds and frames at 75 sectors a second: after a 2-second first track, sector
        // 150 gives 00:02:00.
        std::snprintf(line, sizeof line, "  TRACK %02d %s\n    INDEX 01 %02zu:%02zu:%02zu\n", n++,
                      t.data ? "MODE1/2352" : "AUDIO", sector / 75 / 60, sector / 75 % 60, sector % 75);
        cue += line;
        const size_t sectors = static_cast<size_t>(std::lround(t.seconds * 75));
        // 588 stereo samples of 4 bytes fill one 2352-byte sector, so tracks end on sector
        // boundaries.
        for (size_t i = 0; i < sectors * 588; ++i) {
            const int16_t v = t.data ? 0 : static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * t.hz * i / 44100.0)));
            for (int c = 0; c < 2; ++c) {
                bin.push_back(static_cast<char>(v & 0xFF));
                bin.push_back(static_cast<char>(v >> 8));
            }
        }
    }
    tree.Write(name + ".bin", bin);
    tree.Write(name + ".cue", cue);
    return tree.Host(name + ".cue");
}
