// The vector rows of the effects, written once over a vector type V (128-bit SSE2 or 256-bit AVX2
// operations with the same names). Each row does the whole vectors of a row and answers how many
// pixels it did; the plain row finishes it. Included inside an unnamed namespace by each vector
// level's source file, so that nothing compiled for one level is shared with another.
//
// Exactness: every blend's weights sum to 32 or 256, so each product and sum fits a 16-bit lane;
// (32d + ks) >> 5 = d + ((ks) >> 5) and (256d + (L + 1)s) >> 8 = d + (((L + 1)s) >> 8); 4d / 5 is
// (4d * 52429) >> 18 for every 4d up to 1020.

inline uint32_t VStepK(uint32_t level) { return (level > 255 ? 255 : level) / 8 + 1; }
inline uint32_t VMax(const EFFFORMAT& f, int c) { return f.mask[c] >> f.shift[c]; }

// 32-bit pixels whose three channels are whole bytes.
inline bool ByteChannels(const EFFFORMAT& f) {
    #pragma GCC unroll 3
    for (int c = 0; c < 3; ++c)
        if (f.mask[c] != 0xFFu << f.shift[c] || (f.shift[c] & 7)) return false;
    return true;
}

template <class V, int kind>
uint32_t VecBlend32(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t level, const EFFFORMAT& fIn) {
    const EFFFORMAT f = fIn;  // a local copy: the stores below cannot change it
    // kind 0 additive, 1 alpha, 2 the pairs of the MMX form
    if (!ByteChannels(f)) return 0;
    const uint32_t l = level > 255 ? 255 : level;
    const typename V::T zero = V::Zero(), rgb = V::Set32(f.rgbMask);
    const typename V::T ws = V::Set16(kind == 2 ? l : l + 1), wd = V::Set16(kind == 2 ? 256 - l : 255 - l);
    constexpr uint32_t step = V::kBytes / 4;
    uint32_t i = 0;
    for (; i + step <= n; i += step) {
        typename V::T vs = V::Load(s + 4 * i);
        const typename V::T vd = V::Load(d + 4 * i);
        const typename V::T clear = V::CmpEq32(vs, zero);
        if (kind == 2) vs = V::Select(clear, vd, vs);
        const typename V::T slo = V::UnpackLo8(vs, zero), shi = V::UnpackHi8(vs, zero);
        const typename V::T dlo = V::UnpackLo8(vd, zero), dhi = V::UnpackHi8(vd, zero);
        typename V::T lo, hi;
        if (kind == 0) {
            lo = V::Add16(dlo, V::template Srli16<8>(V::Mul16(slo, ws)));
            hi = V::Add16(dhi, V::template Srli16<8>(V::Mul16(shi, ws)));
        } else {
            lo = V::template Srli16<8>(V::Add16(V::Mul16(dlo, wd), V::Mul16(slo, ws)));
            hi = V::template Srli16<8>(V::Add16(V::Mul16(dhi, wd), V::Mul16(shi, ws)));
        }
        typename V::T out = V::PackUs16(lo, hi);
        if (kind != 2) out = V::Select(clear, vd, V::And(out, rgb));
        V::Store(d + 4 * i, out);
    }
    return i;
}

// A level offering the byte multiply-add (AVX2) mixes two pixels' bytes, interleaved, against
// interleaved weights in one step; the sums are the same.
template <class V>
concept HasMaddUbs = requires(typename V::T x) { V::MaddUbs16(x, x); };

template <class V>
uint32_t VecCross32(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t level, const EFFFORMAT& fIn) {
    const EFFFORMAT f = fIn;  // a local copy: the stores below cannot change it
    if (!ByteChannels(f)) return 0;
    const uint32_t k = VStepK(level);
    const typename V::T zero = V::Zero(), rgb = V::Set32(f.rgbMask), wk = V::Set16(k), wm = V::Set16(32 - k);
    [[maybe_unused]] const typename V::T wkm = V::Set16(k | (32 - k) << 8);
    constexpr uint32_t step = V::kBytes / 4;
    uint32_t i = 0;
    for (; i + step <= n; i += step) {
        const typename V::T va = V::Load(a + 4 * i), vb = V::Load(b + 4 * i);
        typename V::T lo, hi;
        if constexpr (HasMaddUbs<V>) {
            lo = V::template Srli16<5>(V::MaddUbs16(V::UnpackLo8(va, vb), wkm));
            hi = V::template Srli16<5>(V::MaddUbs16(V::UnpackHi8(va, vb), wkm));
        } else {
            lo = V::template Srli16<5>(V::Add16(V::Mul16(V::UnpackLo8(va, zero), wk), V::Mul16(V::UnpackLo8(vb, zero), wm)));
            hi = V::template Srli16<5>(V::Add16(V::Mul16(V::UnpackHi8(va, zero), wk), V::Mul16(V::UnpackHi8(vb, zero), wm)));
        }
        V::Store(out + 4 * i, V::And(V::PackUs16(lo, hi), rgb));
    }
    return i;
}

template <class V, int Kind>
void MaskPattern16(uint16_t* pattern, const uint8_t* maskRow, int32_t level);

