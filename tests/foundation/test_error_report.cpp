// Error messages and boxes: the table's texts, ErrorExit's order of steps, the box styles, the cut of
// long details, the paths off the main thread, and the foundation's own behaviour without a bracket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/cp936.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "platform/message_box.h"
#include "tests/support/cp936_decode_check.h"
#include "tests/support/debug_capture.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/message_box_recorder.h"

namespace {

// Guards g_log, because ErrorExit writes its log line on the calling thread, which in some tests
// is a worker.
std::mutex g_logLock;
std::vector<std::string> g_log;

// Copies the text into the vector, so nothing depends on the caller's buffer after the call
// returns.
void LogSink(const char* lpText) {
    std::lock_guard<std::mutex> lock(g_logLock);
    g_log.emplace_back(lpText);
}

// Returns a copy made under the lock, so a test can compare the lines without holding it.
std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> lock(g_logLock);
    return g_log;
}


// Common state for the box tests. The log sink and the exit request outlive a single test, so both
// are set before it and put back after it. No bracket is installed here: a test that wants one
// declares a FakeBracket, and the others see the foundation's own behaviour.
class ErrorBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        m_previousSink = SetDebugLogSink(&LogSink);
        // A request left from an earlier test would count as a pending exit, and the next
        // ErrorExit without a bracket would show no box.
        ResetFoundationExitRequest();
    }
    void TearDown() override {
        SetDebugLogSink(m_previousSink);
        ResetFoundationExitRequest();
    }
    DebugCapture m_debugger;
    MessageBoxRecorder m_boxes;
    DEBUGLOGSINK m_previousSink = nullptr;
};

// Appends whole units, so a two-byte character is never split here; zero or a negative count gives
// an empty string.
std::string Repeat(const std::string& unit, int nTimes) {
    std::string s;
    for (int i = 0; i < nTimes; ++i) s += unit;
    return s;
}

const std::string kBrokenGame = "游戏档案已损毁。\n无法使用此游戏档案。"_cp936;

}  // namespace

// The expected texts are UTF-8 and go through iconv at run time, which checks the table's CP936
// bytes independently of the _cp936 literals.
TEST(ErrorMessageTable, TextsAndStylesMatchIconv) {
    struct Row {
        int nNumber;
        uint32_t dwStyle;
        const char* lpUtf8;
    } rows[] = {
        {ERRID_NOMEMORY, 0x30, "无法确保执行应用程式所需的记忆体。\n请先确认硬碟空间。"},
        {ERRID_PROGRAM, 0x30, "程式发生错误。\n请重新安装应用程式。"},
        {ERRID_OPEN, 0x30, "开启档案失败。"},
        {ERRID_READ, 0x30, "读取旧档失败。"},
        {ERRID_SAVE, 0x30, "储存档案失败。"},
        {ERRID_SEARCH, 0x30, "搜寻档案失败。"},
        {ERRID_POSITION, 0x30, "无法取得档案目前所在位置。"},
        {ERRID_NOGAMEFILE, 0x10, "找不到晨星互动剧本工坊２的游戏档案。"},
        {ERRID_GAMEFILEBROKEN, 0x30, "游戏档案已损毁。\n无法使用此游戏档案。"},
        {ERRID_LIMIT, 0x30, "已超过处理的极限，无法再继续执行。"},
        {ERRID_JUMPDEPTH, 0x30, "事件跳跃(自动跳回)无法超过 256 次以上。"},
        {ERRID_JUMPTARGET, 0x30, "找不到事件跳跃的目标事件．标签。"},
        {ERRID_CREATEWINDOW, 0x30, "新增视窗失败。"},
        {ERRID_DISPLAYMODE, 0x30, "无法对应此画面的模式。\n请将Windows画面模式变更为高彩或全彩后再行启动。"},
        {ERRID_FONT, 0x30, "找不到字型。"},
        {ERRID_NOTMAPFILE, 0, "不是地图档案。"},
        {ERRID_NOTFRAMEFILE, 0, "不是栏框档案。"},
        {ERRID_DIVZERO, 0, "以０进行除法计算。"},
        {ERRID_GAMESETTING, 0, "游戏设定有误。"},
        {ERRID_NOSCREENINFO, 0x10, "未设定画面显示资讯。\n请设定“格式编辑”的“基本画面”。"},
        {ERRID_MAPSPOT, 0x10, "不是有效的地图据点。"},
        {ERRID_ICON, 0, "不是有效的图示。"},
        {ERRID_FILEBROKEN, 0, "档案损毁。"},
        {ERRID_SAVEBROKEN, 0, "存档损毁。\n该存档无法使用。"},
        {ERRID_MOVIEOPEN, 0, "开启影片失败。"},
        {ERRID_COLORDEPTH, 0x30, "无法支援的色彩。\n只能开启8、16、24位元色。"},
    };
    // Marks the numbers that have a row above, so the loop further down can require every other
    // entry to have an empty text and style 0. A new message therefore needs a row here too.
    std::vector<bool> listed(ERRMSG_COUNT, false);
    for (const Row& r : rows) {
        listed[r.nNumber] = true;
        EXPECT_EQ(std::string(GetErrorMessage(r.nNumber)), IconvUtf8ToCp936(r.lpUtf8)) << r.nNumber;
        EXPECT_EQ(g_ErrorMessageTable[r.nNumber].dwStyle, r.dwStyle) << r.nNumber;
    }
    for (int n = 0; n < ERRMSG_COUNT; ++n) {
        if (listed[n]) continue;
        EXPECT_STREQ(g_ErrorMessageTable[n].lpMessage, "") << n;
        EXPECT_EQ(g_ErrorMessageTable[n].dwStyle, 0u) << n;
    }
    // Numbers outside the table must give an empty string, not a read beyond it. The last value is
    // INT_MIN, written as a subtraction because its magnitude does not fit in an int.
    for (int n : {-1, 256, 0x7FFFFFFF, -0x7FFFFFFF - 1}) EXPECT_STREQ(GetErrorMessage(n), "") << n;
    EXPECT_EQ(std::string(GetProductDisplayName()), IconvUtf8ToCp936("晨星互动剧本工坊２"));
}

