// The LZH block codec: a byte-run stage, then LZSS over a 4096-byte ring with adaptive Huffman
// coding of literals and match lengths. Every call keeps its whole state in its own context.
#include "foundation/lzh.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/lzh_internal.h"
#include "foundation/lzh_model.h"

namespace {

constexpr uint32_t N = LZH_RING_SIZE;
constexpr uint32_t NIL = N;          // no node
constexpr uint32_t ROOTS = 4096;     // one search tree per hashed first three bytes
constexpr uint32_t STORED_MARK = 0x80000000u;

static_assert(LZH_NOT_IN_TREE == NIL);

// ---- byte-run stage -------------------------------------------------------------------------

// The input as it reaches the LZHUF stage of the packer: every run of two or more equal bytes x
// becomes x, x and the run's length in 7-bit groups, lowest first, bit 7 set when more follow.
struct RUNSOURCE {
    const uint8_t* lpSrc;
    uint32_t dwLength;
    uint32_t dwPos;
    int nPrev;          // byte before, -1 after a closed run or at the start
    uint8_t byPend[8];  // bytes of a run waiting to be delivered
    uint32_t nPend;
    uint32_t iPend;

    void Start(const uint8_t* lpSource, uint32_t dwLen) {
        lpSrc = lpSource;
        dwLength = dwLen;
        dwPos = 0;
        nPrev = -1;
        nPend = iPend = 0;
    }
    // The next byte, or -1 at the end.
    int Next() {
        if (iPend < nPend) return byPend[iPend++];
        if (dwPos >= dwLength) return -1;
        uint8_t b = lpSrc[dwPos++];
        if (nPrev != b) {
            nPrev = b;
            return b;
        }
        uint32_t count = 2;
        while (dwPos < dwLength && lpSrc[dwPos] == b) {
            dwPos++;
            count++;
        }
        nPend = iPend = 0;
        do {
            uint32_t group = count & 0x7F;
            count >>= 7;
            byPend[nPend++] = static_cast<uint8_t>(group | (count ? 0x80 : 0));
        } while (count);
        if (dwPos < dwLength) {
            uint8_t y = lpSrc[dwPos++];
            byPend[nPend++] = y;
            nPrev = y;
        } else {
            nPrev = -1;
        }
        return b;
    }
};

// The input as it stands (the LZHUF stage alone, for tests).
struct RAWSOURCE {
    const uint8_t* lpSrc;
    uint32_t dwLength;
    uint32_t dwPos;

    void Start(const uint8_t* lpSource, uint32_t dwLen) {
        lpSrc = lpSource;
        dwLength = dwLen;
        dwPos = 0;
    }
    int Next() { return dwPos < dwLength ? lpSrc[dwPos++] : -1; }
};

// ---- the packer -----------------------------------------------------------------------------

// LZSS over binary search trees of ring positions, each ordered by the F-byte string at the
// position. A position's tree is chosen by its first byte and a 4-bit hash of the next two, so
// all strings of a tree share the first byte. With kShared, every node records how many leading
// bytes it shares with its parent, which decides most comparisons without reading the ring.
template <uint32_t F, bool kShared>
struct LZHENCODER {
    static constexpr uint32_t NSYM = LzhSymbolCount(F);

    uint8_t text[N + F - 1];  // the ring, its first F - 1 bytes repeated behind it
    uint16_t lson[N + 1 + ROOTS];
    uint16_t rson[N + 1 + ROOTS];
    uint16_t dad[N + 1 + ROOTS];  // only positions have parents; the rest absorbs writes through NIL
    uint8_t same[N + 1];
    uint32_t dwMatchPos;
    uint32_t dwMatchLen;
    LZHMODEL<NSYM> model;
    LZHBITWRITER out;
    const LZHMATCHPROBE* lpProbe;

    static uint32_t Root(const uint8_t* key) {
        uint32_t x = key[1] ^ key[2];
        return N + 1 + key[0] + 256 * ((x >> 4) ^ (x & 15));
    }

    void InitTrees() {
        for (uint32_t i = N + 1; i < N + 1 + ROOTS; i++) rson[i] = NIL;
        for (uint32_t i = 0; i < N; i++) dad[i] = NIL;
    }

