/*
 * Picks the vector level once during static initialisation and lets an atomic override, -1 for
 * none, lower it while other threads read it.
 */
#include "platform/cpu_features.h"

#include <atomic>

namespace {

int AskBestLevel() {
#if defined(__x86_64__)
    // Fills the processor data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? CPUVEC_AVX2 : CPUVEC_SSE2;
#else
    return CPUVEC_PLAIN;
#endif
}

const int g_nBest = AskBestLevel();
std::atomic<int> g_nForced{-1};

}  // namespace

int CpuHasAvx2() { return g_nBest >= CPUVEC_AVX2 ? 1 : 0; }
int CpuBestVectorLevel() { return g_nBest; }

int CpuVectorLevel() {
    const int forced = g_nForced.load(std::memory_order_relaxed);
    return forced < 0 ? g_nBest : forced;
}

void CpuForceVectorLevel(int nLevel) {
    if (nLevel < 0) g_nForced.store(-1);
    else g_nForced.store(nLevel < g_nBest ? nLevel : g_nBest);
}
