#include "presentation/chr_view.h"
#include "presentation/message_layout.h"
#include "media/sound_channel.h"
#include "tests/shell/save_fixture.h"

#include <cstring>

#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/buffer.h"
#include "foundation/cp936.h"
#include "foundation/file.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "gamedata/save_file.h"
#include "media/movie.h"
#include "platform/sys_clock.h"
#include "presentation/action.h"
#include "presentation/standins.h"
#include "shell/command_line.h"
#include "shell/save_game.h"

namespace {

void AppendDescription(std::vector<uint8_t>* out, const VBUFFER& b) {
    for (uint32_t w : {b.dwUsed, b.dwCount, b.dwItemSize, b.dwFill})
        for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(w >> (8 * i)));
}

void Pattern(uint8_t* p, uint32_t n, uint32_t seed) {
    for (uint32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed * 31 + i * 7 + 1);
}

void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Rewrites a buffer's used bytes (room permitting) as the given items of a string list.
void SetStringList(VBUFFER* b, const std::vector<std::string>& texts) {
    ClearBuffer(b);
    for (const std::string& t : texts) {
        const uint32_t size = static_cast<uint32_t>((t.size() / 4) * 4 + 8);
        ASSERT_EQ(ReserveBuffer(b, size), 1);
        uint8_t* p = b->lpBase + b->dwUsed;
        std::memset(p, 0, size);
        PutU32(p, size);
        std::memcpy(p + 4, t.data(), t.size());
        b->dwUsed += size;
        ++b->dwCount;
    }
}

// Pages back to back, each of 44 + 164 × runs bytes.
void SetPages(VBUFFER* b, const std::vector<uint32_t>& runs, uint32_t seed) {
    ClearBuffer(b);
    for (uint32_t n : runs) {
        const uint32_t size = 44 + 164 * n;
        ASSERT_EQ(ReserveBuffer(b, size), 1);
        uint8_t* p = b->lpBase + b->dwUsed;
        Pattern(p, size, seed++);
        PutU32(p, size);
        PutU32(p + 12, n);
        b->dwUsed += size;
    }
}

savefile::Stream StreamOf(const VBUFFER& b) {
    savefile::Stream s;
    s.count = b.dwCount;
    s.itemSize = b.dwItemSize;
    s.fill = b.dwFill;
    if (b.dwUsed) s.bytes.assign(b.lpBase, b.lpBase + b.dwUsed);
    return s;
}

}  // namespace

GameSnapshot TakeSnapshot() {
    GameSnapshot s;
    for (const SAVEBLOCKLIST& row : g_SaveBlockList) {
        std::vector<uint8_t>& out = s.blocks[row.dwBlock];
        if (!row.lpBuffer) continue;
        AppendDescription(&out, *row.lpBuffer);
        if (row.lpBuffer->dwUsed) out.insert(out.end(), row.lpBuffer->lpBase, row.lpBuffer->lpBase + row.lpBuffer->dwUsed);
    }
    // Text slots beyond the saved ones and generated-event buffer 20 belong to the game too.
    for (uint32_t i = 10; i < MSG_TEXTSLOTS; ++i) AppendDescription(&s.blocks[1000 + i], g_TextSlotPages[i]);
    s.clock = {g_NextCalendarCheck, g_LastClockDate, g_LastClockTime};
    ACTION* a = ActionFromIndex(g_lpActionList);
    for (uint32_t guard = 0; a && guard < ACTION_MAX; ++guard, a = ActionFromIndex(a->lpNext)) {
        const auto* p = reinterpret_cast<const uint8_t*>(a);
        s.actions.insert(s.actions.end(), p, p + ACTION_SIZE);
    }
    s.pointers = {reinterpret_cast<uintptr_t>(g_lpMainTask), reinterpret_cast<uintptr_t>(g_lpActiveTask),
                  reinterpret_cast<uintptr_t>(g_lpScrnState), reinterpret_cast<uintptr_t>(GetTaskEvent(g_lpMainTask)),
                  reinterpret_cast<uintptr_t>(GetTaskCommand(g_lpMainTask))};
    return s;
}

