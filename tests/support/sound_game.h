// A game folder with sound files for the channel tests: the file-name block, the base folder, the
// play record, the sound cache and the sound-order array.
#pragma once

#include <string>
#include <vector>

#include "gamedata/records.h"
#include "tests/support/temp_tree.h"

class SoundGame {
public:
    // names[i] is file-name number i; files are written by the test into tree().
    explicit SoundGame(const std::vector<std::string>& names);
    ~SoundGame();
    SoundGame(const SoundGame&) = delete;
    SoundGame& operator=(const SoundGame&) = delete;
    const TempTree& tree() const { return m_tree; }

private:
    TempTree m_tree;
};

// A play order.
SNDCHNL_PLAYODR SoundOrder(int32_t nSound, uint16_t wKind, uint16_t wFlags, uint8_t byVolume = 100, int8_t chPan = 0,
                           uint8_t bySpeed = 100);
SNDCHNL_FADE SoundFade(uint16_t wLength);
