// A loaded game with the real conditions, calendar, weather, event lists and clock: the work
// buffers, the play record, the tasks, the appointments and the lists exist; the log is kept;
// conditions are counted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/condition.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/buffer.h"
#include "foundation/debug_log.h"
#include "foundation/standins.h"
#include "gamedata/calendar.h"
#include "gamedata/game_init.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/playdata.h"
#include "gamedata/weather.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_tree.h"

class CalendarGame : public ::testing::Test {
public:
    static inline int s_conditionLists = 0;  // CheckConditions calls through the game-data hook
    static inline std::string* s_log = nullptr;

protected:
    void SetUp() override {
        s_conditionLists = 0;
        s_log = &log;
        m_previousSink = SetDebugLogSink([](const char* text) { *s_log += text; });
        GAMEDATAHOOKS hooks{};
        hooks.CheckConditions = [](const CONDITION* c, uint32_t n, int32_t p, const VBUFFER* s, uint32_t i) {
            ++s_conditionLists;
            return CheckConditionsPercent(c, n, p, s, i);
        };
        m_previousHooks = SetGameDataHooks(hooks);
        ResetAppExitForTest();
        ResetGameMainForTest();
        ResetStandInsForTest();
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(CreatePlayData(), 1);
        ASSERT_EQ(CreateTaskBuffers(), 1);
        InitTasks();
        ASSERT_EQ(CreateAppointments(), 1);
    }
    void TearDown() override {
        FreeEventLists();
        FreeBuffer(&g_Appointments);
        FreeTaskBuffers();
        FreePlayData();
        FreeGameFileData();
        FreeWorkBuffers();
        ResetGameMainForTest();
        ResetAppExitForTest();
        SetGameDataHooks(m_previousHooks);
        SetDebugLogSink(m_previousSink);
        s_log = nullptr;
    }
    // Loads the game, builds the lists and starts a new game (clock, weather, appointments).
    int Load(const gamefile::Builder& b) {
        const std::string path = b.WriteTo(m_tree.Host("game.mvr"));
        if (!LoadGameFileData(path.c_str())) return 0;
        BuildEventLists();
        InitialGameData(1);
        return 1;
    }
    void SetClock(uint32_t date, uint16_t time) {
        GetPlayData()->dwDate = date;
        GetPlayData()->wTime = time;
    }
    size_t LogCount(const std::string& what) const {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    }

    std::string log;
    MessageBoxRecorder boxes;

private:
    TempTree m_tree;
    DEBUGLOGSINK m_previousSink = nullptr;
    GAMEDATAHOOKS m_previousHooks{};
};

// A game from 2000/04/28 08:00 to 2000/05/31 23:59 with one group at the top of the tree.
inline gamefile::Builder CalendarBase() {
    gamefile::Builder b;
    b.Title("calendar");
    b.Sys().startMode = 7;
    b.Sys().startDate = gamefile::Date(2000, 4, 28);
    b.Sys().startTime = gamefile::Time(8, 0);
    b.Sys().endDate = gamefile::Date(2000, 5, 31);
    b.Sys().endTime = gamefile::Time(23, 59);
    b.AddGroup(0, gamefile::Group{});
    b.TreeNode(0, 0);
    return b;
}

// A condition record of a kind with right-hand bytes.
inline gamefile::Condition MakeCondition(uint8_t kind, const gamefile::Bytes& right) {
    gamefile::Condition c;
    c.kind = kind;
    c.right = right;
    return c;
}
inline gamefile::Bytes Pair32(uint32_t a, uint32_t b) {
    gamefile::Bytes r(8, 0);
    gamefile::PutU32(r, 0, a);
    gamefile::PutU32(r, 4, b);
    return r;
}
inline gamefile::Bytes U32Bytes(uint32_t v) {
    gamefile::Bytes r(4, 0);
    gamefile::PutU32(r, 0, v);
    return r;
}