// The weights of a 32-bit rule fade's row, one entry per vector of a block of 64 pixels that starts
// at a column x0 + 64j: kind 1 the select mask (all ones where the first picture shows, mask byte
// < level); kind 0 the 32-step weights k of the first picture and 32 - k of the second (k = u / 8 + 1,
// u = level + mask byte limited to 0..255), two vectors per entry for the two unpacked halves of
// the pixels: with the byte multiply-add bytes k, 32 - k for each channel byte, otherwise words k.
// They come from the mask row's words (MaskPattern16).
template <class V, int kind>
inline void MaskVectors32(typename V::T* table, const uint8_t* maskRow, int32_t level, uint32_t x0) {
    constexpr uint32_t step = V::kBytes / 4;
    constexpr bool kMadd = kind == 0 && HasMaddUbs<V>;
    alignas(32) uint16_t col[128];
    MaskPattern16<V, kMadd ? 2 : kind>(col, maskRow, level);
    const uint32_t j0 = x0 & 63;
    for (uint32_t t = 0; t < 64 / step; ++t) {
        const uint8_t* w = reinterpret_cast<const uint8_t*>(col + j0 + t * step);
        if constexpr (kind == 1) {
            table[t] = V::LoadWiden16To32(w);
        } else if constexpr (kMadd) {
            // the words of pixels 0, 1 | 4, 5 and of 2, 3 | 6, 7, each four times over
            const typename V::T v = V::LoadBroadcast128(w);
            table[2 * t] = V::Shuffle8(v, V::Set32x8(0x01000100u, 0x01000100u, 0x03020302u, 0x03020302u, 0x09080908u,
                                                     0x09080908u, 0x0B0A0B0Au, 0x0B0A0B0Au));
            table[2 * t + 1] = V::Shuffle8(v, V::Set32x8(0x05040504u, 0x05040504u, 0x07060706u, 0x07060706u, 0x0D0C0D0Cu,
                                                         0x0D0C0D0Cu, 0x0F0E0F0Eu, 0x0F0E0F0Eu));
        } else {
            // k of four pixels, each four times over
            const typename V::T k = V::LoadLow64(w), kk = V::UnpackLo16(k, k);
            table[2 * t] = V::UnpackLo32(kk, kk);
            table[2 * t + 1] = V::UnpackHi32(kk, kk);
        }
    }
}

// The rule fades of 32-bit pixels over the weights of MaskVectors32: kind 0 the mask cross-fade, kind
// 1 the mask fade. The row goes in blocks of 64 pixels, each vector with its entry of the table.
template <class V, int kind>
uint32_t VecMaskFade32(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, const typename V::T* table,
                       const EFFFORMAT& fIn) {
    const EFFFORMAT f = fIn;  // a local copy: the stores below cannot change it
    if (kind == 0 && !ByteChannels(f)) return 0;
    const typename V::T zero = V::Zero(), rgb = V::Set32(f.rgbMask), full = V::Set16(32);
    constexpr uint32_t step = V::kBytes / 4;
    auto one = [&](uint32_t i, const typename V::T* w) {
        const typename V::T va = V::Load(a + 4 * i), vb = V::Load(b + 4 * i);
        if constexpr (kind == 1) {
            V::Store(out + 4 * i, V::Select(w[0], va, vb));
        } else if constexpr (HasMaddUbs<V>) {
            const typename V::T lo = V::template Srli16<5>(V::MaddUbs16(V::UnpackLo8(va, vb), w[0]));
            const typename V::T hi = V::template Srli16<5>(V::MaddUbs16(V::UnpackHi8(va, vb), w[1]));
            V::Store(out + 4 * i, V::And(V::PackUs16(lo, hi), rgb));
        } else {
            const typename V::T lo = V::template Srli16<5>(V::Add16(V::Mul16(V::UnpackLo8(va, zero), w[0]),
                                                                     V::Mul16(V::UnpackLo8(vb, zero), V::Sub16(full, w[0]))));
            const typename V::T hi = V::template Srli16<5>(V::Add16(V::Mul16(V::UnpackHi8(va, zero), w[1]),
                                                                     V::Mul16(V::UnpackHi8(vb, zero), V::Sub16(full, w[1]))));
            V::Store(out + 4 * i, V::And(V::PackUs16(lo, hi), rgb));
        }
    };
    constexpr uint32_t entry = kind == 0 ? 2 : 1;
    uint32_t i = 0;
    for (; i + 64 <= n; i += 64) {
#pragma GCC unroll 16
        for (uint32_t t = 0; t < 64 / step; ++t) one(i + t * step, table + entry * t);
    }
    for (; i + step <= n; i += step) one(i, table + entry * ((i & 63) / step));
    return i;
}

// ---- 16-bit pixels: channels taken apart by the masks' shifts ----

template <class V>
struct Channels16 {
    typename V::T c[3];
};
template <class V>
inline Channels16<V> Split16(typename V::T p, const EFFFORMAT& f, const typename V::T* max) {
    Channels16<V> r;
    #pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) r.c[c] = V::And(V::Srl16(p, f.shift[c]), max[c]);
    return r;
}
template <class V>
inline typename V::T Join16(const typename V::T* c, const EFFFORMAT& f) {
    return V::Or(V::Or(V::Sll16(c[0], f.shift[0]), V::Sll16(c[1], f.shift[1])), V::Sll16(c[2], f.shift[2]));
}