    // Leading bytes that the strings at a and b share, knowing that they share at least from.
    // Both lie in one tree, so byte 0 is equal; under a root the count is 1.
    uint32_t Shared(uint32_t a, uint32_t b, uint32_t from) const {
        if (b > N) return 1;
        uint32_t i = from;
        while (i < F && text[a + i] == text[b + i]) i++;
        return i;
    }

    void Insert(uint32_t r) {
        if (lpProbe) lpProbe->pfnBefore(lpProbe->lpUser, r, text, dad);
        const uint8_t* key = &text[r];
        uint32_t p = Root(key);
        int cmp = 1;
        uint32_t m = 1;  // bytes the key shares with p
        lson[r] = rson[r] = NIL;
        dwMatchLen = 0;
        for (;;) {
            uint32_t c;
            if (cmp >= 0) {
                c = rson[p];
                if (c == NIL) {
                    rson[p] = static_cast<uint16_t>(r);
                    break;
                }
            } else {
                c = lson[p];
                if (c == NIL) {
                    lson[p] = static_cast<uint16_t>(r);
                    break;
                }
            }
            uint32_t i;
            if (kShared && same[c] > m) {
                i = m;  // c agrees with p past the key's difference: same order as against p
            } else if (kShared && same[c] < m) {
                i = same[c];  // the key agrees with p where c departs from p
                cmp = cmp >= 0 ? -1 : 1;
            } else {
                i = kShared ? m : 1;
                while (i < F && (cmp = key[i] - text[c + i]) == 0) i++;
            }
            p = c;
            m = i;
            if (i > LZH_THRESHOLD) {
                uint32_t d = ((r - c) & LZH_RING_MASK) - 1;
                if (i > dwMatchLen) {
                    dwMatchPos = d;
                    dwMatchLen = i;
                    if (i >= F) {
                        Replace(p, r);
                        if (lpProbe) lpProbe->pfnAfter(lpProbe->lpUser, r, dwMatchLen);
                        return;
                    }
                } else if (i == dwMatchLen && d < dwMatchPos) {
                    dwMatchPos = d;
                }
            }
        }
        dad[r] = static_cast<uint16_t>(p);
        same[r] = static_cast<uint8_t>(m);
        if (lpProbe) lpProbe->pfnAfter(lpProbe->lpUser, r, dwMatchLen);
    }

    // The new position r equals node p in all F bytes and takes its place in the tree.
    void Replace(uint32_t p, uint32_t r) {
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        same[r] = same[p];
        dad[lson[p]] = static_cast<uint16_t>(r);
        dad[rson[p]] = static_cast<uint16_t>(r);
        if (rson[dad[p]] == p)
            rson[dad[p]] = static_cast<uint16_t>(r);
        else
            lson[dad[p]] = static_cast<uint16_t>(r);
        dad[p] = NIL;
    }

    // Removes p; a node with two children is replaced by the rightmost node q of its left subtree.
    // The shared counts of the nodes that get a new parent are recomputed from lower bounds: a
    // prefix shared along a path is shared by its ends, and for strings x < y < z the prefix of
    // x and z is the shorter of the prefixes of x, y and of y, z.
    void Delete(uint32_t p) {
        if (dad[p] == NIL) return;
        uint32_t q;
        uint32_t qp = 0;  // bytes q shares with p
        if (rson[p] == NIL) {
            q = lson[p];
            if (q != NIL) qp = same[q];
        } else if (lson[p] == NIL) {
            q = rson[p];
            qp = same[q];
        } else {
            q = lson[p];
            qp = same[q];
            if (rson[q] != NIL) {
                do {
                    q = rson[q];
                    qp = std::min<uint32_t>(qp, same[q]);
                } while (rson[q] != NIL);
                if (kShared) qp = Shared(q, p, qp);
                uint32_t qd = dad[q];
                uint32_t ql = lson[q];
                rson[qd] = static_cast<uint16_t>(ql);
                dad[ql] = static_cast<uint16_t>(qd);
                if (kShared && ql != NIL)
                    same[ql] = static_cast<uint8_t>(Shared(ql, qd, std::min(same[ql], same[q])));
                uint32_t l = lson[p];
                lson[q] = static_cast<uint16_t>(l);
                dad[l] = static_cast<uint16_t>(q);
                if (kShared) same[l] = static_cast<uint8_t>(Shared(l, q, same[l]));  // l < q < p
            }
            uint32_t g = rson[p];
            rson[q] = static_cast<uint16_t>(g);
            dad[g] = static_cast<uint16_t>(q);
            if (kShared) same[g] = static_cast<uint8_t>(std::min<uint32_t>(qp, same[g]));  // q < p < g
        }
        uint32_t d = dad[p];
        dad[q] = static_cast<uint16_t>(d);
        if (rson[d] == p)
            rson[d] = static_cast<uint16_t>(q);
        else
            lson[d] = static_cast<uint16_t>(q);
        if (kShared && q != NIL) same[q] = static_cast<uint8_t>(Shared(q, d, std::min<uint32_t>(qp, same[p])));
        dad[p] = NIL;
    }

