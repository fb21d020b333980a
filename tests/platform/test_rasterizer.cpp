// The textured device's rasterizer against the plain reference of tests/support, at the four
// display formats with a padded pitch: every byte of the target (padding included) must match.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/display_device.h"
#include "platform/display_raster.h"
#include "platform/pixel_rows.h"
#include "platform/qt_app.h"
#include "tests/support/raster_reference.h"

namespace {

// Draws textured and plain quads on the display device and compares the whole target, byte by
// byte, with independent results. Raster owns the device, a target and a colour-keyed texture of
// random pixels; its Check computes the expected bytes from the target as it stands, then draws
// and compares. AddQuad and Quad build the vertices the way the device expects them. Further tests
// compare with the keyed blit, the alpha rectangle, the plain row functions and Qt's painter. Each
// Raster resets and changes process-wide display settings, so only one may be alive at a time.
constexpr uint32_t kDepths[] = {16, 15, 24, 32};

class Raster {
public:
    // Format and padding are set before any surface is created, so that the surfaces take them up.
    // The padding makes a row longer than its pixels, which brings writes past the right edge into
    // the comparison.
    explicit Raster(uint32_t depth, uint32_t texW = 32, uint32_t texH = 32, uint32_t w = 70, uint32_t h = 50) {
        DisplayResetForTest();
        DisplaySetFormat(DisplayFormatForDepth(depth));
        DisplayGetSettings().dwPitchPadding = 12;
        format = DisplayFormatForDepth(depth);
        ch = PixelChannelsOf(format);
        EXPECT_EQ(DisplayObjectCreate(nullptr, &dd), DISPLAY_OK);
        EXPECT_EQ(SurfaceCreate(dd, w, h, SURFCAPS_SYSTEMMEMORY, 0, &target), DISPLAY_OK);
        EXPECT_EQ(SurfaceCreate(dd, texW, texH, SURFCAPS_TEXTURE | SURFCAPS_VIDEOMEMORY, 0, &tex), DISPLAY_OK);
        // Fill writes some texels as 0, and these are the ones the colour key leaves out.
        SurfaceSetColorKey(tex, true);
        EXPECT_EQ(Display3DDeviceCreate(dd, DISPLAY_TEXTURED_DEVICE_GUID, target, &dev), DISPLAY_OK);
        // Fixed seeds give the same pixels in every run, so a failure can be repeated.
        Fill(target, false, 1);
        Fill(tex, true, 2);
        ProgramStates(false);
    }
    ~Raster() {
        // Released in the reverse order of creation: the device before the surfaces it uses, and
        // the display object after them.
        Display3DDeviceRelease(dev);
        SurfaceRelease(tex);
        SurfaceRelease(target);
        DisplayObjectRelease(dd);
        DisplayResetForTest();
    }
    // Random pixels; texels within the channel masks with some keyed ones.
    void Fill(DisplaySurface* s, bool texels, uint32_t seed) {
        std::mt19937 rng(seed);
        DisplaySurfaceDesc d;
        SurfaceGetDesc(s, &d);
        for (uint32_t y = 0; y < d.dwHeight; ++y)
            for (uint32_t x = 0; x < d.dwWidth; ++x) {
                uint32_t v = rng();
                // About one texel in eight becomes 0, the key; the others keep only channel bits.
                // Target pixels take the raw random value, so bits outside the channels are random
                // as well and their handling is compared too.
                if (texels) v = (rng() % 8 == 0) ? 0 : (v & ch.rgbMask);
                PixelWrite(SurfaceBits(s) + y * d.lPitch + x * ch.bpp, ch.bpp, v);
            }
    }
    // Sets every state the refusal test changes, so calling it again is enough to undo such a
    // change. Colour is texel times diffuse, while alpha comes from the diffuse colour alone, so a
    // texel is either keyed out or blended at the quad's alpha.
    void ProgramStates(bool additive) {
        Display3DDeviceSetRenderState(dev, RS_ALPHABLENDENABLE, 1);
        Display3DDeviceSetRenderState(dev, RS_SRCBLEND, BLEND_SRCALPHA);
        Display3DDeviceSetRenderState(dev, RS_DESTBLEND, additive ? BLEND_ONE : BLEND_INVSRCALPHA);
        Display3DDeviceSetRenderState(dev, RS_ALPHATESTENABLE, 1);
        Display3DDeviceSetRenderState(dev, RS_ALPHAFUNC, CMP_ALWAYS);
        Display3DDeviceSetRenderState(dev, RS_COLORKEYENABLE, 1);
        Display3DDeviceSetRenderState(dev, RS_CULLMODE, CULL_NONE);
        Display3DDeviceSetTextureStageState(dev, 0, TSS_COLOROP, TOP_MODULATE);
        Display3DDeviceSetTextureStageState(dev, 0, TSS_COLORARG1, TA_TEXTURE);
        Display3DDeviceSetTextureStageState(dev, 0, TSS_COLORARG2, TA_DIFFUSE);
        Display3DDeviceSetTextureStageState(dev, 0, TSS_ALPHAOP, TOP_SELECTARG1);
        Display3DDeviceSetTextureStageState(dev, 0, TSS_ALPHAARG1, TA_DIFFUSE);
        Display3DDeviceSetTextureStageState(dev, 0, TSS_MINFILTER, TFILTER_POINT);
        Display3DDeviceSetTextureStageState(dev, 0, TSS_MAGFILTER, TFILTER_POINT);
        // Remembered because Expected must give the reference the same blend that the device has
        // been set to.
        m_additive = additive;
    }
    DisplaySurfaceDesc Desc(DisplaySurface* s) const {
        DisplaySurfaceDesc d;
        SurfaceGetDesc(s, &d);
        return d;
    }
    std::vector<uint8_t> Bytes(DisplaySurface* s) const {
        const auto d = Desc(s);
        // Pitch times height takes in the padding of each row. The product is formed in size_t, so
        // it cannot wrap at 32 bits.
        return std::vector<uint8_t>(SurfaceBits(s), SurfaceBits(s) + static_cast<size_t>(d.lPitch) * d.dwHeight);
    }
    // The target drawn by the reference, from the current bytes.
    std::vector<uint8_t> Expected(const std::vector<DisplayTLVertex>& v, uint32_t type, bool textured) {
        // The reference draws on a copy of the current target, so this has to run before the
        // device draws.
        std::vector<uint8_t> out = Bytes(target);
        const auto td = Desc(target), xd = Desc(tex);
        const RefTarget rt{out.data(), td.lPitch, td.dwWidth, td.dwHeight, format};
        const RefTexture rx{SurfaceBits(tex), xd.lPitch, xd.dwWidth, xd.dwHeight, true};
        ReferenceDrawQuads(rt, textured ? &rx : nullptr, v.data(), type, static_cast<uint32_t>(v.size()), m_additive);
        return out;
    }
    int32_t Draw(const std::vector<DisplayTLVertex>& v, uint32_t type = PRIMTYPE_TRIANGLELIST, uint32_t fvf = VERTEXFORMAT_TLVERTEX) {
        return Display3DDeviceDrawPrimitive(dev, target, type, fvf, v.data(), static_cast<uint32_t>(v.size()), 0);
    }
    // Draws and compares with the reference; answers the device's result.
    void Check(const std::vector<DisplayTLVertex>& v, uint32_t type = PRIMTYPE_TRIANGLELIST, bool textured = true) {
        // The texture is bound first, the expectation is taken next and only then does the device
        // draw. The target is not restored afterwards, so successive checks pile up and each
        // starts from the result of the one before. A failed assertion leaves only this method,
        // and the calling test goes on.
        Display3DDeviceSetTexture(dev, 0, textured ? tex : nullptr);
        const std::vector<uint8_t> expect = Expected(v, type, textured);
        ASSERT_EQ(Draw(v, type), DISPLAY_OK);
        ASSERT_EQ(Bytes(target), expect);
    }