// The masks of a 16-bit format as vectors. A channel whose mask is at most 0x7FF is mixed where it
// lies: its weighted sums, at most 32 times the mask, fit 16 bits, and the bits that the shift by 5
// brings below the channel are masked off, so the result is the channel's ((wx x + wy y) >> 5).
// Other channels are shifted down first.
// Two such channels and one from bit 6 up (5-6-5, 5-5-5 and their mirrors) are mixed without a
// test per channel in the loop (topLow, MixTopLow16).
template <class V>
struct Masks16 {
    typename V::T mask[3], max[3];
    bool inPlace[3];
    bool topLow = false;
    typename V::T top, low[2];
    explicit Masks16(const EFFFORMAT& f) {
        int nLow = 0, nTop = 0;
        uint32_t lowMask[2] = {}, topMask = 0;
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            mask[c] = V::Set16(f.mask[c]);
            max[c] = V::Set16(VMax(f, c));
            inPlace[c] = f.mask[c] <= 0x7FF;
            if (inPlace[c] && nLow < 2) lowMask[nLow++] = f.mask[c];
            else if (f.shift[c] >= 6 && f.mask[c] <= 0xFFFF) topMask = f.mask[c], ++nTop;
        }
        topLow = nLow == 2 && nTop == 1;
        top = V::Set16(topMask);
        low[0] = V::Set16(lowMask[0]);
        low[1] = V::Set16(lowMask[1]);
    }
};
// (wx x + wy y) >> 5 of every channel (wx + wy = 32) of a topLow format; wx10, wy10 are the weights
// times 1024. The top channel, v from bit s >= 6, goes through the high halves of its products:
// (v << s)(w << 10) >> 16 is v w << (s - 6) exactly, so the doubled sum is the channel's sum
// << (s - 5), whose bits from s on are its result.
template <class V>
inline typename V::T MixTopLow16(typename V::T va, typename V::T vb, typename V::T wx, typename V::T wy, typename V::T wx10,
                                 typename V::T wy10, const Masks16<V>& m) {
    const typename V::T t = V::Add16(V::MulHiU16(V::And(va, m.top), wx10), V::MulHiU16(V::And(vb, m.top), wy10));
    typename V::T r = V::And(V::Add16(t, t), m.top);
#pragma GCC unroll 2
    for (int c = 0; c < 2; ++c)
        r = V::Or(r, V::And(V::template Srli16<5>(V::Add16(V::Mul16(V::And(va, m.low[c]), wx), V::Mul16(V::And(vb, m.low[c]), wy))), m.low[c]));
    return r;
}
// One channel: kind 0 additive, x + ((wy y) >> 5) limited to the channel; kind 1 (wx x + wy y) >> 5.
template <class V, int kind>
inline typename V::T MixChannel16(typename V::T va, typename V::T vb, typename V::T wx, typename V::T wy,
                                  const Masks16<V>& m, int c, uint32_t shift) {
    if (m.inPlace[c]) {
        const typename V::T x = V::And(va, m.mask[c]), y = V::And(vb, m.mask[c]);
        if (kind == 0) return V::Min16(V::Add16(x, V::And(V::template Srli16<5>(V::Mul16(y, wy)), m.mask[c])), m.mask[c]);
        return V::And(V::template Srli16<5>(V::Add16(V::Mul16(x, wx), V::Mul16(y, wy))), m.mask[c]);
    }
    const typename V::T x = V::And(V::Srl16(va, shift), m.max[c]), y = V::And(V::Srl16(vb, shift), m.max[c]);
    typename V::T r;
    if (kind == 0) r = V::Min16(V::Add16(x, V::template Srli16<5>(V::Mul16(y, wy))), m.max[c]);
    else r = V::template Srli16<5>(V::Add16(V::Mul16(x, wx), V::Mul16(y, wy)));
    return V::Sll16(r, shift);
}
template <class V, int kind>
inline typename V::T Mix16(typename V::T va, typename V::T vb, typename V::T wx, typename V::T wy, const Masks16<V>& m,
                           const EFFFORMAT& f) {
    return V::Or(V::Or(MixChannel16<V, kind>(va, vb, wx, wy, m, 0, f.shift[0]), MixChannel16<V, kind>(va, vb, wx, wy, m, 1, f.shift[1])),
                 MixChannel16<V, kind>(va, vb, wx, wy, m, 2, f.shift[2]));
}

template <class V, int kind>
uint32_t VecMix16(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t level, const EFFFORMAT& fIn) {
    const EFFFORMAT f = fIn;  // a local copy: the stores below cannot change it
    // kind 0 additive (b onto a), 1 alpha (b onto a), 2 cross-fade (k of a)
    const uint32_t k = VStepK(level);
    const Masks16<V> m(f);
    const typename V::T zero = V::Zero(), wk = V::Set16(k), wm = V::Set16(32 - k);
    constexpr uint32_t step = V::kBytes / 2;
    uint32_t i = 0;
    if (kind != 0 && m.topLow) {
        // alpha: 32 - k of the destination a; cross-fade: k of a
        const typename V::T wa = kind == 1 ? wm : wk, wb = kind == 1 ? wk : wm;
        const typename V::T wa10 = V::template Slli16<10>(wa), wb10 = V::template Slli16<10>(wb);
        for (; i + step <= n; i += step) {
            const typename V::T va = V::Load(a + 2 * i), vb = V::Load(b + 2 * i);
            typename V::T o = MixTopLow16<V>(va, vb, wa, wb, wa10, wb10, m);
            if (kind == 1) o = V::Select(V::CmpEq16(vb, zero), va, o);
            V::Store(out + 2 * i, o);
        }
        return i;
    }
    for (; i + step <= n; i += step) {
        const typename V::T va = V::Load(a + 2 * i), vb = V::Load(b + 2 * i);
        typename V::T o;
        if (kind == 0) o = Mix16<V, 0>(va, vb, wm, wk, m, f);
        else if (kind == 1) o = Mix16<V, 1>(va, vb, wm, wk, m, f);
        else o = Mix16<V, 1>(va, vb, wk, wm, m, f);
        if (kind != 2) o = V::Select(V::CmpEq16(vb, zero), va, o);
        V::Store(out + 2 * i, o);
    }
    return i;
}

// The rule fades of 16-bit pixels with the mask row's weights (k, or all ones where the first
// shows), doubled and read from column (x0 + i) & 63.
template <class V, int kind>
uint32_t VecMaskFade16(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, const uint16_t* w, uint32_t x0,
                       const EFFFORMAT& fIn) {
    const EFFFORMAT f = fIn;  // a local copy: the stores below cannot change it
    const Masks16<V> m(f);
    const typename V::T full = V::Set16(32), full10 = V::Set16(32 << 10);
    constexpr uint32_t step = V::kBytes / 2;
    uint32_t i = 0;
    if (kind == 0 && m.topLow) {
        for (; i + step <= n; i += step) {
            const typename V::T va = V::Load(a + 2 * i), vb = V::Load(b + 2 * i);
            const typename V::T vw = V::Load(reinterpret_cast<const uint8_t*>(w + ((x0 + i) & 63)));
            const typename V::T w10 = V::template Slli16<10>(vw);
            V::Store(out + 2 * i, MixTopLow16<V>(va, vb, vw, V::Sub16(full, vw), w10, V::Sub16(full10, w10), m));
        }
        return i;
    }
    for (; i + step <= n; i += step) {
        const typename V::T va = V::Load(a + 2 * i), vb = V::Load(b + 2 * i);
        const typename V::T vw = V::Load(reinterpret_cast<const uint8_t*>(w + ((x0 + i) & 63)));
        if (kind == 1) V::Store(out + 2 * i, V::Select(vw, va, vb));
        else V::Store(out + 2 * i, Mix16<V, 1>(va, vb, vw, V::Sub16(full, vw), m, f));
    }
    return i;
}