    // Returns the payload size, or LZH_STAGE_OVERFLOW as soon as the output passes dwLimit.
    template <typename SOURCE>
    uint32_t Encode(SOURCE& src, uint8_t* lpDest, uint32_t dwLimit) {
        model.Start();
        out.Start(lpDest, dwLimit);
        InitTrees();
        uint32_t s = 0;
        uint32_t r = N - F;
        std::memset(text, ' ', r);
        std::memset(text + r, 0, N - r);
        std::memcpy(text + N, text, F - 1);
        uint32_t len = 0;
        int c;
        while (len < F && (c = src.Next()) >= 0) text[r + len++] = static_cast<uint8_t>(c);
        if (len == 0) {
            out.Flush();
            return out.dwPos;
        }
        for (uint32_t i = 1; i <= F; i++) Insert(r - i);
        Insert(r);
        do {
            if (dwMatchLen > len) dwMatchLen = len;
            if (dwMatchLen <= LZH_THRESHOLD) {
                dwMatchLen = 1;
                LzhPutSymbol(model, out, text[r]);
            } else {
                LzhPutSymbol(model, out, 255 - LZH_THRESHOLD + dwMatchLen);
                LzhPutPosition(out, dwMatchPos);
            }
            if (out.bOverflow) return LZH_STAGE_OVERFLOW;
            uint32_t last = dwMatchLen;
            uint32_t i = 0;
            for (; i < last && (c = src.Next()) >= 0; i++) {
                Delete(s);
                text[s] = static_cast<uint8_t>(c);
                if (s < F - 1) text[s + N] = static_cast<uint8_t>(c);
                s = (s + 1) & LZH_RING_MASK;
                r = (r + 1) & LZH_RING_MASK;
                Insert(r);
            }
            for (; i < last; i++) {
                Delete(s);
                s = (s + 1) & LZH_RING_MASK;
                r = (r + 1) & LZH_RING_MASK;
                if (--len) Insert(r);
            }
        } while (len > 0);
        out.Flush();
        return out.bOverflow ? LZH_STAGE_OVERFLOW : out.dwPos;
    }
};

template <uint32_t F, bool kShared, typename SOURCE>
uint32_t EncodeWith(const uint8_t* lpSource, uint32_t dwLength, uint8_t* lpDest, uint32_t dwLimit,
                    const LZHMATCHPROBE* lpProbe) {
    std::unique_ptr<LZHENCODER<F, kShared>> enc(new (std::nothrow) LZHENCODER<F, kShared>);
    if (!enc) return LZH_STAGE_OVERFLOW;
    enc->lpProbe = lpProbe;
    SOURCE src;
    src.Start(lpSource, dwLength);
    return enc->Encode(src, lpDest, dwLimit);
}

// ---- the unpacker ---------------------------------------------------------------------------

struct LZHDECODER {
    static constexpr uint32_t NSYM = LzhSymbolCount(LZH_LONGEST_MATCH);
    static constexpr uint32_t SLACK = 16;  // behind the ring, for word-wide copies
    uint8_t ringArea[N + SLACK];
    LZHMODEL<NSYM> model;
    LZHWALK<NSYM> walk;
};

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// The high bit of every byte of z that is zero (exact: a borrow only reaches bytes above a zero).
inline uint64_t ZeroBytes(uint64_t z) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    return (z - ones) & ~z & highs;
}

