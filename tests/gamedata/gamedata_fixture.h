// A loaded game for the game-data tests: work buffers and the play record exist, the error boxes
// and the debugger output are recorded, the game-data hooks are recording stubs, and everything
// is freed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/hooks.h"
#include "tests/support/debug_capture.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/message_box_recorder.h"

// What the stub hooks saw, and what they answer.
struct HookLog {
    std::vector<std::string> calls;  // in order, e.g. "ResetWeather 2001/04/01"
    std::vector<std::pair<uint32_t, uint32_t>> systemCalls;      // number, size
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> specialCalls;  // number, character, size
    int32_t systemValue = 0;         // written as i32 into system-variable slots
    std::string systemText;          // written into string slots (bounded by the size)
    int holdFromLevel = -1;          // CheckConditions holds from this level on (-1 never)
    int levelSeen = 0;               // levels tested so far
    uint32_t askLevelOf = 0xFFFFFFFF; // CheckConditions asks this character's level and records it
    std::vector<int> innerLevels;
};
extern HookLog* g_HookLog;

class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the game to a temporary file and loads it; returns LoadGameFileData's result.
    int Load(const gamefile::Builder& b);
    std::string Path() const { return m_path; }
    // Every box shown so far, as its text.
    std::vector<std::string> BoxTexts() const;

    HookLog hooks;
    DebugCapture debug;
    MessageBoxRecorder boxes;
    FakeBracket bracket;

private:
    std::string m_path;
    GAMEDATAHOOKS m_previous{};
};

// A copy of a value, so that members of packed records are never bound by reference.
template <typename T>
T Val(T v) {
    return v;
}

// A game with a start and end date and time, the usual base of the tests.
gamefile::Builder BasicGame();
// The box text of error 161 with a detail.
std::string BrokenGameBox(const std::string& detail);