// The two 16-bit layouts with red above green above blue: 5-6-5 (1) and 5-5-5 (2); 0 for any other.
// Their rows below take the masks and shifts as constants.
inline int Rgb16Layout(const EFFFORMAT& f) {
    if (f.mask[0] == 0xF800 && f.mask[1] == 0x07E0 && f.mask[2] == 0x001F && f.shift[0] == 11 && f.shift[1] == 5 &&
        f.shift[2] == 0 && f.loss[0] == 3 && f.loss[1] == 2 && f.loss[2] == 3)
        return 1;
    if (f.mask[0] == 0x7C00 && f.mask[1] == 0x03E0 && f.mask[2] == 0x001F && f.shift[0] == 10 && f.shift[1] == 5 &&
        f.shift[2] == 0 && f.loss[0] == 3 && f.loss[1] == 3 && f.loss[2] == 3)
        return 2;
    return 0;
}

// The weights of a 16-bit mask row as words, twice over (so that the weights of a vector from any
// column on lie in a row): Kind 0 k; 1 all ones where the first picture shows; 2 k in the low byte
// and 32 - k in the high one. A level beyond +-256 limits every sum as +-256 does.
template <class V, int Kind>
void MaskPattern16(uint16_t* pattern, const uint8_t* maskRow, int32_t level) {
    const int32_t l = level < -256 ? -256 : level > 256 ? 256 : level;
    const typename V::T lv = V::Set16(static_cast<uint32_t>(l)), zero = V::Zero(), top = V::Set16(255), one = V::Set16(1),
                        full = V::Set16(32);
    constexpr uint32_t step = V::kBytes / 2;
    for (uint32_t j = 0; j < 64; j += step) {
        const typename V::T mv = V::Widen8(maskRow + j);
        typename V::T w;
        if (Kind == 1) {
            w = V::CmpGt16(lv, mv);
        } else {
            const typename V::T k = V::Add16(V::template Srli16<3>(V::Min16(V::Max16(V::Add16(mv, lv), zero), top)), one);
            w = Kind == 0 ? k : V::Or(k, V::template Slli16<8>(V::Sub16(full, k)));
        }
        V::Store(reinterpret_cast<uint8_t*>(pattern + j), w);
        V::Store(reinterpret_cast<uint8_t*>(pattern + 64 + j), w);
    }
}

// The mixes of 5-6-5 and 5-5-5 pixels through the byte multiply-add. Red and blue each lie in a
// byte of their own: the two pictures' bytes, interleaved, are weighted and summed in one step,
// and (w1 x 2^j + w2 y 2^j) >> 5 masked to the channel's bits is its ((w1 x + w2 y) >> 5) 2^j.
// Green is taken down to a byte, the first picture's in the low byte and the second's in the high
// one, and its sum, at most 32 x 63, lies where the channel goes once its low 5 bits are masked off.
// kind 0 additive (b onto a: weights 32 and k, limited to the channel maximum), 1 alpha (b onto a),
// 2 cross-fade (k of a), 3 the mask cross-fade (the weights of MaskMixWeights16, three vectors for
// each vector of a 64-pixel block).
template <class V, int kind>
uint32_t VecByteMix16(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t level,
                      const typename V::T* table, int layout) {
    const uint32_t k = VStepK(level), m = 32 - k;
    const uint32_t wa = kind == 0 ? 32 : kind == 1 ? m : k, wb = kind == 2 || kind == 3 ? m : k;
    const bool six = layout == 1;
    const typename V::T zero = V::Zero(), rb = V::Set16(six ? 0xF81F : 0x7C1F), g = V::Set16(six ? 0x07E0 : 0x03E0),
                        gBytes = V::Set16(six ? 0x3F3F : 0x1F1F), high = V::Set16(0xFF00);
    // the largest byte of each channel's sum that does not pass its maximum
    const typename V::T rbFill = V::Set16(six ? 0xFF1F : 0x7F1F), gFill = V::Set16(six ? 0x07FF : 0x03FF);
    const typename V::T wc = V::Set16(wa | wb << 8);
    // x >> 5 as the high half of x * 2048: a multiply beside the shifts and shuffles, which share
    // fewer units
    const typename V::T down5 = V::Set16(2048);
    constexpr uint32_t step = V::kBytes / 2, kVectors = 64 / step;
    // w the words of the green sums, wlo and whi those of the unpacked red and blue bytes
    auto one = [&](uint32_t i, typename V::T w, typename V::T wlo, typename V::T whi) {
        const typename V::T va = V::LoadKept(a + 2 * i), vb = V::LoadKept(b + 2 * i);
        const typename V::T xa = V::And(va, rb), xb = V::And(vb, rb);
        const typename V::T r = V::PackUs16(V::template Srli16<5>(V::MaddUbs16(V::UnpackLo8(xa, xb), wlo)),
                                            V::template Srli16<5>(V::MaddUbs16(V::UnpackHi8(xa, xb), whi)));
        const typename V::T s = V::MaddUbs16(V::And(V::Select(high, V::template Slli16<3>(vb), V::MulHiU16(va, down5)), gBytes), w);
        typename V::T o;
        if (kind == 0) o = V::Or(V::And(V::MinU8(r, rbFill), rb), V::And(V::MinU16(s, gFill), g));
        else o = V::Or(V::And(r, rb), V::And(s, g));
        if (kind < 2) o = V::Select(V::CmpEq16(vb, zero), va, o);
        V::Store(out + 2 * i, o);
    };
    // blocks of 64 pixels, then single vectors
    uint32_t i = 0;
    for (; i + 64 <= n; i += 64) {
#pragma GCC unroll 4
        for (uint32_t t = 0; t < kVectors; ++t) {
            if constexpr (kind == 3) one(i + t * step, table[3 * t], table[3 * t + 1], table[3 * t + 2]);
            else one(i + t * step, wc, wc, wc);
        }
    }
    for (; i + step <= n; i += step) {
        if constexpr (kind == 3) {
            const typename V::T* w = table + 3 * ((i / step) % kVectors);
            one(i, w[0], w[1], w[2]);
        } else {
            one(i, wc, wc, wc);
        }
    }
    return i;
}