// The unpacker's byte-run stage, fed run-coded bytes; writes at most limit bytes. Each byte is
// written as it comes; a byte equal to the one before opens a run length, which then writes the
// rest of the run (or takes the byte back for a run of 0). The decoder keeps it as a local, so
// that the byte stores (which may alias anything) do not force its state through memory.
struct RUNSINK {
    static constexpr uint32_t NONE = 256;  // no byte before: a run cannot begin
    uint8_t* out;
    uint32_t limit;
    uint64_t done;     // bytes produced, those past the limit included (those are not written)
    uint32_t prev;     // the byte before, or NONE
    int inLength;      // reading a run length
    uint32_t groups;
    uint64_t run;
    int damaged;       // a run length of more than five groups

    void Start(uint8_t* lpDest, uint32_t dwCapacity) {
        out = lpDest;
        limit = dwCapacity;
        done = 0;
        prev = NONE;
        inLength = 0;
        groups = 0;
        run = 0;
        damaged = 0;
    }
    inline void Feed(uint8_t b) {
        if (!inLength) {
            if (b != prev) {
                if (done < limit) out[done] = b;
                done++;
                prev = b;
            } else {
                inLength = 1;
                groups = 0;
                run = 0;
            }
            return;
        }
        if (groups == 5) {  // a sixth group would be more than 32 bits
            damaged = 1;
            return;
        }
        run |= static_cast<uint64_t>(b & 0x7F) << (7 * groups);
        groups++;
        if (b & 0x80) return;
        // The run's first byte is out already.
        if (run == 0) {
            done--;
        } else {
            uint64_t room = done < limit ? limit - done : 0;
            if (run <= 17 && room >= 16) {  // a short run: two words, the bytes past it written again later
                uint64_t word = prev * 0x0101010101010101ull;
                Store64(out + done, word);
                Store64(out + done + 8, word);
            } else {
                std::memset(out + done, static_cast<int>(prev), static_cast<size_t>(run - 1 < room ? run - 1 : room));
            }
            done += run - 1;
        }
        prev = NONE;
        inLength = 0;
    }
    // Bytes that count as produced: the first byte of a run whose length is still coming does not.
    uint64_t Pending() const { return done - static_cast<uint64_t>(inLength); }
    void Finish() {
        if (inLength) done--;
        inLength = 0;
    }
};

// Writes n bytes (1 to 64) at ring position dst, not wrapping, from d < 8 bytes back: the copy
// repeats its first d bytes. The words are made in registers from those bytes, so that no load
// waits for the stores before it: pat holds the pattern from its start, and the word at phase f
// is pat from its byte f on, continued by pat again after the last whole pattern of the word (at
// byte 8 - 8 % d, a multiple of d). The ring bytes behind the copy are put back. Kept out of the
// decoding loop, which it would make larger for the text blocks; pictures take it for their
// repeated pixels.
[[gnu::noinline]] void FillNear(uint8_t* dst, const uint8_t* src, uint32_t d, uint32_t n) {
    static constexpr uint64_t kRepeat[8] = {0,
                                            0x0101010101010101ull,
                                            0x0001000100010001ull,
                                            0x0001000001000001ull,
                                            0x0000000100000001ull,
                                            0x0000010000000001ull,
                                            0x0001000000000001ull,
                                            0x0100000000000001ull};
    const uint64_t pat = (Load64(src) & ((uint64_t{1} << (8 * d)) - 1)) * kRepeat[d];
    const uint32_t step = 8 % d;
    uint64_t behind = Load64(dst + n);
    uint32_t phase = 0;
    for (uint32_t k = 0; k < n; k += 8) {
        // For phase 0 the second part is pat again (or 0 when d divides 8): the same bytes.
        Store64(dst + k, pat >> (8 * phase) | pat << (8 * (8 - step - phase) - 1) << 1);
        phase += step;
        if (phase >= d) phase -= d;
    }
    Store64(dst + n, behind);
}

