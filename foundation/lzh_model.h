// The parts of the LZHUF stage that the packer and the unpacker share: the adaptive Huffman model
// of the symbols, the fixed code of the upper position bits, and the MSB-first bit writer and reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

inline constexpr uint32_t LZH_RING_SIZE = 4096;   // ring of the sliding window
inline constexpr uint32_t LZH_RING_MASK = LZH_RING_SIZE - 1;
inline constexpr uint32_t LZH_THRESHOLD = 2;      // a match must be longer than this
inline constexpr uint32_t LZH_MAX_FREQ = 0x8000;  // root frequency that triggers a rebuild
inline constexpr uint32_t LZH_LONGEST_MATCH = 64;

// Symbols of a stage whose longest match is nLongest: 256 literals, then the match lengths 3..nLongest.
constexpr uint32_t LzhSymbolCount(uint32_t nLongest) { return 256 - LZH_THRESHOLD + nLongest; }

// What the model's update calls after each swap of two nodes: nothing, by default.
struct LZHNOSWAPHOOK {
    void operator()(uint32_t, uint32_t) const {}
};

// Adaptive Huffman tree over NSYM symbols. Nodes 0..T-1 are kept in order of frequency; the two
// children of a node lie side by side at son and son + 1, so a node's own bit is its index & 1.
// son >= T marks a leaf, whose symbol is son - T.
template <uint32_t NSYM>
struct LZHMODEL {
    static constexpr uint32_t T = NSYM * 2 - 1;
    static constexpr uint32_t R = T - 1;  // the root
    // A spare count with a sentinel above it: walks that pass fewer nodes than they have room for
    // fill the rest with it, so that they may test and count a fixed number of nodes.
    static constexpr uint32_t PAD = T + 16;

    uint32_t freq[PAD + 2];    // from freq[T] on, sentinels above every real frequency (read 16 at a time)
    uint16_t prnt[T + NSYM];   // parent of node i; prnt[T + s] is the node of leaf s
    uint16_t son[T];

    void Start() {
        for (uint32_t i = 0; i < NSYM; i++) {
            freq[i] = 1;
            son[i] = static_cast<uint16_t>(i + T);
            prnt[i + T] = static_cast<uint16_t>(i);
        }
        for (uint32_t i = 0, j = NSYM; j <= R; i += 2, j++) {
            freq[j] = freq[i] + freq[i + 1];
            son[j] = static_cast<uint16_t>(i);
            prnt[i] = prnt[i + 1] = static_cast<uint16_t>(j);
        }
        for (uint32_t i = T; i < T + 16; i++) freq[i] = 0x7FFFFFFF;  // positive as a signed count too
        freq[PAD] = 0;
        freq[PAD + 1] = 0x7FFFFFFF;
        prnt[R] = 0;
    }

    // Halves every leaf's frequency (rounding up) and builds the tree again from the leaves. The
    // halved leaves stay in order and so do the sums of pairs, so the tree is a merge of the two:
    // the node of positions 2m and 2m + 1 goes after the leaves whose count is not above its own.
    [[gnu::noinline]] void Rebuild() {
        uint32_t leafFreq[NSYM];
        uint16_t leafSon[NSYM];
        uint32_t j = 0;
        for (uint32_t i = 0; i < T; i++) {
            if (son[i] >= T) {
                leafFreq[j] = (freq[i] + 1) / 2;
                leafSon[j] = son[i];
                j++;
            }
        }
        uint32_t a = 0;  // next leaf
        uint32_t m = 0;  // next pair node, whose children are at 2m and 2m + 1
        for (uint32_t p = 0; p < T; p++) {
            // The pair node exists once both children are placed; until then a leaf comes first.
            if (a < NSYM && (2 * m + 1 >= p || leafFreq[a] <= freq[2 * m] + freq[2 * m + 1])) {
                freq[p] = leafFreq[a];
                son[p] = leafSon[a];
                a++;
            } else {
                freq[p] = freq[2 * m] + freq[2 * m + 1];
                son[p] = static_cast<uint16_t>(2 * m);
                m++;
            }
        }
        for (uint32_t i = 0; i < T; i++) {
            uint32_t k = son[i];
            if (k >= T)
                prnt[k] = static_cast<uint16_t>(i);
            else
                prnt[k] = prnt[k + 1] = static_cast<uint16_t>(i);
        }
    }

