// The sound commands: change a system sound, order music or a sound effect on a channel, stop
// channels, and prepare or release a sound through the loader.
#include <cstring>

#include "presentation/async_load.h"
#include "engine/event_commands.h"
#include "engine/interpreter.h"
#include "gamedata/playdata.h"
#include "media/sound_channel.h"
#include "platform/debug_output.h"
#include "presentation/standins.h"

namespace {

template <typename T>
T Read(const uint8_t* p, size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

}  // namespace

int CmdChangeSystemSound(const uint8_t* lpCommand) {
    const uint8_t byRow = lpCommand[4];
    PLAYDATA* p = GetPlayData();
    if (p && byRow < 12) std::memcpy(&p->aSystemSound[byRow], lpCommand + 8, sizeof(SNDCHNL_PLAYODR));
    return EVRET_NEXT;
}

int CmdSoundOrder(const uint8_t* lpCommand) {
    const SNDCHNL_PLAYODR order = Read<SNDCHNL_PLAYODR>(lpCommand, 4);
    const SNDCHNL_FADE fade = Read<SNDCHNL_FADE>(lpCommand, 24);
    // A channel number outside 0-99 names no channel.
    orderPlaySound(GetSoundChannel(Read<int32_t>(lpCommand, 20)), &order, &fade);
    return CommandWait(fade.wLength);
}

int CmdStopSound(const uint8_t* lpCommand) {
    const int32_t nChannel = Read<int32_t>(lpCommand, 4);
    const SNDCHNL_FADE fade = Read<SNDCHNL_FADE>(lpCommand, 8);
    if (nChannel == -1) {
        // Every channel below the title music and the system sounds.
        for (int n = 0; n < SNDCHNL_SCREEN; ++n) orderPlaySound(GetSoundChannel(n), nullptr, &fade);
    } else {
        orderPlaySound(GetSoundChannel(nChannel), nullptr, &fade);
    }
    return EVRET_NEXT;
}

// The loader's wave requests; until the loader thread runs they are served at once, so a request
// that asks to wait is already done.
int CmdPreloadSound(const uint8_t* lpCommand) {
    const LOADREF ref = Read<LOADREF>(lpCommand, 8);
    if (ref.type == 2) AsyncLoad_RequestWave(&ref, nullptr);
    return EVRET_NEXT;
}

int CmdUnloadSound(const uint8_t* lpCommand) {
    const LOADREF ref = Read<LOADREF>(lpCommand, 8);
    if (ref.type == 2) AsyncLoad_RequestReleaseWave(&ref, nullptr);
    return EVRET_NEXT;
}