// Copies n bytes (1 to 64) of the ring from 'from' to r, neither wrapping, eight at a time, and
// offers them to the sink. Outside a run length, with room for the last word and without a byte
// equal to the one before it, the words go to the output as well and the sink only counts them;
// otherwise the sink takes the copied bytes one by one. The ring bytes behind the copy, which the
// last word may overwrite, are put back. Works forward, so a copy from at least 8 bytes back, or
// from ahead, reads the bytes as the byte-wise copy would.
inline void CopyMatch(uint8_t* ring, uint32_t from, uint32_t r, uint32_t n, RUNSINK& sink) {
    uint8_t* dst = ring + r;
    const uint8_t* src = ring + from;
    uint8_t scratch[64 + 8];
    bool direct = !sink.inLength && sink.done + n + 7 <= sink.limit;
    uint8_t* o = direct ? sink.out + sink.done : scratch;
    uint64_t behind = Load64(dst + n);
    uint64_t carry = sink.prev & 0xFF;
    uint64_t force = sink.prev >> 8;  // no byte before: the first byte never equals it
    uint64_t equal = 0;
    uint32_t k = 0;
    uint64_t x;
    for (;;) {
        x = Load64(src + k);
        Store64(dst + k, x);
        Store64(o + k, x);
        uint64_t z = (x ^ (x << 8 | carry)) | force;
        if (k + 8 >= n) {
            equal |= ZeroBytes(z) & (~uint64_t{0} >> (64 - 8 * (n - k)));
            break;
        }
        equal |= ZeroBytes(z);
        carry = x >> 56;
        force = 0;
        k += 8;
    }
    Store64(dst + n, behind);
    if (direct && !equal) {
        sink.done += n;
        sink.prev = static_cast<uint32_t>(x >> (8 * (n - k - 1))) & 0xFF;
        return;
    }
    uint32_t i = 0;
    if (direct && n <= 8) {  // the bytes before the first one equal to the one before it are out
        i = static_cast<uint32_t>(__builtin_ctzll(equal)) / 8;
        if (i) {
            sink.done += i;
            sink.prev = dst[i - 1];
        }
    }
    for (; i < n; i++) sink.Feed(dst[i]);
}

// Unpacks a payload into exactly dwLength bytes; 0 when the stream is damaged.
int DecodePayload(LZHDECODER& d, const uint8_t* lpPayload, uint32_t dwPayload, uint8_t* lpDest,
                  uint32_t dwLength) {
    uint8_t* const ring = d.ringArea;
    // The whole ring is set, so copies from positions never written give the same bytes each time.
    std::memset(ring, ' ', N - LZH_LONGEST_MATCH);
    std::memset(ring + N - LZH_LONGEST_MATCH, 0, LZH_LONGEST_MATCH + LZHDECODER::SLACK);
    d.model.Start();
    d.walk.Build(d.model);
    LZHBITREADER in;
    in.Start(lpPayload, dwPayload);
    const uint64_t limitBits = uint64_t{dwPayload} * 8;
    RUNSINK sink;
    sink.Start(lpDest, dwLength);
    uint32_t r = N - LZH_LONGEST_MATCH;
    while (sink.Pending() < dwLength) {
        uint32_t c = LzhGetSymbol(d.model, d.walk, in);
        if (c < 256) {
            sink.Feed(static_cast<uint8_t>(c));
            ring[r] = static_cast<uint8_t>(c);
            r = (r + 1) & LZH_RING_MASK;
        } else {
            uint32_t pos = LzhGetPosition(in);
            uint32_t from = (r - pos - 1) & LZH_RING_MASK;
            uint32_t n = c - (255 - LZH_THRESHOLD);
            if (from + n <= N && r + n <= N) {
                // A copy from fewer than 8 bytes back repeats the bytes it writes: those are
                // written first, and then taken from where they stand.
                if (pos < 7) {
                    FillNear(ring + r, ring + from, pos + 1, n);
                    from = r;
                }
                CopyMatch(ring, from, r, n, sink);
                r = (r + n) & LZH_RING_MASK;
            } else {
                for (uint32_t k = 0; k < n; k++) {
                    uint8_t b = ring[(from + k) & LZH_RING_MASK];
                    sink.Feed(b);
                    ring[r] = b;
                    r = (r + 1) & LZH_RING_MASK;
                }
            }
        }
        // Every symbol takes at least one bit, so this also bounds the loop.
        if (in.Used() > limitBits || sink.damaged) return 0;
    }
    sink.Finish();
    return 1;
}
}  // namespace