// The weights of VecByteMix16's mask cross-fade for one mask row, level and phase (x0 & 63): for
// each vector of a 64-pixel block from column x0, the words k | (32 - k) << 8 and their two
// unpacked halves. Built for each row, 32 mask bytes a step: level + mask byte limited to 0..255
// is the byte's saturating add or subtract (any level beyond +-255 limits every sum alike).
template <class V>
void MaskMixWeights16(typename V::T* w, const uint8_t* maskRow, int32_t level, uint32_t x0) {
    static_assert(V::kBytes == 32, "the quarter order below is that of 256-bit vectors");
    alignas(32) uint8_t twice[128];
    const uint8_t* m = maskRow;
    if (const uint32_t phase = x0 & 63) {
        std::memcpy(twice, maskRow, 64);
        std::memcpy(twice + 64, maskRow, 64);
        m = twice + phase;
    }
    const int32_t l = level < -255 ? -255 : level > 255 ? 255 : level;
    const typename V::T lv = V::Set8(static_cast<uint32_t>(l < 0 ? -l : l)), low5 = V::Set8(0x1F), one = V::Set8(1),
                        full = V::Set8(32);
    for (uint32_t h = 0; h < 2; ++h) {
        // quarters 0, 2, 1, 3: the byte unpacks below then give the words of 16 pixels in order
        const typename V::T mv = V::template Permute64<0xD8>(V::Load(m + 32 * h));
        const typename V::T u = l >= 0 ? V::AddsU8(mv, lv) : V::SubsU8(mv, lv);
        const typename V::T k = V::Add8(V::And(V::template Srli16<3>(u), low5), one), rest = V::Sub8(full, k);
        const typename V::T w0 = V::UnpackLo8(k, rest), w1 = V::UnpackHi8(k, rest);
        typename V::T* out = w + 6 * h;
        out[0] = w0;
        out[1] = V::UnpackLo16(w0, w0);
        out[2] = V::UnpackHi16(w0, w0);
        out[3] = w1;
        out[4] = V::UnpackLo16(w1, w1);
        out[5] = V::UnpackHi16(w1, w1);
    }
}

// Grey (kind 0), sepia (1) and noise (2) of 5-6-5 (layout 1) and 5-5-5 (2) pixels. The grey of
// 8-bit channels, (2R8 + G8 + B8) >> 2, is 4R + G + 2B of the native ones at 5-6-5 and 4R + 2G + 2B
// at 5-5-5; 5d / 32 and d / 10 (blue's 4d / 5 >> 3) are exact high halves of products for d < 256.
// The noise moves each channel to the top of a word, where the unsigned saturating add and
// subtract of the offset << 8 limit it to 0..255. pos and neg are the doubled table row's positive
// and negative parts, << 8, read from column (x0 + i) & 127.
template <class V, int kind, int layout>
uint32_t VecTone16Rgb(uint8_t* p, uint32_t n, const uint16_t* pos, const uint16_t* neg, uint32_t x0) {
    constexpr bool six = layout == 1;
    const typename V::T one = V::Set16(1), c7C = V::Set16(0x7C), c3E = V::Set16(0x3E), c3F = V::Set16(0x3F),
                        gOut = V::Set16(six ? 0x07E0 : 0x03E0), c31 = V::Set16(31), top5 = V::Set16(0xF800),
                        top6 = V::Set16(0xFC00), rOut = V::Set16(0x7C00);
    constexpr uint32_t step = V::kBytes / 2;
    uint32_t i = 0;
    for (; i + step <= n; i += step) {
        const typename V::T v = V::Load(p + 2 * i);
        typename V::T o;
        if (kind == 2) {
            const uint32_t c = (x0 + i) & 127;
            const typename V::T np = V::Load(reinterpret_cast<const uint8_t*>(pos + c));
            const typename V::T nn = V::Load(reinterpret_cast<const uint8_t*>(neg + c));
            auto limit = [&](typename V::T x) { return V::SubsU16(V::AddsU16(x, np), nn); };
            const typename V::T bl = V::template Srli16<11>(limit(V::template Slli16<11>(v)));
            if (six) {
                const typename V::T r = V::And(limit(V::And(v, top5)), top5);
                const typename V::T gr = V::And(V::template Srli16<5>(limit(V::And(V::template Slli16<5>(v), top6))), gOut);
                o = V::Or(V::Or(r, gr), bl);
            } else {
                const typename V::T r = V::And(V::template Srli16<1>(limit(V::And(V::Add16(v, v), top5))), rOut);
                const typename V::T gr = V::And(V::template Srli16<6>(limit(V::And(V::template Slli16<6>(v), top5))), gOut);
                o = V::Or(V::Or(r, gr), bl);
            }
        } else {
            const typename V::T b2 = V::And(V::Add16(v, v), c3E);
            const typename V::T d =
                six ? V::Add16(V::Add16(V::And(V::template Srli16<9>(v), c7C), V::And(V::template Srli16<5>(v), c3F)), b2)
                    : V::Add16(V::Add16(V::And(V::template Srli16<8>(v), c7C), V::And(V::template Srli16<4>(v), c3E)), b2);
            if (kind == 0) {
                o = six ? V::Or(V::Mul16(V::template Srli16<3>(d), V::Set16(0x0801)), V::And(V::template Slli16<3>(d), gOut))
                        : V::Mul16(V::template Srli16<3>(d), V::Set16(0x0421));
            } else {
                const typename V::T red = V::Min16(V::MulHiU16(d, V::Set16(10240)), c31);
                const typename V::T blue = V::MulHiU16(d, V::Set16(6554));
                o = six ? V::Or(V::Or(V::template Slli16<11>(red), V::And(V::template Slli16<3>(d), gOut)), blue)
                        : V::Or(V::Or(V::template Slli16<10>(red), V::And(V::template Slli16<2>(d), gOut)), blue);
            }
            o = V::AddsU16(V::SubsU16(o, one), one);  // the tables never give 0
        }
        V::Store(p + 2 * i, o);
    }
    return i;
}

// Grey or sepia of 8-bit channel values (16-bit lanes).
template <class V>
inline typename V::T GreyOf(const typename V::T* c8) {
    return V::template Srli16<2>(V::Add16(V::Add16(V::Add16(c8[0], c8[0]), c8[1]), c8[2]));
}
template <class V>
inline void SepiaOf(typename V::T d, typename V::T* out) {
    out[0] = V::Min16(V::template Srli16<2>(V::Add16(V::template Slli16<2>(d), d)), V::Set16(255));
    out[1] = d;
    out[2] = V::template Srli16<2>(V::MulHiU16(V::template Slli16<2>(d), V::Set16(52429)));
}

