// The debug log: level filter, the 519-byte cut at a character boundary, the sink hook and the
// opening and closing lines.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "platform/local_clock.h"

namespace {

// Installs a sink that stores what the debug log hands over, then compares the stored lines byte
// for byte. The LogTest fixture puts the capturing sink, a fixed clock and threshold 5 in place
// before a test and restores the surroundings after it. DebugLog or the opening and closing calls
// then run, and Lines() returns what arrived. The stored lines, the sink, the clock and the
// threshold are process-wide, so these tests must not run side by side in one process.
std::mutex g_linesLock;
// Filled by CaptureSink, one entry per sink call, so its size counts the calls and not the
// newlines.
std::vector<std::string> g_lines;

// Copies the text into a string of its own, so the entry stays valid whatever happens to the
// caller's buffer afterwards.
void CaptureSink(const char* lpText) {
    std::lock_guard<std::mutex> lock(g_linesLock);
    g_lines.emplace_back(lpText);
}

std::string Repeat(const std::string& unit, int nTimes) {
    std::string s;
    for (int i = 0; i < nTimes; ++i) s += unit;
    return s;
}

// Month, hour, minute and second are single digits, so the expected date and time lines also prove
// the zero padding.
LOCALCLOCKTIME FixedClock() { return {2001, 8, 31, 9, 5, 7}; }

class LogTest : public ::testing::Test {
protected:
    // Clears the lines before the sink goes in, so that nothing from an earlier test is counted,
    // and keeps the old sink and clock for TearDown.
    void SetUp() override {
        g_lines.clear();
        m_previousSink = SetDebugLogSink(&CaptureSink);
        m_previousClock = LocalClockSetSource(&FixedClock);
        g_nDebugLevel = 5;
    }
    // The sink and the clock go back to what SetUp found; the threshold is simply set to 5.
    void TearDown() override {
        SetDebugLogSink(m_previousSink);
        LocalClockSetSource(m_previousClock);
        g_nDebugLevel = 5;
    }
    // Returns a copy made under the lock, so the caller can go through it while further lines
    // arrive.
    static std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(g_linesLock);
        return g_lines;
    }
    DEBUGLOGSINK m_previousSink = nullptr;
    LocalClockSource m_previousClock = nullptr;
};

// DebugLog called through a plain pointer, so that the compiler's format check lets a NULL format by.
void (*const g_lpfnUncheckedLog)(uint32_t, const char*, ...) = &DebugLog;

}  // namespace

// A line is kept when its level is at most the threshold. Level 0xFFFFFFFF under threshold 5 tells
// the comparisons apart: read as signed it would be -1 and pass.
TEST_F(LogTest, LevelIsComparedUnsignedAgainstTheThreshold) {
    struct Case {
        uint32_t nThreshold, nLevel;
        bool bKept;
    } cases[] = {
        {5, 5, true}, {5, 0, true}, {5, 6, false}, {5, 0xFFFFFFFF, false},
        {0, 0, true}, {0, 1, false}, {0xFFFFFFFF, 0xFFFFFFFF, true},
    };
    for (const Case& c : cases) {
        g_lines.clear();
        g_nDebugLevel = c.nThreshold;
        DebugLog(c.nLevel, "line %u\n", c.nLevel);
        EXPECT_EQ(Lines().size(), c.bKept ? 1u : 0u) << "threshold " << c.nThreshold << " level " << c.nLevel;
    }
}

