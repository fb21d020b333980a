// The sound commands of events: system sound rows, orders with their command wait, stops of one
// channel or of channels 0-62, and the preload requests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "presentation/async_load.h"
#include "engine/event_commands.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "gamedata/playdata.h"
#include "media/sound_channel.h"
#include "engine/game_main.h"
#include "presentation/async_load.h"
#include "presentation/standins.h"
#include "tests/support/debug_capture.h"
#include "tests/support/sound_fixture.h"
#include "tests/support/sound_game.h"
#include "tests/support/wave_writer.h"

namespace {

// Builds event command records as raw bytes, operand by operand at fixed offsets, and passes them
// straight to the command handlers. Each handler's effect is then read from its return code, from
// the fixture's task, which is installed as the global active task, or from the channels and sound
// entries. Orders only mark a channel; a call of SoundChannelUpdate is what brings it to the
// playing state that the stop checks start from.
template <typename T>
void Put(std::vector<uint8_t>& c, size_t at, const T& v) {
    // Growing may move the storage, so callers take c.data() again for each command instead of
    // keeping the pointer.
    if (c.size() < at + sizeof v) c.resize(at + sizeof v);
    std::memcpy(c.data() + at, &v, sizeof v);
}

class SoundCommandTest : public ::testing::Test {
protected:
    SoundCommandTest() : game({"a.wav"}) {
        game.tree().Write("a.wav", wavewriter::Pcm16(22050, 1, std::vector<int16_t>(2000, 100)));
        g_lpActiveTask = &task;
    }
    // The task dies with the fixture, so the global must not keep pointing at it.
    ~SoundCommandTest() override { g_lpActiveTask = nullptr; }
    TestSound sound;
    SoundGame game;
    TASK task{};
};

TEST_F(SoundCommandTest, OrdersWaitOnTheirFadeLengthAndStopsLeaveTheHighChannels) {
    std::vector<uint8_t> c(32);
    Put(c, 4, SoundOrder(0, SNDSET_WAVE, 1, 90));
    Put(c, 20, int32_t{7});
    Put(c, 24, SoundFade(12));
    EXPECT_EQ(CmdSoundOrder(c.data()), EVRET_YIELD);
    EXPECT_EQ(task.wWaitCount, 12);
    EXPECT_EQ(GetSoundChannel(7)->wState, SNDCHNL_CHANGE);
    EXPECT_EQ(GetSoundChannel(7)->fade.wLength, 12);
    // Bit 15 lies outside the length: the fade is still 12, but now the command lets the event run
    // on instead of yielding.
    Put(c, 24, SoundFade(0x8000 | 12));
    EXPECT_EQ(CmdSoundOrder(c.data()), EVRET_NEXT);
    // A channel outside 0-99 orders nothing.
    Put(c, 20, int32_t{100});
    EXPECT_EQ(CmdSoundOrder(c.data()), EVRET_NEXT);
    Put(c, 20, int32_t{-1});
    CmdSoundOrder(c.data());

    const SNDCHNL_PLAYODR loop = SoundOrder(0, SNDSET_WAVE, 1);
    // 62 and 63 sit on either side of the limit of a stop for all channels.
    for (int n : {0, 62, 63, 64}) orderPlaySound(GetSoundChannel(n), &loop, nullptr);
    SoundChannelUpdate();
    // Capturing starts after the four direct orders, so their log lines stay out of the count
    // below.
    DebugCapture cap;
    std::vector<uint8_t> s(16);
    Put(s, 4, int32_t{-1});
    Put(s, 8, SoundFade(5));
    EXPECT_EQ(CmdStopSound(s.data()), EVRET_NEXT);
    EXPECT_EQ(GetSoundChannel(0)->wState, SNDCHNL_STOPWAIT);
    EXPECT_EQ(GetSoundChannel(62)->wState, SNDCHNL_STOPWAIT);
    EXPECT_EQ(GetSoundChannel(63)->wState, SNDCHNL_PLAYING);
    EXPECT_EQ(GetSoundChannel(64)->wState, SNDCHNL_PLAYING);
    size_t n = 0;
    for (const std::string& l : cap.Lines()) n += l == "orderPlaySound\n";
    // One line for each channel from 0 to 62, so the stop also goes through channels that were
    // never ordered.
    EXPECT_EQ(n, 63u);
    // Named by its own number, a channel above 62 can be stopped.
    Put(s, 4, int32_t{64});
    CmdStopSound(s.data());
    EXPECT_EQ(GetSoundChannel(64)->wState, SNDCHNL_STOPWAIT);
}

TEST_F(SoundCommandTest, SystemSoundRowsAndPreloads) {
    std::vector<uint8_t> c(24);
    c[4] = 3;
    Put(c, 8, SoundOrder(0, SNDSET_WAVE, 0, 40));
    EXPECT_EQ(CmdChangeSystemSound(c.data()), EVRET_NEXT);
    EXPECT_EQ(GetPlayData()->aSystemSound[3].byVolume, 40);
    c[4] = 12;
    CmdChangeSystemSound(c.data());

    // Through the loader, served here on the test's thread: with flag bit 0 the task waits.
    ASSERT_EQ(AsyncLoad_InitWithoutThread(), 1);
    g_lpMainTask = &task;
    std::vector<uint8_t> p(16);
    Put(p, 4, uint32_t{1});
    Put(p, 8, LOADREF{0, 2, 0});
    EXPECT_EQ(CmdPreloadSound(p.data()), EVRET_YIELD);
    EXPECT_EQ(task.dwState, TASKST_LOADWAIT);
    EXPECT_EQ(HasTaskLoadWait(&task), 1);
    // Returns 1 when it served a request and 0 when the queue was empty, which the last check
    // relies on.
    EXPECT_EQ(AsyncLoad_ServeOne(), 1);
    EXPECT_NE(static_cast<SOUNDCACHE*>(GetSoundEntry(0))->lpWave, nullptr);
    Put(p, 4, uint32_t{0});
    EXPECT_EQ(CmdUnloadSound(p.data()), EVRET_NEXT);
    EXPECT_EQ(AsyncLoad_ServeOne(), 1);
    EXPECT_EQ(static_cast<SOUNDCACHE*>(GetSoundEntry(0))->bPrepared, 0);
    // A number no entry has queues nothing, and a waiting request that is not queued goes on.
    Put(p, 4, uint32_t{1});
    Put(p, 8, LOADREF{0x7FFFFFFF, 2, 0});
    EXPECT_EQ(CmdPreloadSound(p.data()), EVRET_NEXT);
    EXPECT_EQ(AsyncLoad_ServeOne(), 0);
    // Waits are cleared while the task is still registered as the main task.
    ClearTaskLoadWaits();
    g_lpMainTask = nullptr;
    AsyncLoad_Release();
}

}  // namespace
