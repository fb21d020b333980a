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
    for (int c = 0; c < 3; ++c)
        if (f.mask[c] != 0xFFu << f.shift[c] || (f.shift[c] & 7)) return false;
    return true;
}

template <class V>
uint32_t VecBlend32(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t level, const EFFFORMAT& f, int kind) {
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

template <class V>
uint32_t VecCross32(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t level, const EFFFORMAT& f) {
    if (!ByteChannels(f)) return 0;
    const uint32_t k = VStepK(level);
    const typename V::T zero = V::Zero(), rgb = V::Set32(f.rgbMask), wk = V::Set16(k), wm = V::Set16(32 - k);
    constexpr uint32_t step = V::kBytes / 4;
    uint32_t i = 0;
    for (; i + step <= n; i += step) {
        const typename V::T va = V::Load(a + 4 * i), vb = V::Load(b + 4 * i);
        const typename V::T lo = V::template Srli16<5>(V::Add16(V::Mul16(V::UnpackLo8(va, zero), wk), V::Mul16(V::UnpackLo8(vb, zero), wm)));
        const typename V::T hi = V::template Srli16<5>(V::Add16(V::Mul16(V::UnpackHi8(va, zero), wk), V::Mul16(V::UnpackHi8(vb, zero), wm)));
        V::Store(out + 4 * i, V::And(V::PackUs16(lo, hi), rgb));
    }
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
    for (int c = 0; c < 3; ++c) r.c[c] = V::And(V::Srl16(p, f.shift[c]), max[c]);
    return r;
}
template <class V>
inline typename V::T Join16(const typename V::T* c, const EFFFORMAT& f) {
    return V::Or(V::Or(V::Sll16(c[0], f.shift[0]), V::Sll16(c[1], f.shift[1])), V::Sll16(c[2], f.shift[2]));
}

template <class V>
uint32_t VecMix16(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t level, const EFFFORMAT& f,
                  int kind) {
    // kind 0 additive (b onto a), 1 alpha (b onto a), 2 cross-fade (k of a)
    const uint32_t k = VStepK(level);
    typename V::T max[3];
    for (int c = 0; c < 3; ++c) max[c] = V::Set16(VMax(f, c));
    const typename V::T zero = V::Zero(), wk = V::Set16(k), wm = V::Set16(32 - k);
    constexpr uint32_t step = V::kBytes / 2;
    uint32_t i = 0;
    for (; i + step <= n; i += step) {
        const typename V::T va = V::Load(a + 2 * i), vb = V::Load(b + 2 * i);
        const Channels16<V> x = Split16<V>(va, f, max), y = Split16<V>(vb, f, max);
        typename V::T r[3];
        for (int c = 0; c < 3; ++c) {
            if (kind == 0) r[c] = V::Min16(V::Add16(x.c[c], V::template Srli16<5>(V::Mul16(y.c[c], wk))), max[c]);
            else if (kind == 1) r[c] = V::template Srli16<5>(V::Add16(V::Mul16(x.c[c], wm), V::Mul16(y.c[c], wk)));
            else r[c] = V::template Srli16<5>(V::Add16(V::Mul16(x.c[c], wk), V::Mul16(y.c[c], wm)));
        }
        typename V::T o = Join16<V>(r, f);
        if (kind != 2) o = V::Select(V::CmpEq16(vb, zero), va, o);
        V::Store(out + 2 * i, o);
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

// Filters of 16-bit pixels; kind 0 grey, 1 sepia, 2 noise (with the row's offsets as 16-bit values).
template <class V>
uint32_t VecTone16(uint8_t* p, uint32_t n, const int16_t* noise, const EFFFORMAT& f, int kind) {
    typename V::T max[3];
    for (int c = 0; c < 3; ++c) max[c] = V::Set16(VMax(f, c));
    const typename V::T zero = V::Zero(), one = V::Set16(1), top = V::Set16(255);
    constexpr uint32_t step = V::kBytes / 2;
    uint32_t i = 0;
    for (; i + step <= n; i += step) {
        const typename V::T v = V::Load(p + 2 * i);
        const Channels16<V> ch = Split16<V>(v, f, max);
        typename V::T c8[3], r[3];
        for (int c = 0; c < 3; ++c) c8[c] = V::Sll16(ch.c[c], f.loss[c]);
        if (kind == 2) {
            const typename V::T nv = V::Load(reinterpret_cast<const uint8_t*>(noise + i));
            for (int c = 0; c < 3; ++c) r[c] = V::Min16(V::Max16(V::Add16(c8[c], nv), zero), top);
        } else if (kind == 0) {
            r[0] = r[1] = r[2] = GreyOf<V>(c8);
        } else {
            SepiaOf<V>(GreyOf<V>(c8), r);
        }
        for (int c = 0; c < 3; ++c) r[c] = V::Srl16(r[c], f.loss[c]);
        typename V::T o = Join16<V>(r, f);
        if (kind != 2) o = V::Or(o, V::And(V::CmpEq16(o, zero), one));  // the tables never give 0
        V::Store(p + 2 * i, o);
    }
    return i;
}

// Filters of 32-bit pixels whose channels are bytes; kind 0 grey, 1 sepia, 2 noise (with the
// row's offsets as words: the positive part in every byte, then the negative part).
template <class V>
uint32_t VecTone32(uint8_t* p, uint32_t n, const uint32_t* noisePos, const uint32_t* noiseNeg, const EFFFORMAT& f, int kind) {
    if (!ByteChannels(f)) return 0;
    const typename V::T rgb = V::Set32(f.rgbMask), byte = V::Set32(0xFF);
    constexpr uint32_t step = V::kBytes / 4;
    uint32_t i = 0;
    for (; i + step <= n; i += step) {
        const typename V::T v = V::Load(p + 4 * i);
        typename V::T o;
        if (kind == 2) {
            o = V::SubsU8(V::AddsU8(v, V::Load(reinterpret_cast<const uint8_t*>(noisePos + i))),
                          V::Load(reinterpret_cast<const uint8_t*>(noiseNeg + i)));
            o = V::And(o, rgb);
        } else {
            typename V::T c8[3], r[3];
            for (int c = 0; c < 3; ++c) c8[c] = V::And(V::Srl32(v, f.shift[c]), byte);
            const typename V::T d = GreyOf<V>(c8);
            if (kind == 0) r[0] = r[1] = r[2] = d;
            else SepiaOf<V>(d, r);
            o = V::Or(V::Or(V::Sll32(r[0], f.shift[0]), V::Sll32(r[1], f.shift[1])), V::Sll32(r[2], f.shift[2]));
        }
        V::Store(p + 4 * i, o);
    }
    return i;
}

// Bit filters of any depth but 24: and with a mask, invert, or halve.
template <class V>
uint32_t VecBits(uint8_t* p, uint32_t n, uint32_t bpp, uint32_t value, int kind) {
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

// ---- the rows of a level: the vector part, then the plain row for the rest ----

template <class V>
struct VecRows {
    static inline const EFFROWS* plain = nullptr;

    static void Add16(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = VecMix16<V>(d, d, s, n, l, f, 0);
        plain->add[0](d + 2 * i, s + 2 * i, n - i, l, f);
    }
    static void Alpha16(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = VecMix16<V>(d, d, s, n, l, f, 1);
        plain->alpha[0](d + 2 * i, s + 2 * i, n - i, l, f);
    }
    static void Cross16(uint8_t* o, const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = VecMix16<V>(o, a, b, n, l, f, 2);
        plain->cross[0](o + 2 * i, a + 2 * i, b + 2 * i, n - i, l, f);
    }
    static void Add32(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = VecBlend32<V>(d, s, n, l, f, 0);
        plain->add[1](d + 4 * i, s + 4 * i, n - i, l, f);
    }
    static void Alpha32(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = VecBlend32<V>(d, s, n, l, f, 1);
        plain->alpha[1](d + 4 * i, s + 4 * i, n - i, l, f);
    }
    // Whole vectors hold whole pairs, so the pairs of the rest start where the vectors stopped.
    static void AlphaMMX(uint8_t* d, const uint8_t* s, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = VecBlend32<V>(d, s, n, l, f, 2);
        plain->alphaMMX(d + 4 * i, s + 4 * i, n - i, l, f);
    }
    static void Cross32(uint8_t* o, const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t l, const EFFFORMAT& f) {
        const uint32_t i = VecCross32<V>(o, a, b, n, l, f);
        plain->cross[1](o + 4 * i, a + 4 * i, b + 4 * i, n - i, l, f);
    }

    template <int Kind>
    static void Tone16(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y, const EFFFORMAT& f) {
        thread_local int16_t noise[1024];
        uint32_t done = 0;
        if (Kind == 2) {
            const int8_t* row = Eff_GetNoiseTable() + (y & 127) * 128;
            // In pieces of the buffer's length.
            while (done < n) {
                const uint32_t part = n - done < 1024 ? n - done : 1024;
                for (uint32_t k = 0; k < part; ++k) noise[k] = row[(x0 + done + k) & 127];
                const uint32_t i = VecTone16<V>(p + 2 * done, part, noise, f, 2);
                done += i;
                if (i < part) break;
            }
            plain->noise[0](p + 2 * done, n - done, x0 + done, y, f);
            return;
        }
        done = VecTone16<V>(p, n, nullptr, f, Kind);
        (Kind == 0 ? plain->mono[0] : plain->sepia[0])(p + 2 * done, n - done, x0 + done, y, f);
    }
    template <int Kind>
    static void Tone32(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y, const EFFFORMAT& f) {
        thread_local uint32_t pos[1024], neg[1024];
        uint32_t done = 0;
        if (Kind == 2) {
            const int8_t* row = Eff_GetNoiseTable() + (y & 127) * 128;
            while (done < n) {
                const uint32_t part = n - done < 1024 ? n - done : 1024;
                for (uint32_t k = 0; k < part; ++k) {
                    const int v = row[(x0 + done + k) & 127];
                    pos[k] = v > 0 ? static_cast<uint32_t>(v) * 0x01010101u : 0;
                    neg[k] = v < 0 ? static_cast<uint32_t>(-v) * 0x01010101u : 0;
                }
                const uint32_t i = VecTone32<V>(p + 4 * done, part, pos, neg, f, 2);
                done += i;
                if (i < part) break;
            }
            plain->noise[1](p + 4 * done, n - done, x0 + done, y, f);
            return;
        }
        done = VecTone32<V>(p, n, nullptr, nullptr, f, Kind);
        (Kind == 0 ? plain->mono[1] : plain->sepia[1])(p + 4 * done, n - done, x0 + done, y, f);
    }
    template <uint32_t Bpp>
    static void TV(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y, const EFFFORMAT& f) {
        const uint32_t i = VecBits<V>(p, n, Bpp, f.mask[y % 3], 0);
        plain->tv[Bpp / 4](p + Bpp * i, n - i, x0 + i, y, f);
    }
    template <uint32_t Bpp>
    static void Negative(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y, const EFFFORMAT& f) {
        const uint32_t i = VecBits<V>(p, n, Bpp, 0, 1);
        plain->negative[Bpp / 4](p + Bpp * i, n - i, x0 + i, y, f);
    }
    template <uint32_t Bpp>
    static void Darken(uint8_t* p, uint32_t n, uint32_t x0, uint32_t y, const EFFFORMAT& f) {
        const uint32_t i = VecBits<V>(p, n, Bpp, f.halfMask >> 1, 2);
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
        return r;
    }
};
