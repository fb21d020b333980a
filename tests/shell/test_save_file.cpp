// The save file: its layout against the save-file builder, the round trip, saves that never lose
// the previous file, and loads that never harm the running game.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "presentation/chr_view.h"
#include "presentation/message_layout.h"
#include "media/sound_channel.h"
#include "engine/engine_hooks.h"
#include "engine/map_screen.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/buffer_view.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "foundation/standins.h"
#include "gamedata/hooks.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "gamedata/save_file.h"
#include "media/movie.h"
#include "platform/sys_clock.h"
#include "presentation/action.h"
#include "presentation/standins.h"
#include "shell/save_game.h"
#include "shell/shell_state.h"
#include "tests/shell/save_fixture.h"

namespace {

using savefile::Bytes;

// Builds the text one error box should hold: the message for the number, then the detail, each
// closed by a newline. An empty detail still leaves its own newline, so a header error reads as
// message, newline, newline.
std::string BoxOf(int nNumber, const std::string& detail) {
    return std::string(GetErrorMessage(nNumber)) + "\n" + detail + "\n";
}

// Turns raw header bytes into text, so that a mismatch prints readably.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// ---------------------------------------------------------------- layout

TEST_F(SaveGameTest, HeaderAndDirectoryOfAPlainGame) {
    // A byte after the title's zero is kept as it stands.
    header[32 + 20] = 'x';
    // The poked byte, header offset 52, is title byte 20, since the title takes bytes 32 to 63 of
    // the game's header. The save must copy all 32 bytes and not stop at the zero.
    ASSERT_EQ(WriteSaveFile(SavePath().c_str()), 1);
    const Bytes file = savefile::ReadFileBytes(tree.Host("a.sav"));
    savefile::Decoded d;
    ASSERT_TRUE(savefile::Decode(file, &d));
    // The size field holds the size of the header with its directory: 4 for itself, 12 zeros, 16
    // magic, 16 version, 32 title, 260 name and 256 entries of 4 bytes make 1364.
    EXPECT_EQ(d.sizeField, 1364u);
    EXPECT_EQ(d.zero12, Bytes(12, 0));
    EXPECT_EQ(Str(d.magic), "MIVRA2 SAVEFILE ");
    EXPECT_EQ(Str(d.version), "2001/08/31 Ver. ");
    EXPECT_EQ(d.title, Bytes(header.begin() + 32, header.begin() + 64));
    // The name field is compared over its full 260 bytes, so leftovers after "game" would fail as
    // much as a wrong name.
    Bytes name(260, 0);
    std::memcpy(name.data(), "game", 4);
    EXPECT_EQ(d.name, name);
    // Entry 0 is no block and stays zero, while entry 127 carries the file's length. Code that
    // walks the directory has to leave both out, as the save-failure test does.
    EXPECT_EQ(d.entries[0], 0u);
    EXPECT_EQ(d.entries[127], file.size());
    // The entries in table order from 1364, each the previous plus its stream's length.
    uint32_t at = 1364;
    // Each block is encoded again to learn its length, so gaps and overlaps both show. A 16-byte
    // stream at 1364 puts the next one at 1380.
    for (const savefile::BlockRow& row : savefile::BlockOrder()) {
        EXPECT_EQ(d.entries[row.block], at) << row.block;
        at += static_cast<uint32_t>(savefile::EncodeStream(d.blocks[row.block]).size());
    }
    EXPECT_EQ(at, file.size());
    // A block with no contents still takes 16 bytes of stream, so its entry is a real position and
    // not zero.
    EXPECT_EQ(savefile::EncodeStream(d.blocks[48]).size(), 16u);  // an empty buffer
    // Block 68 lies among the others, after 67 and before 80, so a reader that lacks it finds the
    // later blocks through the directory and not by counting.
    EXPECT_LT(d.entries[67], d.entries[68]);
    EXPECT_LT(d.entries[68], d.entries[80]);
}

// Only a task waiting for its timer stores its target as the time left: a save of a state without a
// timer wait is the same file whenever it is made.
TEST_F(SaveGameTest, WithoutATimerWaitASaveDoesNotDependOnItsTime) {
    FillDistinctState();
    // The key wait replaces the state the fixture set, so the target is to be written as it stands
    // and not turned into time left.
    g_lpMainTask->dwState = TASKST_KEYWAIT;
    ASSERT_EQ(WriteSaveFile(SavePath().c_str()), 1);
    const Bytes first = savefile::ReadFileBytes(tree.Host("a.sav"));
    ClockAdvance(12345);
    ASSERT_EQ(WriteSaveFile(SavePath().c_str()), 1);
    const Bytes second = savefile::ReadFileBytes(tree.Host("a.sav"));
    // The timer action's elapsed time moves with the clock; the task blocks do not.
    savefile::Decoded a, b;
    ASSERT_TRUE(savefile::Decode(first, &a));
    ASSERT_TRUE(savefile::Decode(second, &b));
    for (uint32_t block : {80u, 81u}) EXPECT_EQ(a.blocks[block].bytes, b.blocks[block].bytes) << block;
    // The load must hand the target back unchanged too. Rebasing it for a task that is not waiting
    // on its timer would make this value drift with every load.
    const uint32_t target = g_lpMainTask->dwTimerTarget;
    ASSERT_EQ(ReadSaveFile(SavePath().c_str()), 1);
    EXPECT_EQ(g_lpMainTask->dwTimerTarget, target);
}

// Compares the writer with an independent builder, which catches errors that a save and load
// sharing the same mistake would hide. The clock is not advanced between building and saving, so
// elapsed times agree in both.
TEST_F(SaveGameTest, AStateWithDistinctContentsIsTheBuildersFileByteForByte) {
    FillDistinctState();
    PrepareSaveData();
    const Bytes expected = BuilderFromLive().Build();
    ASSERT_EQ(WriteSaveFile(SavePath().c_str()), 1);
    EXPECT_EQ(savefile::ReadFileBytes(tree.Host("a.sav")), expected);
    EXPECT_TRUE(BoxTexts().empty());
}

// ---------------------------------------------------------------- round trip

TEST_F(SaveGameTest, RoundTripGivesEveryBufferBackWithTimersRebased) {
    FillDistinctState();
    ASSERT_EQ(WriteSaveFile(SavePath().c_str()), 1);
    // Taken after the write, so the snapshot also holds whatever the save itself put into the
    // buffers.
    const GameSnapshot saved = TakeSnapshot();
    const uint32_t target = g_lpMainTask->dwTimerTarget;
    const uint32_t start = reinterpret_cast<ACTTIMER*>(FindAction(ACTST_TIMER))->dwStartTime;
    const uint32_t clock[3] = {g_NextCalendarCheck, g_LastClockDate, g_LastClockTime};

    // A new game in another run, later.
    LoadGame(FixtureGame());
    // Cleared so that the three values checked below can come only from the file.
    g_NextCalendarCheck = g_LastClockDate = g_LastClockTime = 0;
    ClockAdvance(60000);
    ASSERT_EQ(ReadSaveFile(SavePath().c_str()), 1) << ::testing::PrintToString(BoxTexts());
    const GameSnapshot loaded = TakeSnapshot();
    for (const auto& [block, bytes] : saved.blocks) {
        // Blocks 80 and 81 hold the tasks, whose timer targets move with the clock. They cannot
        // match byte for byte and are checked field by field further down.
        if (block == 80 || block == 81) continue;
        EXPECT_EQ(loaded.blocks.at(block), bytes) << block;
    }
    // The file holds the time left, and the load adds it to the present clock. With a clock of
    // 1000 and a target of 1500, 500 is saved; loaded at 61000 the target becomes 61500.
    EXPECT_EQ(g_lpMainTask->dwTimerTarget, target + 60000);
    EXPECT_EQ(g_NextCalendarCheck, clock[0]);
    EXPECT_EQ(g_LastClockDate, clock[1]);
    EXPECT_EQ(g_LastClockTime, clock[2]);
    // The actions come back in list order, the timer's elapsed time kept.
    std::vector<uint16_t> states;
    // The list is linked by index, not by address, so each link goes through ActionFromIndex,
    // which ends the walk with null.
    for (ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext)) states.push_back(a->wState);
    EXPECT_EQ(states, (std::vector<uint16_t>{ACTST_TIMER, ACTST_PICTURE, ACTST_BACKGROUND}));
    // A start time moves by the same 60000 as the clock, so the time already elapsed is the same
    // as at the save.
    EXPECT_EQ(reinterpret_cast<ACTTIMER*>(FindAction(ACTST_TIMER))->dwStartTime, start + 60000);
    EXPECT_EQ(FindAction(ACTST_BACKGROUND)->lpfnOnDelete, ACTCB_ONDELETEBGDWORK);
    // Tasks resume at their commands.
    EXPECT_EQ(g_lpMainTask->nStackTop, 0);
    // The events are looked up again after the new game was loaded, for the main task and for slot
    // 0 alike; without them a resumed task would have no commands to run.
    EXPECT_NE(GetTaskEvent(g_lpMainTask), nullptr);
    EXPECT_NE(GetTaskEvent(GetAsyncTask(0)), nullptr);
    EXPECT_EQ(g_lpActiveTask, g_lpMainTask);
    EXPECT_EQ(g_TextSlotPages[10].dwUsed, 44u + 164u);  // slot 10 keeps its own
}

