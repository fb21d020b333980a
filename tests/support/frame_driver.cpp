/*
 * Steps the engine frame by frame for tests and wraps each test in fresh engine state. RunFrames
 * repeats RunFrame, which runs StepTask on the main task and then on whatever SelectNextTask
 * picks, and each interpreter call is recorded and counted against one bound per frame. Log lines,
 * pressed keys and hook calls live in statics, because the callbacks given to the engine carry no
 * object. SetUp installs those callbacks before a test calls Load, and TearDown frees the data and
 * then puts the previous ones back.
 */
#include "tests/support/frame_driver.h"

#include "platform/sys_clock.h"

#include "presentation/action.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "engine/interpreter.h"
#include "engine/task.h"
#include "engine/task_stream.h"
#include "foundation/buffer.h"
#include "foundation/debug_log.h"
#include "foundation/random.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "tests/support/task_step.h"

std::set<uint32_t> EngineTest::s_pressed;
std::vector<std::string> EngineTest::s_hookCalls;

// ---------------------------------------------------------------- driver

int FrameDriver::StartMainEvent(uint32_t dwEvent) {
    SelectMainTask();
    return JumpEvent(dwEvent, -1, 0);
}

void FrameDriver::StepTask() {
    // All tasks of a frame share the budget: after 99990 calls the next task gets 10. The
    // comparison keeps the unsigned subtraction from wrapping.
    const size_t left = kMaxCallsPerFrame > nFrameCalls ? kMaxCallsPerFrame - nFrameCalls : 0;
    const int finished = StepActiveTask(left, [this](TASK* t) {
        const uint8_t* command = GetTaskCommand(t);
        // The position is recorded before the command runs, since running it may move the index.
        // With no command at the position the code is recorded as 0.
        DriverCall call{GetActiveTaskIndex(), t->dwEvent, t->dwIndex, command ? CommandCode(command) : uint16_t(0), 0};
        call.nResult = ExecuteEventCommand();
        calls.push_back(call);
        nFrameCalls += 1;
        return call.nResult;
    });
    if (!finished) bSpun = true;
}

int FrameDriver::RunFrame() {
    nFrameCalls = 0;
    SelectMainTask();
    for (;;) {
        StepTask();
        if (bSpun) {
            ADD_FAILURE() << "more than " << kMaxCallsPerFrame << " interpreter calls in one frame";
            SelectMainTask();
            return 0;
        }
        if (!SelectNextTask()) break;
    }
    // A scripted clock moves by one frame of the frame timer.
    if (ClockIsScripted()) ClockAdvance(17);
    return 1;
}

int FrameDriver::RunFrames(int n) {
    for (int i = 0; i < n; ++i) {
        if (!RunFrame()) return 0;
        bool busy = g_lpMainTask->nStackTop >= 0 && GetTaskEvent(g_lpMainTask) != nullptr;
        for (int32_t s = 0; s < static_cast<int32_t>(ASYNC_TASK_MAX); ++s) busy = busy || IsTaskInUse(GetAsyncTask(s));
        // Tested after the frame, so at least one frame runs when n is positive. An exit request
        // also ends the run, and the result is still 1.
        if (!busy || g_dwAppExit.load() != 0) break;
    }
    return 1;
}

// ---------------------------------------------------------------- log

namespace {
std::mutex g_LogLock;
std::vector<std::string> g_LogLines;
void LogSink(const char* text) {
    std::lock_guard<std::mutex> lock(g_LogLock);
    g_LogLines.emplace_back(text);
}
}  // namespace

LogCapture::LogCapture() {
    Clear();
    SetDebugLogSink(LogSink);
}
LogCapture::~LogCapture() { SetDebugLogSink(nullptr); }
std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(g_LogLock);
    return g_LogLines;
}
size_t LogCapture::Count(const std::string& text) const {
    size_t n = 0;
    // Works on the copy from Lines, so the lock is not held while searching. A line that holds the
    // text twice counts once.
    for (const std::string& l : Lines())
        if (l.find(text) != std::string::npos) n += 1;
    return n;
}
void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(g_LogLock);
    g_LogLines.clear();
}

// ---------------------------------------------------------------- fixture