    DisplayPixelFormat format{};
    PixelChannels ch{};
    DisplayObject* dd = nullptr;
    DisplaySurface* target = nullptr;
    DisplaySurface* tex = nullptr;
    Display3DDevice* dev = nullptr;
    bool m_additive = false;
};

// The program's quad: destination (l, t, r, b), source (sl, st, sr, sb) of a w x h texture.
void AddQuad(std::vector<DisplayTLVertex>& v, int64_t l, int64_t t, int64_t r, int64_t b, int64_t sl, int64_t st,
             int64_t sr, int64_t sb, int64_t w, int64_t h, uint32_t diffuse, bool strip = false) {
    // A texture coordinate names the centre of texel k: texel 3 of 32 gives 3.5 / 32. Coordinates
    // k below 0 or from size upwards are allowed and reach the wrap.
    auto u = [&](int64_t k, int64_t size) { return (static_cast<float>(k) + 0.5f) / static_cast<float>(size); };
    auto vtx = [&](int64_t x, int64_t y, float uu, float vv) {
        return DisplayTLVertex{static_cast<float>(x), static_cast<float>(y), 1.0f, 1.0f, diffuse, 0, uu, vv};
    };
    const DisplayTLVertex lt = vtx(l, t, u(sl, w), u(st, h)), lb = vtx(l, b, u(sl, w), u(sb, h));
    const DisplayTLVertex rt = vtx(r, t, u(sr, w), u(st, h)), rb = vtx(r, b, u(sr, w), u(sb, h));
    // In the list form, indices 0, 1 and 3 are the left edge, 2 and 4 are both the right top
    // corner, and 5 is the right bottom corner. The refusal test relies on this order when it
    // changes single vertices.
    if (strip) v.insert(v.end(), {lt, lb, rt, rb});
    else v.insert(v.end(), {lt, lb, rt, lb, rt, rb});
}

std::vector<DisplayTLVertex> Quad(int64_t l, int64_t t, int64_t r, int64_t b, int64_t sl, int64_t st, int64_t sr,
                                  int64_t sb, uint32_t diffuse = 0xFFFFFFFF, int64_t w = 32, int64_t h = 32) {
    std::vector<DisplayTLVertex> v;
    AddQuad(v, l, t, r, b, sl, st, sr, sb, w, h, diffuse);
    return v;
}

TEST(Rasterizer, UnscaledOpaqueQuadIsTheKeyedBlit) {
    for (uint32_t depth : kDepths) {
        SCOPED_TRACE(depth);
        Raster r(depth);
        const std::vector<uint8_t> before = r.Bytes(r.target);
        // Source and destination are both 24 by 20, the diffuse colour is opaque white, so each
        // pixel either takes its texel unchanged or, at a keyed texel, keeps its old value.
        r.Check(Quad(5, 7, 29, 27, 3, 4, 27, 24));
        // The same rectangle as a keyed blit onto the same start.
        std::vector<uint8_t> drawn = r.Bytes(r.target);
        // Puts the original target back, padding included, so that the blit starts from the same
        // bytes as the quad did.
        std::memcpy(SurfaceBits(r.target), before.data(), before.size());
        const DisplayRect dst{5, 7, 29, 27}, src{3, 4, 27, 24};
        ASSERT_EQ(SurfaceBlt(r.target, &dst, r.tex, &src, BLTOPT_KEYSRC), DISPLAY_OK);
        EXPECT_EQ(r.Bytes(r.target), drawn);
    }
}

TEST(Rasterizer, AlphaAdditiveAndModulationEqualTheReference) {
    struct Case {
        uint32_t diffuse;
        bool additive;
    };
    // The alphas sit at both ends and around the middle (0, 1, 127, 128, 254, 255), where rounding
    // is most likely to differ. The coloured entries bring in modulation, and opaque black must
    // still honour the key.
    const Case cases[] = {{0x01FFFFFF, false}, {0x7FFFFFFF, false}, {0x80FFFFFF, false}, {0xFEFFFFFF, false},
                          {0x40FFFFFF, true},  {0xFFFFFFFF, true},  {0x80FF4020, false}, {0xFF000000, false},
                          {0xFF204080, true},  {0x00FFFFFF, false}, {0x00FFFFFF, true}};
    for (uint32_t depth : kDepths)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << " " << std::hex << c.diffuse << " " << c.additive);
            Raster r(depth);
            r.ProgramStates(c.additive);
            const std::vector<uint8_t> before = r.Bytes(r.target);
            // The whole 32 by 32 texture is drawn at its own size, so a difference here comes from
            // blending and not from sampling.
            r.Check(Quad(2, 3, 34, 35, 0, 0, 32, 32, c.diffuse));
            if ((c.diffuse >> 24) == 0) {
                EXPECT_EQ(r.Bytes(r.target), before);  // alpha 0 leaves the target untouched
            }
        }
}

