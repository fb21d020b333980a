// The contents of the blocks that the run time reads: the input describes the record, sheet, value
// and memo blocks, which the test builder wraps into a valid game file; after a successful load
// every accessor is swept over references and numbers taken from the input.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "foundation/error_report.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
// The builder of the tests, compiled in: the fuzz build has no test libraries.
#include "tests/support/gamefile_builder.cpp"

namespace {

int SilentBox(const char*, const char*, uint32_t) { return MSGBOX_ANSWER_OK; }
void SilentOutput(void*, const char*, std::size_t) {}

// Resolves each condition's left operand through the store, as the conditions do.
int StoreConditions(const CONDITION* lpConditions, uint32_t dwCount, int32_t, const VBUFFER*, uint32_t) {
    // Adds up whatever the operands yield and answers with the parity, so the values read decide
    // the outcome and both results can occur. With no conditions the answer is 0.
    int32_t sum = 0;
    for (uint32_t i = 0; i < dwCount; ++i) {
        const PARAMREF* left = ConditionLeftRef(&lpConditions[i]);
        sum += GetNumberParam(left);
        // For this kind the character number sits in bytes 4 to 7 of the right operand; memcpy
        // reads it without needing alignment.
        if (lpConditions[i].byKind == 0xF0) {
            uint32_t character;
            std::memcpy(&character, lpConditions[i].abyRight + 4, 4);
            sum += GetAffectionLevel(character);
        }
    }
    return (sum & 1) != 0;
}

// The input's selector byte picks an entry by its remainder modulo the table's length of 20, so
// selector 25 gives entry 5, the player sheet. Reordering or extending the table changes what
// saved inputs mean.
const uint32_t kBlocks[] = {
    gamefile::kBlockVarSheet,    gamefile::kBlockVarNames,   gamefile::kBlockVarData,   gamefile::kBlockVarMemo,
    gamefile::kBlockSystem,      gamefile::kBlockPlayerSheet, gamefile::kBlockPlayerData, gamefile::kBlockPlayerMemo,
    gamefile::kBlockCharacters,  gamefile::kBlockCharacterList, gamefile::kBlockCharSheet, gamefile::kBlockCharData,
    gamefile::kBlockCharMemo,    gamefile::kBlockEvents,     gamefile::kBlockSchedules, gamefile::kBlockEventTree,
    gamefile::kBlockGroups,      gamefile::kBlockHolidays,   gamefile::kBlockIcons,     gamefile::kBlockCharNames,
};

// Take is all or nothing: when fewer than k bytes remain it copies nothing and does not advance.
// U32 then returns 0, so with three bytes left it keeps returning 0 and those bytes stay unread.
struct Reader {
    const uint8_t* p;
    size_t n;
    bool Take(void* out, size_t k) {
        if (n < k) return false;
        std::memcpy(out, p, k);
        p += k;
        n -= k;
        return true;
    }
    uint32_t U32() {
        uint32_t v = 0;
        Take(&v, 4);
        return v;
    }
};

const std::string& Path() {
    static const std::string path = "/tmp/fuzz_game_data_" + std::to_string(getpid()) + ".mvr";
    return path;
}

// Returns true only so that a static initializer can call it once. The hook sends condition checks
// to StoreConditions, which brings the parameter store into event evaluation.
bool Setup() {
    MessageBoxSetHandler(SilentBox);
    DebugOutputSetSink(SilentOutput, nullptr);
    CreateWorkBuffers();
    CreatePlayData();
    GAMEDATAHOOKS hooks{};
    hooks.CheckConditions = StoreConditions;
    SetGameDataHooks(hooks);
    return true;
}

// Needs a loaded game file. Most results are thrown away, since the calls themselves are the test:
// a bad access has to show up as a crash. The reader carries on where the block list stopped.
void Sweep(Reader& in) {
    PLAYDATA* play = GetPlayData();
    InitGameClock();
    // References from the rest of the input.
    for (int i = 0; i < 64; ++i) {
        // Filled with raw input bytes, so its numbers need not name anything that exists in the
        // file.
        PARAMREF ref;
        if (!in.Take(&ref, sizeof ref)) break;
        // The range end doubles as the value written, which saves input bytes and ties the value
        // to the reference.
        const int32_t v = static_cast<int32_t>(ref.dwRangeEnd);
        GetParamRefDef(&ref);
        SetSwitchParam(&ref, v & 1);
        GetSwitchParam(&ref);
        SetNumberParam(&ref, v);
        GetNumberParam(&ref);
        GetStringParam(&ref);
        SetStringParam(&ref, "\x81\x41x\xD2");
        SetDateParam(&ref, static_cast<uint32_t>(v));
        GetDateParam(&ref);
        GetTimeParam(&ref);
        IsCounterParamDue(&ref);
        // A reference that leads to no counter gives null, and there is nothing to restart.
        if (COUNTERVALUE* c = GetCounterParam(&ref)) RestartCounter(c);
        GetMemoParamText(&ref);
        GetParamMemoList(&ref);
        FindIcon(ref.dwNumber);
        FindEventSchedule(ref.dwNumber);
        FindEventGroup(ref.dwCharacter);
        GetVarParamName(ref.dwNumber);
        GetPlayerParamName(ref.dwNumber);
        GetCharParamName(ref.dwNumber);
    }
    // The group tree as the input's numbers give it, cycles included.
    for (uint32_t g = 0; g < EVENT_GROUP_MAX; ++g) g_EventGroupParent[g] = static_cast<int32_t>(in.U32() % 1001) - 1;
    const VBUFFER* schedules = &g_GameDataBlock[GF_BLOCK_EVT_EVTSCHDL];
    // Drops the list left by an earlier input before a new one is built by hand from this file's
    // schedules.
    FreeBuffer(&g_EventList[EVTLIST_CALENDAR]);
    CreateBuffer(&g_EventList[EVTLIST_CALENDAR], 4096, 0, sizeof(EVTSCHDL*), 1u << 20);
    for (uint32_t i = 0; i < schedules->dwCount && i < 4096; ++i) {
        EVTSCHDL* s = static_cast<EVTSCHDL*>(GetArrayPointer(schedules, i));
        GetEventKindInherited(s);
        GetEventSpotInherited(s);
        GetEventPriorityInherited(s);
        GetEventOwnerInherited(s);
        GetEventAttrInherited(s);
        // Stores the schedule's address, not a copy of the record, so the list is usable only
        // while the schedule block stays loaded.
        std::memcpy(AddArrayPointer(&g_EventList[EVTLIST_CALENDAR]), &s, sizeof s);
    }
    // Puts all sixteen values into the four bits below the year, including 0 and 13 to 15, which
    // no calendar month has.
    for (uint32_t m = 0; m < 16; ++m) GetTimeBand(m << 10 | (2001u << 14), static_cast<uint16_t>(in.U32()));
    // The first pass turns -1 into 0xFFFFFFFF, a character number far out of range.
    for (int c = -1; c <= 100; ++c) GetAffectionLevel(static_cast<uint32_t>(c));
    FindMostAffectionate();
    FindLeastAffectionate();
    InitialGameData(1);
    const uint32_t events = g_GameDataBlock[GF_BLOCK_EVT_EVT].dwCount;
    // Four events with 256 kinds each bound the work at 1024 rounds, however many events the file
    // declares.
    for (uint32_t e = 0; e < events && e < 4; ++e)
        for (uint32_t kind = 0; kind < 256; ++kind) {
            // Copied afresh in each round because the calls below receive their addresses; a
            // change made in one round must not carry into the next.
            uint32_t date = play ? play->dwDate : 0;
            uint16_t time = play ? play->wTime : 0;
            SetEventNextRun(e, &date, &time, kind);
            // Three of the four bytes follow the kind: 0x85 gives 0x85, 0, 0x85, 0x42.
            const uint8_t timing[4] = {static_cast<uint8_t>(kind), 0, static_cast<uint8_t>(kind), static_cast<uint8_t>(kind >> 1)};
            CheckEventTiming(e, &date, &time, timing);
        }
    // The cast lets the day count be negative, so dates are moved backwards as well as forwards.
    AddDays(play ? play->dwDate : 0, static_cast<int32_t>(in.U32()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    if (size > (1u << 20)) return 0;
    Reader in{data, size};
    gamefile::Builder b;
    b.Sys().startDate = gamefile::Date(2001, 4, 1);
    b.Sys().endDate = gamefile::Date(2002, 3, 31);
    // Blocks: selector, count, item size, length, bytes; a selector of 0xFF ends the list.
    for (int k = 0; k < 24; ++k) {
        uint8_t selector;
        // An exhausted input ends the list just as the 0xFF selector does.
        if (!in.Take(&selector, 1) || selector == 0xFF) break;
        gamefile::RawBlock block;
        // Count and item size are taken as they come and are not matched to the byte length, so a
        // block may claim more or less than it holds.
        block.count = in.U32();
        block.itemSize = in.U32();
        uint16_t length = 0;
        in.Take(&length, 2);
        // Cuts the length to what is left: 500 with 20 bytes remaining becomes 20. The narrowing
        // cast loses nothing, as in.n is below a 16-bit value here.
        if (length > in.n) length = static_cast<uint16_t>(in.n);
        block.bytes.assign(in.p, in.p + length);
        in.p += length;
        in.n -= length;
        b.Block(kBlocks[selector % (sizeof kBlocks / sizeof kBlocks[0])], block);
    }
    b.WriteTo(Path());
    ResetFoundationExitRequest();
    // The same reader goes on into the sweep, so bytes after the block list become references and
    // numbers.
    if (LoadGameFileData(Path().c_str())) Sweep(in);
    FreeGameFileData();
    std::remove(Path().c_str());
    return 0;
}