// Filters of 16-bit pixels; kind 0 grey, 1 sepia, 2 noise (the doubled table row as 16-bit values,
// read from column (x0 + i) & 127).
template <class V, int kind>
uint32_t VecTone16(uint8_t* p, uint32_t n, const int16_t* noise, uint32_t x0, const EFFFORMAT& fIn) {
    const EFFFORMAT f = fIn;  // a local copy: the stores below cannot change it
    typename V::T max[3];
    #pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) max[c] = V::Set16(VMax(f, c));
    const typename V::T zero = V::Zero(), one = V::Set16(1), top = V::Set16(255);
    constexpr uint32_t step = V::kBytes / 2;
    uint32_t i = 0;
    for (; i + step <= n; i += step) {
        const typename V::T v = V::Load(p + 2 * i);
        const Channels16<V> ch = Split16<V>(v, f, max);
        typename V::T c8[3], r[3];
        #pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) c8[c] = V::Sll16(ch.c[c], f.loss[c]);
        if (kind == 2) {
            const typename V::T nv = V::Load(reinterpret_cast<const uint8_t*>(noise + ((x0 + i) & 127)));
            #pragma GCC unroll 3
            for (int c = 0; c < 3; ++c) r[c] = V::Min16(V::Max16(V::Add16(c8[c], nv), zero), top);
        } else if (kind == 0) {
            r[0] = r[1] = r[2] = GreyOf<V>(c8);
        } else {
            SepiaOf<V>(GreyOf<V>(c8), r);
        }
        #pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) r[c] = V::Srl16(r[c], f.loss[c]);
        typename V::T o = Join16<V>(r, f);
        if (kind != 2) o = V::Or(o, V::And(V::CmpEq16(o, zero), one));  // the tables never give 0
        V::Store(p + 2 * i, o);
    }
    return i;
}

// Grey (kind 0) or sepia (kind 1) of 32-bit pixels whose channels are bytes.
template <class V, int kind>
inline typename V::T Tone32Of(typename V::T v, const EFFFORMAT& f, typename V::T byte) {
    typename V::T c8[3], r[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) c8[c] = V::And(V::Srl32(v, f.shift[c]), byte);
    const typename V::T d = GreyOf<V>(c8);
    if (kind == 0) r[0] = r[1] = r[2] = d;
    else SepiaOf<V>(d, r);
    return V::Or(V::Or(V::Sll32(r[0], f.shift[0]), V::Sll32(r[1], f.shift[1])), V::Sll32(r[2], f.shift[2]));
}

// Filters of 32-bit pixels whose channels are bytes; kind 0 grey, 1 sepia, 2 noise (the doubled
// table row's offsets as words, the positive part in every byte, then the negative part).
template <class V, int kind>
uint32_t VecTone32(uint8_t* p, uint32_t n, const uint32_t* noisePos, const uint32_t* noiseNeg, uint32_t x0,
                   const EFFFORMAT& fIn) {
    const EFFFORMAT f = fIn;  // a local copy: the stores below cannot change it
    if (!ByteChannels(f)) return 0;
    const typename V::T rgb = V::Set32(f.rgbMask), byte = V::Set32(0xFF);
    constexpr uint32_t step = V::kBytes / 4;
    uint32_t i = 0;
    for (; i + step <= n; i += step) {
        const typename V::T v = V::Load(p + 4 * i);
        typename V::T o;
        if (kind == 2) {
            o = V::SubsU8(V::AddsU8(v, V::Load(reinterpret_cast<const uint8_t*>(noisePos + ((x0 + i) & 127)))),
                          V::Load(reinterpret_cast<const uint8_t*>(noiseNeg + ((x0 + i) & 127))));
            o = V::And(o, rgb);
        } else {
            o = Tone32Of<V, kind>(v, f, byte);
        }
        V::Store(p + 4 * i, o);
    }
    return i;
}

// The grey (kind 0) and sepia (kind 1) copies of 32-bit pixels whose channels are bytes. The grey
// copy leaves out a pixel whose colour bytes are 0, the sepia copy a pixel of 0; what is left out
// is stored back as it was.
template <class V, int kind>
uint32_t VecCopy32(uint8_t* d, const uint8_t* s, uint32_t n, const EFFFORMAT& fIn) {
    const EFFFORMAT f = fIn;  // a local copy: the stores below cannot change it
    if (!ByteChannels(f)) return 0;
    const typename V::T zero = V::Zero(), rgb = V::Set32(f.rgbMask), byte = V::Set32(0xFF);
    constexpr uint32_t step = V::kBytes / 4;
    uint32_t i = 0;
    for (; i + step <= n; i += step) {
        const typename V::T v = V::Load(s + 4 * i);
        const typename V::T skip = V::CmpEq32(kind == 0 ? V::And(v, rgb) : v, zero);
        V::Store(d + 4 * i, V::Select(skip, V::Load(d + 4 * i), Tone32Of<V, kind>(v, f, byte)));
    }
    return i;
}

// The silhouette copy at 16 or 32 bits: the colour wherever the source pixel is not 0.
template <class V>
uint32_t VecSilhouette(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t bpp, uint32_t colour) {
    const typename V::T zero = V::Zero(), c = bpp == 2 ? V::Set16(colour) : V::Set32(colour);
    const uint32_t step = V::kBytes / bpp;
    uint32_t i = 0;
    for (; i + step <= n; i += step) {
        const typename V::T v = V::Load(s + bpp * i);
        const typename V::T skip = bpp == 2 ? V::CmpEq16(v, zero) : V::CmpEq32(v, zero);
        V::Store(d + bpp * i, V::Select(skip, V::Load(d + bpp * i), c));
    }
    return i;
}

// Bit filters of any depth but 24: and with a mask, invert, or halve.
template <class V, int kind>
uint32_t VecBits(uint8_t* p, uint32_t n, uint32_t bpp, uint32_t value) {
    // kind 0: and with value (scan lines); 1: invert; 2: darken with value as the kept bits
    const typename V::T m = bpp == 2 ? V::Set16(value) : V::Set32(value), ones = V::Set32(0xFFFFFFFFu);
    const uint32_t step = V::kBytes / bpp;
    uint32_t i = 0;
    for (; i + step <= n; i += step) {
        const typename V::T v = V::Load(p + bpp * i);
        typename V::T o;
        if (kind == 0) o = V::And(v, m);
        else if (kind == 1) o = V::Xor(v, ones);
        else o = V::And(bpp == 2 ? V::template Srli16<1>(v) : V::template Srli32<1>(v), m);
        V::Store(p + bpp * i, o);
    }
    return i;
}

