// Code page 936 to UTF-8 in display mode for a debug-window line of 200 bytes: the per-thread
// descriptor against a descriptor opened and closed for each call.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/cp936.h"
#include "platform/cp936_text.h"
#include "platform/text_encoding.h"

namespace {

std::string DebugLine() {
    std::string line = "[EVENT] 0123 "_cp936;
    while (line.size() < 200) line += "显示背景图片 Bgd\\forest.jpg 完成。"_cp936;
    return line.substr(0, Cp936CutLength(line, 200));  // no double-byte character cut
}

void BM_Cp936ToUtf8ThreadDescriptor(benchmark::State& state) {
    const std::string line = DebugLine();
    for (auto _ : state) benchmark::DoNotOptimize(Cp936ToUtf8(line));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_Cp936ToUtf8ThreadDescriptor);

void BM_Cp936ToUtf8DescriptorPerCall(benchmark::State& state) {
    const std::string line = DebugLine();
    for (auto _ : state) benchmark::DoNotOptimize(Cp936ToUtf8OwnDescriptor(line));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_Cp936ToUtf8DescriptorPerCall);

}  // namespace
