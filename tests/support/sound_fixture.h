// The sound device for tests: the test device (pulled by the test, frame-exact, no threads) with
// the manual timer, opened through the program's own start-up and closed again.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wave_format.h"
#include "platform/window_messages.h"

class TestSound {
public:
    // accept: the formats the test device takes (NULL: every one); hWnd: where MIDI ends are posted.
    explicit TestSound(int (*accept)(const WAVEFORMATEX*) = nullptr, WindowId hWnd = 0);
    ~TestSound();
    TestSound(const TestSound&) = delete;
    TestSound& operator=(const TestSound&) = delete;

    int started() const { return m_bStarted; }
    // Renders n frames of the device format as 16-bit samples (both sides for stereo).
    std::vector<int16_t> Render(uint32_t n);
    // Fires every periodic timer once.
    void Tick();

private:
    int m_bStarted;
};