TEST(Rasterizer, ScaledQuadsSampleByTheTexelCentreRule) {
    struct Case {
        int64_t dw, sw;
    };
    // Enlarged 2, 5 and 3 times, then reduced from 24 to 16. The target below is 90 wide and high
    // because the largest quad ends at 82; nothing is clipped in this test.
    const Case cases[] = {{32, 16}, {80, 16}, {48, 16}, {16, 24}};
    for (uint32_t depth : kDepths)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << " " << c.sw << "->" << c.dw);
            Raster r(depth, 32, 32, 90, 90);
            r.Check(Quad(1, 2, 1 + c.dw, 2 + c.dw, 4, 5, 4 + c.sw, 5 + c.sw));
            // The formula itself: the first column shows the left texel; the integer form.
            for (int64_t i = 0; i < c.dw; ++i)
                EXPECT_EQ(RasterTexelIndex(4, 4 + c.sw, c.dw, i, 32), ReferenceTexel(4, 4 + c.sw, c.dw, i, 32));
        }
    // The last column of a magnified quad samples one texel past its source rectangle.
    EXPECT_EQ(RasterTexelIndex(0, 16, 32, 31, 256), 16);
    // The edges carry texel positions 0.5 and 16.5 over 32 pixels, half a texel per column. Column
    // 0 is at 0.5 and gives texel 0; column 31 is at 0.5 + 15.5 = 16.0 and so gives texel 16, one
    // past the last.
    EXPECT_EQ(RasterTexelIndex(0, 16, 32, 0, 256), 0);
    EXPECT_EQ(RasterTexelIndex(0, 16, 16, 15, 256), 15);  // unscaled: texel for texel
    // 256 -> 100 minified on a whole texture.
    for (uint32_t depth : kDepths) {
        // Needs a larger texture and target than the defaults: 100 pixels step through all 256
        // texels at 2.56 texels each.
        Raster r(depth, 256, 256, 120, 120);
        r.Check(Quad(3, 3, 103, 103, 0, 0, 256, 256, 0xFFFFFFFF, 256, 256));
    }
}

