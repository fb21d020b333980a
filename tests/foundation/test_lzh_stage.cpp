// The LZHUF stage from outside and inside: an independent decoder of the same coder, the position
// code, long Huffman codes, the match search against brute force, and packing on two threads.
#include <gtest/gtest.h>
#include <lhasa.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/lzh.h"
#include "foundation/lzh_internal.h"
#include "foundation/lzh_model.h"
#include "tests/support/corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Prefix(const Bytes& v, size_t n) { return Bytes(v.begin(), v.begin() + std::min(n, v.size())); }

// Slices of every corpus item, small enough for the slower checks.
std::vector<CORPUSITEM> CorpusSlices(size_t n) {
    std::vector<CORPUSITEM> items = CorpusAll();
    for (auto& item : items) item.data = Prefix(item.data, n);
    return items;
}

Bytes StageEncode(const Bytes& data, uint32_t longest, int runStage, int shared, const LZHMATCHPROBE* probe = nullptr) {
    Bytes out(data.size() * 2 + 64);
    LZHSTAGEOPTIONS opt{longest, runStage, shared, probe};
    uint32_t n = LzhStageEncode(data.data(), static_cast<uint32_t>(data.size()), out.data(),
                                static_cast<uint32_t>(out.size()), opt);
    EXPECT_NE(n, LZH_STAGE_OVERFLOW);
    out.resize(n == LZH_STAGE_OVERFLOW ? 0 : n);
    return out;
}

// ---- outside reference: the archive format's method with the same coder and a match of 60 ----

struct LhaSource {
    const Bytes* lpData;
    size_t nPos;
};

size_t LhaRead(void* buf, size_t len, void* user) {
    auto* src = static_cast<LhaSource*>(user);
    size_t n = std::min(len, src->lpData->size() - src->nPos);
    std::memcpy(buf, src->lpData->data() + src->nPos, n);
    src->nPos += n;
    return n;
}

Bytes LhaDecode(const Bytes& stream, size_t length) {
    char name[] = "-lh1-";
    LHADecoderType* type = lha_decoder_for_name(name);
    if (!type) return {};
    LhaSource src{&stream, 0};
    LHADecoder* dec = lha_decoder_new(type, LhaRead, &src, length);
    if (!dec) return {};
    Bytes out(length);
    size_t done = 0;
    while (done < length) {
        size_t n = lha_decoder_read(dec, out.data() + done, length - done);
        if (n == 0) break;
        done += n;
    }
    lha_decoder_free(dec);
    out.resize(done);
    return out;
}