    // Counts one more occurrence of symbol c and restores the frequency order by swapping nodes.
    template <typename HOOK = LZHNOSWAPHOOK>
    void Update(uint32_t c, HOOK onSwap = {}) {
        if (freq[R] == LZH_MAX_FREQ) Rebuild();
        UpdateFrom(prnt[c + T], onSwap);
    }

    // Update(c) for a symbol whose path the walk recorded (path[0] a child of the root, path[n - 1]
    // the node of the leaf). The climb follows the path without parent lookups, so its loads do
    // not wait on one another, until a swap takes it off the path: a swap with the sibling keeps
    // the parent. Same steps and the same state as Update.
    template <typename HOOK = LZHNOSWAPHOOK>
    void UpdatePath(uint32_t c, const uint16_t* path, uint32_t n, HOOK onSwap = {}) {
        if (freq[R] == LZH_MAX_FREQ) [[unlikely]] {  // the tree is rebuilt, the path is gone
            UpdateAfterRebuild(c);
            return;
        }
        uint32_t i = n;
        while (i > 0) {
            uint32_t node = path[--i];
            uint32_t k = freq[node] + 1;
            if (k > freq[node + 1]) {
                uint32_t l = LastBelow(node + 1, k);
                Exchange(node, l, k);
                onSwap(node, l);
                if (l != (node ^ 1)) {
                    UpdateFrom(prnt[l], onSwap);
                    return;
                }
            } else {
                freq[node] = k;
            }
        }
        ++freq[R];
    }

    // Update(c) for the rare call that rebuilds the tree, kept out of the climbs' code.
    [[gnu::noinline]] void UpdateAfterRebuild(uint32_t c) { Update(c); }

    // The loop of Update from node c on; onSwap(c, l) follows each swap of nodes c and l.
    template <typename HOOK = LZHNOSWAPHOOK>
    void UpdateFrom(uint32_t c, HOOK onSwap = {}) {
        do {
            uint32_t k = freq[c] + 1;
            if (k > freq[c + 1]) {
                uint32_t l = LastBelow(c + 1, k);
                Exchange(c, l, k);
                onSwap(c, l);
                c = l;
            } else {
                freq[c] = k;
            }
        } while ((c = prnt[c]) != 0);
    }

    // Node c, whose count becomes k, trades places with node l (the last one below k): l takes
    // c's subtree and the count k, c takes l's subtree and count.
    void Exchange(uint32_t c, uint32_t l, uint32_t k) {
        freq[l] = k;  // freq[c] keeps its value: every node of the run counts k - 1
        uint32_t i = son[c];
        uint32_t j = son[l];
        // A leaf has one parent entry, a node two children: the second store repeats the first.
        prnt[i] = static_cast<uint16_t>(l);
        prnt[i < T ? i + 1 : i] = static_cast<uint16_t>(l);
        prnt[j] = static_cast<uint16_t>(c);
        prnt[j < T ? j + 1 : j] = static_cast<uint16_t>(c);
        son[l] = static_cast<uint16_t>(i);
        son[c] = static_cast<uint16_t>(j);
    }