// Cutting at 519 must not leave half a character. With 518 letters first, B1 would be the last
// byte kept and its partner lost, so the line ends at 518; with 517 the pair just fits. As ED
// could itself be a lead byte, the last byte alone can't settle this; it takes the character
// positions from the line's start. 300 pairs therefore end at 518, but at 519 after one leading
// letter. A lone lead byte at the end of a 519-byte text stays, as nothing is cut.
TEST_F(LogTest, LongLinesAreCutAt519BytesWithoutSplittingACharacter) {
    const std::string biao = "表"_cp936;  // B1 ED: its trail byte is itself in the lead-byte range
    struct Case {
        const char* lpWhat;
        std::string strText;
        size_t nExpected;
    } cases[] = {
        {"600 ASCII", std::string(600, 'a'), 519},
        {"519 ASCII", std::string(519, 'a'), 519},
        {"518 ASCII", std::string(518, 'a'), 518},
        {"lead byte at 518", std::string(518, 'a') + biao + "zz", 518},
        {"character ends at 518", std::string(517, 'a') + biao + "zz", 519},
        {"lone lead byte last", std::string(518, 'a') + "\xB1", 519},
        {"300 double-byte", Repeat(biao, 300), 518},
        {"odd start, 300 double-byte", "a" + Repeat(biao, 300), 519},
    };
    for (const Case& c : cases) {
        g_lines.clear();
        DebugLog(5, "%s", c.strText.c_str());
        auto lines = Lines();
        ASSERT_EQ(lines.size(), 1u) << c.lpWhat;
        EXPECT_EQ(lines[0], c.strText.substr(0, c.nExpected)) << c.lpWhat;
    }
}

// Percent signs that arrive as an argument must come out as they are. A second formatting pass
// over the finished line would act on the "%s%n%x".
TEST_F(LogTest, DataIsNeverReadAsAFormat) {
    DebugLog(5, "[%s]\n", "100%s%n%x");
    DebugLog(5, "%d%%\n", 50);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"[100%s%n%x]\n", "50%\n"}));
}

TEST_F(LogTest, NullFormatAndMissingSinkLogNothing) {
    g_lpfnUncheckedLog(5, nullptr);
    EXPECT_TRUE(Lines().empty());
    // Without a sink the line is dropped; installing one later brings nothing back.
    EXPECT_EQ(SetDebugLogSink(nullptr), &CaptureSink);
    DebugLog(5, "dropped\n");
    // The opening lines meet no sink either and are dropped just like the line before.
    InitDebugSystem(nullptr, nullptr, 5);
    EXPECT_EQ(SetDebugLogSink(&CaptureSink), nullptr);
    EXPECT_TRUE(Lines().empty());
    DebugLog(5, "kept\n");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"kept\n"}));
}

// Opening takes three lines and closing one, whose leading newline belongs to the same sink call.
// A null product name is replaced by the fixed texts "Init Debug System." and "Release Debug
// System.".
TEST_F(LogTest, OpeningAndClosingLines) {
    const char* lpProduct = "晨星互动剧本工坊２"_cp936;
    InitDebugSystem("unused.log", lpProduct, 5);
    ReleaseDebugSystem(lpProduct);
    InitDebugSystem(nullptr, nullptr, 5);
    ReleaseDebugSystem(nullptr);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "#--- 晨星互动剧本工坊２ ---\n"_cp936,
                           "# Date    : 2001/08/31\n",
                           "# Time    : 09:05'07\n",
                           "\n#--- 晨星互动剧本工坊２ ---\n"_cp936,
                           "#--- Init Debug System. ---\n",
                           "# Date    : 2001/08/31\n",
                           "# Time    : 09:05'07\n",
                           "\n#--- Release Debug System. ---\n",
                       }));
}

// A threshold of 4 silences the opening lines and stays in force: the level 4 line afterwards is
// kept and the level 5 line is not.
TEST_F(LogTest, InitSetsTheThresholdBeforeItsOwnLines) {
    // The opening lines are logged at level 5, so a lower threshold drops them.
    InitDebugSystem(nullptr, "t", 4);
    EXPECT_EQ(g_nDebugLevel, 4u);
    EXPECT_TRUE(Lines().empty());
    DebugLog(4, "four\n");
    DebugLog(5, "five\n");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"four\n"}));
}

// DebugTrace takes a format and arguments like DebugLog, but nothing of it may reach the sink,
// even at the threshold of 5.
TEST_F(LogTest, TracePointsDoNothing) {
    DebugTrace("HRESULT 0x%08x : \n  %s :%s", 0x887601C2u, "a", "b");
    EXPECT_TRUE(Lines().empty());
}
