// The load of a large game against reading and unpacking its streams alone (the difference is the
// load's own checks, clones and copies), and parameter reads of near and far characters.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "foundation/buffer.h"
#include "foundation/buffer_stream.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "platform/debug_output.h"
#include "tests/support/gamefile_builder.h"

namespace {

using namespace gamefile;

// Builds the file on the first call and returns the same path afterwards, since the library may
// call a benchmark function several times while it settles the iteration count. The process id
// keeps two runs at once from writing the same file.
const std::string& LargeGame() {
    static const std::string path = [] {
        Builder b;
        b.Sys().startDate = Date(2001, 4, 1);
        b.Sys().endDate = Date(2002, 3, 31);
        for (uint32_t n = 0; n < 3502; ++n) {
            // The split matters to the reads below: 1000 to 1999 are numbers, which is why
            // BM_GetNumberParam can read variable 1500.
            if (n < 1000) b.Variable(n, SwitchParam(0));
            else if (n < 2000) b.Variable(n, NumberParam(-1000, 1000, static_cast<int32_t>(n)));
            else if (n < 3000) b.Variable(n, StringParam(131, "text " + std::to_string(n)));
            else if (n < 3100) b.Variable(n, DateParam(Date(2001, 4, 1)));
            else if (n < 3200) b.Variable(n, TimeParam(Time(8, 0)));
            else if (n < 3300) b.Variable(n, CounterParam(2, 1, 0, 0));
            else if (n < 3399) b.Variable(n, MemoParam(std::string(32000, static_cast<char>('a' + n % 26))));
            else b.Variable(n, NumberParam(0, 1000, 0));
        }
        for (uint32_t n = 0; n < 4; ++n) b.PlayerParam(52 + n, MemoParam(std::string(32000, 'p')));
        b.CharParam(16, NumberParam(0, 999, 0));
        // 16 is declared above and 48 to 55 become memos in the next loop, so each number from 0
        // to 63 is declared once.
        for (uint32_t n = 0; n < 64; ++n)
            if (n != 16 && (n < 48 || n >= 56)) b.CharParam(n, NumberParam(0, 999, 0));
        // 8 memos x 20,000 characters x 100 characters of the game come to 16,000,000 bytes,
        // against 16,777,216 in 16 MiB; raising any of the three can pass the limit.
        for (uint32_t n = 48; n < 56; ++n) b.CharParam(n, MemoParam(std::string(20000, 'c')));  // the stored form holds at most 16 MiB
        for (uint32_t c = 0; c < 100; ++c) {
            Character ch;
            ch.values[16] = NumberParam(0, 999, static_cast<int32_t>(c));
            b.AddCharacter(c, ch);
        }
        for (uint32_t e = 0; e < 5000; ++e) {
            Event ev;
            Command wait;
            wait.code = 0x1010;
            ev.commands = {wait, wait};
            ev.name = "event " + std::to_string(e);
            b.AddEvent(e, ev);
            Schedule s;
            s.event = e;
            s.group = e % 50;
            b.AddSchedule(s);
        }
        for (uint32_t g = 0; g < 50; ++g) b.AddGroup(g, Group{});
        b.Packed();
        const std::string p = "/tmp/bench_game_file_" + std::to_string(getpid()) + ".mvr";
        b.WriteTo(p);
        return p;
    }();
    return path;
}

// Runs its setup once per process and must come before the first load. The empty sink keeps the
// cost of printing debug output out of the timings.
void Prepare() {
    static const bool done = [] {
        DebugOutputSetSink([](void*, const char*, std::size_t) {}, nullptr);
        CreateWorkBuffers();
        CreatePlayData();
        return true;
    }();
    (void)done;
}

// Freeing is inside the timed loop, as it is in BM_ReadStreamsAlone, so the two times can be
// compared.
void BM_LoadGameFileData(benchmark::State& state) {
    Prepare();
    const std::string& path = LargeGame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadGameFileData(path.c_str()));
        FreeGameFileData();
    }
}
BENCHMARK(BM_LoadGameFileData)->Unit(benchmark::kMillisecond);

void BM_ReadStreamsAlone(benchmark::State& state) {
    Prepare();
    const std::string& path = LargeGame();
    for (auto _ : state) {
        FILE* fp = std::fopen(path.c_str(), "rb");
        // The 128 entries start at byte 64 of the file and are indexed by block number; each holds
        // the offset of a stream from the start of the file.
        uint32_t directory[128];
        std::fseek(fp, 64, SEEK_SET);
        benchmark::DoNotOptimize(std::fread(directory, 4, 128, fp));
        // Static storage starts zeroed, so the loop that frees all 128 entries meets zeroed
        // buffers for numbers that ReadOrder does not name.
        static VBUFFER blocks[128];
        for (const BlockName& n : ReadOrder()) {
            std::fseek(fp, static_cast<long>(directory[n.number]), SEEK_SET);
            benchmark::DoNotOptimize(ReadBuffer(&blocks[n.number], fp));
        }
        std::fclose(fp);
        for (VBUFFER& b : blocks) FreeBuffer(&b);
    }
}
BENCHMARK(BM_ReadStreamsAlone)->Unit(benchmark::kMillisecond);

void BM_GetNumberParam(benchmark::State& state) {
    Prepare();
    // One load serves all three arguments, so nothing that runs between them may free the game
    // data.
    static const bool loaded = LoadGameFileData(LargeGame().c_str()) == 1;
    if (!loaded) {
        state.SkipWithError("load failed");
        return;
    }
    PARAMREF ref{};
    if (state.range(0) < 0) {
        ref = PARAMREF{PARAMKIND_VARIABLE, PARAMADDR_SINGLE, 0, 1500, 0, 0};
    } else {
        // Parameter 16 is the one that LargeGame sets separately for each character.
        ref = PARAMREF{PARAMKIND_CHARACTER, PARAMADDR_SINGLE, 0, 16, static_cast<uint32_t>(state.range(0)), 0};
    }
    for (auto _ : state) benchmark::DoNotOptimize(GetNumberParam(&ref));
}
// -1: a variable; 0 and 99: the first and the last character of a string-view value block.
BENCHMARK(BM_GetNumberParam)->Arg(-1)->Arg(0)->Arg(99);

}  // namespace