gamefile::Builder SaveGameTest::FixtureGame() {
    using namespace gamefile;
    Builder b;
    b.Title("存档测试"_cp936);
    b.Sys().startDate = Date(2001, 4, 1);
    b.Sys().endDate = Date(2002, 3, 31);
    b.Sys().patches.push_back({780, {7, 0, 0, 0}});  // save and load allowed everywhere
    b.Variable(0, NumberParam(0, 100, 5));
    b.Variable(1, MemoParam("备忘"_cp936));
    b.Variable(2, StringParam(32, "abc"));
    b.PlayerParam(0, NumberParam(0, 9, 1));
    b.PlayerParam(1, MemoParam("player"));
    b.CharParam(0, NumberParam(-50, 50, 0));
    b.CharParam(1, MemoParam("char"));
    for (uint32_t c = 0; c < 3; ++c) {
        Character ch;
        ch.name = "c" + std::to_string(c);
        b.AddCharacter(c, ch);
    }
    for (uint32_t e = 0; e < 3; ++e) {
        Event ev;
        ev.name = "e" + std::to_string(e);
        b.AddEvent(e, ev);
    }
    // Event 3 is generated when it runs: an appointment conversation whose three sub-lists each
    // hold a comment and an end.
    Event generated;
    generated.name = "generated";
    generated.simpleKind = 0x1001;
    Bytes settings(96, 0);
    PutU32(settings, 8, 0xFFFFFFFFu);
    Bytes sub;
    PutU16(sub, 0, 0x1070);
    PutU16(sub, 2, 8);
    PutU32(sub, 4, 0);
    PutU16(sub, 8, 0x1000);
    PutU16(sub, 10, 4);
    for (uint32_t i = 0; i < 3; ++i) {
        PutU32(settings, 72 + 8 * i, static_cast<uint32_t>(settings.size()));
        PutU32(settings, 76 + 8 * i, static_cast<uint32_t>(sub.size()));
        settings.insert(settings.end(), sub.begin(), sub.end());
    }
    generated.simpleSettings = settings;
    b.AddEvent(3, generated);
    return b;
}

void SaveGameTest::SetUp() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ClockUseScripted(1000000);
    ResetAppExitForTest();
    FileClearFaults();
    ASSERT_EQ(CreateWorkBuffers(), 1);
    ASSERT_EQ(CreatePlayData(), 1);
    InstallSaveFileHooks();
    LoadGame(FixtureGame());
}

void SaveGameTest::LoadGame(const gamefile::Builder& b) {
    FreeGameFileData();
    FreeTaskBuffers();
    FreeActionPool();
    FreePlayStateBuffers();
    const std::string host = b.WriteTo(tree.Host("game.mvr"));
    gameName = tree.Internal("game.mvr");
    ASSERT_EQ(LoadGameFileData(gameName.c_str()), 1);
    ResetPlayData();
    header = savefile::ReadFileBytes(host);
    g_lpGameFileImage = header.data();
    g_dwGameFileImageSize = static_cast<uint32_t>(header.size());
    std::snprintf(g_szGameFile, sizeof g_szGameFile, "%s", gameName.c_str());
    ASSERT_EQ(CreateTaskBuffers(), 1);
    ASSERT_EQ(CreateActionPool(), 1);
    InitActionList();
    ASSERT_EQ(CreatePlayStateBuffers(), 1);
    // Slot 10 keeps its own page through every load.
    SetPages(&g_TextSlotPages[10], {1}, 99);
}

void SaveGameTest::TearDown() {
    FileClearFaults();
    FreeGameFileData();
    FreeTaskBuffers();
    FreeActionPool();
    FreePlayStateBuffers();
    FreePlayData();
    FreeWorkBuffers();
    g_lpGameFileImage = nullptr;
    g_dwGameFileImageSize = 0;
    g_szGameFile[0] = '\0';
    ClockUseReal();
}

