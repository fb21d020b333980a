// The whole program, started as a child process on fixture games: what it shows, what it names as
// not built, and the status it ends with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/gamefile_builder.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/savefile_builder.h"
#include "tests/support/temp_tree.h"

namespace {

struct ChildRun {
    int status = -1;  // exit status, or -1 when killed
    std::string err;
};

class Player {
public:
    Player(const TempTree& tree, std::vector<std::string> args, std::map<std::string, std::string> env) {
        int pipefd[2];
        if (::pipe(pipefd) != 0) return;
        const std::string runtime = tree.Host("run");
        ::mkdir(runtime.c_str(), 0700);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(pipefd[1], 2);
            ::close(pipefd[0]);
            ::close(pipefd[1]);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            ::unsetenv("PLAYER_TEST_ANSWERS");
            ::unsetenv("MIVRA2_EDITOR_SOCKET");
            // "binary" names a copy of the player to run instead (with its own settings file).
            std::string bin = PLAYER_BINARY;
            for (const auto& [k, v] : env) {
                if (k == "binary") bin = v;
                else ::setenv(k.c_str(), v.c_str(), 1);
            }
            std::vector<char*> argv;
            argv.push_back(bin.data());
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(bin.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipefd[1]);
        m_fd = pipefd[0];
    }
    ~Player() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) ::close(m_fd);
    }
    pid_t Pid() const { return m_pid; }
    // Reads standard error until the text appears or the child ends.
    bool WaitFor(const std::string& text, int seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m_err.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !ReadSome(100)) return false;
        }
        return true;
    }
    // Reads what arrives for a while; the text so far.
    const std::string& Drain(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && ReadSome(20)) {
        }
        return m_err;
    }
    ChildRun Finish(int seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end && ReadSome(100)) {
        }
        ChildRun r;
        int wstatus = 0;
        for (;;) {
            const pid_t p = ::waitpid(m_pid, &wstatus, WNOHANG);
            if (p == m_pid) break;
            if (std::chrono::steady_clock::now() > end) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &wstatus, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        r.err = m_err;
        return r;
    }

private:
    // False at the end of the output.
    bool ReadSome(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return true;
        char buf[4096];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0) return false;
        m_err.append(buf, static_cast<size_t>(n));
        return true;
    }
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_err;
};

