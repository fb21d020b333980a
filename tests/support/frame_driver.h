// A small stand-in for GameMain in the engine tests: it steps the main task and the parallel slots
// in use once a frame, polls the key trigger and runs the interpreter while a command asks to go on,
// recording every call. EngineTest loads a game into a fresh engine with the error boxes, the log
// and the input answered by test doubles.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_hooks.h"
#include "foundation/app_exit.h"
#include "foundation/error_report.h"
#include "tests/support/debug_capture.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/message_box_recorder.h"

// One interpreter call: task (-1 main, else slot), event, command index and code before the call.
struct DriverCall {
    int nTask;
    uint32_t dwEvent;
    uint32_t dwIndex;
    uint16_t wCode;
    int nResult;
};

class FrameDriver {
public:
    // Calls in one frame beyond this fail the test: a spin shows as a failure, not a hang.
    static constexpr size_t kMaxCallsPerFrame = 100000;

    // Starts an event on the main task as a call, as CallEvent does. Returns JumpEvent's result.
    int StartMainEvent(uint32_t dwEvent);
    // Runs one frame; returns 0 when the frame spun past the bound.
    int RunFrame();
    // Runs frames until the main task and every slot are idle or n frames have run.
    int RunFrames(int n);

    std::vector<DriverCall> calls;     // every call so far
    size_t nFrameCalls = 0;            // calls in the last frame
    bool bSpun = false;

private:
    void StepTask();
};

// Log lines written through DebugLog.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines() const;
    // Number of lines containing the text.
    size_t Count(const std::string& text) const;
    void Clear();
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes and loads the game and creates the task buffers; returns 1 on success.
    int Load(const gamefile::Builder& b);
    // The value of a number variable.
    int32_t Number(uint32_t variable) const;
    // The box texts shown so far; the count of boxes of an error number.
    // Boxes count from the last SetUp, so a table of cases may run SetUp and TearDown per row.
    std::vector<std::string> BoxTexts() const;
    size_t BoxCount() const { return BoxTexts().size(); }
    size_t BoxesOf(int nError) const;

    DebugCapture debug;
    MessageBoxRecorder boxes;
    LogCapture log;
    FrameDriver driver;
    // Key slots that answer pressed in the next polls.
    static std::set<uint32_t> s_pressed;
    static std::vector<std::string> s_hookCalls;

private:
    std::string m_path;
    size_t m_boxBase = 0;
    ERRORBOXBRACKET m_bracket{};
    const ERRORBOXBRACKET* m_previousBracket = nullptr;
    ENGINEHOOKS m_previousHooks{};
    APPEXITHOOKS m_previousExit{};
};