    // The last node from l on whose frequency is below k, given freq[l] < k. The counts after l
    // are compared 16 at a time, each against k - 1 (the loaded counts are the compare's target).
    uint32_t LastBelow(uint32_t l, uint32_t k) const {
#ifdef __SSE2__
        const __m128i low = _mm_set1_epi32(static_cast<int>(k - 1));
        for (;; l += 16) {  // the sentinels end the run
            const __m128i* p = reinterpret_cast<const __m128i*>(&freq[l + 1]);
            auto atLeast4 = [&](int j) { return _mm_cmpgt_epi32(_mm_loadu_si128(p + j), low); };
            __m128i a = _mm_packs_epi32(atLeast4(0), atLeast4(1));
            __m128i b = _mm_packs_epi32(atLeast4(2), atLeast4(3));
            uint32_t stop = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
            if (stop) return l + static_cast<uint32_t>(__builtin_ctz(stop));
        }
#else
        while (k > freq[l + 1]) l++;
        return l;
#endif
    }

    // The next node's count less node c's, less one: negative when c's count equals the next one's
    // (the counts are in order), that is when one more occurrence would make c swap.
    uint32_t Slack(uint32_t c) const {
        uint64_t pair;
        std::memcpy(&pair, &freq[c], 8);
        return static_cast<uint32_t>(pair >> 32) + ~static_cast<uint32_t>(pair);
    }

    // The code of symbol c: its bit count, and the bits with the root's bit as the highest.
    // The tree is a Huffman tree of weights below 2^16, so no path is longer than 64 bits.
    uint32_t Code(uint32_t c, uint64_t* lpBits) const {
        uint64_t bits = 0;
        uint32_t n = 0;
        uint32_t k = prnt[c + T];
        do {
            bits |= static_cast<uint64_t>(k & 1) << n;
            n++;
        } while ((k = prnt[k]) != R);
        *lpBits = bits;
        return n;
    }
};

// The fixed prefix code of the upper 6 of the 12 position bits: a canonical code with 1, 3, 8,
// 12, 24 and 16 codes of 3 to 8 bits, assigned in index order (index 0 is 000, index 63 11111111).
struct LZHPOSCODE {
    uint8_t byLen[64];     // code length of an index
    uint8_t byCode[64];    // code of an index, left-aligned in 8 bits
    uint8_t byIndex[256];  // index whose code begins the 8 bits
    uint8_t byIndexLen[256];
};

constexpr LZHPOSCODE LzhMakePosCode() {
    LZHPOSCODE t{};
    constexpr uint32_t counts[6] = {1, 3, 8, 12, 24, 16};
    uint32_t code = 0;
    uint32_t index = 0;
    for (uint32_t len = 3; len <= 8; len++) {
        for (uint32_t n = 0; n < counts[len - 3]; n++) {
            uint32_t left = code << (8 - len);
            t.byLen[index] = static_cast<uint8_t>(len);
            t.byCode[index] = static_cast<uint8_t>(left);
            for (uint32_t j = 0; j < (1u << (8 - len)); j++) {
                t.byIndex[left | j] = static_cast<uint8_t>(index);
                t.byIndexLen[left | j] = static_cast<uint8_t>(len);
            }
            code++;
            index++;
        }
        code <<= 1;
    }
    return t;
}

inline constexpr LZHPOSCODE g_LzhPosCode = LzhMakePosCode();

// MSB-first bit writer into a byte area of fixed size. A byte that would go past the end sets
// bOverflow and is dropped.
struct LZHBITWRITER {
    uint8_t* lpOut;
    uint32_t dwLimit;
    uint32_t dwPos;
    uint64_t qwBits;  // pending bits in the low dwCount bits
    uint32_t dwCount;
    int bOverflow;

    void Start(uint8_t* lpDest, uint32_t dwSize) {
        lpOut = lpDest;
        dwLimit = dwSize;
        dwPos = 0;
        qwBits = 0;
        dwCount = 0;
        bOverflow = 0;
    }
    void Byte(uint32_t b) {
        if (dwPos < dwLimit)
            lpOut[dwPos++] = static_cast<uint8_t>(b);
        else
            bOverflow = 1;
    }
    // Writes the low n bits of code, highest first.
    void Put(uint32_t n, uint64_t code) {
        while (n > 32) {
            n -= 32;
            Put(32, code >> n);
        }
        qwBits = (qwBits << n) | (code & ((uint64_t{1} << n) - 1));
        dwCount += n;
        while (dwCount >= 8) {
            dwCount -= 8;
            Byte(static_cast<uint32_t>(qwBits >> dwCount) & 0xFF);
        }
    }
    // Writes a partial last byte, padded with zero bits.
    void Flush() {
        if (dwCount > 0) Byte(static_cast<uint32_t>(qwBits << (8 - dwCount)) & 0xFF);
        dwCount = 0;
    }
};