TEST_F(ErrorBoxTest, ErrorExitWritesLogsShowsThenRequestsTheExit) {
    FakeBracket bracket;
    // Puts the box into the bracket's own call list, so that its place between Flip and EndModal
    // can be compared.
    m_boxes.OnBox([&] { bracket.Note("Box"); });
    EXPECT_EQ(ErrorExit(ERRID_GAMEFILEBROKEN, "EVT_BLOCK", ""), 1);

    // Message and details go out as three separate lines, and the empty second detail still
    // produces its own line end.
    EXPECT_EQ(m_debugger.Lines(), (std::vector<std::string>{kBrokenGame + "\r\n", "EVT_BLOCK\r\n", "\r\n"}));
    const std::string box = kBrokenGame + "\nEVT_BLOCK\n";
    EXPECT_EQ(LogLines(), (std::vector<std::string>{">>>> ERROR\n" + box + "\n<<<<\n"}));
    auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].strText, box);
    EXPECT_EQ(boxes[0].strCaption, std::string(GetProductDisplayName()));
    EXPECT_EQ(boxes[0].dwStyle, 0u);  // the plain OK box, whatever the row's style
    EXPECT_EQ(boxes[0].thread, std::this_thread::get_id());
    EXPECT_EQ(bracket.Calls(), (std::vector<std::string>{"InDialog(1)", "BeginModal", "Flip(1)", "Box",
                                                         "EndModal", "InDialog(0)", "AppExit(1)"}));
    EXPECT_TRUE(bracket.Posts().empty());

    // A second fatal error finds the request pending: logged, but no box and no second request.
    EXPECT_EQ(ErrorExit(ERRID_PROGRAM, nullptr, nullptr), 1);
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    // Still the seven calls of the first error: the second neither enters the modal bracket nor
    // calls AppExit.
    EXPECT_EQ(bracket.Calls().size(), 7u);
    EXPECT_EQ(LogLines().size(), 2u);
}

// The pending value comes back unchanged, 0x10000 here and not 1, so a caller sees the exit that
// was requested first. The debugger still gets its three lines, with the null detail as an empty
// one.
TEST_F(ErrorBoxTest, PendingExitOfAnyKindSuppressesTheBox) {
    FakeBracket bracket;
    bracket.SetAppExitValue(0x10000);  // the window was closed
    EXPECT_EQ(ErrorExit(ERRID_NOMEMORY, "malloc error!", nullptr), 0x10000);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(bracket.Calls().empty());
    EXPECT_EQ(m_debugger.Lines().size(), 3u);
}

