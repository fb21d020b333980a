// Records what the input screens draw and sound through their table of outside calls, in call
// order, so that the geometry of every screen is checked whatever drawing has landed. UpdateInput
// clears the pressed bits, as a poll with nothing new would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "presentation/input_screens.h"

struct RecordedCall {
    std::string kind;  // "cell", "window", "fill", "sprite", "surface", "sound", "warp", "override", "clear", "poll"
    int64_t a = 0, b = 0, c = 0, d = 0, e = 0;  // cell/x/y/slot, x/y/columns/rows/colour row, ...
    std::string text;  // a window's text
};

// The input state of a new frame: the pointer at (x, y) and the held bits, with the presses and
// releases against the last frame, as UpdateInput leaves it.
void SetFrameInput(int32_t x, int32_t y, uint32_t held);

class InputScreenRecorder {
public:
    InputScreenRecorder();
    ~InputScreenRecorder();
    std::vector<RecordedCall> calls;
    void Clear() { calls.clear(); }
    std::vector<RecordedCall> Of(const std::string& kind) const;
    // The sounds played, in order.
    std::vector<int> Sounds() const;
    // 1 when a cell was drawn at the place (any slot when slot is -1).
    bool HasCell(uint32_t cell, int32_t x, int32_t y, int64_t slot = -1) const;
    static InputScreenRecorder* Current();

private:
    INPUTSCREENCALLS m_previous{};
};
