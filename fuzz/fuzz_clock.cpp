// One search of the game clock over a small game whose dates, flags, weather, schedules, special
// days and command-schedule entries come from the input, with a play record, clock globals and
// up to 256 appointments from it. The stamp never moves back and the state is one the clock sets.
#include <unistd.h>

#include <cstdlib>

#include "engine/clock.h"
#include "engine/condition.h"
#include "engine/task.h"
#include "foundation/app_exit.h"
#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "foundation/error_report.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/game_file_writer.h"
#include "gamedata/calendar.h"
#include "gamedata/game_init.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/playdata.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// The process id keeps fuzz processes running side by side from overwriting each other's file.
const std::string& Path() {
    static const std::string path = "/tmp/fuzz_clock_" + std::to_string(getpid()) + ".mvr";
    return path;
}

// Puts the date above the 16 time bits, so comparing two stamps compares dates first and then
// times. The date's low five bits are cleared and do not count: date 0x25 with time 0x10 gives
// 0x200010.
uint64_t Stamp(uint32_t date, uint16_t time) { return uint64_t{date & ~0x1Fu} << 16 | time; }

}  // namespace

// Builds a game file from the input, loads it, lays the input's clock state over the fresh play
// record and runs one search. Buffers and hooks are made once and stay for later inputs, so each
// run resets the state it depends on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        // Answers message boxes at once, since nobody is there to close them.
        MessageBoxSetHandler([](const char*, const char*, uint32_t) { return MSGBOX_ANSWER_OK; });
        DebugOutputSetSink([](void*, const char*, std::size_t) {}, nullptr);
        CreateWorkBuffers();
        CreatePlayData();
        CreateTaskBuffers();
        CreateAppointments();
        GAMEDATAHOOKS hooks{};
        hooks.CheckConditions = CheckConditionsPercent;
        SetGameDataHooks(hooks);
        return true;
    }();
    (void)ready;
    if (size > (1u << 18)) return 0;
    // The reads below share one position, so their order is the input's layout; moving one changes
    // what every later byte means for saved inputs.
    FuzzInput in{data, size};
    std::map<uint32_t, fuzzfile::Block> blocks;
    fuzzfile::Bytes sys(SYSSETTING_READ_SIZE, 0);
    const fuzzfile::Bytes stamps = in.Take(12), weather = in.Take(60);
    std::memcpy(sys.data() + 1016, stamps.data(), 12);
    sys[776] = in.Byte();
    // Twelve rows lie 20 bytes apart and each gets 5 input bytes: row 11 takes bytes 55 to 59 and
    // lands at 1252.
    for (int m = 0; m < 12; ++m) std::memcpy(sys.data() + 1032 + 20 * m, weather.data() + 5 * m, 5);
    blocks[GF_BLOCK_SYS_SYS] = fuzzfile::Records(SYSSETTING_READ_SIZE, sys);
    fuzzfile::Bytes schedules;
    for (int i = in.Byte() % 9; i > 0; --i) {
        fuzzfile::Bytes s = in.Take(sizeof(EVTSCHDL));
        // The group block written below is one record long, so the input's own group value is
        // replaced by 0.
        fuzzfile::Put32(s, 12, 0);  // group 0
        schedules.insert(schedules.end(), s.begin(), s.end());
    }
    blocks[GF_BLOCK_EVT_EVTSCHDL] = fuzzfile::Records(sizeof(EVTSCHDL), schedules);
    fuzzfile::Bytes holidays;
    for (int i = in.Byte() % 5; i > 0; --i) {
        const fuzzfile::Bytes h = in.Take(sizeof(HOLIDAY));
        holidays.insert(holidays.end(), h.begin(), h.end());
    }
    blocks[GF_BLOCK_SYS_HOLILIST] = fuzzfile::Records(sizeof(HOLIDAY), holidays);
    // Every one of the 192 entries exists from the start with 8 zero bytes; the loop replaces up
    // to five of them, and a repeated index overwrites the earlier choice.
    std::vector<fuzzfile::Bytes> entries(192, fuzzfile::Bytes(8, 0));
    for (int i = in.Byte() % 6; i > 0; --i) {
        const uint8_t index = in.Byte() % 192;
        const size_t lengths[] = {588, 24, 16, 12};
        entries[index] = in.Take(lengths[in.Byte() % 4]);
    }
    blocks[GF_BLOCK_SYS_CMDSCHDL] = fuzzfile::StringItems(entries);
    blocks[GF_BLOCK_EVT_EVT] = fuzzfile::Events(16);
    blocks[GF_BLOCK_EVT_EVTTREE] = fuzzfile::Records(sizeof(EVTTREENODE), fuzzfile::Bytes(8, 0));
    blocks[GF_BLOCK_EVT_EVTGROUP] = fuzzfile::Records(sizeof(EVTGROUP), fuzzfile::Bytes(sizeof(EVTGROUP), 0));
    blocks[GF_BLOCK_CHR_CHR] = fuzzfile::Records(sizeof(CHRRECORD), fuzzfile::Bytes(2 * sizeof(CHRRECORD), 0));
    fuzzfile::Bytes list(16, 0);
    fuzzfile::Put32(list, 8, 1);
    blocks[GF_BLOCK_CHR_CHRLIST] = fuzzfile::Records(sizeof(CHRLISTENTRY), list);
    blocks[GF_BLOCK_SCRN_SPOT] = fuzzfile::Records(SPOT_RECORD_SIZE, fuzzfile::Bytes(SPOT_RECORD_SIZE, 0));
    // A file that cannot be written skips the input instead of counting as a failure.
    if (!fuzzfile::Write(Path(), blocks)) return 0;
    // Exit requests outlive a single input, so one raised by an earlier run is cleared before
    // loading.
    ResetFoundationExitRequest();
    ResetAppExitForTest();
    if (LoadGameFileData(Path().c_str())) {
        BuildEventLists();
        InitialGameData(1);
        PLAYDATA* play = GetPlayData();
        // These 20 bytes are split 4, 2, 4, 4, 4 and 2. They are copied after InitialGameData so
        // that the search starts from the input's values.
        const fuzzfile::Bytes clock = in.Take(20);
        std::memcpy(&play->dwDate, clock.data(), 4);
        std::memcpy(&play->wTime, clock.data() + 4, 2);
        std::memcpy(&g_NextCalendarCheck, clock.data() + 6, 4);
        std::memcpy(&g_CalendarWindowEnd, clock.data() + 10, 4);
        std::memcpy(&g_LastClockDate, clock.data() + 14, 4);
        std::memcpy(&g_LastClockTime, clock.data() + 18, 2);
        const fuzzfile::Bytes window = in.Take(68);
        // The copy runs on past dwWeatherBase into the fields behind it, so it depends on those 68
        // bytes staying together in PLAYDATA.
        std::memcpy(&play->dwWeatherBase, window.data(), 68);
        ClearAppointments();
        // The count byte is only an upper limit; the loop also ends once the input is used up.
        for (int i = in.Byte(); i > 0 && in.at < size; --i) {
            const fuzzfile::Bytes a = in.Take(sizeof(APPOINTMENT));
            if (void* slot = AddArrayPointer(&g_Appointments)) std::memcpy(slot, a.data(), a.size());
        }
        InitTasks();
        g_lpMainTask->dwState = TASKST_CLOCK;
        // Taken after the input's date and time are in place, because the check below compares
        // against this starting point.
        const uint64_t before = Stamp(play->dwDate, play->wTime);
        SetClockPassLimit(3000);
        ClockCheckCommandType();
        // The limit was set for this one search and is put back before the checks.
        SetClockPassLimit(0);
        Check(Stamp(play->dwDate, play->wTime) >= before);
        const uint32_t st = g_lpMainTask->dwState;
        // TASKST_CLOCK is not accepted here, so the search has to move the task out of the state
        // it was given.
        Check(st == TASKST_EVENTSTART || st == TASKST_CMDINPUT || st == TASKST_MAPSCREEN + 4 || st == TASKST_GAMEOVER);
        FreeEventLists();
    }
    // Runs after a failed load too, while the event lists are freed only where they were built.
    FreeGameFileData();
    std::remove(Path().c_str());
    return 0;
}