// QuestionBox takes the style from the table row, while ErrorBox uses 0 even for rows with 0x10 or
// 0x30. Numbers 300 and -5 have no message, so their box text is just "\na\nb" with style 0. The
// scripted answer must come back untouched.
TEST_F(ErrorBoxTest, BoxStylesAndAnswers) {
    FakeBracket bracket;
    struct Case {
        bool bQuestion;
        int nNumber;
        int nScripted;
        uint32_t dwStyle;
    } cases[] = {
        {true, ERRID_NOGAMEFILE, 1, 0x10},  {true, ERRID_FILEBROKEN, 1, 0},  {true, ERRID_NOMEMORY, 6, 0x30},
        {true, ERRID_SAVEBROKEN, 7, 0},     {true, 300, 1, 0},               {true, -5, 1, 0},
        {false, ERRID_NOGAMEFILE, 1, 0},    {false, ERRID_NOMEMORY, 1, 0},
    };
    for (const Case& c : cases) {
        m_boxes.ScriptAnswers({c.nScripted});
        // The recorder accumulates boxes over the loop, so each case checks for growth by exactly
        // one.
        size_t before = m_boxes.Boxes().size();
        int nAnswer = c.bQuestion ? QuestionBox(c.nNumber, "a", "b") : ErrorBox(c.nNumber, "a", "b");
        EXPECT_EQ(nAnswer, c.nScripted) << c.nNumber;
        auto boxes = m_boxes.Boxes();
        ASSERT_EQ(boxes.size(), before + 1) << c.nNumber;
        EXPECT_EQ(boxes.back().dwStyle, c.dwStyle) << c.nNumber;
        EXPECT_EQ(boxes.back().strText, std::string(GetErrorMessage(c.nNumber)) + "\na\nb") << c.nNumber;
    }
    // Boxes alone never log, flush-test or request an exit.
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(bracket.AppExitValue(), 0u);
    // rfind with position 0 can match only at the start, so this is a prefix test that covers
    // AppExit with whatever argument.
    for (const std::string& call : bracket.Calls()) EXPECT_NE(call.rfind("AppExit", 0), 0u) << call;
}

// The text may fill 1023 bytes, or 1022 when a two-byte character would straddle the limit. The
// message has 35 bytes, 36 with its newline. "GBK first" leaves 987, room for 493 characters, and
// ends at 1022; the extra "y" leaves 986 and ends at 1023. The one-byte variants thus make the cut
// fall on both alignments.
TEST_F(ErrorBoxTest, LongDetailsAreCutKeepingTheMessageWhole) {
    const std::string biao = "表"_cp936;  // B1 ED
    const std::string gbk = Repeat(biao, 1000);
    struct Case {
        const char* lpWhat;
        std::string strDetail, strDetail2;
    } cases[] = {
        {"ASCII first", std::string(2000, 'x'), ""},
        {"GBK first", gbk, ""},
        {"GBK after one byte", "y" + gbk, ""},
        {"GBK second", "", gbk},
        {"GBK second after one byte", "z", gbk},
        {"both long", gbk, gbk},
    };
    const std::string message = GetErrorMessage(ERRID_PROGRAM);
    for (const Case& c : cases) {
        ErrorBox(ERRID_PROGRAM, c.strDetail.c_str(), c.strDetail2.c_str());
        const std::string full = message + "\n" + c.strDetail + "\n" + c.strDetail2;
        const std::string text = m_boxes.Boxes().back().strText;
        EXPECT_LE(text.size(), 1023u) << c.lpWhat;
        EXPECT_GE(text.size(), 1022u) << c.lpWhat;
        // The cut may only drop the tail: the text must equal the start of the full string, which
        // also proves the message is whole.
        EXPECT_EQ(full.compare(0, text.size(), text), 0) << c.lpWhat << ": not a prefix";
        EXPECT_TRUE(IconvDecodesWholeCp936(text)) << c.lpWhat << ": a character was split";
    }
}

// The log line has its own limit, shorter than the box's: 519 bytes, of which the heading takes
// 11.
TEST_F(ErrorBoxTest, FatalErrorLogIsCutToTheLogLine) {
    ErrorExit(ERRID_PROGRAM, std::string(2000, 'x').c_str(), nullptr);
    auto lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 519u);
    EXPECT_EQ(lines[0].rfind(">>>> ERROR\n", 0), 0u);
    EXPECT_LE(m_boxes.Boxes().back().strText.size(), 1023u);
}

