// A software display at a chosen depth, a game whose name block names files in a scratch game
// folder, the five picture-slot pools, the error boxes and relay answered by a recording bracket,
// and the loader's queue. Every test ends with the slots freed and the live-surface count back where
// it began.
#pragma once

#include <string>
#include <vector>

#include "tests/support/display_fixture.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/temp_tree.h"

struct PICTURE_SLOT;

class PictureFixture : public DisplayFixture {
protected:
    void SetUp() override { Build(32); }
    void TearDown() override;
    // The display at the depth, the game with the names, the pools; the loader without a thread
    // unless bThread.
    void Build(uint32_t depth, const std::vector<std::string>& names = {}, bool bThread = false);
    // Replaces the game's names (the pools are made again).
    void SetNames(const std::vector<std::string>& names);
    uint32_t Live() const;
    uint32_t LiveAdded() const { return Live() - m_dwBaseLive; }
    // The slot's base surface pixel.
    uint32_t BasePixel(PICTURE_SLOT* lpSlot, int x, int y) const;

    TempTree m_tree;
    std::string m_gamePath;
    FakeBracket* m_bracket = nullptr;
    MessageBoxRecorder* m_boxes = nullptr;
    uint32_t m_dwBaseLive = 0;
    bool m_bBuilt = false;
    bool m_bWorkBuffers = false;
};