// MSB-first bit reader over a byte area. Bits past the end read as zero; Overrun tells whether any
// of them was consumed.
struct LZHBITREADER {
    const uint8_t* lpIn;
    uint32_t dwSize;
    uint64_t qwLoaded;  // bytes loaded into the window, zero bytes past the end included
    uint64_t qwWindow;  // loaded bits, left-aligned
    uint32_t dwAvail;   // valid bits in the window

    void Start(const uint8_t* lpSource, uint32_t dwLength) {
        lpIn = lpSource;
        dwSize = dwLength;
        qwLoaded = 0;
        qwWindow = 0;
        dwAvail = 0;
    }
    // Fills the window to at least 56 bits. Inside the area it loads eight bytes whatever the bits
    // at hand, so the caller need not test them: the bits below the valid ones are those of the
    // next bytes, which the next load ORs in again. Only the last eight bytes go one at a time.
    void Refill() {
        if (qwLoaded + 8 <= dwSize) [[likely]] {
            const uint8_t* p = lpIn + qwLoaded;
            uint64_t v = uint64_t{p[0]} << 56 | uint64_t{p[1]} << 48 | uint64_t{p[2]} << 40 | uint64_t{p[3]} << 32 |
                         uint64_t{p[4]} << 24 | uint64_t{p[5]} << 16 | uint64_t{p[6]} << 8 | uint64_t{p[7]};
            qwWindow |= v >> dwAvail;
            qwLoaded += (63 - dwAvail) >> 3;
            dwAvail |= 56;  // dwAvail + 8 * the bytes taken, as dwAvail is below 64
            return;
        }
        RefillTail();
    }
    void RefillTail() {
        while (dwAvail <= 56) {
            uint64_t b = qwLoaded < dwSize ? lpIn[qwLoaded] : 0;
            qwLoaded++;
            qwWindow |= b << (56 - dwAvail);
            dwAvail += 8;
        }
        // Bits below the valid ones are zero here, as the next byte-wise load expects.
        if (dwAvail < 64) qwWindow &= ~uint64_t{0} << (64 - dwAvail);
    }
    uint32_t Bit() {
        if (dwAvail == 0) Refill();
        uint32_t b = static_cast<uint32_t>(qwWindow >> 63);
        qwWindow <<= 1;
        dwAvail--;
        return b;
    }
    // n from 1 to 32 bits, highest first.
    uint32_t Bits(uint32_t n) {
        if (dwAvail < n) Refill();
        uint32_t v = static_cast<uint32_t>(qwWindow >> (64 - n));
        qwWindow <<= n;
        dwAvail -= n;
        return v;
    }
    uint64_t Used() const { return qwLoaded * 8 - dwAvail; }
    int Overrun() const { return Used() > uint64_t{dwSize} * 8; }
};

// Symbol coding over the model, shared by both directions.
template <uint32_t NSYM>
inline uint32_t LzhPutSymbol(LZHMODEL<NSYM>& model, LZHBITWRITER& out, uint32_t c) {
    uint64_t bits;
    uint32_t n = model.Code(c, &bits);
    out.Put(n, bits);
    model.Update(c);
    return n;
}