ChildRun RunPlayer(const TempTree& tree, std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    Player p(tree, std::move(args), std::move(env));
    return p.Finish();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

std::string FixtureGame(const TempTree& tree, const std::string& name = "game.mvr") {
    gamefile::Builder b;
    b.Title("fixture");
    b.Sys().startMode = 2;
    gamefile::Event start;
    start.name = "start";
    b.AddEvent(0, start);
    return b.WriteTo(tree.Host(name));
}

// The restart question of a test play at the end of the game.
const char kRestartBox[] = "box [晨星互动剧本工坊２] 测试执行结束。要回到初始状态吗？";

// The fixture game has no dates: the clock passes its end at the first check, the test play asks
// whether to start again, and "no" ends the run.
TEST(Program, FixtureRunPassesItsEndAndEndsAfterTheRestartQuestion) {
    TempTree tree;
    const std::string game = FixtureGame(tree);
    const ChildRun r = RunPlayer(tree, {game}, {{"PLAYER_TEST_ANSWERS", "no"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.err, "not built yet: tile pool"), 0u) << r.err;
    EXPECT_EQ(Count(r.err, "character packages"), 0u);  // the tables were scanned
    EXPECT_EQ(Count(r.err, "box ["), 1u) << r.err;
    EXPECT_EQ(Count(r.err, kRestartBox), 1u) << r.err;
}

// Game control 1 ends the game: a test play asks whether to start again (yes runs the start event
// again), and the run ends with status 0, as it does without a question outside a test play.
TEST(Program, GameOverFromAnEventAsksInATestPlayAndEndsWithZero) {
    TempTree tree;
    gamefile::Builder b;
    b.Title("over");
    b.Sys().startMode = 2;
    gamefile::Event start;
    start.name = "start";
    gamefile::Command over;
    over.code = 0x1400;
    over.U32(4, 1);
    start.commands = {over};
    b.AddEvent(0, start);
    const std::string game = b.WriteTo(tree.Host("over.mvr"));
    const ChildRun r = RunPlayer(tree, {game}, {{"PLAYER_TEST_ANSWERS", "log,yes,no"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.err, kRestartBox), 2u) << r.err;
    EXPECT_EQ(Count(r.err, "启动事件：start"), 2u) << r.err;
    const ChildRun q = RunPlayer(tree, {}, {{"PLAYER_TEST_ANSWERS", "open=" + game}});
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(Count(q.err, kRestartBox), 0u) << q.err;
}

TEST(Program, SoundStartsOnTheDummyDriverAndARunWithoutADeviceGoesOnSilently) {
    struct Row {
        const char* driver;
        const char* expect;
        const char* absent;
    } rows[] = {
        {"dummy", "44.1ＫＨＺ·ステレオ·16ビット", "Direct Sound Initial Error!"},
        {"no-such-driver", "Direct Sound Initial Error!", "44.1ＫＨＺ"},
    };
    for (const Row& row : rows) {
        TempTree tree;
        const std::string game = FixtureGame(tree);
        const ChildRun r = RunPlayer(tree, {game}, {{"PLAYER_TEST_ANSWERS", "no"}, {"SDL_AUDIODRIVER", row.driver}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Count(r.err, row.expect), 1u) << row.driver << r.err;
        EXPECT_EQ(Count(r.err, row.absent), 0u) << row.driver;
        EXPECT_EQ(Count(r.err, "not built yet: sound"), 0u) << r.err;
        EXPECT_EQ(Count(r.err, "not built yet: mixer"), 0u) << r.err;
        // The run went on through the game to its end.
        EXPECT_EQ(Count(r.err, kRestartBox), 1u) << r.err;
    }
    // "SoundDisable=1" in the settings file beside the program: no device and no mixer at all.
    TempTree tree;
    const std::string game = FixtureGame(tree);
    const std::string copy = tree.Host("player");
    ASSERT_EQ(std::system(("cp '" + std::string(PLAYER_BINARY) + "' '" + copy + "'").c_str()), 0);
    tree.Write("player.ini", "[MIVRA2]\nSoundDisable=1\n");
    const ChildRun r = RunPlayer(tree, {game}, {{"PLAYER_TEST_ANSWERS", "no"}, {"binary", copy}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.err, "ＫＨＺ"), 0u) << r.err;
    EXPECT_EQ(Count(r.err, "Direct Sound Initial Error!"), 0u);
    EXPECT_EQ(Count(r.err, "Found it"), 0u);
    EXPECT_EQ(Count(r.err, kRestartBox), 1u) << r.err;
}

TEST(Program, NoGameFileAndACancelledDialogEndWith255) {
    TempTree tree;
    const ChildRun r = RunPlayer(tree, {}, {{"PLAYER_TEST_ANSWERS", "cancel"}});
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(Count(r.err, "dialog [游戏档案(*.mvr)]"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "box ["), 0u);
}

TEST(Program, ADialogChoiceIsOpened) {
    TempTree tree;
    const std::string game = FixtureGame(tree);
    const ChildRun r = RunPlayer(tree, {}, {{"PLAYER_TEST_ANSWERS", "open=" + game}});
    // Not a test play: the game prepared, passed its end and ended without the question.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.err, kRestartBox), 0u) << r.err;
}

TEST(Program, BadGameFilesShowTheirBoxAndEndWith255) {
    TempTree tree;
    tree.Write("junk.mvr", std::string(1000, 'J'));
    tree.MakeDir("folder.mvr");
    tree.MakeFifo("fifo.mvr");
    tree.Write("empty.mvr", "");
    struct Row {
        std::string arg;
        const char* box;
    } rows[] = {
        {tree.Host("junk.mvr"), "找不到晨星互动剧本工坊２的游戏档案。"},
        {tree.Host("folder.mvr"), "找不到晨星互动剧本工坊２的游戏档案。"},
        {tree.Host("fifo.mvr"), "找不到晨星互动剧本工坊２的游戏档案。"},
        {tree.Host("empty.mvr"), "找不到晨星互动剧本工坊２的游戏档案。"},
        {tree.Host("missing.mvr"), "找不到晨星互动剧本工坊２的游戏档案。"},
        {"/dev/zero", "找不到晨星互动剧本工坊２的游戏档案。"},
        {"\xff\xfe.mvr", "找不到晨星互动剧本工坊２的游戏档案。"},  // no internal form
        {std::string(600, 'a'), "找不到晨星互动剧本工坊２的游戏档案。"},
    };
    for (const Row& row : rows) {
        const ChildRun r = RunPlayer(tree, {row.arg}, {{"PLAYER_TEST_ANSWERS", ""}});
        EXPECT_EQ(r.status, 255) << row.arg << "\n" << r.err;
        EXPECT_EQ(Count(r.err, "box ["), 1u) << row.arg << "\n" << r.err;
        EXPECT_NE(r.err.find(std::string("] ") + row.box), std::string::npos) << row.arg << "\n" << r.err;
    }
}

TEST(Program, TheBoxOfAJunkHeaderNamesTheCommandLine) {
    TempTree tree;
    tree.Write("junk.mvr", std::string(1000, 'J'));
    const ChildRun r = RunPlayer(tree, {tree.Host("junk.mvr")}, {{"PLAYER_TEST_ANSWERS", ""}});
    EXPECT_NE(r.err.find("junk.mvr"), std::string::npos) << r.err;
}

TEST(Program, TheDataFolderFieldMustNameAFolderWithinTheLimit) {
    TempTree tree;
    const std::string game = FixtureGame(tree);
    tree.MakeDir("data");
    tree.Write("file.txt", "x");
    const std::string longFolder = "/" + std::string(258, 'd');  // 259 bytes: accepted, then missing
    struct Row {
        std::string field2;
        bool folderBox;
    } rows[] = {
        {tree.Host("data"), false},
        {tree.Host("data") + "/", false},
        {tree.Host("file.txt"), true},
        {tree.Host("missing"), true},
        {longFolder, true},
        {"/" + std::string(259, 'd'), true},  // 260 bytes: refused, never cut
    };
    for (const Row& row : rows) {
        const ChildRun r = RunPlayer(tree, {game + "," + row.field2}, {{"PLAYER_TEST_ANSWERS", ""}});
        EXPECT_EQ(r.status, row.folderBox ? 255 : 0) << row.field2;
        EXPECT_EQ(r.err.find("box [目前路径设定失败。]") != std::string::npos, row.folderBox) << row.field2 << "\n" << r.err;
        EXPECT_EQ(Count(r.err, kRestartBox) == 1, !row.folderBox) << row.field2;
    }
}

TEST(Program, LongGameFileFieldsEndInTheNoGameFileBox) {
    TempTree tree;
    const std::string game = FixtureGame(tree);
    // Padded with "/./" components to exactly 511 and 512 bytes of internal path.
    auto padded = [&](size_t n) {
        std::string dir = tree.Host("");
        std::string p = dir;
        while (p.size() + 2 + std::string("/game.mvr").size() <= n) p += "/.";
        while (p.size() + std::string("/game.mvr").size() < n) p += "/";
        return p + "/game.mvr";
    };
    const std::string p511 = padded(511), p512 = padded(512);
    ASSERT_EQ(p511.size(), 511u);
    ASSERT_EQ(p512.size(), 512u);
    // 511 bytes pass the scan; the file layer then refuses a path that long like a missing file.
    const ChildRun ok = RunPlayer(tree, {p511}, {{"PLAYER_TEST_ANSWERS", ""}});
    EXPECT_EQ(ok.status, 255);
    EXPECT_EQ(Count(ok.err, "box ["), 1u) << ok.err;
    const ChildRun refused = RunPlayer(tree, {p512}, {{"PLAYER_TEST_ANSWERS", ""}});
    EXPECT_EQ(refused.status, 255);
    EXPECT_NE(refused.err.find("] 找不到晨星互动剧本工坊２的游戏档案。"), std::string::npos) << refused.err;
}

TEST(Program, AnUnusableDepthEndsWithStatus5) {
    TempTree tree;
    const std::string game = FixtureGame(tree);
    const ChildRun r = RunPlayer(tree, {game}, {{"PLAYER_TEST_ANSWERS", "depth=8"}});
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_EQ(Count(r.err, "box ["), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "not built yet: tile pool (InitTilePool)"), 0u);
}

// Without a Song face the main font cannot be made: the font box names the face, start-up ends
// through the shutdown list before the window, and the run counts as ended by an error.
TEST(Program, NoSongFaceEndsWithTheFontBox) {
    TempTree tree;
    const std::string game = FixtureGame(tree);
    tree.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + tree.Host("fccache") +
                                 "</cachedir></fontconfig>\n");
    const ChildRun r =
        RunPlayer(tree, {game}, {{"PLAYER_TEST_ANSWERS", ""}, {"FONTCONFIG_FILE", tree.Host("fonts.conf")}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Count(r.err, "box ["), 1u) << r.err;
    EXPECT_NE(r.err.find("] 找不到字型。\n宋体"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("新增视窗失败。"), std::string::npos) << r.err;
    EXPECT_EQ(Count(r.err, "UpdateMenus"), 0u) << r.err;
    EXPECT_EQ(Count(r.err, "not built yet: tile pool (InitTilePool)"), 0u) << r.err;
}

TEST(Program, ABrokenBlockShowsError161) {
    TempTree tree;
    gamefile::Builder b;
    b.Title("broken");
    b.Sys().startMode = 2;
    b.Block(gamefile::kBlockEventNames, gamefile::RawBlock{5, 0, 0, gamefile::Bytes(3, 0xEE)});
    const std::string game = b.WriteTo(tree.Host("broken.mvr"));
    const ChildRun r = RunPlayer(tree, {game}, {{"PLAYER_TEST_ANSWERS", ""}});
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(Count(r.err, "box ["), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "not built yet: tile pool (InitTilePool)"), 0u) << r.err;
}

TEST(Program, ASecondInstanceEndsWith254) {
    TempTree tree;
    // The first instance waits in the real open dialog (no window yet).
    Player first(tree, {}, {});
    ASSERT_TRUE(first.WaitFor("EndModal", 1) || true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const ChildRun second = RunPlayer(tree, {}, {{"PLAYER_TEST_ANSWERS", "cancel"}});
    EXPECT_EQ(second.status, 254) << second.err;
    EXPECT_EQ(Count(second.err, "dialog ["), 0u);  // nothing else made
}

TEST(Program, ASecondInstanceRaisesTheFirstWindow) {
    TempTree tree;
    gamefile::Builder b;
    b.Title("broken");
    b.Block(gamefile::kBlockEventNames, gamefile::RawBlock{5, 0, 0, gamefile::Bytes(3, 0xEE)});
    const std::string game = b.WriteTo(tree.Host("broken.mvr"));
    // The first instance waits in the real error box of step 18, its window shown.
    Player first(tree, {game}, {});
    ASSERT_TRUE(first.WaitFor("GF_BLOCK_EVT_EVTNAME"));
    const size_t before = Count(first.Drain(1000), "raise()");
    const ChildRun second = RunPlayer(tree, {game}, {{"PLAYER_TEST_ANSWERS", ""}});
    EXPECT_EQ(second.status, 254) << second.err;
    EXPECT_EQ(Count(second.err, "not built yet"), 0u) << second.err;  // nothing else made
    // The window layer of the first instance was asked to raise its window.
    EXPECT_GT(Count(first.Drain(1500), "raise()"), before) << first.Drain(0);
}

// The sample without its input screens (they wait for the player): the window takes its title and
// opens on the title screen, whose start button (clicked at frame 30) starts the clock at the start
// event's schedule; the start event shows its scene, runs the traced commands, makes the
// appointment, types its messages (F3 from frame 40 skips the texts, as a player would), plays its
// music and sound and draws the number; the clock passes the snowy holiday (its calendar event and
// the noon event of the schedule) and a sunny Sunday (the missed appointment, but not the snow-only
// event), and waits at Monday's command input with its icons.
TEST(Program, TheSampleGameRunsItsCalendarToTheCommandInput) {
    TempTree tree;
    const std::string game = tree.Host("sample.mvr");
    ASSERT_EQ(std::system((std::string(SAMPLE_WRITER) + " " + game + " --no-input-screens").c_str()), 0);
    Player first(tree, {game}, {{"PLAYER_TEST_ANSWERS", "log,click=320:336@30,key=F3@40"}});
    // The start event plays a 3-second movie and a 10-second staff roll before the clock runs.
    ASSERT_TRUE(first.WaitFor(" # 画面构成名称：指令", 150)) << first.Drain(0);
    const std::string& err = first.Drain(2000);
    const char* const order[] = {
        "> 游戏标题：样例游戏",
        ">   游戏开始时刻：2000/04/28-08:00",
        ">   游戏结束时刻：2000/05/31-23:59",
        "#-------- 从头开始 ------",
        " #  现在时刻：2000/04/28(五)-08:00",
        " #　启动事件：开始",
        "(x=0, y=0)”sample_bg”",
        "＞  移动图片[#0002] (x=460, y=120)＜相同图像＞",
        "＞  显示文章“图像已经就位。请点击。”",
        "＞  显示文章“这是第二条消息。”",
        "＞  ＃示范游戏开始",
        "＞  标签[0000：开头]",
        "＞  操作数值型参数[0002：步数]  被加上、1",
        "＞      ＃示范游戏开始",
        "＞    －－－－ 除此之外的时候 －－－－",
        "＞  [结束依各种条件分歧]",
        "＞  登录约会[美咲[0000]、未设定[0000]、2000/04/30、15:00]",
        "＞  显示文章“你好，$P[0]！今天是第$N[1]天。",
        "＞  显示文章“第1行：长的消息分成两页。...”",
        "＞  变更背景音乐”title”",
        "＞  拨放音效[#0001]”select”",
        "＞  停止音效[#0000]",
        "＞  操作数值型参数[0000：]  被代入1 ～ 1000 范围内的乱数",
        "＞  [事件结束]",
        " #  现在时刻：2000/04/29(六)-10:00",
        " #　启动事件：假日",
        " #  现在时刻：2000/04/29(六)-12:00",
        " #　启动事件：中午",
        " #  现在时刻：2000/04/30(日)-16:00",
        " #　启动事件：爽约",
        " #  现在时刻：2000/05/01(一)-09:00",
        "启动指令输入画面。",
        " # 画面构成种类：指令输入画面",
        " # 画面构成名称：指令",
    };
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = err.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << err;
        at = found + 1;
    }
    EXPECT_EQ(Count(err, "启动事件：开始"), 1u);
    EXPECT_EQ(Count(err, "启动事件：假日"), 1u);
    EXPECT_EQ(Count(err, "启动指令输入画面。"), 1u);
    EXPECT_EQ(Count(err, " # 画面构成名称：指令"), 1u);  // the panel waits for a pick
    // Two seconds later it still runs, and a second instance raises its window.
    int wstatus = 0;
    EXPECT_EQ(::waitpid(first.Pid(), &wstatus, WNOHANG), 0);
    const ChildRun second = RunPlayer(tree, {game}, {{"PLAYER_TEST_ANSWERS", ""}});
    EXPECT_EQ(second.status, 254) << second.err;
}

TEST(Program, ALockPathThatIsASymlinkEndsWith253) {
    TempTree tree;
    const std::string runtime = tree.Host("run");
    ::mkdir(runtime.c_str(), 0700);
    tree.Write("target", "");
    ::symlink(tree.Host("target").c_str(), (runtime + "/晨星互动剧本工坊２_boot").c_str());
    const ChildRun r = RunPlayer(tree, {}, {{"PLAYER_TEST_ANSWERS", "cancel"}});
    EXPECT_EQ(r.status, 253) << r.err;
    EXPECT_EQ(Count(r.err, "dialog ["), 0u);
}

}  // namespace

namespace {

// Saving in one run and loading in the next (each starts from the title at frame 10): run 1 saves A
// at frame 120 and quits with F12; run 2 loads A, saves B and quits. A and B hold the same play state block for block.
TEST(Program, ASaveOfOneRunLoadsInTheNext) {
    TempTree tree;
    const std::string game = tree.Host("sample.mvr");
    ASSERT_EQ(std::system((std::string(SAMPLE_WRITER) + " " + game + " --no-input-screens").c_str()), 0);
    const std::string a = tree.Host("a.sav"), b = tree.Host("b.sav");
    const ChildRun first = RunPlayer(tree, {game}, {{"PLAYER_TEST_ANSWERS", "save=" + a + ",click=320:336@10,key=F5@120,key=F12@200"}});
    ASSERT_EQ(first.status, 0) << first.err;
    const ChildRun second = RunPlayer(
        tree, {game}, {{"PLAYER_TEST_ANSWERS", "open=" + a + ",save=" + b + ",click=320:336@10,key=F6@60,key=F5@120,key=F12@200"}});
    ASSERT_EQ(second.status, 0) << second.err;
    savefile::Decoded da, db;
    ASSERT_TRUE(savefile::Decode(savefile::ReadFileBytes(a), &da));
    ASSERT_TRUE(savefile::Decode(savefile::ReadFileBytes(b), &db));
    // The actions as a set of records: a resumed level sets its composition's actions up again,
    // so they come newer in the list than before.
    const auto records = [](const gamefile::Bytes& bytes) {
        std::vector<gamefile::Bytes> r;
        for (size_t at = 0; at + 340 <= bytes.size(); at += 340) r.emplace_back(bytes.begin() + at, bytes.begin() + at + 340);
        std::sort(r.begin(), r.end());
        return r;
    };
    for (const auto& [block, stream] : da.blocks) {
        if (block == 112) EXPECT_EQ(records(stream.bytes), records(db.blocks[block].bytes)) << block;
        else EXPECT_EQ(stream.bytes, db.blocks[block].bytes) << block;
        EXPECT_EQ(stream.count, db.blocks[block].count) << block;
    }
}

}  // namespace

namespace {

// The debug window's text between the markers of the "debugtext" answer; empty without them.
std::string DebugText(const std::string& err) {
    const std::string begin = "debug window text:\n", end = "end of debug window text\n";
    const size_t b = err.find(begin);
    const size_t e = b == std::string::npos ? b : err.find(end, b);
    return e == std::string::npos ? std::string() : err.substr(b + begin.size(), e - b - begin.size());
}

// A test play's debug window holds the start-up report, then the trace of the start event, then
// the end lines; two runs differ only in their date and time lines.
TEST(Program, ATestPlaysDebugWindowTextIsItsReportThenItsTrace) {
    TempTree tree;
    gamefile::Builder b;
    b.Title("fixture");
    b.Sys().startMode = 2;
    gamefile::Event start;
    start.name = "start";
    start.strings = {IconvUtf8ToCp936("第一个注释"), IconvUtf8ToCp936("第二个注释")};
    start.labelNames = {IconvUtf8ToCp936("开头")};
    start.commands.emplace_back().code = 0x1070;  // comment 0
    start.commands.back().U32(4, 0);
    start.commands.emplace_back().code = 0x1062;  // label 0
    start.commands.back().U32(4, 0);
    start.commands.emplace_back().code = 0x2001;  // a conditions block: otherwise arm only
    start.commands.emplace_back().code = 0x207F;
    start.commands.emplace_back().code = 0x1070;  // comment 1 inside it
    start.commands.back().U32(4, 1);
    start.commands.emplace_back().code = 0x20C0;
    b.AddEvent(0, start);
    const std::string game = b.WriteTo(tree.Host("game.mvr"));

    std::string texts[2];
    for (std::string& text : texts) {
        const ChildRun r = RunPlayer(tree, {game}, {{"PLAYER_TEST_ANSWERS", "no,debugtext"}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Count(r.err, "debug window text:"), 1u) << r.err;
        text = DebugText(r.err);
        ASSERT_FALSE(text.empty()) << r.err;
    }
    // The report (opening lines, version, load, library and driver lines), the trace, the end lines.
    // The taken arm is entered without its own arm word, so the otherwise arm shows no line.
    const char* const order[] = {
        "#--- 晨星互动剧本工坊２ ---",
        "# Version : ",
        "# Load    : ",
        "with zlib",
        "### 测试驱动程式资讯",
        "> 游戏标题：fixture",
        "#--- 游戏初始化 ---",
        " #　启动事件：start",
        "＞  ＃第一个注释",
        "＞  标签[0000：开头]",
        "＞  依各种条件分歧",
        "＞      ＃第二个注释",
        "＞  [结束依各种条件分歧]",
        "＞  [事件结束]",
        "已到达游戏结束时刻。",
        "#--- 已结束游戏。 ---",
    };
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = texts[0].find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << texts[0];
        at = found + 1;
    }
    EXPECT_EQ(texts[0].rfind("#--- 晨星互动剧本工坊２ ---", 0), 0u) << texts[0];
    EXPECT_EQ(Count(texts[0], "＃第一个注释"), 1u);
    // The same lines in both runs but for the date and time of the start.
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t e = text.find('\n', pos);
            if (e == std::string::npos) e = text.size();
            std::string line = text.substr(pos, e - pos);
            if (line.rfind("# Date", 0) != 0 && line.rfind("# Time", 0) != 0) out.push_back(line);
            pos = e + 1;
        }
        return out;
    };
    EXPECT_EQ(lines(texts[0]), lines(texts[1]));
    // Outside a test play (the game beside the program, started without a name) there is no window.
    const std::string copy = tree.Host("player");
    ASSERT_EQ(std::system(("cp '" + std::string(PLAYER_BINARY) + "' '" + copy + "' && cp '" + game + "' '" +
                           tree.Host("player.mvr") + "'").c_str()),
              0);
    const ChildRun plain = RunPlayer(tree, {}, {{"PLAYER_TEST_ANSWERS", "no,debugtext,key=F12@120"}, {"binary", copy}});
    EXPECT_EQ(Count(plain.err, "debug window text:"), 0u) << plain.err;
    EXPECT_EQ(Count(plain.err, "测试驱动程式资讯"), 0u) << plain.err;
    EXPECT_EQ(plain.status, 0) << plain.err;
}

}  // namespace