void SaveGameTest::FillDistinctState() {
    // Sheets: values patterned where they hold no size words, a memo made longer.
    for (VBUFFER* v : {&g_VarData, &g_PlayerData, &g_CharData}) {
        if (v->dwItemSize) Pattern(v->lpBase, v->dwUsed, v->dwUsed);
    }
    SetStringList(&g_VarMemo, {"一个更长的备忘文字"_cp936});
    PLAYDATA* play = GetPlayData();
    ASSERT_NE(play, nullptr);
    play->dwDate = gamefile::Date(2001, 5, 6);
    play->wTime = gamefile::Time(13, 30);
    play->abyWeather[0] = 3;
    play->rcView[0] = 10;
    play->rcView[2] = 630;
    play->dwPlayMode = 2;
    g_NextCalendarCheck = 0x11111111;
    g_LastClockDate = gamefile::Date(2001, 5, 5);
    g_LastClockTime = gamefile::Time(9, 0);
    Pattern(g_EventDoneFlags.lpBase, g_EventDoneFlags.dwUsed, 3);
    Pattern(g_EventRuntime.lpBase, g_EventRuntime.dwUsed, 4);
    ClearBuffer(&g_Appointments);
    ASSERT_EQ(ReserveBuffer(&g_Appointments, 48), 1);
    Pattern(g_Appointments.lpBase, 48, 5);
    g_Appointments.dwUsed = 48;
    g_Appointments.dwCount = 3;
    Pattern(g_SoundOrderSave.lpBase, g_SoundOrderSave.dwUsed, 6);
    // Generated-event buffers no frame refers to: any bytes.
    for (uint32_t i : {1u, 20u}) {
        ASSERT_EQ(ReserveBuffer(&g_GenEventBuffers[i], 64), 1);
        Pattern(g_GenEventBuffers[i].lpBase, 64, 7 + i);
        g_GenEventBuffers[i].dwUsed = 64;
    }
    // The main task in an event frame of event 1, slot 0 running event 2, a timer wait target.
    InitTasks();
    TASK_FRAME f{};
    f.dwKind = TASKFRAME_EVENT;
    f.dwEvent = 1;
    f.nKeyLabel = -1;
    SelectMainTask();
    ASSERT_EQ(PushTaskFrame(&f), 1);
    ResumeTopFrame();
    g_lpMainTask->dwState = TASKST_TIMERWAIT;
    g_lpMainTask->dwTimerTarget = timeGetTime() + 5000;
    StartAsyncEvent(0, 2);
    // Slot 19 runs a generated event: its copy lies in generated-event buffer 20.
    StartAsyncEvent(19, 3);
    SelectMainTask();
    for (uint32_t i = 0; i < SCRN_STATE_COUNT; ++i) {
        SCRN_STATE* s = GetScrnState(static_cast<int32_t>(i));
        Pattern(reinterpret_cast<uint8_t*>(s), sizeof *s, i);
        s->dwScrn = i % 3;
    }
    // Actions: a background, a picture in slot 5 and a timer, newest first.
    InitActionList();
    ACTION* a = CreateAction(ACTST_BACKGROUND);
    Pattern(a->abyWork, 40, 8);
    a = CreateAction(ACTST_PICTURE);
    std::memset(a->abyWork, 0, sizeof a->abyWork);
    a = CreateAction(ACTST_TIMER);
    reinterpret_cast<ACTTIMER*>(a)->dwStartTime = timeGetTime() - 2500;
    // Messages: the backlog at position 1 with three pages, pages in text slots 0 and 9.
    PutU32(g_BacklogPos.lpBase, 1);
    SetPages(&g_Backlog, {1, 2, 0}, 10);
    SetPages(&g_TextSlotPages[0], {3}, 20);
    SetPages(&g_TextSlotPages[9], {1, 1}, 30);
    Pattern(g_ChrStatus.lpBase, g_ChrStatus.dwUsed, 11);
}

savefile::Builder SaveGameTest::BuilderFromLive() const {
    savefile::Builder b;
    b.Title(savefile::Bytes(header.begin() + 32, header.begin() + 64));
    b.GameName("game");
    const uint32_t now = timeGetTime();
    for (const savefile::BlockRow& row : savefile::BlockOrder()) {
        const VBUFFER* live = GetSaveBlockBuffer(row.block);
        savefile::Stream s = live ? StreamOf(*live) : savefile::Stream{};
        if (row.block == 80 || row.block == 81) {
            for (size_t at = 0; at + 15404 <= s.bytes.size(); at += 15404) {
                uint32_t state, target;
                std::memcpy(&state, s.bytes.data() + at + 15388, 4);
                if (state != 50) continue;  // only a timer wait keeps its target as the time left
                std::memcpy(&target, s.bytes.data() + at + 15400, 4);
                target -= now;
                std::memcpy(s.bytes.data() + at + 15400, &target, 4);
            }
        }
        b.Block(row.block, s);
    }
    return b;
}

std::vector<std::string> SaveGameTest::BoxTexts() const {
    std::vector<std::string> out;
    for (const RecordedBox& b : boxes.Boxes()) out.push_back(b.strText);
    return out;
}

size_t SaveGameTest::CountBoxes(const std::string& part) const {
    size_t n = 0;
    for (const std::string& t : BoxTexts()) n += t.find(part) != std::string::npos;
    return n;
}