// The first LZH_WALK_LEVELS levels of the tree as a table, for the unpacker: the next K bits of
// the stream pick a step, which names the nodes a walk from the root passes on those bits (at most
// K), their number, and the son of the last one: a leaf, or the pair to walk on from. So a symbol
// costs one lookup for its first K levels in place of K dependent loads. The table is kept exact:
// a swap exchanges the subtrees of two nodes and nothing above them, so only the steps below
// either node change. first[node] gives the depth and first step of a node within the K levels,
// and is 0 for every other node.
inline constexpr uint32_t LZH_WALK_LEVELS = 6;

template <uint32_t NSYM>
struct LZHWALK {
    using MODEL = LZHMODEL<NSYM>;
    static constexpr uint32_t K = LZH_WALK_LEVELS;
    static constexpr uint32_t DEPTH_SHIFT = 12;
    struct STEP {
        uint16_t q[K];  // q[j]: the node at depth j + 1, for j below n; MODEL::PAD from n on
        uint16_t n;     // levels passed
        uint16_t c;     // son of the last node passed
    };
    STEP step[1u << K];
    uint16_t first[MODEL::T];  // depth << DEPTH_SHIFT | the node's first step; depth 0: none

    // Walks the steps under node x at depth d (0 for the root), whose first step is b, again.
    void Below(const MODEL& m, uint32_t x, uint32_t d, uint32_t b) {
        constexpr uint32_t T = MODEL::T;
        for (uint32_t e = b, end = b + (1u << (K - d)); e < end; e++) {
            STEP& s = step[e];
            uint32_t c = m.son[x];
            uint32_t j = d;
            while (c < T && j < K) {
                uint32_t node = c + ((e >> (K - 1 - j)) & 1);
                s.q[j++] = static_cast<uint16_t>(node);
                first[node] = static_cast<uint16_t>(j << DEPTH_SHIFT | (e & ~((1u << (K - j)) - 1)));
                c = m.son[node];
            }
            s.n = static_cast<uint16_t>(j);
            s.c = static_cast<uint16_t>(c);
            for (; j < K; j++) s.q[j] = static_cast<uint16_t>(MODEL::PAD);
        }
    }
    // The whole table, for a new or rebuilt tree.
    void Build(const MODEL& m) {
        std::memset(first, 0, sizeof first);
        Below(m, MODEL::R, 0, 0);
    }
    // Forgets the nodes below depth d in the steps from b on (a subtree that is leaving).
    void Clear(uint32_t b, uint32_t d) {
        for (uint32_t e = b, end = b + (1u << (K - d)); e < end; e++)
            for (uint32_t j = d; j < step[e].n; j++) first[step[e].q[j]] = 0;
    }
    // Sets first[] of the nodes below depth d in the steps from b on, once each: a node at depth
    // j + 1 is q[j] of the 2^(K - 1 - j) steps from its first one.
    void Index(uint32_t b, uint32_t d) {
        const uint32_t end = b + (1u << (K - d));
        for (uint32_t j = d; j < K; j++)
            for (uint32_t e = b; e < end; e += 1u << (K - 1 - j))
                if (j < step[e].n) first[step[e].q[j]] = static_cast<uint16_t>((j + 1) << DEPTH_SHIFT | e);
    }
    // After a swap of the subtrees under nodes c and l, with f their first[] entries, at least
    // one of them within the table. Two subtrees at one depth trade their steps from that depth
    // on; otherwise the steps under each are walked again.
    [[gnu::noinline]] void Moved(const MODEL& m, uint32_t c, uint32_t l, uint32_t fc, uint32_t fl) {
        constexpr uint32_t B = (1u << DEPTH_SHIFT) - 1;
        uint32_t dc = fc >> DEPTH_SHIFT;
        uint32_t dl = fl >> DEPTH_SHIFT;
        if ((dc & dl) == K) {  // both on the table's last level: each step keeps its nodes, the sons trade
            std::swap(step[fc & B].c, step[fl & B].c);
            return;
        }
        if (dc == dl) {
#ifdef __SSE2__
            // The 16-bit fields from q[dc] on (q, then n and c) trade places, a step at a time.
            static_assert(sizeof(STEP) == 16 && offsetof(STEP, n) == 2 * K && offsetof(STEP, c) == 2 * K + 2);
            const __m128i tail = _mm_cmpgt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7),
                                                 _mm_set1_epi16(static_cast<short>(dc - 1)));
            for (uint32_t e = fc & B, g = fl & B, end = e + (1u << (K - dc)); e < end; e++, g++) {
                __m128i* a = reinterpret_cast<__m128i*>(&step[e]);
                __m128i* z = reinterpret_cast<__m128i*>(&step[g]);
                __m128i va = _mm_loadu_si128(a);
                __m128i vz = _mm_loadu_si128(z);
                __m128i x = _mm_and_si128(_mm_xor_si128(va, vz), tail);
                _mm_storeu_si128(a, _mm_xor_si128(va, x));
                _mm_storeu_si128(z, _mm_xor_si128(vz, x));
            }
#else
            for (uint32_t e = fc & B, g = fl & B, end = e + (1u << (K - dc)); e < end; e++, g++) {
                STEP& a = step[e];
                STEP& z = step[g];
                for (uint32_t j = dc; j < K; j++) std::swap(a.q[j], z.q[j]);
                std::swap(a.n, z.n);
                std::swap(a.c, z.c);
            }
#endif
            Index(fc & B, dc);
            Index(fl & B, dl);
            return;
        }
        if (dc) Clear(fc & B, dc);
        if (dl) Clear(fl & B, dl);
        if (dc) Below(m, c, dc, fc & B);
        if (dl) Below(m, l, dl, fl & B);
    }
    // The model's swap hook. first[] is 0 for every node below the table, so most swaps cost two
    // loads.
    struct HOOK {
        LZHWALK* walk;
        const MODEL* model;
        void operator()(uint32_t c, uint32_t l) const {
            uint32_t fc = walk->first[c];
            uint32_t fl = walk->first[l];
            if (fc | fl) walk->Moved(*model, c, l, fc, fl);
        }
    };
};