// A byte copy in whole vectors, four at a time, then the rest: a fade's row into the destination.
// The C library's copy measured slower for those rows (it takes "rep movsb" from 2560 bytes on).
template <class V>
void VecCopyBytes(uint8_t* d, const uint8_t* s, std::size_t n) {
    constexpr std::size_t step = V::kBytes;
    std::size_t i = 0;
    for (; i + 4 * step <= n; i += 4 * step) {
        const typename V::T v0 = V::Load(s + i), v1 = V::Load(s + i + step), v2 = V::Load(s + i + 2 * step),
                            v3 = V::Load(s + i + 3 * step);
        V::Store(d + i, v0);
        V::Store(d + i + step, v1);
        V::Store(d + i + 2 * step, v2);
        V::Store(d + i + 3 * step, v3);
    }
    for (; i + step <= n; i += step) V::Store(d + i, V::Load(s + i));
    if (i < n) std::memcpy(d + i, s + i, n - i);  // a call per row otherwise, even for no bytes
}

// ---- the rows of a level: the vector part, then the plain row for the rest ----

template <class V>
struct VecRows {
    static inline const EFFROWS* plain = nullptr;

    // The byte multiply-add where the level has it and the layout is 5-6-5 or 5-5-5.
    template <int Kind>
    static uint32_t Mix16(uint8_t* o, const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        if constexpr (HasMaddUbs<V>) {
            if (const int layout = Rgb16Layout(f)) return VecByteMix16<V, Kind>(o, a, b, n, l, nullptr, layout);
        }
        return VecMix16<V, Kind>(o, a, b, n, l, f);
    }
    // A blend's last pixels, fewer than a vector holds (all of a small sprite's row), go through a
    // vector of copies: each pixel's result depends on that pixel alone.
    template <int Kind>
    static void Blend16(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = Mix16<Kind>(d, d, s, n, l, f), left = n - i;
        if (left < kTailMin) return (Kind == 0 ? plain->add[0] : plain->alpha[0])(d + 2 * i, s + 2 * i, left, l, f);
        alignas(32) uint8_t td[V::kBytes] = {}, ts[V::kBytes] = {};
        std::memcpy(td, d + 2 * i, 2 * left);
        std::memcpy(ts, s + 2 * i, 2 * left);
        Mix16<Kind>(td, td, ts, V::kBytes / 2, l, f);
        std::memcpy(d + 2 * i, td, 2 * left);
    }
    static constexpr uint32_t kTailMin = 4;
    static void Add16(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t l, const EFFFORMAT& f) { Blend16<0>(d, s, n, l, f); }
    static void Alpha16(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t l, const EFFFORMAT& f) { Blend16<1>(d, s, n, l, f); }
    static void Cross16(uint8_t* o, const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = Mix16<2>(o, a, b, n, l, f);
        if (i < n) plain->cross[0](o + 2 * i, a + 2 * i, b + 2 * i, n - i, l, f);
    }
    static void Add32(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = VecBlend32<V, 0>(d, s, n, l, f);
        plain->add[1](d + 4 * i, s + 4 * i, n - i, l, f);
    }
    static void Alpha32(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = VecBlend32<V, 1>(d, s, n, l, f);
        plain->alpha[1](d + 4 * i, s + 4 * i, n - i, l, f);
    }
    // Whole vectors hold whole pairs, so the pairs of the rest start where the vectors stopped.
    static void AlphaMMX(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = VecBlend32<V, 2>(d, s, n, l, f);
        plain->alphaMMX(d + 4 * i, s + 4 * i, n - i, l, f);
    }
    static void Cross32(uint8_t* o, const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = VecCross32<V>(o, a, b, n, l, f);
        plain->cross[1](o + 4 * i, a + 4 * i, b + 4 * i, n - i, l, f);
    }

    // The weights of a mask row, twice over, so that the weights of a vector from any column on
    // lie in a row.
    template <typename W, int Kind>
    static void MaskWeights(W* pattern, const uint8_t* maskRow, int32_t level) {
        for (uint32_t j = 0; j < 64; ++j) {
            const int64_t m = maskRow[j];
            W v;
            if (Kind == 0) {
                const int64_t u = level + m < 0 ? 0 : level + m > 255 ? 255 : level + m;
                v = static_cast<W>(VStepK(static_cast<uint32_t>(u)) * (sizeof(W) == 4 ? 0x01010101u : 1u));
            } else {
                v = static_cast<W>(m < level ? ~W{0} : W{0});
            }
            pattern[j] = pattern[j + 64] = v;
        }
    }
    template <int Kind>
    static void MaskFade16(uint8_t* o, const uint8_t* a, const uint8_t* b, uint32_t n, int32_t l, const uint8_t* m,
                           uint32_t x0, const EFFFORMAT& f) {
        uint32_t i = 0;
        if constexpr (HasMaddUbs<V>) {
            if (const int layout = Kind == 0 ? Rgb16Layout(f) : 0) {
                typename V::T weights[3 * 64 / (V::kBytes / 2)];
                MaskMixWeights16<V>(weights, m, l, x0);
                i = VecByteMix16<V, 3>(o, a, b, n, 0, weights, layout);
                if (i < n) plain->alphaMask[0](o + 2 * i, a + 2 * i, b + 2 * i, n - i, l, m, x0 + i, f);
                return;
            }
        }
        alignas(32) uint16_t pattern[128];
        MaskPattern16<V, Kind>(pattern, m, l);
        i = VecMaskFade16<V, Kind>(o, a, b, n, pattern, x0, f);
        if (i < n) (Kind == 0 ? plain->alphaMask[0] : plain->mask[0])(o + 2 * i, a + 2 * i, b + 2 * i, n - i, l, m, x0 + i, f);
    }
    template <int Kind>
    static void MaskFade32(uint8_t* o, const uint8_t* a, const uint8_t* b, uint32_t n, int32_t l, const uint8_t* m,
                           uint32_t x0, const EFFFORMAT& f) {
        typename V::T table[2 * 64 / (V::kBytes / 4)];
        MaskVectors32<V, Kind>(table, m, l, x0);
        const uint32_t i = VecMaskFade32<V, Kind>(o, a, b, n, table, f);
        (Kind == 0 ? plain->alphaMask[1] : plain->mask[1])(o + 4 * i, a + 4 * i, b + 4 * i, n - i, l, m, x0 + i, f);
    }

