// Simple events run by the engine: the expanded streams decide their branches and change the
// parameters as their settings say.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "engine/condition.h"
#include "engine/task_stream.h"
#include "foundation/error_report.h"
#include "gamedata/gamefile.h"
#include "foundation/gamedate.h"
#include "gamedata/evcmd.h"
#include "gamedata/hooks.h"
#include "gamedata/param.h"
#include "tests/gamedata/test_simple_event_settings.h"
#include "tests/support/event_builder.h"
#include "platform/sys_clock.h"
#include "tests/support/frame_driver.h"

using namespace gamefile;
using namespace simple_settings;

namespace {

// A trail probe as stored bytes: trail = trail * 10 + digit.
Bytes TrailProbe(int digit) {
    // Both halves come from NumberAdd, so each is a 36-byte record. Changing byte 20 from 0x81 to
    // 0x83 turns the first one from an addition into a multiplication by 10. The trail thus keeps
    // the order of the probes: from 0, probe 1 leaves 1 and probe 2 then leaves 12.
    Bytes mul = NumberAdd(evb::kTrailVar, 10);
    mul[20] = 0x83;
    Bytes both = mul;
    PutBytes(both, both.size(), NumberAdd(evb::kTrailVar, digit));
    return both;
}

class SimpleEventRun : public EngineTest {
protected:
    // The hooks are saved only after the base set-up has run, so what TearDown puts back is the
    // state that EngineTest works with.
    void SetUp() override {
        EngineTest::SetUp();
        // The scenes wait in frames and on timers: the driver's frames move this clock.
        ClockUseScripted(100000);
        m_previous = g_GameDataHooks;
        GAMEDATAHOOKS hooks = g_GameDataHooks;
        // Only the condition check is replaced; the copy keeps the other hooks as they were.
        hooks.CheckConditions = CheckConditionsPercent;
        SetGameDataHooks(hooks);
    }
    // Undoes SetUp in reverse: the hooks go back before the base class tears down, and the real
    // clock returns last.
    void TearDown() override {
        SetGameDataHooks(m_previous);
        EngineTest::TearDown();
        ClockUseReal();
    }
    // Builds a game whose event 0 is the given simple event. Variable 5 is the switch that an
    // appointment's condition reads, and the three SIMPLEEVT variables are defined beside it.
    Builder Game(uint16_t kind, const Bytes& record, bool switchOn) {
        Builder b = evb::TrailGame();
        b.Variable(5, SwitchParam(switchOn ? 1 : 0));
        b.Variable(SIMPLEEVT_VAR_NUMBER, NumberParam(INT32_MIN, INT32_MAX, 0));
        b.Variable(SIMPLEEVT_VAR_DATE, DateParam());
        b.Variable(SIMPLEEVT_VAR_TIME, TimeParam());
        // Player parameters 8 to 39 start at 100 within -1000 to 1000, so adding or subtracting up
        // to 32 never meets a limit.
        for (uint32_t n = 8; n < 40; ++n) b.PlayerParam(n, NumberParam(-1000, 1000, 100));
        Event e;
        e.simpleKind = kind;
        // The first 20 bytes are the record's header and are dropped here; the record must be at
        // least that long.
        e.simpleSettings.assign(record.begin() + 20, record.end());
        b.AddEvent(0, e);
        return b;
    }
    int32_t PlayerNumber(uint32_t n) const {
        const PARAMREF r{PARAMKIND_PLAYER, PARAMADDR_SINGLE, 0, n, 0xFFFFFFFFu, 0xFFFFFFFFu};
        return GetNumberParam(&r);
    }
    // Counts the calls with this code that the driver recorded, so a command run three times
    // counts three times.
    size_t Executed(uint16_t code) const {
        return static_cast<size_t>(
            std::count_if(driver.calls.begin(), driver.calls.end(), [&](const DriverCall& c) { return c.wCode == code; }));
    }

private:
    GAMEDATAHOOKS m_previous{};
};

TEST_F(SimpleEventRun, TestSceneAddsTheValuesOfItsOutcome) {
    for (bool success : {true, false}) {
        SCOPED_TRACE(success ? "success" : "failure");
        // Each pass needs a fresh engine. The fixture has already been set up when the body
        // starts, so it is torn down first, and the last SetUp is matched by the framework's own
        // TearDown.
        TearDown();
        SetUp();
        // The success condition: variable 1000 (the trail) equals 5.
        Builder b = Game(SIMPLEEVT_TEST, TestEvent({true, true, true, true}), false);
        // The trail starts at 5 or 4, so the condition "equals 5" holds in the first pass only.
        b.Variable(evb::kTrailVar, NumberParam(INT32_MIN, INT32_MAX, success ? 5 : 4));
        ASSERT_EQ(Load(b), 1);
        driver.StartMainEvent(0);
        ASSERT_TRUE(driver.RunFrames(5000));
        // TestEvent stores i + 1 for success and its negative for failure. Parameter 8 therefore
        // ends at 101 or 99, and parameter 39 at 132 or 68.
        for (uint32_t i = 0; i < 32; ++i)
            EXPECT_EQ(PlayerNumber(8 + i), success ? 100 + static_cast<int32_t>(i + 1) : 100 - static_cast<int32_t>(i + 1))
                << i;
        EXPECT_EQ(BoxCount(), 0u);
        // The shown picture's setting was rewritten in the loaded event record.
        const uint8_t* loaded = reinterpret_cast<const uint8_t*>(GetEvtRecord(0));
        ASSERT_NE(loaded, nullptr);
        // TestEvent puts the shown picture's setting at offset 84 with 0x8123 in its word at 6 and
        // zeros from byte 8 on, so all three values checked here were written while the event ran.
        EXPECT_EQ(LoadU16(loaded + 84 + 6), 0x9000);
        EXPECT_EQ(LoadU16(loaded + 84 + 8), 0x8004);
        EXPECT_EQ(loaded[84 + 27], 54);
    }
}

TEST_F(SimpleEventRun, AppointmentRunsTheSubListsOfItsOutcome) {
    for (bool success : {true, false}) {
        SCOPED_TRACE(success ? "success" : "failure");
        TearDown();
        SetUp();
        const Bytes record =
            Conversation(SIMPLEEVT_APPOINTMENT, true, {SubList({TrailProbe(1)}), SubList({TrailProbe(2)}), SubList({TrailProbe(3)})});
        // The switch alone decides the outcome, as the appointment's condition refers to variable
        // 5.
        ASSERT_EQ(Load(Game(SIMPLEEVT_APPOINTMENT, record, success)), 1);
        driver.StartMainEvent(0);
        ASSERT_TRUE(driver.RunFrames(5000));
        // The first sub-list runs in both cases. The second follows on success (0, 1, 12) and the
        // third on failure (0, 1, 13).
        EXPECT_EQ(Number(evb::kTrailVar), success ? 12 : 13);
        const PARAMREF time{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, SIMPLEEVT_VAR_TIME, 0xFFFFFFFFu, 0xFFFFFFFFu};
        ASSERT_NE(GetTimeParam(&time), nullptr);
        // The 17 is the hour that Conversation stores in byte 39 of the record.
        EXPECT_EQ(GetTimeParam(&time)->wTime, PackTime(17, 0));
        EXPECT_EQ(BoxCount(), 0u);
    }
}

TEST_F(SimpleEventRun, ABrokenSubListIsABrokenGameFileAndStopsTheEvent) {
    // The second sub-list holds a record whose size word says 2.
    Bytes broken = NumberAdd(evb::kTrailVar, 5);
    // A record begins with a two-byte code and a two-byte size, so a size of 2 does not even cover
    // those four bytes.
    PutU16(broken, 2, 2);
    const Bytes record = Conversation(SIMPLEEVT_APPOINTMENT, false,
                                      {SubList({TrailProbe(1)}), SubList({broken}), SubList({TrailProbe(3)})});
    // Loading still succeeds; the bad record comes to light only when the event runs.
    ASSERT_EQ(Load(Game(SIMPLEEVT_APPOINTMENT, record, true)), 1);
    driver.StartMainEvent(0);
    ASSERT_TRUE(driver.RunFrames(20));
    EXPECT_EQ(BoxesOf(ERRID_GAMEFILEBROKEN), 1u);
    // The first sub-list left 1. Neither the broken addition of 5 nor the third sub-list changed
    // the trail afterwards.
    EXPECT_EQ(Number(evb::kTrailVar), 1);
}

TEST_F(SimpleEventRun, AnimationRepeatsThroughItsLoop) {
    const Bytes record = Scenes({AnimationStep(40, 60, {1, 2, 3}, 2)});
    ASSERT_EQ(Load(Game(SIMPLEEVT_SCENES, record, false)), 1);
    driver.StartMainEvent(0);
    ASSERT_TRUE(driver.RunFrames(5000));
    // Three pictures shown in two rounds give 3 * 2 = 6 commands.
    EXPECT_EQ(Executed(EVCMD_SHOW_PICTURE), 6u);
    // The number variable is back at 0 once the loop is over.
    EXPECT_EQ(Number(SIMPLEEVT_VAR_NUMBER), 0);
    EXPECT_EQ(Executed(EVCMD_EVENT_END), 1u);
    EXPECT_EQ(BoxCount(), 0u);
}

}  // namespace