// Reads one symbol: its first levels from the walk table, the rest node by node, and records the
// nodes passed, so that the update climbs them without parent lookups. The window is filled
// first, so the walk reads bits without a check per bit; a path longer than the bits at hand
// (never seen: a tree of weights below 2^16 is at most 22 levels deep) is walked again bit by bit
// and updated the plain way.
// It is forced inline: as a call (the compiler's choice for its size) it is measurably slower.
template <uint32_t NSYM>
[[gnu::always_inline]] inline uint32_t LzhGetSymbol(LZHMODEL<NSYM>& model, LZHWALK<NSYM>& walk,
                                                    LZHBITREADER& in) {
    using MODEL = LZHMODEL<NSYM>;
    using WALK = LZHWALK<NSYM>;
    constexpr uint32_t T = MODEL::T;
    const typename WALK::HOOK hook{&walk, &model};
    // The table is indexed by the window as it stands, so the lookup does not wait for the
    // refill, which only adds bits below the valid ones; the first test keeps K of them valid
    // (a walk and a position take far less than the 56 bits a refill leaves).
    if (in.dwAvail < WALK::K) [[unlikely]] in.Refill();
    const uint64_t top = in.qwWindow;
    in.Refill();
    uint64_t w = in.qwWindow;
    const auto& s = walk.step[top >> (64 - WALK::K)];
    uint32_t c = s.c;
    uint32_t used = s.n;
    // Whether some node of the path needs a swap: its count, once one higher, would pass the next
    // node's. The next node is never a lower node of the path (children lie below their parent),
    // so the counts read on the way down are those the update would compare.
    uint32_t slack = 0;  // bit 31: some node's count equals the next one's
#ifdef __SSE2__
    // The step's K nodes at once, as the counts are in order: a swap is due where a node's count
    // equals the next one's. The spare count that fills the step past its nodes starts again at
    // every rebuild, so it stays far below the sentinel above it.
    static_assert(WALK::K == 6);
    const uint32_t* f = model.freq;
    auto ties = [f](uint32_t a, uint32_t b) {  // lanes 0 and 2: freq[a] == freq[a + 1], freq[b] == freq[b + 1]
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&f[a]));
        v = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(v), reinterpret_cast<const double*>(&f[b])));
        return _mm_cmpeq_epi32(v, _mm_srli_epi64(v, 32));
    };
    __m128i tie = _mm_or_si128(_mm_or_si128(ties(s.q[0], s.q[1]), ties(s.q[2], s.q[3])), ties(s.q[4], s.q[5]));
    uint32_t swap = (_mm_movemask_ps(_mm_castsi128_ps(tie)) & 5) != 0;