// The clock moves 777 between save and load, but the load and the second save share one clock
// value. What the load adds to the timers the save takes off again, so nothing may differ.
TEST_F(SaveGameTest, SaveLoadSaveGivesTheSameFile) {
    FillDistinctState();
    ASSERT_EQ(WriteSaveFile(SavePath("1.sav").c_str()), 1);
    ClockAdvance(777);
    ASSERT_EQ(ReadSaveFile(SavePath("1.sav").c_str()), 1);
    ASSERT_EQ(WriteSaveFile(SavePath("2.sav").c_str()), 1);
    EXPECT_EQ(savefile::ReadFileBytes(tree.Host("1.sav")), savefile::ReadFileBytes(tree.Host("2.sav")));
}

TEST_F(SaveGameTest, AnOriginalLayoutFileLoads) {
    FillDistinctState();
    // Without block 68 no slot may resume from generated-event buffer 20.
    ClearAsyncTask(19);
    PrepareSaveData();
    savefile::Builder b = BuilderFromLive();
    // No block 68 and an older play record of 884 bytes.
    b.DropBlock(68);
    // The stream is copied, shortened and put back, with the item size changed to match. An item
    // size left at 896 would make the stream contradict itself and not look like an older record.
    savefile::Stream play = *b.BlockStream(32);
    play.bytes.resize(884);
    play.itemSize = 884;
    b.Block(32, play);
    b.WriteTo(tree.Host("old.sav"));
    LoadGame(FixtureGame());
    // Set after LoadGame so the new game cannot overwrite them. The older record is 12 bytes
    // short, 896 less 884, which is room for exactly these three 32-bit values; the load must keep
    // the running ones.
    g_NextCalendarCheck = 5;
    g_LastClockDate = 6;
    g_LastClockTime = 7;
    ASSERT_EQ(ReadSaveFile(tree.Internal("old.sav").c_str()), 1) << ::testing::PrintToString(BoxTexts());
    // The short record is widened to the present size in memory, so later code can use every field
    // of it.
    EXPECT_EQ(g_PlayData.dwUsed, 896u);
    EXPECT_EQ(g_PlayData.dwItemSize, 896u);
    ASSERT_NE(GetPlayData(), nullptr);
    EXPECT_EQ(GetPlayData()->dwNextCalendarCheck, 5u);
    EXPECT_EQ(g_NextCalendarCheck, 5u);
    EXPECT_EQ(g_LastClockTime, 7u);
    EXPECT_EQ(g_GenEventBuffers[20].dwUsed, 0u);  // emptied, not left as it was
}

