// CD images for the tests: a cue sheet and its BIN file of raw 44.1 kHz 16-bit stereo sectors,
// each audio track a tone, with an optional data track at the end.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

struct CueTrack {
    double seconds;
    double hz;       // a tone; 0 for a data track (MODE1/2352 of zero bytes)
    bool data = false;
};

// Writes name.cue and name.bin into the tree; the cue file's host path.
std::string WriteCueImage(const TempTree& tree, const std::string& name, const std::vector<CueTrack>& tracks);
