// A small game loaded with every buffer of the save file made and the shell's save hooks
// installed: two sheets with memos, three characters, a few events. The clock is scripted, boxes
// and bracket calls are recorded, and everything is freed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/debug_capture.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/savefile_builder.h"
#include "tests/support/temp_tree.h"

// Every live buffer of the save file (description and used bytes), the clock globals, the action
// list and the task pointers: equal snapshots mean an unchanged game.
struct GameSnapshot {
    std::map<uint32_t, std::vector<uint8_t>> blocks;  // description words then the used bytes
    std::vector<uint32_t> clock;
    std::vector<uint8_t> actions;                     // the list walked: each record's bytes
    std::vector<uintptr_t> pointers;
    bool operator==(const GameSnapshot&) const = default;
};
GameSnapshot TakeSnapshot();

class SaveGameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Loads the fixture game (or the given one) and makes the save buffers.
    void LoadGame(const gamefile::Builder& b);
    static gamefile::Builder FixtureGame();
    // Fills every block with distinct contents that pass the load checks.
    void FillDistinctState();
    // A save-file builder preset with the fixture's identity and every live buffer's contents.
    savefile::Builder BuilderFromLive() const;
    std::string SavePath(const std::string& name = "a.sav") const { return tree.Internal(name); }
    std::vector<std::string> BoxTexts() const;
    size_t CountBoxes(const std::string& part) const;

    TempTree tree;
    MessageBoxRecorder boxes;
    FakeBracket bracket;
    DebugCapture debug;
    std::vector<uint8_t> header;  // the game file's bytes the shell keeps
    std::string gameName;         // internal path of the game file
};