// ---------------------------------------------------------------- saves that lose nothing

struct FaultRow {
    const char* what;
    int kind;        // FILEFAULT_*, or -1 for a write budget
    int call;
    int64_t budget;  // bytes before ENOSPC
};

TEST_F(SaveGameTest, NoFailedSaveCostsThePreviousOne) {
    FillDistinctState();
    // The file's own stream boundaries, for ENOSPC just before, at and after each.
    PrepareSaveData();
    // The expected file is built in memory only to learn its size and stream positions, from which
    // the write budgets are worked out.
    const Bytes whole = BuilderFromLive().Build();
    savefile::Decoded d;
    ASSERT_TRUE(savefile::Decode(whole, &d));
    // A budget of the size less 1364 lets every stream through and fails on the header, because
    // the header is written last. Until then a broken file has no valid start.
    std::vector<FaultRow> rows = {
        {"temporary file", FILEFAULT_OPEN, 1, 0},
        {"header write", -1, 0, static_cast<int64_t>(whole.size()) - 1364},
        {"seek", FILEFAULT_SEEK, 1, 0},
        {"second seek", FILEFAULT_SEEK, 2, 0},
        {"tell", FILEFAULT_TELL, 1, 0},
        {"last tell", FILEFAULT_TELL, 50, 0},
        {"flush", FILEFAULT_FLUSH, 1, 0},
        {"sync", FILEFAULT_SYNC, 1, 0},
        {"close", FILEFAULT_CLOSE, 1, 0},
        {"rename", FILEFAULT_RENAME, 1, 0},
        {"ENOSPC at once", -1, 0, 0},
        {"ENOSPC at the end", -1, 0, static_cast<int64_t>(whole.size()) - 1},
    };
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t at = d.entries[i];
        // Entry 0 and zero entries name no stream, and entry 127 is the file's length, whose cases
        // the rows above cover.
        if (i == 0 || at == 0 || i == 127) continue;
        for (int delta : {-1, 0, 1}) {
            // The streams are written before the header, so the budget leaves out its 1364 bytes.
            // A stream at 1380 gives budgets 15, 16 and 17; one at 1364 gives -1, which is
            // dropped, then 0 and 1.
            const int64_t budget = static_cast<int64_t>(at) - 1364 + delta;
            if (budget >= 0) rows.push_back({"ENOSPC at a stream boundary", -1, 0, budget});
        }
    }
    // Every fault runs twice: over an existing file, which must keep its bytes, and with no file
    // there, where none may appear.
    for (bool bOlder : {true, false}) {
        const std::string name = bOlder ? "old.sav" : "new.sav";
        for (const FaultRow& r : rows) {
            const std::string old = "older save bytes";
            // Written anew for each row, so one row's damage cannot pass for another's.
            if (bOlder) tree.Write(name, old);
            const size_t before = boxes.Boxes().size();
            FileClearFaults();
            if (r.kind == -1) FileSetWriteBudget(r.budget);
            else FileFailNthCall(r.kind, r.call);
            const int result = WriteSaveFile(tree.Internal(name).c_str());
            // Faults are cleared before the checks, so one that was armed but not reached cannot
            // fire in the next row.
            FileClearFaults();
            EXPECT_EQ(result, 0) << r.what << " " << r.budget << " " << name;
            const auto all = boxes.Boxes();
            // Exactly one box: a failure met again while cleaning up must not be reported a second
            // time.
            ASSERT_EQ(all.size(), before + 1) << r.what << " " << r.budget;
            EXPECT_EQ(all.back().strText, BoxOf(ERRID_SAVE, tree.Internal(name))) << r.what;
            EXPECT_EQ(all.back().dwStyle, 0x30u);
            if (bOlder) EXPECT_EQ(tree.Read(name), old) << r.what << " " << r.budget;
            else EXPECT_FALSE(tree.Exists(name)) << r.what << " " << r.budget;
            // No temporary file is left.
            for (const auto& e : std::filesystem::directory_iterator(tree.Host()))
                EXPECT_NE(e.path().extension(), ".tmp") << e.path() << " " << r.what;
            // A failed save is reported and the game goes on; neither exit value may be set.
            EXPECT_EQ(g_dwAppExit.load(), 0u);
            EXPECT_EQ(bracket.AppExitValue(), 0u);
        }
    }
}