TEST(LzhOutsideReference, ArchiveDecoderReadsThePackersStream) {
    std::vector<CORPUSITEM> items = CorpusSlices(300000);
    items.push_back({"CP936 text past a tree rebuild", CorpusCp936Text(220000, 31), 0, 0});
    Bytes pattern;
    for (int i = 0; i < 2000; i++) pattern.insert(pattern.end(), {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
    items.push_back({"10-byte pattern", pattern, 0, 0});
    items.push_back({"spaces then text", [] {
                         Bytes v(40, ' ');
                         Bytes t = CorpusCp936Text(500, 32);
                         v.insert(v.end(), t.begin(), t.end());
                         return v;
                     }(),
                     0, 0});
    for (const auto& item : items) {
        SCOPED_TRACE(item.strName);
        Bytes stream = StageEncode(item.data, 60, 0, 1);
        Bytes back = LhaDecode(stream, item.data.size());
        ASSERT_EQ(back.size(), item.data.size());
        size_t first = std::mismatch(back.begin(), back.end(), item.data.begin()).first - back.begin();
        EXPECT_EQ(first, item.data.size()) << "first difference at byte " << first;
    }
}

// ---- position code ----------------------------------------------------------------------------

TEST(LzhPositionCode, IsTheCanonicalCodeAndRoundTrips) {
    const uint32_t lengthsOfIndex[] = {1, 3, 8, 12, 24, 16};
    uint32_t index = 0;
    for (uint32_t len = 3; len <= 8; len++)
        for (uint32_t n = 0; n < lengthsOfIndex[len - 3]; n++, index++)
            ASSERT_EQ(g_LzhPosCode.byLen[index], len) << "index " << index;
    EXPECT_EQ(g_LzhPosCode.byCode[0], 0x00);   // 000
    EXPECT_EQ(g_LzhPosCode.byCode[63], 0xFF);  // 11111111
    for (uint32_t i = 1; i < 64; i++) EXPECT_GT(g_LzhPosCode.byCode[i], g_LzhPosCode.byCode[i - 1]) << i;

    for (uint32_t pos = 0; pos < LZH_RING_SIZE; pos++) {
        uint8_t buf[8] = {};
        LZHBITWRITER out;
        out.Start(buf, sizeof buf);
        LzhPutPosition(out, pos);
        uint32_t bits = out.dwPos * 8 + out.dwCount;
        out.Flush();
        ASSERT_EQ(bits, g_LzhPosCode.byLen[pos >> 6] + 6u) << pos;
        LZHBITREADER in;
        in.Start(buf, out.dwPos);
        ASSERT_EQ(LzhGetPosition(in), pos);
        ASSERT_EQ(in.Used(), bits) << pos;
    }
}

// ---- long codes -------------------------------------------------------------------------------

// The tree's counts and the sentinels above them; the decoder's spare count is no part of the tree.
template <uint32_t NSYM>
bool SameCounts(const LZHMODEL<NSYM>& a, const LZHMODEL<NSYM>& b) {
    return std::memcmp(a.freq, b.freq, sizeof a.freq[0] * LZHMODEL<NSYM>::PAD) == 0;
}

TEST(LzhModel, CodesLongerThan16BitsRoundTrip) {
    // Counts that rise like the Fibonacci numbers stack one symbol per level above the subtree of
    // the symbols seen once; they start near that subtree's weight, and the sum stays below the
    // rebuild limit. The symbols seen once come last, when the tree is deepest.
    constexpr uint32_t NSYM = LzhSymbolCount(LZH_LONGEST_MATCH);
    std::vector<uint32_t> seq;
    uint32_t a = 250, b = 400, sym = 0;
    while (seq.size() + a + NSYM < LZH_MAX_FREQ) {
        seq.insert(seq.end(), a, sym++);
        uint32_t c = a + b;
        a = b;
        b = c;
    }
    for (uint32_t s = sym; s < NSYM; s++) seq.push_back(s);
    ASSERT_LT(seq.size() + NSYM, LZH_MAX_FREQ);

    std::vector<uint8_t> buf(seq.size() * 8);
    LZHMODEL<NSYM> enc;
    enc.Start();
    LZHBITWRITER out;
    out.Start(buf.data(), static_cast<uint32_t>(buf.size()));
    uint32_t longest = 0;
    for (uint32_t s : seq) longest = std::max(longest, LzhPutSymbol(enc, out, s));
    out.Flush();
    ASSERT_FALSE(out.bOverflow);
    EXPECT_GT(longest, 16u);

    LZHMODEL<NSYM> dec;
    dec.Start();
    LZHWALK<NSYM> walk;
    walk.Build(dec);
    LZHBITREADER in;
    in.Start(buf.data(), out.dwPos);
    for (size_t i = 0; i < seq.size(); i++) ASSERT_EQ(LzhGetSymbol(dec, walk, in), seq[i]) << "symbol " << i;
    EXPECT_FALSE(in.Overrun());

    // The decoder climbs the path it walked, the encoder looks parents up: both end in one state.
    EXPECT_TRUE(SameCounts(enc, dec));
    EXPECT_EQ(0, std::memcmp(enc.son, dec.son, sizeof dec.son));
    EXPECT_EQ(0, std::memcmp(enc.prnt, dec.prnt, sizeof dec.prnt));
}

// The symbols packed by a model started afresh (left in *lpEnc for comparisons); empty when the
// packed bytes did not fit.
template <uint32_t NSYM>
std::vector<uint8_t> PackSymbols(const std::vector<uint32_t>& seq, LZHMODEL<NSYM>* lpEnc) {
    std::vector<uint8_t> buf(seq.size() * 8);
    lpEnc->Start();
    LZHBITWRITER out;
    out.Start(buf.data(), static_cast<uint32_t>(buf.size()));
    for (uint32_t s : seq) LzhPutSymbol(*lpEnc, out, s);
    out.Flush();
    if (out.bOverflow) return {};
    buf.resize(out.dwPos);
    return buf;
}

TEST(LzhModel, TheWalkTableFollowsEverySwapAndRebuild) {
    // After every symbol the table kept up by the swaps must equal one built afresh from the
    // tree: symbols drawn evenly (swaps all over the tree, the top levels included), drawn with a
    // steep skew (deep trees), and long enough to pass several rebuilds.
    constexpr uint32_t NSYM = LzhSymbolCount(LZH_LONGEST_MATCH);
    using WALK = LZHWALK<NSYM>;
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t skew;  // 0: even; k: a symbol below NSYM >> k, k times in k + 1
    };
    const Case cases[] = {{"even", 20000, 0}, {"skewed", 70000, 3}, {"steep", 70000, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CORPUSRANDOM rnd(c.count + c.skew);
        std::vector<uint32_t> seq;
        for (uint32_t i = 0; i < c.count; i++) {
            bool low = c.skew && rnd.Below(c.skew + 1) != 0;
            seq.push_back(rnd.Below(low ? NSYM >> c.skew : NSYM));
        }
        LZHMODEL<NSYM> enc;
        const std::vector<uint8_t> buf = PackSymbols(seq, &enc);
        ASSERT_FALSE(buf.empty());

        LZHMODEL<NSYM> dec;
        dec.Start();
        WALK walk;
        walk.Build(dec);
        WALK fresh;
        LZHBITREADER in;
        in.Start(buf.data(), static_cast<uint32_t>(buf.size()));
        for (size_t i = 0; i < seq.size(); i++) {
            ASSERT_EQ(LzhGetSymbol(dec, walk, in), seq[i]) << "symbol " << i;
            fresh.Build(dec);
            for (uint32_t e = 0; e < (1u << WALK::K); e++) {
                const auto& a = walk.step[e];
                const auto& b = fresh.step[e];
                ASSERT_EQ(a.n, b.n) << "symbol " << i << ", step " << e;
                ASSERT_EQ(a.c, b.c) << "symbol " << i << ", step " << e;
                ASSERT_EQ(0, std::memcmp(a.q, b.q, a.n * sizeof a.q[0])) << "symbol " << i << ", step " << e;
            }
            // Nodes within the table know their place, and every other node has none.
            ASSERT_EQ(0, std::memcmp(walk.first, fresh.first, sizeof walk.first)) << "symbol " << i;
        }
        EXPECT_TRUE(SameCounts(enc, dec));
        EXPECT_EQ(0, std::memcmp(enc.son, dec.son, sizeof dec.son));
    }
}

TEST(LzhModel, TheDecodersClimbKeepsTheEncodersStateAtEverySymbol) {
    // Symbols of a few favourites, of all 318 and of a small group, in turn: long runs of equal
    // counts early, swaps with siblings and farther nodes, codes of many lengths and rebuilds.
    constexpr uint32_t NSYM = LzhSymbolCount(LZH_LONGEST_MATCH);
    CORPUSRANDOM rnd(77);
    std::vector<uint32_t> seq;
    for (int i = 0; i < 120000; i++) {
        uint32_t pick = rnd.Below(8);
        seq.push_back(pick < 4 ? rnd.Below(16) : pick < 7 ? rnd.Below(NSYM) : 200 + rnd.Below(3));
    }
    LZHMODEL<NSYM> enc;
    const std::vector<uint8_t> buf = PackSymbols(seq, &enc);
    ASSERT_FALSE(buf.empty());

    LZHMODEL<NSYM> dec, ref;
    dec.Start();
    ref.Start();
    LZHWALK<NSYM> walk;
    walk.Build(dec);
    LZHBITREADER in;
    in.Start(buf.data(), static_cast<uint32_t>(buf.size()));
    int rebuilds = 0;
    for (size_t i = 0; i < seq.size(); i++) {
        uint32_t root = ref.freq[LZHMODEL<NSYM>::R];
        ASSERT_EQ(LzhGetSymbol(dec, walk, in), seq[i]) << "symbol " << i;
        ref.Update(seq[i]);
        rebuilds += ref.freq[LZHMODEL<NSYM>::R] < root;
        ASSERT_TRUE(SameCounts(ref, dec)) << "symbol " << i;
        ASSERT_EQ(0, std::memcmp(ref.son, dec.son, sizeof dec.son)) << "symbol " << i;
        ASSERT_EQ(0, std::memcmp(ref.prnt, dec.prnt, sizeof dec.prnt)) << "symbol " << i;
    }
    EXPECT_GE(rebuilds, 3);
}

// ---- match search -----------------------------------------------------------------------------

// Recomputes at every insertion the longest match over all positions the trees hold.
struct BruteForce {
    uint32_t dwLongest = 0;
    uint32_t dwExpected = 0;
    size_t nSteps = 0;
    size_t nMismatches = 0;
    std::string strFirst;

    static void Before(void* user, uint32_t pos, const uint8_t* ring, const uint16_t* parent) {
        auto* self = static_cast<BruteForce*>(user);
        uint32_t best = 0;
        const uint8_t* key = ring + pos;
        for (uint32_t p = 0; p < LZH_RING_SIZE; p++) {
            if (parent[p] == LZH_NOT_IN_TREE || p == pos || ring[p] != key[0]) continue;
            uint32_t i = 1;
            while (i < self->dwLongest && ring[p + i] == key[i]) i++;
            best = std::max(best, i);
        }
        self->dwExpected = best > LZH_THRESHOLD ? best : 0;
    }
    static void After(void* user, uint32_t pos, uint32_t length) {
        auto* self = static_cast<BruteForce*>(user);
        self->nSteps++;
        if (length != self->dwExpected && self->nMismatches++ == 0)
            self->strFirst = "step " + std::to_string(self->nSteps) + " at ring position " + std::to_string(pos) +
                             ": search " + std::to_string(length) + ", brute force " +
                             std::to_string(self->dwExpected);
    }
};

TEST(LzhMatchSearch, FindsTheLongestMatchOfTheRing) {
    std::vector<CORPUSITEM> items = CorpusSlices(12000);
    Bytes pattern;
    for (int i = 0; i < 600; i++) pattern.insert(pattern.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    items.push_back({"10-byte pattern", pattern, 0, 0});
    for (const auto& item : items) {
        for (uint32_t longest : {64u, 60u}) {
            SCOPED_TRACE(item.strName + ", longest " + std::to_string(longest));
            BruteForce bf;
            bf.dwLongest = longest;
            LZHMATCHPROBE probe{BruteForce::Before, BruteForce::After, &bf};
            StageEncode(item.data, longest, longest == 64, 1, &probe);
            EXPECT_GT(bf.nSteps, 0u);
            EXPECT_EQ(bf.nMismatches, 0u) << bf.strFirst;
        }
    }
}

TEST(LzhMatchSearch, CopiesFromThePresetSpaces) {
    // 32 spaces reach the LZHUF stage as 20 20 20, which the preset ring already holds.
    struct First {
        uint32_t dwLength = 0;
        static void Before(void*, uint32_t, const uint8_t*, const uint16_t*) {}
        static void After(void* user, uint32_t pos, uint32_t length) {
            if (pos == LZH_RING_SIZE - LZH_LONGEST_MATCH) static_cast<First*>(user)->dwLength = length;
        }
    } first;
    LZHMATCHPROBE probe{First::Before, First::After, &first};
    Bytes data(32, ' ');
    Bytes text = CorpusCp936Text(300, 33);
    data.insert(data.end(), text.begin(), text.end());
    StageEncode(data, 64, 1, 1, &probe);
    EXPECT_EQ(first.dwLength, 3u);
}

TEST(LzhMatchSearch, SharedCountsChangeNoOutputByte) {
    // The counts only skip comparisons: the trees, matches and positions must stay the same.
    for (const auto& item : CorpusSlices(400000)) {
        SCOPED_TRACE(item.strName);
        EXPECT_TRUE(StageEncode(item.data, 64, 1, 1) == StageEncode(item.data, 64, 1, 0));
    }
}

// ---- reentrancy -------------------------------------------------------------------------------

TEST(LzhReentrancy, TwoThreadsGiveTheBytesOfOne) {
    std::vector<CORPUSITEM> items = CorpusSlices(200000);
    std::vector<Bytes> blocks;
    for (const auto& item : items) {
        Bytes block(item.data.size() + 4);
        block.resize(LzhEncodeBlock(item.data.data(), block.data(), static_cast<uint32_t>(item.data.size())));
        blocks.push_back(block);
    }
    // Each thread packs and unpacks every item, starting at opposite ends of the list.
    auto work = [&](bool reverse, std::vector<int>* ok) {
        for (size_t k = 0; k < items.size() * 2; k++) {
            size_t i = reverse ? items.size() - 1 - k % items.size() : k % items.size();
            const Bytes& data = items[i].data;
            Bytes block(data.size() + 4);
            block.resize(LzhEncodeBlock(data.data(), block.data(), static_cast<uint32_t>(data.size())));
            Bytes back(data.size());
            uint32_t n = LzhDecodeBlock(blocks[i].data(), static_cast<uint32_t>(blocks[i].size()), back.data(),
                                        static_cast<uint32_t>(back.size()));
            (*ok)[i] += block == blocks[i] && n == data.size() && back == data;
        }
    };
    std::vector<int> okA(items.size()), okB(items.size());
    std::thread a(work, false, &okA);
    std::thread b(work, true, &okB);
    a.join();
    b.join();
    for (size_t i = 0; i < items.size(); i++) {
        EXPECT_EQ(okA[i], 2) << items[i].strName;
        EXPECT_EQ(okB[i], 2) << items[i].strName;
    }
}

}  // namespace
