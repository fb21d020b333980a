/*
 * Replaces the input screen's call table with lambdas that log their arguments as RecordedCall
 * entries instead of drawing or playing sound. The lambdas capture nothing, so they reach the
 * recorder through s_current; without one, calls are dropped. The constructor installs the table
 * and the destructor puts the previous one back. Tests set g_Input with SetFrameInput, run the
 * screen, then query the calls in the order they were made.
 */
#include "tests/support/input_screen_recorder.h"

#include "display/input_state.h"
#include "presentation/text_window.h"

namespace {
InputScreenRecorder* s_current = nullptr;
void Push(RecordedCall c) {
    if (s_current) s_current->calls.push_back(std::move(c));
}
}  // namespace

InputScreenRecorder::InputScreenRecorder() {
    s_current = this;
    INPUTSCREENCALLS c{};
    c.lpfnDrawCell = [](uint32_t cell, int32_t x, int32_t y, uint32_t slot) { Push({"cell", cell, x, y, slot, 0, {}}); };
    c.lpfnDrawTextWindow = [](TEXTWINDOW* w, uint32_t slot) {
        // Colour row and slot share one number: row 2 in slot 5 is logged as 2005.
        Push({"window", w->nX, w->nY, w->byColumns, w->byRows, w->byColourRow * 1000 + slot, w->lpText ? w->lpText : ""});
    };
    c.lpfnAddFill = [](int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t slot) {
        // The slot fills the upper 32 bits and the colour the lower, so neither disturbs the
        // other.
        Push({"fill", x, y, w, h, static_cast<int64_t>(slot) << 32 | colour, {}});
    };
    c.lpfnAddSprite = [](uint32_t slot, uint32_t h, int32_t x, int32_t y, int32_t w, int32_t hh) {
        Push({"sprite", h, x, y, w, hh * 1000 + slot, {}});
    };
    c.lpfnAddSurface = [](uint32_t surface, uint32_t slot) { Push({"surface", surface, slot, 0, 0, 0, {}}); };
    c.lpfnPlaySystemSound = [](int n) { Push({"sound", n, 0, 0, 0, 0, {}}); };
    c.lpfnSetCursorPosition = [](int x, int y) {
        Push({"warp", x, y, 0, 0, 0, {}});
        // The warp also moves the input state, so later reads see the new position.
        g_Input.x = x;
        g_Input.y = y;
    };
    c.lpfnSetCursorOverride = [](int row) { Push({"override", row, 0, 0, 0, 0, {}}); };
    c.lpfnClearCursorOverride = [] { Push({"clear", 0, 0, 0, 0, 0, {}}); };
    c.lpfnUpdateInput = []() -> uint32_t {
        Push({"poll", 0, 0, 0, 0, 0, {}});
        // Clears the edges so that a press is not seen again after a poll; held buttons stay in
        // current.
        g_Input.pressed = 0;
        g_Input.released = 0;
        return 0;
    };
    m_previous = SetInputScreenCalls(c);
}

InputScreenRecorder::~InputScreenRecorder() {
    SetInputScreenCalls(m_previous);
    if (s_current == this) s_current = nullptr;
}

InputScreenRecorder* InputScreenRecorder::Current() { return s_current; }

std::vector<RecordedCall> InputScreenRecorder::Of(const std::string& kind) const {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : calls)
        if (c.kind == kind) out.push_back(c);
    return out;
}

std::vector<int> InputScreenRecorder::Sounds() const {
    std::vector<int> out;
    for (const RecordedCall& c : calls)
        if (c.kind == "sound") out.push_back(static_cast<int>(c.a));
    return out;
}

// A negative slot matches any slot.
bool InputScreenRecorder::HasCell(uint32_t cell, int32_t x, int32_t y, int64_t slot) const {
    for (const RecordedCall& c : calls)
        if (c.kind == "cell" && c.a == cell && c.b == x && c.c == y && (slot < 0 || c.d == slot)) return true;
    return false;
}

void SetFrameInput(int32_t x, int32_t y, uint32_t held) {
    g_Input.x = x;
    g_Input.y = y;
    g_Input.previous = g_Input.current;
    g_Input.current = held;
    // Edges come from comparing frames: previous 1 and held 3 give pressed 2, released 0.
    g_Input.pressed = held & ~g_Input.previous;
    g_Input.released = g_Input.previous & ~held;
}
