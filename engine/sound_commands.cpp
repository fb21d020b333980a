// The sound commands: change a system sound, order music or a sound effect on a channel, stop
// channels, and prepare or release a sound through the loader.
#include <cstring>

#include "engine/event_commands.h"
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

// A preload that asks to wait: the task polls the request's completion in TASKST_LOADWAIT.
int IsLoadDone(void* lpHandle) { return EventWait(static_cast<LOADDONE*>(lpHandle)->event, 0); }
void CloseLoadDone(void* lpHandle) { delete static_cast<LOADDONE*>(lpHandle); }

// Queues the wave request; with flag bit 0 the task waits until it is served. When a waiting
// request could not be queued it is made again without a completion and the event goes on.
int RequestWave(const uint8_t* lpCommand, int (*lpfnRequest)(const LOADREF*, LOADDONE*)) {
    const uint32_t dwFlags = Read<uint32_t>(lpCommand, 4);
    const LOADREF ref = Read<LOADREF>(lpCommand, 8);
    if (ref.type != 2) return EVRET_NEXT;
    if ((dwFlags & 1) && g_lpActiveTask) {
        // The wait is held beside the task first, so that the completion always has an owner.
        LOADDONE* lpDone = new LOADDONE{};
        SetTaskLoadWait(g_lpActiveTask, LOADWAIT{IsLoadDone, CloseLoadDone, lpDone});
        if (!HasTaskLoadWait(g_lpActiveTask)) {
            delete lpDone;
        } else if (lpfnRequest(&ref, lpDone)) {
            g_lpActiveTask->dwState = TASKST_LOADWAIT;
            return EVRET_YIELD;
        } else {
            SetTaskLoadWait(g_lpActiveTask, LOADWAIT{});
        }
    }
    lpfnRequest(&ref, nullptr);
    return EVRET_NEXT;
}

}  // namespace

int CmdPreloadSound(const uint8_t* lpCommand) { return RequestWave(lpCommand, AsyncLoad_RequestWave); }

int CmdUnloadSound(const uint8_t* lpCommand) { return RequestWave(lpCommand, AsyncLoad_RequestReleaseWave); }