// The first sync is the file's own, and the second comes after the rename. By then the new save is
// in place, so reporting a failure would be false: the result stays 1 and no box appears.
TEST_F(SaveGameTest, AFailedFolderSyncAfterTheRenameKeepsTheSave) {
    tree.Write("a.sav", "old");
    FileFailNthCall(FILEFAULT_SYNC, 2);
    EXPECT_EQ(WriteSaveFile(SavePath().c_str()), 1);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_NE(tree.Read("a.sav"), "old");
}

TEST_F(SaveGameTest, TargetsThatAreRefusedOrReplacedInPlace) {
    tree.MakeDir("folder.sav");
    tree.MakeFifo("fifo.sav");
    EXPECT_EQ(WriteSaveFile(tree.Internal("folder.sav").c_str()), 0);
    // Opening a FIFO for writing waits until a reader comes, so the target's type has to be found
    // out before any plain open.
    EXPECT_EQ(WriteSaveFile(tree.Internal("fifo.sav").c_str()), 0);
    EXPECT_EQ(CountBoxes(GetErrorMessage(ERRID_SAVE)), 2u);
    if (geteuid() != 0) {
        tree.Write("ro.sav", "read only");
        // A rename needs rights on the folder, not on the file it replaces, so a read-only file
        // would be overwritten unless the save checks the target itself.
        chmod(tree.Host("ro.sav").c_str(), 0444);
        EXPECT_EQ(WriteSaveFile(tree.Internal("ro.sav").c_str()), 0);
        EXPECT_EQ(tree.Read("ro.sav"), "read only");
    }
    // A link is replaced at the file it names; the link stays.
    tree.Write("real.sav", "old");
    tree.MakeLink("link.sav", tree.Host("real.sav"));
    // Renaming onto the link's own path would replace the link with a plain file. The save has to
    // follow it first and put the new file where real.sav stands.
    ASSERT_EQ(WriteSaveFile(tree.Internal("link.sav").c_str()), 1);
    struct stat st;
    // lstat looks at the link itself, where stat would report on real.sav and hide a lost link.
    ASSERT_EQ(lstat(tree.Host("link.sav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(tree.Read("real.sav"), "old");
    // The permission bits of the file replaced stay; another letter case names the same file.
    tree.Write("Mode.SAV", "old");
    chmod(tree.Host("Mode.SAV").c_str(), 0640);
    // The temporary file gets a mode of its own, so the 0640 has to be carried over before it
    // takes the old file's place. The lower-case name must find Mode.SAV and not create a second
    // file.
    ASSERT_EQ(WriteSaveFile(tree.Internal("mode.sav").c_str()), 1);
    ASSERT_EQ(stat(tree.Host("Mode.SAV").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(tree.Exists("mode.sav"));
}

TEST_F(SaveGameTest, AFileSizeLimitFailsTheSaveAndKeepsTheOldFile) {
    FillDistinctState();
    tree.Write("a.sav", "old");
    PrepareSaveData();
    const size_t size = BuilderFromLive().Build().size();
    // A child whose file-size limit lies just below the save's size.
    const pid_t child = fork();
    if (child == 0) {
        // By default SIGXFSZ kills the process at the limit. When it is ignored, the write returns
        // an error, and that is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{size - 100, size - 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int result = WriteSaveFile(SavePath().c_str());
        // _exit skips destructors and exit handlers, so the child does not tear down the fixture
        // it shares with the parent. The exit code carries the verdict: 0 for a failed save with
        // exactly one box.
        _exit(result == 0 && boxes.Boxes().size() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(tree.Read("a.sav"), "old");
}

TEST_F(SaveGameTest, AReadOnlyFolderRefusesTheTemporaryFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "mode bits do not bind the superuser";
    }
    tree.MakeDir("ro");
    tree.Write("ro/a.sav", "old");
    // With mode 0555 the folder can be entered and read, but no file can be created in it, so the
    // save fails at its temporary file.
    chmod(tree.Host("ro").c_str(), 0555);
    EXPECT_EQ(WriteSaveFile(tree.Internal("ro/a.sav").c_str()), 0);
    // Write permission comes back before the check, so the folder can be removed with the rest of
    // the tree.
    chmod(tree.Host("ro").c_str(), 0755);
    EXPECT_EQ(tree.Read("ro/a.sav"), "old");
}

// ---------------------------------------------------------------- loads that harm nothing

struct BadRow {
    const char* what;
    std::function<void(savefile::Builder&)> damage;
    std::string detail;  // of error 176
    bool readError;      // error 3 first
};

TEST_F(SaveGameTest, EveryDamagedFileLeavesTheGameUntouched) {
    FillDistinctState();
    PrepareSaveData();
    const savefile::Builder good = BuilderFromLive();
    // Makes a damage step that copies one stream of the good file, changes the copy and puts it
    // into the builder. Block and change are captured by value because the step runs after this
    // call has returned; the good builder is held by reference and must outlive the rows.
    auto withStream = [&](uint32_t block, std::function<void(savefile::Stream&)> f) {
        return [=, &good](savefile::Builder& b) {
            savefile::Stream s = *good.BlockStream(block);
            f(s);
            b.Block(block, s);
        };
    };
    const uint32_t len = static_cast<uint32_t>(good.Build().size());
    // The row with a wrong copy header counts back from the end of block 68 by this size and flips
    // a bit 4 bytes in. At least 24 bytes keep that place inside the copy.
    const uint32_t copySize = GetTopFrame(GetAsyncTask(19))->dwCopySize;
    ASSERT_GE(copySize, 24u);
    // Multi-byte values are patched low byte first: 0x0F, 0x27 is event 9999, 0 and 1 make a stack
    // top of 256, and 0xFE before three 0xFF bytes is -2. A row that changes the byte count mostly
    // adjusts count or item size too, so the stream still reads and the contents check has to
    // refuse it.
    std::vector<BadRow> rows = {
        {"size field 1363", [](savefile::Builder& b) { b.SizeField(1363); }, "", false},
        {"magic in lower case", [](savefile::Builder& b) { b.Magic("mivra2 savefile "); }, "", false},
        {"published version", [](savefile::Builder& b) { b.Version("RunTime    Ver. "); }, "", false},
        {"another title", [](savefile::Builder& b) { b.TitleText("other"); }, "", false},
        {"title equal in 31 bytes", [&](savefile::Builder& b) {
             Bytes t(header.begin() + 32, header.begin() + 64);
             // One bit differs in a single byte and the other 31 match, so the title must be
             // compared in full.
             t[7] ^= 1;
             b.Title(t);
         }, "", false},
        {"another name", [](savefile::Builder& b) { b.GameName("other"); }, "", false},
        {"name in other case", [](savefile::Builder& b) { b.GameName("Game"); }, "", false},
        {"100 bytes", [](savefile::Builder& b) { b.Truncate(100); }, "", false},
        {"0 bytes", [](savefile::Builder& b) { b.Truncate(0); }, "", false},
        {"listed entry 0", [](savefile::Builder& b) { b.Entry(34, 0); }, "lpList->dwBlock", false},
        {"entry below 1364", [](savefile::Builder& b) { b.Entry(34, 1000); }, "g_EventRuntime", false},
        {"entry past the file", [=](savefile::Builder& b) { b.Entry(16, len); }, "g_VarData", false},
        {"block 68 past the file", [=](savefile::Builder& b) { b.Entry(68, len + 4); }, "g_GenEventBuffers", false},
        {"count x size > used", withStream(33, [](savefile::Stream& s) { s.countWord = s.count + 1; }), "g_EventDoneFlags", true},
        {"block size past used + 4", withStream(33, [](savefile::Stream& s) { s.blockSizeWord = static_cast<uint32_t>(s.bytes.size()) + 5; }), "g_EventDoneFlags", true},
        {"file cut inside a block", [=](savefile::Builder& b) { b.Truncate(len - 3); }, "g_ChrStatus", true},
        {"values of another build", withStream(16, [](savefile::Stream& s) { s.itemSize += 4; s.bytes.resize(s.itemSize * s.count); }), "g_VarData", false},
        {"player values", withStream(18, [](savefile::Stream& s) { s.count += 1; s.bytes.resize(s.bytes.size() + s.itemSize); }), "g_PlayerData", false},
        {"memo size word 6", withStream(17, [](savefile::Stream& s) { s.bytes[0] = 6; }), "g_VarMemo", false},
        {"memo size word 0", withStream(17, [](savefile::Stream& s) { std::memset(s.bytes.data(), 0, 4); }), "g_VarMemo", false},
        {"memo size word past the used end", withStream(17, [](savefile::Stream& s) { s.bytes[0] = 0; s.bytes[1] = 1; }), "g_VarMemo", false},
        {"a memo item of 32776 bytes", withStream(17, [](savefile::Stream& s) {
             s.bytes.assign(32776, 'a');
             // 0x8008 is 32776, the item's true length, and the last byte is zero. Size word and
             // text therefore agree, and only the length itself can be refused.
             s.bytes[0] = 0x08; s.bytes[1] = 0x80; s.bytes[2] = 0; s.bytes[3] = 0;
             s.bytes.back() = 0;
             s.count = 1;
         }), "g_VarMemo", false},
        {"used above the live reservation", withStream(36, [](savefile::Stream& s) { s.bytes.resize(70000, 1); s.count = 1; s.itemSize = 16; }), "g_SoundOrderSave", true},
        {"a stream unpacking short", withStream(33, [](savefile::Stream& s) { s.stored = true; s.usedWord = static_cast<uint32_t>(s.bytes.size()) + 4; s.countWord = 0; }), "g_EventDoneFlags", true},
        {"text-slot page past the used end", withStream(153, [](savefile::Stream& s) { s.bytes.resize(s.bytes.size() - 8); }), "g_TextSlotPages", false},
        {"memo text without zero", withStream(17, [](savefile::Stream& s) { std::fill(s.bytes.begin() + 4, s.bytes.end(), 'a'); }), "g_VarMemo", false},
        {"play record of 900", withStream(32, [](savefile::Stream& s) { s.bytes.resize(900); s.itemSize = 900; }), "g_PlayData", false},
        {"play record count 2", withStream(32, [](savefile::Stream& s) { s.countWord = 2; s.bytes.resize(1792); s.itemSize = 896; }), "g_PlayData", false},
        {"runtimes of another event count", withStream(34, [](savefile::Stream& s) { s.count -= 1; s.bytes.resize(s.bytes.size() - 16); }), "g_EventRuntime", false},
        {"257 appointments", withStream(35, [](savefile::Stream& s) { s.count = 257; s.bytes.resize(257 * 16); }), "g_Appointments", false},
        {"appointments of 12 bytes", withStream(35, [](savefile::Stream& s) { s.itemSize = 12; s.bytes.resize(36); }), "g_Appointments", false},
        {"99 sound orders", withStream(36, [](savefile::Stream& s) { s.count = 99; s.bytes.resize(99 * 16); }), "g_SoundOrderSave", false},
        {"stack top 256", withStream(80, [](savefile::Stream& s) { s.bytes[8] = 0; s.bytes[9] = 1; }), "g_MainTaskBuffer", false},
        {"stack top -2", withStream(80, [](savefile::Stream& s) { std::memset(s.bytes.data() + 8, 0xFF, 4); s.bytes[8] = 0xFE; }), "g_MainTaskBuffer", false},
        {"frame kind 5", withStream(80, [](savefile::Stream& s) { s.bytes[12] = 5; }), "g_MainTaskBuffer", false},
        {"event 9999", withStream(80, [](savefile::Stream& s) { s.bytes[20] = 0x0F; s.bytes[21] = 0x27; }), "g_MainTaskBuffer", false},
        {"buffer word 7 in the main task", withStream(80, [](savefile::Stream& s) { s.bytes[0] = 7; }), "g_MainTaskBuffer", false},
        {"slot 19 on buffer 20 without block 68", [](savefile::Builder& b) { b.DropBlock(68); }, "g_MainTaskBuffer", false},
        {"a copy size past its buffer", withStream(68, [](savefile::Stream& s) { s.bytes.resize(s.bytes.size() - 8); }), "g_MainTaskBuffer", false},
        {"a copy with a wrong header", withStream(68, [=](savefile::Stream& s) { s.bytes[s.bytes.size() - copySize + 4] ^= 1; }), "g_MainTaskBuffer", false},
        {"a command-input frame in a slot", withStream(81, [](savefile::Stream& s) { s.bytes[12] = 1; }), "g_MainTaskBuffer", false},
        {"screen states short", withStream(82, [](savefile::Stream& s) { s.count = 255; s.bytes.resize(255 * 1456); }), "g_ScrnStateBuffer", false},
        {"512 action records", withStream(112, [](savefile::Stream& s) { s.count = 512; s.bytes.resize(512 * 340); }), "g_ActionSave", false},
        {"action item size 339", withStream(112, [](savefile::Stream& s) { s.itemSize = 339; s.bytes.resize(s.count * 339); }), "g_ActionSave", false},
        {"picture slot 100", withStream(112, [](savefile::Stream& s) {
             // Steps through the saved actions, 340 bytes each, and alters only picture records,
             // whose state stands at offset 4.
             for (size_t at = 0; at < s.bytes.size(); at += 340)
                 if (s.bytes[at + 4] == ACTST_PICTURE) s.bytes[at + ACTION_KEY_OFFSET] = 100;
         }), "g_ActionSave", false},
        {"backlog page of a wrong size", withStream(129, [](savefile::Stream& s) { s.bytes[0] += 4; }), "g_Backlog", false},
        {"text-slot page size 0", withStream(144, [](savefile::Stream& s) { std::memset(s.bytes.data(), 0, 4); }), "g_TextSlotPages", false},
        {"position of 8 bytes", withStream(128, [](savefile::Stream& s) { s.bytes.resize(8); s.itemSize = 8; }), "g_BacklogPos", false},
        {"99 statuses", withStream(160, [](savefile::Stream& s) { s.count = 99; s.bytes.resize(396); }), "g_ChrStatus", false},
    };
    // Taken once for all rows, so a change that slips in at any row fails there and at the rows
    // after it.
    const GameSnapshot before = TakeSnapshot();
    for (const BadRow& r : rows) {
        // Each row damages a fresh copy of the good file, so damages do not add up.
        savefile::Builder b = good;
        r.damage(b);
        b.WriteTo(tree.Host("bad.sav"));
        const size_t n = boxes.Boxes().size();
        EXPECT_EQ(ReadSaveFile(tree.Internal("bad.sav").c_str()), 0) << r.what;
        const auto all = boxes.Boxes();
        ASSERT_EQ(all.size(), n + (r.readError ? 2 : 1)) << r.what << ::testing::PrintToString(BoxTexts());
        if (r.readError) {
            EXPECT_EQ(all[n].strText, BoxOf(ERRID_READ, tree.Internal("bad.sav"))) << r.what;
        }
        EXPECT_EQ(all.back().strText, BoxOf(ERRID_SAVEBROKEN, r.detail)) << r.what;
        // The whole state is compared, because a load that checked block by block while already
        // copying would leave the earlier blocks changed.
        EXPECT_TRUE(TakeSnapshot() == before) << r.what;
        EXPECT_EQ(g_dwAppExit.load(), 0u);
        EXPECT_EQ(bracket.AppExitValue(), 0u) << r.what;
    }
    EXPECT_NE(debug.Text().find("lpList->dwBlock is not exist.\n"), std::string::npos);
}

// These names must give the open error and not the broken-save one, so the player is not told that
// a save is damaged when it was not read at all.
TEST_F(SaveGameTest, FilesThatCannotBeOpenedAreNotDamagedSaves) {
    tree.MakeFifo("fifo.sav");
    tree.MakeDir("dir.sav");
    // /dev/zero opens without trouble and never ends, so only a check of the file type keeps the
    // load from reading on.
    tree.MakeLink("dev.sav", "/dev/zero");
    const GameSnapshot before = TakeSnapshot();
    std::vector<std::string> names = {"fifo.sav", "dir.sav", "dev.sav", "missing.sav"};
    // The superuser can read a file of mode 0, so the case holds only for other users.
    if (geteuid() != 0) {
        tree.Write("secret.sav", "x");
        chmod(tree.Host("secret.sav").c_str(), 0);
        names.push_back("secret.sav");
    }
    for (const std::string& name : names) {
        const size_t n = boxes.Boxes().size();
        EXPECT_EQ(ReadSaveFile(tree.Internal(name).c_str()), 0) << name;
        const auto all = boxes.Boxes();
        ASSERT_EQ(all.size(), n + 1) << name;
        EXPECT_EQ(all.back().strText, BoxOf(ERRID_OPEN, tree.Internal(name)));
    }
    EXPECT_TRUE(TakeSnapshot() == before);
}

}  // namespace

namespace {

// The hooks are lambdas without captures, so they reach the running test's list through this
// pointer. It is set only while that test runs.
std::vector<std::string>* g_Calls = nullptr;

// Saves a game with each kind of top frame, loads it and compares the calls made on the way. The
// common steps come first and in the same order; the top frame then decides between the clock, the
// screen's actions, the map or the title.
TEST_F(SaveGameTest, RestoreRunsInOrderAndResumesByTheTopFrame) {
    std::vector<std::string> calls;
    g_Calls = &calls;
    ENGINEHOOKS engine{};
    engine.lpfnInitCursor = [](int kind) { g_Calls->push_back("InitCursor " + std::to_string(kind)); };
    // Screen 7 differs from the 42 kept in the saved screen state, so the recorded number tells
    // which source a call used.
    engine.lpfnGetCurrentScrn = []() -> uint32_t { return 7; };
    engine.lpfnSetupScrnActions = [](uint32_t scrn) { g_Calls->push_back("SetupScrnActions " + std::to_string(scrn)); };
    const ENGINEHOOKS previousEngine = SetEngineHooks(engine);
    const CALLMAPSCREENFN previousMap = SetCallMapScreenForTest([](const uint8_t* c, uint32_t scrn, int bPush) {
        // Only a call with no command and no push is recorded. If a restored map were entered as a
        // new command, its entry would be missing from the list.
        if (!c && !bPush) g_Calls->push_back("CallMapScreen " + std::to_string(scrn));
        return 1;
    });
    // Starts from the hooks in force, so the load keeps the others working and only these two are
    // replaced.
    GAMEDATAHOOKS data = g_GameDataHooks;
    data.ClearCloseups = [] { g_Calls->push_back("ClearCloseups"); };
    data.ResetChrStatuses = [] { g_Calls->push_back("ResetChrStatuses"); };
    const GAMEDATAHOOKS previousData = SetGameDataHooks(data);
    struct Row {
        int kind;  // top frame kind, -1 empty
        std::vector<std::string> expected;
        uint32_t state;  // the main task's state afterwards (0: not checked)
    } rows[] = {
        {-1, {"ClearCloseups", "InitCursor 1", "ResetChrStatuses"}, TASKST_CLOCK},
        {TASKFRAME_EVENT, {"ClearCloseups", "InitCursor 1", "ResetChrStatuses", "SetupScrnActions 7"}, 0},
        {TASKFRAME_CMDINPUT, {"ClearCloseups", "InitCursor 1", "ResetChrStatuses", "SetupScrnActions 7"}, 0},
        {TASKFRAME_MAP, {"ClearCloseups", "InitCursor 1", "ResetChrStatuses", "CallMapScreen 42"}, 0},
        // The title starts over (the new game's data resets go with it).
        {TASKFRAME_TITLE, {"ClearCloseups", "InitCursor 1", "ResetChrStatuses", "ClearCloseups", "ResetChrStatuses"},
         TASKST_TITLE},
    };
    for (const Row& r : rows) {
        // Clears the frame left by the row before, so each row has one frame or none.
        InitTasks();
        SelectMainTask();
        if (r.kind >= 0) {
            TASK_FRAME f{};
            f.dwKind = static_cast<uint32_t>(r.kind);
            f.dwEvent = 1;
            f.nKeyLabel = -1;
            ASSERT_EQ(PushTaskFrame(&f), 1);
            // The pushed frame is the only one, at index 0, so its screen state is number 0. This
            // is where the map row's 42 comes from.
            GetScrnState(0)->dwScrn = 42;
        }
        // A placeholder state goes into the file, so the state checked after the load must have
        // been set by the restore. The skip flag is raised for the same reason and must come back
        // 0.
        g_lpMainTask->dwState = 999;
        g_bTextSkip = 1;
        ASSERT_EQ(WriteSaveFile(SavePath().c_str()), 1);
        // Emptied after the save, so that the list holds only what the load calls.
        calls.clear();
        ResetStandInsForTest();
        // A channel that plays when the save is read is stopped before the saved orders load.
        SNDCHNL* ch = GetSoundChannel(3);
        // Made to play a sound after the save was written, so the file knows nothing of it. The
        // channel must end idle with its saved order, not with sound 5.
        ch->wState = SNDCHNL_PLAYING;
        ch->current.nSound = 5;
        ASSERT_EQ(ReadSaveFile(SavePath().c_str()), 1) << r.kind;
        EXPECT_EQ(calls, r.expected) << r.kind;
        if (r.state) {
            EXPECT_EQ(g_lpMainTask->dwState, r.state) << r.kind;
        }
        EXPECT_EQ(g_bTextSkip, 0);
        // Every channel holds its saved order; none of them loops, so none restarted.
        for (int n = 0; n < SNDCHNL_MAX; ++n) {
            // The loaded rows in g_SoundOrderSave are compared with the channels as whole records,
            // one per channel number.
            const auto* row = static_cast<const SNDCHNL_PLAYODR*>(GetArrayPointer(&g_SoundOrderSave, static_cast<uint32_t>(n)));
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(std::memcmp(&GetSoundChannel(n)->current, row, sizeof *row), 0) << n;
            EXPECT_EQ(GetSoundChannel(n)->wState, SNDCHNL_IDLE) << n;
        }
        // The menus last: the title offers load only.
        if (r.kind == TASKFRAME_TITLE) {
            EXPECT_EQ(g_bLoadEnabled, 1);
        }
    }
    // The hooks are global and write through g_Calls into a vector local to this test, so they are
    // put back before it goes out of scope.
    SetEngineHooks(previousEngine);
    SetCallMapScreenForTest(previousMap);
    SetGameDataHooks(previousData);
    g_Calls = nullptr;
}

}  // namespace
