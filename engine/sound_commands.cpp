// The sound commands: change a system sound, order music or a sound effect on a channel, stop
// channels, and prepare or release a sound through the loader.
#include <cstring>

#include "engine/event_commands.h"
#include "engine/flow_commands.h"
#include "engine/game_main.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "gamedata/playdata.h"
#include "media/sound_channel.h"
#include "platform/debug_output.h"
#include "platform/threads.h"
#include "presentation/async_load.h"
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

namespace {

// Only file-name references (type 2) name a wave.
int RequestWave(const LOADREF* r, uint32_t, LOADDONE* d) { return r->type == 2 && AsyncLoad_RequestWave(r, d); }
int ReleaseWave(const LOADREF* r, uint32_t, LOADDONE* d) { return r->type == 2 && AsyncLoad_RequestReleaseWave(r, d); }

}  // namespace

int CmdPreloadSound(const uint8_t* lpCommand) { return RequestLoadCommand(lpCommand, RequestWave); }

int CmdUnloadSound(const uint8_t* lpCommand) { return RequestLoadCommand(lpCommand, ReleaseWave); }