TEST(Rasterizer, ClippingKeepsSamplingRelativeToTheUnclippedEdges) {
    struct Case {
        int64_t l, t, r, b;
    };
    // On the 70 by 50 target the first four quads cross one edge each, the next two lie wholly
    // outside, and the last two span far more than the target. With the left edge at -10 the first
    // visible column is the quad's column 10 and must show texel 10, not texel 0. A quad that is
    // entirely outside still has to return DISPLAY_OK.
    const Case cases[] = {{-10, 5, 22, 37}, {5, -9, 37, 23}, {50, 5, 82, 37}, {5, 30, 37, 62},
                          {100, 100, 132, 132}, {-40, -40, -8, -8}, {-32768, -32768, 32767, 32767}, {-32768, 4, 60, 32767}};
    for (uint32_t depth : kDepths)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << " " << c.l << "," << c.t);
            Raster r(depth);
            r.Check(Quad(c.l, c.t, c.r, c.b, 0, 0, 32, 32));                 // unscaled where 32 wide
            r.Check(Quad(c.l, c.t, c.r, c.b, 2, 3, 19, 29, 0x90FFFFFF));      // scaled and blended
        }
}

TEST(Rasterizer, MirroredWrappedStripsListsAndOrder) {
    for (uint32_t depth : kDepths) {
        SCOPED_TRACE(depth);
        Raster r(depth);
        // The left edge starts at 32.5 texels, which wraps to texel 0; the next columns go on with
        // 31, 30 and so forth down to 1.
        r.Check(Quad(4, 4, 36, 36, 32, 0, 0, 32));            // u decreasing with x
        // 64 columns run from texel 20 to 83 at one texel per pixel, so the row of 32 is left and
        // entered again twice.
        r.Check(Quad(0, 0, 64, 40, 20, 10, 84, 50));           // u and v beyond 1: wrap
        r.Check(Quad(3, 1, 30, 44, 31, 31, -5, 2, 0xC0FFFFFF)); // mirrored, scaled, blended
        // A strip of 4 and a list of 6 of the same quad give the same pixels.
        std::vector<DisplayTLVertex> strip, list;
        AddQuad(strip, 6, 5, 40, 33, 1, 2, 30, 31, 32, 32, 0xA0FF80FF, true);
        AddQuad(list, 6, 5, 40, 33, 1, 2, 30, 31, 32, 32, 0xA0FF80FF, false);
        const std::vector<uint8_t> before = r.Bytes(r.target);
        r.Check(strip, PRIMTYPE_TRIANGLESTRIP);
        const std::vector<uint8_t> byStrip = r.Bytes(r.target);
        // The list must start from the same target as the strip, because blending depends on what
        // is already there.
        std::memcpy(SurfaceBits(r.target), before.data(), before.size());
        r.Check(list);
        EXPECT_EQ(r.Bytes(r.target), byStrip);
        // Three overlapping quads in one list are drawn in order.
        std::vector<DisplayTLVertex> three;
        // The second quad is half transparent and lies over part of the first, so a changed order
        // or a merged draw would alter the overlap.
        AddQuad(three, 0, 0, 30, 30, 0, 0, 32, 32, 32, 32, 0xFFFFFFFF);
        AddQuad(three, 10, 10, 40, 40, 5, 5, 20, 20, 32, 32, 0x80FFFFFF);
        AddQuad(three, 20, 20, 50, 45, 0, 0, 30, 25, 32, 32, 0xFF8080FF);
        r.Check(three);
    }
}