uint32_t LzhRunEncode(const uint8_t* lpSource, uint32_t dwLength, uint8_t* lpDest, uint32_t dwCapacity) {
    RUNSOURCE src;
    src.Start(lpSource, dwLength);
    uint32_t n = 0;
    for (int c; (c = src.Next()) >= 0;) {
        if (n >= dwCapacity) return LZH_STAGE_OVERFLOW;
        lpDest[n++] = static_cast<uint8_t>(c);
    }
    return n;
}

uint32_t LzhRunDecode(const uint8_t* lpSource, uint32_t dwLength, uint8_t* lpDest, uint32_t dwCapacity) {
    RUNSINK sink;
    sink.Start(lpDest, dwCapacity);
    for (uint32_t i = 0; i < dwLength; i++) {
        sink.Feed(lpSource[i]);
        if (sink.damaged) return LZH_STAGE_OVERFLOW;
    }
    sink.Finish();
    return sink.done > dwCapacity ? LZH_STAGE_OVERFLOW : static_cast<uint32_t>(sink.done);
}

uint32_t LzhStageEncode(const uint8_t* lpSource, uint32_t dwLength, uint8_t* lpDest, uint32_t dwLimit,
                        const LZHSTAGEOPTIONS& options) {
    const LZHMATCHPROBE* probe = options.lpProbe;
    if (options.dwLongest == 60) {
        if (options.bRunStage)
            return options.bSharedCounts ? EncodeWith<60, true, RUNSOURCE>(lpSource, dwLength, lpDest, dwLimit, probe)
                                         : EncodeWith<60, false, RUNSOURCE>(lpSource, dwLength, lpDest, dwLimit, probe);
        return options.bSharedCounts ? EncodeWith<60, true, RAWSOURCE>(lpSource, dwLength, lpDest, dwLimit, probe)
                                     : EncodeWith<60, false, RAWSOURCE>(lpSource, dwLength, lpDest, dwLimit, probe);
    }
    if (options.dwLongest == LZH_LONGEST_MATCH) {
        if (options.bRunStage)
            return options.bSharedCounts ? EncodeWith<64, true, RUNSOURCE>(lpSource, dwLength, lpDest, dwLimit, probe)
                                         : EncodeWith<64, false, RUNSOURCE>(lpSource, dwLength, lpDest, dwLimit, probe);
        return options.bSharedCounts ? EncodeWith<64, true, RAWSOURCE>(lpSource, dwLength, lpDest, dwLimit, probe)
                                     : EncodeWith<64, false, RAWSOURCE>(lpSource, dwLength, lpDest, dwLimit, probe);
    }
    return LZH_STAGE_OVERFLOW;
}

static void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

static uint32_t GetU32(const uint8_t* p) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint32_t LzhEncodeBlock(const uint8_t* lpSource, uint8_t* lpBlock, uint32_t dwLength) {
    if (dwLength & STORED_MARK) return 0;  // no block can say this length
    uint32_t payload = LZH_STAGE_OVERFLOW;
    if (dwLength > 0)
        payload = EncodeWith<LZH_LONGEST_MATCH, true, RUNSOURCE>(lpSource, dwLength, lpBlock + 4, dwLength,
                                                                  nullptr);
    if (payload == LZH_STAGE_OVERFLOW) {
        PutU32(lpBlock, dwLength | STORED_MARK);
        if (dwLength > 0) std::memmove(lpBlock + 4, lpSource, dwLength);
        return dwLength + 4;
    }
    PutU32(lpBlock, dwLength);
    return payload + 4;
}

uint32_t LzhDecodeBlock(const uint8_t* lpBlock, uint32_t dwBlockSize, uint8_t* lpDest, uint32_t dwCapacity) {
    if (dwBlockSize < 4) return LZH_DECODE_FAILED;
    uint32_t header = GetU32(lpBlock);
    if (header & STORED_MARK) {
        uint32_t n = header & ~STORED_MARK;
        if (n > dwBlockSize - 4 || n > dwCapacity) return LZH_DECODE_FAILED;
        if (n > 0) std::memcpy(lpDest, lpBlock + 4, n);
        return n;
    }
    if (header > dwCapacity) return LZH_DECODE_FAILED;
    if (header == 0) return 0;
    LZHDECODER d;
    if (!DecodePayload(d, lpBlock + 4, dwBlockSize - 4, lpDest, header)) return LZH_DECODE_FAILED;
    return header;
}
