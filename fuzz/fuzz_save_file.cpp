// Whole save files read into a small game: the first input byte chooses whether the header's
// identity fields are first set from the game (so that mutations reach the directory and the
// blocks) or the bytes are taken raw. After a load the game is restored and runs three frames.
// With PLAYER_FUZZ_WRITE_SEEDS=<folder> the target writes its seeds there first: the game saved
// on the title, in an event with a generated copy in slot 19, in a map frame and in a
// command-input frame, an original-layout file and one with an 884-byte play record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/game_main.h"
#include "fuzz/engine_game.h"
#include "fuzz/scratch_folder.h"
#include "gamedata/save_file.h"
#include "platform/host_path.h"
#include "presentation/action.h"
#include "shell/command_line.h"
#include "shell/save_game.h"

using namespace fuzzgame;

namespace {

ScratchFolder* g_Folder = nullptr;
std::vector<uint8_t> g_Identity;  // header bytes 0-339 of the game's own saves

void MakeSheets() {
    // Two small value sheets with a memo each, one per character for three characters.
    auto values = [](VBUFFER* b, uint32_t count, uint32_t item) {
        CreateBuffer(b, 4096, 0, item, 65536);
        b->dwCount = count;
        b->dwUsed = count * item;
    };
    values(&g_VarData, 1, 64);
    values(&g_PlayerData, 1, 32);
    values(&g_CharData, 3, 32);
    for (VBUFFER* memo : {&g_VarMemo, &g_PlayerMemo, &g_CharMemo}) {
        CreateBuffer(memo, 4096, 0, 0, 65536);
        const uint8_t item[8] = {8, 0, 0, 0, 'm', 0, 0, 0};
        std::memcpy(memo->lpBase, item, 8);
        memo->dwUsed = 8;
        memo->dwCount = 1;
    }
    values(&g_EventDoneFlags, 3, 4);
    values(&g_EventRuntime, 3, 16);
}

std::vector<uint8_t> ReadAll(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& host, const std::vector<uint8_t>& bytes) {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Internal(const std::string& host) {
    std::string internal;
    if (!HostPathToInternal(host.c_str(), &internal)) std::abort();
    return internal;
}

// A fresh state: the main task on the title, no slots, no actions.
void Reset() {
    ResetAppExitForTest();
    InitTasks();
    ClearAsyncTasks();
    ClearGenEventBuffers();
    InitActionList();
}

std::vector<uint8_t> SaveNow(const char* name) {
    const std::string host = g_Folder->Root() + "/" + name;
    if (!WriteSaveFile(Internal(host).c_str())) std::abort();
    return ReadAll(host);
}

uint32_t Entry(const std::vector<uint8_t>& f, uint32_t n) {
    uint32_t v;
    std::memcpy(&v, f.data() + 340 + 4 * n, 4);
    return v;
}

// The file with block 32 as an older writer stored it: an 884-byte play record, the following
// streams and the directory moved to match.
std::vector<uint8_t> WithOlderPlayRecord(const std::vector<uint8_t>& file) {
    const uint32_t from = Entry(file, 32), to = Entry(file, 33);
    std::vector<uint8_t> stream(20 + 884);
    const uint32_t desc[5] = {884, 1, 884, 0, 888};
    std::memcpy(stream.data(), desc, sizeof desc);
    const uint32_t head = 0x80000000u | 884;
    stream.insert(stream.begin() + 20, reinterpret_cast<const uint8_t*>(&head), reinterpret_cast<const uint8_t*>(&head) + 4);
    stream.resize(24 + 884);
    std::memcpy(stream.data() + 24, g_PlayData.lpBase, 884);
    std::vector<uint8_t> out(file.begin(), file.begin() + from);
    out.insert(out.end(), stream.begin(), stream.end());
    out.insert(out.end(), file.begin() + to, file.end());
    const int64_t delta = static_cast<int64_t>(stream.size()) - (to - from);
    for (uint32_t n = 1; n < 256; ++n) {
        const uint32_t e = Entry(file, n);
        if (e > from) {
            const uint32_t moved = static_cast<uint32_t>(e + delta);
            std::memcpy(out.data() + 340 + 4 * n, &moved, 4);
        }
    }
    return out;
}

void WriteSeeds(const char* folder) {
    const std::string dir = folder;
    auto put = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> seed = {0};  // identity fields set from the game
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        WriteAll(dir + "/" + name, seed);
    };
    TASK_FRAME f{};
    f.nKeyLabel = -1;
    Reset();
    f.dwKind = TASKFRAME_TITLE;
    PushTaskFrame(&f);
    g_lpMainTask->dwState = TASKST_TITLE;
    put("title", SaveNow("s.sav"));
    Reset();
    JumpEvent(2, -1, 0);
    g_lpMainTask->dwState = TASKST_EVENT;
    StartAsyncEvent(19, 2);
    CreateAction(ACTST_TIMER);
    const std::vector<uint8_t> event = SaveNow("s.sav");
    put("event_slot19", event);
    Reset();
    f.dwKind = TASKFRAME_MAP;
    PushTaskFrame(&f);
    const std::vector<uint8_t> map = SaveNow("s.sav");
    put("map", map);
    Reset();
    f.dwKind = TASKFRAME_CMDINPUT;
    PushTaskFrame(&f);
    put("cmdinput", SaveNow("s.sav"));
    // The original layout: no block 68 (slot 19 then has no generated copy to resume).
    std::vector<uint8_t> old = map;
    std::memset(old.data() + 340 + 4 * 68, 0, 4);
    put("original", old);
    put("play884", WithOlderPlayRecord(event));
}

void SetUp() {
    SetUpOnce();
    static ScratchFolder folder;
    g_Folder = &folder;
    {
        // Event 0 is a bare end command.
        std::vector<uint8_t> s;
        Put16(s, 0x1000);
        Put16(s, 4);
        SetEvents({Record(0, 0, s.data(), s.size()), Event1(), Event2()});
    }
    MakeSheets();
    CreateActionPool();
    CreatePlayStateBuffers();
    InstallSaveFileHooks();
    std::snprintf(g_szGameFile, sizeof g_szGameFile, "%s", "fuzz.mvr");
    Reset();
    g_Identity = SaveNow("identity.sav");
    g_Identity.resize(340);
    if (const char* seeds = std::getenv("PLAYER_FUZZ_WRITE_SEEDS")) WriteSeeds(seeds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUp(), true);
    (void)once;
    if (size == 0) return 0;
    Reset();
    std::vector<uint8_t> file(data + 1, data + size);
    if ((data[0] & 1) == 0) {
        // The identity fields from the game: size, zeros, magic, version, title and name.
        if (file.size() < 340) file.resize(340);
        std::memcpy(file.data(), g_Identity.data(), 340);
    }
    const std::string host = g_Folder->Root() + "/input.sav";
    WriteAll(host, file);
    if (ReadSaveFile(Internal(host).c_str())) {
        for (int i = 0; i < 3 && g_dwAppExit.load() == 0; ++i) GameMain();
    }
    return 0;
}