void EngineTest::SetUp() {
    ResetAppExitForTest();
    s_pressed.clear();
    s_hookCalls.clear();
    driver = FrameDriver();
    log.Clear();
    m_boxBase = boxes.Boxes().size();
    m_bracket.lpfnSetInDialog = [](int) {};
    m_bracket.lpfnBeginModal = [] {};
    m_bracket.lpfnEndModal = [] {};
    m_bracket.lpfnFlipToGDISurface = [](int) {};
    m_bracket.lpfnAppExit = [](int32_t code) { return AppExit(code); };
    m_bracket.lpfnGetAppExit = [] { return g_dwAppExit.load(); };
    m_bracket.lpfnPostErrorReport = [](int, const char*, const char*, int, int32_t) {};
    // The bracket is passed by address, so m_bracket must stay alive until TearDown puts the
    // previous one back.
    m_previousBracket = SetErrorBoxBracket(&m_bracket);
    APPEXITHOOKS exitHooks{};
    exitHooks.lpfnMarkGameOver = [] {
        if (g_lpActiveTask) g_lpActiveTask->dwState = TASKST_GAMEOVER;
    };
    m_previousExit = SetAppExitHooks(exitHooks);
    ENGINEHOOKS hooks{};
    hooks.lpfnIsKeyPressed = [](uint32_t slot) -> uint32_t { return s_pressed.count(slot) ? 1 : 0; };
    hooks.lpfnChangeScrn = [](uint32_t scrn) { s_hookCalls.push_back("ChangeScrn " + std::to_string(scrn)); };
    hooks.lpfnOnBufferingDataFree = [](int, int) { s_hookCalls.push_back("OnBufferingDataFree"); };
    m_previousHooks = SetEngineHooks(hooks);
    SeedRandom(1);
    // A failed ASSERT leaves SetUp at once and skips the test body, but TearDown still runs.
    ASSERT_EQ(CreateWorkBuffers(), 1);
    ASSERT_EQ(CreatePlayData(), 1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_path = (std::filesystem::temp_directory_path() /
              ("engine_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name() + ".mvr"))
                 .string();
    // Parameterized tests have slashes in their names, which would read as directories. With /tmp
    // as the temporary directory, /tmp/engine_7_A/B_C/0.mvr becomes /tmp/engine_7_A_B_C_0.mvr; the
    // separator right after the prefix is kept.
    for (char& ch : m_path)
        if (ch == '/' && &ch > m_path.data() + std::filesystem::temp_directory_path().string().size()) ch = '_';
}

void EngineTest::TearDown() {
    // The frees run before the hooks are put back, so a hook called during a free still reaches
    // the test's own.
    FreeActionPool();
    FreeTaskBuffers();
    FreeGameFileData();
    FreePlayData();
    FreeWorkBuffers();
    SetEngineHooks(m_previousHooks);
    SetAppExitHooks(m_previousExit);
    SetErrorBoxBracket(m_previousBracket);
    ResetAppExitForTest();
    std::error_code ec;
    // The error code overload does not throw, so a test that never wrote a game file passes
    // through here as well.
    std::filesystem::remove(m_path, ec);
}

int EngineTest::Load(const gamefile::Builder& b) {
    b.WriteTo(m_path);
    if (LoadGameFileData(m_path.c_str()) != 1) return 0;
    InitialGameData(1);
    // The display commands fill actions.
    if (CreateActionPool() != 1) return 0;
    InitActionList();
    return CreateTaskBuffers();
}

int32_t EngineTest::Number(uint32_t variable) const {
    PARAMREF ref{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, variable, 0xFFFFFFFFu, 0xFFFFFFFFu};
    return GetNumberParam(&ref);
}

std::vector<std::string> EngineTest::BoxTexts() const {
    std::vector<std::string> texts;
    const std::vector<RecordedBox> all = boxes.Boxes();
    for (size_t i = m_boxBase; i < all.size(); ++i) texts.push_back(all[i].strText);
    return texts;
}

size_t EngineTest::BoxesOf(int nError) const {
    const std::string message = GetErrorMessage(nError);
    size_t n = 0;
    // Matches the message only at the start of the text, so boxes that add details after it are
    // counted too.
    for (const std::string& t : BoxTexts())
        if (t.rfind(message, 0) == 0) n += 1;
    return n;
}