    // The noise offsets of each table row as the rows want them, twice over (so that a vector's
    // offsets from any column on lie in a row): 16-bit values, or the positive and negative parts
    // in every byte of a word. Made once per level.
    struct NoiseRows {
        int16_t v16[128][256];
        uint16_t pos16[128][256], neg16[128][256];
        uint32_t pos[128][256], neg[128][256];
    };
    static const NoiseRows& Noise() {
        static const NoiseRows* rows = [] {
            auto* r = new NoiseRows;
            const int8_t* t = Eff_GetNoiseTable();
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 256; ++x) {
                    const int v = t[y * 128 + (x & 127)];
                    r->v16[y][x] = static_cast<int16_t>(v);
                    r->pos16[y][x] = static_cast<uint16_t>(v > 0 ? v << 8 : 0);
                    r->neg16[y][x] = static_cast<uint16_t>(v < 0 ? -v << 8 : 0);
                    r->pos[y][x] = v > 0 ? static_cast<uint32_t>(v) * 0x01010101u : 0;
                    r->neg[y][x] = v < 0 ? static_cast<uint32_t>(-v) * 0x01010101u : 0;
                }
            return r;
        }();
        return *rows;
    }
    template <int Kind>
    static void Tone16(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y, const EFFFORMAT& f) {
        uint32_t done = 0;
        if (const int layout = Rgb16Layout(f)) {
            const uint16_t* pos = Kind == 2 ? Noise().pos16[y & 127] : nullptr;
            const uint16_t* neg = Kind == 2 ? Noise().neg16[y & 127] : nullptr;
            done = layout == 1 ? VecTone16Rgb<V, Kind, 1>(p, n, pos, neg, x0) : VecTone16Rgb<V, Kind, 2>(p, n, pos, neg, x0);
            (Kind == 0 ? plain->mono[0] : Kind == 1 ? plain->sepia[0] : plain->noise[0])(p + 2 * done, n - done, x0 + done, y, f);
            return;
        }
        if (Kind == 2) {
            done = VecTone16<V, 2>(p, n, Noise().v16[y & 127], x0, f);
            plain->noise[0](p + 2 * done, n - done, x0 + done, y, f);
            return;
        }
        done = VecTone16<V, Kind>(p, n, nullptr, 0, f);
        (Kind == 0 ? plain->mono[0] : plain->sepia[0])(p + 2 * done, n - done, x0 + done, y, f);
    }
    template <int Kind>
    static void Tone32(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y, const EFFFORMAT& f) {
        uint32_t done = 0;
        if (Kind == 2) {
            done = VecTone32<V, 2>(p, n, Noise().pos[y & 127], Noise().neg[y & 127], x0, f);
            plain->noise[1](p + 4 * done, n - done, x0 + done, y, f);
            return;
        }
        done = VecTone32<V, Kind>(p, n, nullptr, nullptr, 0, f);
        (Kind == 0 ? plain->mono[1] : plain->sepia[1])(p + 4 * done, n - done, x0 + done, y, f);
    }
    template <int Kind>
    static void Copy32(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t colour, const EFFFORMAT& f) {
        const uint32_t i = VecCopy32<V, Kind>(d, s, n, f);
        (Kind == 0 ? plain->monoCopy[1] : plain->sepiaCopy[1])(d + 4 * i, s + 4 * i, n - i, colour, f);
    }
    template <uint32_t Bpp>
    static void Silhouette(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t colour, const EFFFORMAT& f) {
        const uint32_t i = VecSilhouette<V>(d, s, n, Bpp, colour);
        plain->silhouette[Bpp / 4](d + Bpp * i, s + Bpp * i, n - i, colour, f);
    }
    template <uint32_t Bpp>
    static void TV(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y, const EFFFORMAT& f) {
        const uint32_t i = VecBits<V, 0>(p, n, Bpp, f.mask[y % 3]);
        plain->tv[Bpp / 4](p + Bpp * i, n - i, x0 + i, y, f);
    }
    template <uint32_t Bpp>
    static void Negative(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y, const EFFFORMAT& f) {
        const uint32_t i = VecBits<V, 1>(p, n, Bpp, 0);
        plain->negative[Bpp / 4](p + Bpp * i, n - i, x0 + i, y, f);
    }
    template <uint32_t Bpp>
    static void Darken(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y, const EFFFORMAT& f) {
        const uint32_t i = VecBits<V, 2>(p, n, Bpp, f.halfMask >> 1);
        plain->darken[Bpp / 4](p + Bpp * i, n - i, x0 + i, y, f);
    }

    static EFFROWS Make(const EFFROWS& base) {
        plain = &base;
        EFFROWS r = base;
        r.add[0] = Add16;
        r.add[1] = Add32;
        r.alpha[0] = Alpha16;
        r.alpha[1] = Alpha32;
        r.alphaMMX = AlphaMMX;
        r.cross[0] = Cross16;
        r.cross[1] = Cross32;
        r.alphaMask[0] = MaskFade16<0>;
        r.alphaMask[1] = MaskFade32<0>;
        r.mask[0] = MaskFade16<1>;
        r.mask[1] = MaskFade32<1>;
        r.monoCopy[1] = Copy32<0>;
        r.sepiaCopy[1] = Copy32<1>;
        r.silhouette[0] = Silhouette<2>;
        r.silhouette[1] = Silhouette<4>;
        r.mono[0] = Tone16<0>;
        r.mono[1] = Tone32<0>;
        r.sepia[0] = Tone16<1>;
        r.sepia[1] = Tone32<1>;
        r.noise[0] = Tone16<2>;
        r.noise[1] = Tone32<2>;
        r.tv[0] = TV<2>;
        r.tv[1] = TV<4>;
        r.negative[0] = Negative<2>;
        r.negative[1] = Negative<4>;
        r.darken[0] = Darken<2>;
        r.darken[1] = Darken<4>;
        if constexpr (V::kBytes >= 32) r.copy = VecCopyBytes<V>;  // with 16-byte vectors memcpy is as fast
        return r;
    }
};
