/*
 * Sets up the global state that sound channels read: it packs the given names into the file-name
 * block, points the base folder at a temporary tree and creates the play data, cache and order
 * array. The destructor frees them again, and the tree itself goes last because it is a member.
 */
#include "tests/support/sound_game.h"

#include <cstring>

#include "foundation/buffer.h"
#include "foundation/folders.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "media/sound_channel.h"

SoundGame::SoundGame(const std::vector<std::string>& names) {
    VBUFFER* b = GetGameBlock(GF_BLOCK_COMM_FNAME);
    FreeBuffer(b);
    std::string bytes;
    for (const std::string& n : names) {
        std::string text = n;
        text.push_back('\0');
        while (text.size() % 4) text.push_back('\0');
        // The size word counts itself and the padding: "a.wav" with its terminator is 6 bytes,
        // padded to 8, so the word holds 12.
        const uint32_t size = static_cast<uint32_t>(text.size() + 4);
        bytes.append(reinterpret_cast<const char*>(&size), 4);
        bytes += text;
    }
    CreateBuffer(b, static_cast<uint32_t>(bytes.size() + 4), 0, 0, static_cast<uint32_t>(bytes.size() + 4096));
    std::memcpy(b->lpBase, bytes.data(), bytes.size());
    b->dwUsed = static_cast<uint32_t>(bytes.size());
    b->dwCount = static_cast<uint32_t>(names.size());
    SetBaseDirectory((m_tree.Internal("") + "\\").c_str());
    CreatePlayData();
    CreateSoundCache();
    CreateSoundOrderSave();
}

SoundGame::~SoundGame() {
    // Channels are reset while the cache and the order array still exist.
    ResetSoundChannelsForTest();
    FreeSoundCache();
    FreeSoundOrderSave();
    FreePlayData();
    FreeBuffer(GetGameBlock(GF_BLOCK_COMM_FNAME));
}

SNDCHNL_PLAYODR SoundOrder(int32_t nSound, uint16_t wKind, uint16_t wFlags, uint8_t byVolume, int8_t chPan,
                           uint8_t bySpeed) {
    SNDCHNL_PLAYODR o{};
    o.nSound = nSound;
    o.wKind = wKind;
    o.wFlags = wFlags;
    o.byVolume = byVolume;
    o.chPan = chPan;
    o.bySpeed = bySpeed;
    return o;
}

SNDCHNL_FADE SoundFade(uint16_t wLength) {
    SNDCHNL_FADE f{};
    f.wLength = wLength;
    return f;
}