TEST(Rasterizer, RandomProgramQuadsEqualTheReference) {
    std::mt19937 rng(7);
    for (uint32_t depth : kDepths) {
        SCOPED_TRACE(depth);
        // The texture is wider than high, so mixing up its two sizes would show.
        Raster r(depth, 64, 32, 90, 70);
        for (int n = 0; n < 2000; ++n) {
            // Both ends are included: pick(1, 80) can give any of 80 values. Destination sizes
            // start at 1 and are never empty, while source spans may be zero or negative, which
            // gives a constant or a mirrored quad.
            auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
            const int l = pick(-40, 100), t = pick(-40, 80);
            const int sl = pick(-10, 70), st = pick(-10, 40);
            // A third of the quads are forced to full alpha and half of them to white, since
            // purely random values would seldom hit the opaque and unmodulated cases.
            const uint32_t alpha = (rng() % 3 == 0) ? 255 : rng() % 256;
            const uint32_t colour = (rng() % 2) ? 0xFFFFFF : (rng() & 0xFFFFFF);
            r.ProgramStates(rng() % 5 == 0);
            r.Check(Quad(l, t, l + pick(1, 80), t + pick(1, 60), sl, st, sl + pick(-40, 80), st + pick(-30, 50),
                         alpha << 24 | colour, 64, 32));
        }
    }
}

TEST(Rasterizer, VectorRowsEqualThePlainRows) {
    std::mt19937 rng(11);
    for (uint32_t depth : kDepths) {
        const PixelChannels ch = PixelChannelsOf(DisplayFormatForDepth(depth));
        // Widths up to 67 leave every possible remainder for blocks of up to 64 pixels, so the
        // handling of row ends is covered along with the full blocks.
        for (size_t width = 1; width <= 67; ++width)
            for (int variant = 0; variant < 6; ++variant) {
                std::vector<uint8_t> tex(width * ch.bpp), a(width * ch.bpp);
                for (size_t i = 0; i < width; ++i) {
                    // About a fifth of the texels are 0, the keyed value. The others are not
                    // masked to the channels, so stray bits go through both versions too.
                    PixelWrite(tex.data() + i * ch.bpp, ch.bpp, rng() % 5 == 0 ? 0 : rng());
                    PixelWrite(a.data() + i * ch.bpp, ch.bpp, rng());
                }
                std::vector<uint8_t> b = a;
                const uint32_t diffuse = variant == 0 ? 0xFFFFFFFF : rng();
                // Odd variants are additive. Only variant 3 turns the key off, so unkeyed rows are
                // compared in additive mode alone.
                const bool additive = variant % 2, keyed = variant != 3;
                RowBlendTexels(a.data(), tex.data(), width, ch, diffuse, additive, keyed);
                RowBlendTexelsPlain(b.data(), tex.data(), width, ch, diffuse, additive, keyed);
                ASSERT_EQ(a, b) << depth << " width " << width << " variant " << variant;
                // Both rows have just been found equal, so the solid blend can go on from them
                // without new data.
                RowBlendSolid(a.data(), width, ch, diffuse, additive);
                RowBlendSolidPlain(b.data(), width, ch, diffuse, additive);
                ASSERT_EQ(a, b) << depth << " solid, width " << width << " variant " << variant;
            }
    }
}