TEST_F(ErrorBoxTest, ErrorExitOnAWorkerPostsInsteadOfShowing) {
    FakeBracket bracket;
    std::promise<int> result;
    // Taken before the thread starts; the bounded wait on it detects a blocked worker, which join
    // could not, having no timeout.
    std::future<int> done = result.get_future();
    std::thread worker([&] { result.set_value(ErrorExit(ERRID_GAMEFILEBROKEN, "Bgd\\a.png", "Lock")); });
    // The main thread waits for the worker, as it waits for the loader: the worker must not need it.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Read before join, since a joined std::thread reports an empty id.
    std::thread::id workerId = worker.get_id();
    worker.join();
    EXPECT_EQ(done.get(), -1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(bracket.Calls().empty());
    auto posts = bracket.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].nNumber, ERRID_GAMEFILEBROKEN);
    EXPECT_EQ(posts[0].strDetail, "Bgd\\a.png");
    EXPECT_EQ(posts[0].strDetail2, "Lock");
    EXPECT_EQ(posts[0].bExit, 1);
    EXPECT_EQ(posts[0].nExitCode, -1);
    EXPECT_EQ(posts[0].thread, workerId);
    // The debugger lines and the log line are still written on the worker.
    EXPECT_EQ(m_debugger.Lines().size(), 3u);
    EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(ErrorBoxTest, BoxesOnAWorkerArePostedWithTheExit) {
    FakeBracket bracket;
    int nErrorBox = 0, nQuestion = 0;
    // Answers of 7 are scripted so that the expected 1 cannot have come from the recorder.
    m_boxes.ScriptAnswers({7, 7});
    std::thread worker([&] {
        nErrorBox = ErrorBox(ERRID_NOMEMORY, nullptr, nullptr);
        nQuestion = QuestionBox(ERRID_PROGRAM, "x", nullptr);
    });
    // The join makes the worker's writes to both results visible before they are read.
    worker.join();
    EXPECT_EQ(nErrorBox, 1);
    EXPECT_EQ(nQuestion, 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(bracket.Calls().empty());
    auto posts = bracket.Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].nNumber, ERRID_NOMEMORY);
    EXPECT_EQ(posts[0].strDetail, "");
    EXPECT_EQ(posts[1].nNumber, ERRID_PROGRAM);
    EXPECT_EQ(posts[1].strDetail, "x");
    // Even a plain box or question becomes a fatal report when it comes from a worker: the post
    // carries the exit flag and code -1.
    for (const PostedReport& p : posts) {
        EXPECT_EQ(p.bExit, 1);
        EXPECT_EQ(p.nExitCode, -1);
    }
}

// With no bracket the foundation keeps the exit request itself. The first ErrorExit shows its box
// and sets the request to 1; the second finds it set and returns 1 without a box.
TEST_F(ErrorBoxTest, WithoutABracketOnlyTheFirstFatalErrorShows) {
    EXPECT_EQ(ErrorExit(ERRID_OPEN, "a.mvr", nullptr), 1);
    EXPECT_EQ(ErrorExit(ERRID_READ, "b.mvr", nullptr), 1);
    EXPECT_EQ(GetFoundationExitRequest(), 1u);
    auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].strText, std::string(GetErrorMessage(ERRID_OPEN)) + "\na.mvr\n");
    // Boxes alone still show.
    EXPECT_EQ(QuestionBox(ERRID_NOGAMEFILE, nullptr, nullptr), 1);
    EXPECT_EQ(m_boxes.Boxes().size(), 2u);
}

// With neither a bracket nor the main thread, the report ends up as debugger text, and no exit is
// requested.
TEST_F(ErrorBoxTest, WithoutABracketAWorkerPostGoesToTheDebugger) {
    std::thread worker([] { ErrorExit(ERRID_FILEBROKEN, "map.bin", "second"); });
    worker.join();
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(GetFoundationExitRequest(), 0u);
    const std::string all = m_debugger.Text();
    EXPECT_NE(all.find("PostErrorReport: 175"), std::string::npos) << all;
    EXPECT_NE(all.find("map.bin"), std::string::npos);
}

// The short text stays in the stdio buffer after fputs. A second descriptor sees only what has
// reached the kernel, so finding the text there proves that ErrorExit flushed the stream.
TEST_F(ErrorBoxTest, ErrorExitFlushesOpenStdioFiles) {
    char szPath[] = "/tmp/errflushXXXXXX";
    int fd = mkstemp(szPath);
    ASSERT_GE(fd, 0);
    FILE* fp = fdopen(fd, "wb");
    ASSERT_NE(fp, nullptr);
    ASSERT_GE(std::fputs("unflushed save data", fp), 0);
    ErrorExit(ERRID_SAVE, szPath, nullptr);
    int rd = open(szPath, O_RDONLY);
    ASSERT_GE(rd, 0);
    char buf[64] = {};
    ssize_t n = read(rd, buf, sizeof buf - 1);
    close(rd);
    // Closed only after the read, because fclose flushes too and would hide a missing flush. It
    // also closes fd, which the stream took over at fdopen.
    std::fclose(fp);
    unlink(szPath);
    // read returns -1 on failure, which as a size_t would be a huge length, so anything not
    // positive counts as empty.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "unflushed save data");
}

// Each install returns the record it replaces, null when there was none, which lets brackets nest.
// The original is taken out first and put back last, so other tests are unaffected.
TEST(ErrorBoxBracket, InstallingReturnsThePreviousRecord) {
    const ERRORBOXBRACKET* original = SetErrorBoxBracket(nullptr);
    {
        FakeBracket outer;
        const ERRORBOXBRACKET* lpOuter = SetErrorBoxBracket(nullptr);
        EXPECT_NE(lpOuter, nullptr);
        // Puts the outer record back before its FakeBracket goes out of scope; null is returned
        // because the line above had removed it.
        EXPECT_EQ(SetErrorBoxBracket(lpOuter), nullptr);
    }
    EXPECT_EQ(SetErrorBoxBracket(original), nullptr);
}
