// The expansion of a scene sequence when its event starts: sizing and writing the command stream
// of 40 scene steps with three layers each (and, for comparison, 40 looping picture animations of
// 47 pictures). Reports the time per expansion and the stream's size; the frame budget is 16.7 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "gamedata/simple_event.h"
#include "tests/gamedata/test_simple_event_settings.h"

namespace {

using namespace simple_settings;

Bytes SceneSequence() {
    Scene sc;
    sc.transition = 4;
    sc.layers[0] = Layer(700, 2, 2, 4, 3, 9, 6);
    sc.layers[1] = Layer(701, 0, 4, 5, 5, 8, 0);
    sc.layers[2] = Layer(702, 1, 0, 0, 0, 12, 2);
    std::vector<Bytes> steps(40, SceneStep(41, 120, sc));
    return Scenes(steps, Sound(9, 3));
}

Bytes AnimationSequence() {
    std::vector<uint32_t> pictures(47);
    for (uint32_t j = 0; j < 47; ++j) pictures[j] = j;
    std::vector<Bytes> steps(40, AnimationStep(40, 600, pictures, 5));
    return Scenes(steps);
}

void Expand(benchmark::State& state, Bytes record) {
    std::vector<uint8_t> out;
    uint32_t size = 0;
    for (auto _ : state) {
        size = GetSimpleEventSize(record.data());
        out.resize(size);
        benchmark::DoNotOptimize(ExpandSimpleEvent(record.data(), out.data(), 0, size));
        benchmark::ClobberMemory();
    }
    state.counters["stream_bytes"] = size;
}

void BM_ExpandSceneSteps(benchmark::State& state) { Expand(state, SceneSequence()); }
void BM_ExpandAnimationSteps(benchmark::State& state) { Expand(state, AnimationSequence()); }

}  // namespace

BENCHMARK(BM_ExpandSceneSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandAnimationSteps)->Unit(benchmark::kMicrosecond);