TEST(Rasterizer, RefusedShapesDrawNothing) {
    Raster r(32);
    Display3DDeviceSetTexture(r.dev, 0, r.tex);
    const std::vector<uint8_t> before = r.Bytes(r.target);
    // A refusal must return DISPLAYERR_UNSUPPORTED and leave every byte of the target as it was.
    // That is why one copy taken at the start serves all the calls.
    auto refused = [&](std::vector<DisplayTLVertex> v, const char* what, uint32_t type = PRIMTYPE_TRIANGLELIST,
                       uint32_t fvf = VERTEXFORMAT_TLVERTEX) {
        EXPECT_EQ(r.Draw(v, type, fvf), DISPLAYERR_UNSUPPORTED) << what;
        EXPECT_EQ(r.Bytes(r.target), before) << what;
    };
    const std::vector<DisplayTLVertex> good = Quad(2, 2, 20, 20, 0, 0, 18, 18);
    // Changes a fresh copy each time, so every case has just the one defect it names.
    auto with = [&](auto change) {
        std::vector<DisplayTLVertex> v = good;
        change(v);
        return v;
    };
    refused(with([](auto& v) { v[5].x += 3; }), "not a rectangle");
    // Both copies of the right top corner change together; the two triangles still agree on it,
    // and only the colour differs between corners.
    refused(with([](auto& v) { v[2].diffuse = 0xFF00FF00; v[4].diffuse = 0xFF00FF00; }), "two colours");
    refused(with([](auto& v) { v[0].rhw = 0.5f; }), "two rhw");
    // The whole left edge moves, so the shape stays a rectangle and only the fractional position
    // is left to refuse.
    refused(with([](auto& v) { v[0].x = v[1].x = v[3].x = 2.5f; }), "x = 0.5");
    refused(with([](auto& v) { v[0].u = v[1].u = v[3].u = 0.3f / 32; }), "u not (k + 1/2) / W");
    // NaN compares false with every number, so a check that only asks for too small or too large
    // would let it pass.
    refused(with([](auto& v) { v[0].x = v[1].x = v[3].x = NAN; }), "NaN");
    refused(with([](auto& v) { v[2].v = v[4].v = NAN; }), "NaN texture coordinate");
    // A list holds six vertices per quad, so neither 5 nor 7 makes a whole number of quads.
    refused(std::vector<DisplayTLVertex>(good.begin(), good.begin() + 5), "5 vertices");
    refused(with([](auto& v) { v.push_back(v[0]); }), "7 vertices");
    refused(good, "format 0x144", PRIMTYPE_TRIANGLELIST, 0x144);
    refused(good, "type 6", 6);
    Display3DDeviceSetTextureStageState(r.dev, 0, TSS_MAGFILTER, TFILTER_LINEAR);
    refused(good, "linear filter");
    // States stay set on the device, so each one is put back before the next is tried; otherwise
    // the earlier state could cause the refusal.
    r.ProgramStates(false);
    Display3DDeviceSetRenderState(r.dev, RS_CULLMODE, CULL_CCW);
    refused(good, "culling");
    r.ProgramStates(false);
    Display3DDeviceSetRenderState(r.dev, RS_DESTBLEND, BLEND_ZERO);
    refused(good, "another blend");
    r.ProgramStates(false);
    // A texture of another format.
    DisplaySurface* other = nullptr;
    // The device and target use the 32-bit format and this texture the 16-bit one.
    ASSERT_EQ(SurfaceCreateWithFormat(r.dd, 32, 32, SURFCAPS_TEXTURE, DisplayFormatForDepth(16), &other), DISPLAY_OK);
    Display3DDeviceSetTexture(r.dev, 0, other);
    refused(good, "texture of another format");
    // Unbound before the release, so that the device is not left with a texture the test has given
    // up.
    Display3DDeviceSetTexture(r.dev, 0, nullptr);
    SurfaceRelease(other);
}