#else
    for (uint32_t i = 0; i < used; i++) slack |= model.Slack(s.q[i]);
    uint32_t swap = slack >> 31;
#endif
    const int rebuild = model.freq[MODEL::R] == LZH_MAX_FREQ;
    auto rebuilt = [&] {
        walk.Build(model);
        model.freq[MODEL::PAD] = 0;
    };
    if (c >= T) {  // a leaf within the table's levels
        in.qwWindow = w << used;
        in.dwAvail -= used;
        c -= T;
        if (!(swap | rebuild)) {
            // All K, the spare count for those past the step's nodes.
#pragma GCC unroll 8
            for (uint32_t i = 0; i < WALK::K; i++) model.freq[s.q[i]]++;
            ++model.freq[MODEL::R];
        } else {
            // The path is the step's own: the hook rewrites steps only at levels below the
            // swapped node, which the climb has left behind.
            model.UpdatePath(c, s.q, used, hook);
            if (rebuild) rebuilt();
        }
        return c;
    }
    uint16_t path[64];
    std::memcpy(path, s.q, sizeof s.q);
    w <<= used;
    while (c < T && used < 64) {
        uint32_t node = c + static_cast<uint32_t>(w >> 63);
        slack |= model.Slack(node);
        path[used++] = static_cast<uint16_t>(node);
        c = model.son[node];
        w <<= 1;
    }
    swap |= slack >> 31;
    if (c >= T && used <= in.dwAvail) {
        in.qwWindow = w;
        in.dwAvail -= used;
        c -= T;
        if (!(swap | rebuild)) {
#pragma GCC unroll 8
            for (uint32_t i = 0; i < WALK::K; i++) model.freq[path[i]]++;  // the table's nodes: all K
            for (uint32_t i = WALK::K; i < used; i++) model.freq[path[i]]++;
            ++model.freq[MODEL::R];
        } else {
            model.UpdatePath(c, path, used, hook);
            if (rebuild) rebuilt();
        }
        return c;
    }
    c = model.son[MODEL::R];
    while (c < T) c = model.son[c + in.Bit()];
    c -= T;
    model.Update(c, hook);
    if (rebuild) rebuilt();
    return c;
}

// A 12-bit match position: the upper 6 bits by the fixed code, then the lower 6 bits as they are.
inline void LzhPutPosition(LZHBITWRITER& out, uint32_t dwPos) {
    uint32_t i = dwPos >> 6;
    uint32_t n = g_LzhPosCode.byLen[i];
    out.Put(n, g_LzhPosCode.byCode[i] >> (8 - n));
    out.Put(6, dwPos & 0x3F);
}

inline uint32_t LzhGetPosition(LZHBITREADER& in) {
    if (in.dwAvail < 14) in.Refill();
    uint32_t v = static_cast<uint32_t>(in.qwWindow >> 48);  // the longest code: 8 + 6 bits
    uint32_t i = v >> 8;
    uint32_t used = g_LzhPosCode.byIndexLen[i] + 6u;
    in.qwWindow <<= used;
    in.dwAvail -= used;
    return static_cast<uint32_t>(g_LzhPosCode.byIndex[i]) << 6 | ((v >> (16 - used)) & 0x3F);
}