TEST(Rasterizer, UntexturedQuadIsTheAlphaRectangle) {
    for (uint32_t depth : kDepths)
        for (uint32_t argb : {0xFF000000u, 0x80123456u, 0x01FFFFFFu, 0xFE808080u}) {
            Raster r(depth);
            std::vector<DisplayTLVertex> v;
            // The rectangle starts 3 pixels left of the target and ends 10 rows below it, so the
            // comparison with the alpha rectangle includes clipping.
            AddQuad(v, -3, 4, 40, 60, 0, 0, 0, 0, 32, 32, argb, true);
            // AddQuad has written texel centres; without a texture the coordinates are set to
            // plain zeros instead.
            for (auto& x : v) x.u = x.v = 0;
            const std::vector<uint8_t> before = r.Bytes(r.target);
            r.Check(v, PRIMTYPE_TRIANGLESTRIP, false);
            const std::vector<uint8_t> quad = r.Bytes(r.target);
            std::memcpy(SurfaceBits(r.target), before.data(), before.size());
            const DisplayRect rc{-3, 4, 40, 60};
            SurfaceAlphaRect(r.target, &rc, argb);
            EXPECT_EQ(r.Bytes(r.target), quad) << depth << " " << std::hex << argb;
        }
}

// Independent checks through Qt's own blending at 32 bits: a filled rectangle, and a translucent
// texture drawn with an opacity, whose black is masked off.
TEST(Rasterizer, QtBlendingAgreesWithinOne) {
    QtEnsureApplication();
    Raster r(32, 32, 32, 64, 48);
    auto image = [&](DisplaySurface* s) {
        const auto d = r.Desc(s);
        QImage img(static_cast<int>(d.dwWidth), static_cast<int>(d.dwHeight), QImage::Format_RGB32);
        // Copied row by row because the surface's padded pitch differs from the row length of the
        // image.
        for (uint32_t y = 0; y < d.dwHeight; ++y)
            std::memcpy(img.scanLine(static_cast<int>(y)), SurfaceBits(s) + y * d.lPitch, d.dwWidth * 4);
        return img;
    };
    auto near = [&](const QImage& a, const QImage& b) {
        // Returns the largest difference found in any colour channel; alpha is not compared.
        int worst = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q))});
            }
        return worst;
    };
    for (uint32_t argb : {0x80123456u, 0x40FFFFFFu, 0xC0808000u}) {
        r.Fill(r.target, true, 5);
        QImage expect = image(r.target);
        {
            QPainter p(&expect);
            // QRect takes width and height, so 40 by 30 here is the same area as the quad's edges
            // 3, 5, 43 and 35 below.
            p.fillRect(QRect(3, 5, 40, 30), QColor(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24));
        }
        std::vector<DisplayTLVertex> v;
        AddQuad(v, 3, 5, 43, 35, 0, 0, 0, 0, 32, 32, argb, true);
        Display3DDeviceSetTexture(r.dev, 0, nullptr);
        ASSERT_EQ(r.Draw(v, PRIMTYPE_TRIANGLESTRIP), DISPLAY_OK);
        // One step of tolerance, as the two sides may round the blend differently.
        EXPECT_LE(near(image(r.target), expect), 1) << std::hex << argb;
    }
    // Qt keeps the opacity as a step of 1/256; these levels are whole steps of both.
    for (uint32_t alpha : {64u, 128u, 255u}) {
        r.Fill(r.target, true, 6);
        QImage expect = image(r.target);
        // The conversion makes every texel opaque; the loop then clears the black ones to
        // transparent, so Qt skips the same texels as the colour key.
        QImage texels = image(r.tex).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < texels.height(); ++y)
            for (int x = 0; x < texels.width(); ++x)
                if ((texels.pixel(x, y) & 0xFFFFFF) == 0) texels.setPixel(x, y, 0);  // the key, masked off
        {
            QPainter p(&expect);
            p.setOpacity(alpha / 255.0);
            p.drawImage(QPoint(7, 9), texels);
        }
        Display3DDeviceSetTexture(r.dev, 0, r.tex);
        // Drawn at its own size from the point used for drawImage, so sampling plays no part and
        // only the blending is compared.
        ASSERT_EQ(r.Draw(Quad(7, 9, 39, 41, 0, 0, 32, 32, alpha << 24 | 0xFFFFFF)), DISPLAY_OK);
        EXPECT_LE(near(image(r.target), expect), 1) << alpha;
    }
}

}  // namespace
