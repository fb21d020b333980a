// The 3D devices of the display layer. Both run this code and differ only in their descriptors:
// stored render and stage states (answered back, starting at the platform's documented defaults),
// a stage-0 texture held by reference, stored transforms, material and viewport (no effect on
// pre-transformed vertices), and DrawPrimitive of exactly the quads the program makes.
#include <cmath>
#include <cstring>

#include "platform/display_raster.h"
#include "platform/display_records.h"

namespace {

// The calls that record do so before they check their arguments, so refused calls reach the
// recorder too. Null records nothing.
Display3DCallRecorder g_recorder = nullptr;

void Record(const char* call, uint32_t a = 0, uint32_t b = 0) {
    if (g_recorder) g_recorder(call, a, b);
}

// Comparing bits instead of values makes 0.0 and -0.0 different and lets a NaN match an exact copy
// of itself. 1.0f gives 0x3F800000.
uint32_t FloatBits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Clears both tables first, so a state not listed here reads back as 0. A device in this condition
// refuses to draw: alpha blending is off and the source factor is BLEND_ONE, which BlendMode
// answers with -1. The caller has to set the blend states before the first DrawPrimitive.
void SetDefaults(Display3DDevice* d) {
    std::memset(d->renderStates, 0, sizeof d->renderStates);
    uint32_t* rs = d->renderStates;
    rs[RS_TEXTUREPERSPECTIVE] = 1;
    rs[RS_ZENABLE] = 0;  // no depth buffer
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = SHADE_GOURAUD;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_LASTPIXEL] = 1;
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = CMP_LESSEQUAL;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    // The table holds 32-bit integers, so float states are stored as their bit patterns.
    rs[RS_FOGEND] = FloatBits(1.0f);
    rs[RS_FOGDENSITY] = FloatBits(1.0f);
    rs[RS_STENCILFAIL] = rs[RS_STENCILZFAIL] = rs[RS_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_STENCILMASK] = rs[RS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[RS_CLIPPING] = 1;
    rs[RS_LIGHTING] = 1;
    rs[RS_COLORVERTEX] = 1;
    rs[RS_LOCALVIEWER] = 1;
    rs[RS_DIFFUSEMATERIALSOURCE] = 1;
    rs[RS_SPECULARMATERIALSOURCE] = 2;
    std::memset(d->stageStates, 0, sizeof d->stageStates);
    uint32_t* ts = d->stageStates;
    ts[TSS_COLOROP] = TOP_MODULATE;
    ts[TSS_COLORARG1] = TA_TEXTURE;
    ts[TSS_COLORARG2] = TA_CURRENT;
    ts[TSS_ALPHAOP] = TOP_SELECTARG1;
    ts[TSS_ALPHAARG1] = TA_TEXTURE;
    ts[TSS_ALPHAARG2] = TA_CURRENT;
    ts[TSS_ADDRESS] = ts[TSS_ADDRESSU] = ts[TSS_ADDRESSV] = TADDRESS_WRAP;
    ts[TSS_MAGFILTER] = TFILTER_POINT;
    ts[TSS_MINFILTER] = TFILTER_POINT;
    ts[TSS_MIPFILTER] = TFILTER_MIPNONE;
    ts[TSS_MAXANISOTROPY] = 1;
    for (auto& m : d->transforms) {
        std::memset(m, 0, sizeof m);
        // Identity: these are the diagonal elements of a 4x4 matrix.
        m[0] = m[5] = m[10] = m[15] = 1.0f;
    }
}

// The blend states: 0 normal, 1 additive, -1 not drawable.
int BlendMode(const uint32_t* rs) {
    // The enable state must be exactly 1; another non-zero value is refused as well.
    if (rs[RS_ALPHABLENDENABLE] != 1 || rs[RS_SRCBLEND] != BLEND_SRCALPHA) return -1;
    if (rs[RS_DESTBLEND] == BLEND_INVSRCALPHA) return 0;
    if (rs[RS_DESTBLEND] == BLEND_ONE) return 1;
    return -1;
}

// Asked only when a texture is set. The one accepted setup multiplies the texture by the diffuse
// colour, takes alpha from the diffuse colour alone, samples the nearest texel and wraps. The
// defaults do not pass, because culling is on and the second colour argument is TA_CURRENT.
bool TexturedStatesDrawable(const Display3DDevice* d) {
    const uint32_t* rs = d->renderStates;
    const uint32_t* ts = d->stageStates;
    // An enabled alpha test is accepted only when its function lets each pixel pass, since then it
    // changes nothing.
    if (rs[RS_CULLMODE] != CULL_NONE || rs[RS_FILLMODE] != FILL_SOLID || rs[RS_SPECULARENABLE] || rs[RS_FOGENABLE] ||
        rs[RS_STENCILENABLE] || (rs[RS_ALPHATESTENABLE] && rs[RS_ALPHAFUNC] != CMP_ALWAYS))
        return false;
    return ts[TSS_COLOROP] == TOP_MODULATE && ts[TSS_COLORARG1] == TA_TEXTURE && ts[TSS_COLORARG2] == TA_DIFFUSE &&
           ts[TSS_ALPHAOP] == TOP_SELECTARG1 && ts[TSS_ALPHAARG1] == TA_DIFFUSE && ts[TSS_MAGFILTER] == TFILTER_POINT &&
           ts[TSS_MINFILTER] == TFILTER_POINT && ts[TSS_MIPFILTER] == TFILTER_MIPNONE && ts[TSS_TEXCOORDINDEX] == 0 &&
           ts[TSS_ADDRESSU] == TADDRESS_WRAP && ts[TSS_ADDRESSV] == TADDRESS_WRAP;
}

// Up to this size a float represents each whole number exactly, so a coordinate within it has not
// been rounded to a neighbour.
constexpr double kCoordLimit = 16777216.0;  // 2^24

// Accepts 12.0 and refuses 12.5, NaN and infinities. On a refusal the output is left as it was.
bool IntegerCoord(float f, int64_t* out) {
    if (!std::isfinite(f) || std::fabs(f) > kCoordLimit || std::floor(f) != f) return false;
    *out = static_cast<int64_t>(f);
    return true;
}

// A texture coordinate of the form (k + 1/2) / size: k, within 2^-10 of a texel.
bool TexelEdge(float f, int64_t size, int64_t* out) {
    if (!std::isfinite(f)) return false;
    // For size 256 and f = 0.251953125 the product is 64.5, so t and k are 64.
    const double t = static_cast<double>(f) * static_cast<double>(size) - 0.5;
    if (std::fabs(t) > kCoordLimit) return false;
    const double k = std::nearbyint(t);
    // The tolerance absorbs float rounding when the size is not a power of two, while a coordinate
    // that really falls between texels is refused.
    if (std::fabs(t - k) > 1.0 / 1024) return false;
    *out = static_cast<int64_t>(k);
    return true;
}

// Tells whether a vertex of the second triangle repeats one of the first. DrawPrimitive relies on
// it to see that six list vertices form a single quad.
bool SameCorner(const DisplayTLVertex& a, const DisplayTLVertex& b) {
    return FloatBits(a.x) == FloatBits(b.x) && FloatBits(a.y) == FloatBits(b.y) && FloatBits(a.rhw) == FloatBits(b.rhw) &&
           a.diffuse == b.diffuse && FloatBits(a.u) == FloatBits(b.u) && FloatBits(a.v) == FloatBits(b.v);
}

// One quad from its four corners: left-top, left-bottom, right-top, right-bottom.
bool ReadQuad(const DisplayTLVertex* const c[4], const DisplaySurfaceDesc* tex, RasterQuad* q) {
    // A RasterQuad carries one colour, so the corners must agree on it. Equal rhw values mean
    // there is no perspective, which makes the texture mapping linear across the quad.
    for (int i = 0; i < 4; ++i)
        if (std::isnan(c[i]->rhw) || c[i]->diffuse != c[0]->diffuse || FloatBits(c[i]->rhw) != FloatBits(c[0]->rhw))
            return false;
    // The corners must form an upright rectangle: the two left ones share x, the two right ones
    // share x, and the top and bottom pairs share y.
    if (FloatBits(c[0]->x) != FloatBits(c[1]->x) || FloatBits(c[2]->x) != FloatBits(c[3]->x) ||
        FloatBits(c[0]->y) != FloatBits(c[2]->y) || FloatBits(c[1]->y) != FloatBits(c[3]->y))
        return false;
    if (!IntegerCoord(c[0]->x, &q->left) || !IntegerCoord(c[2]->x, &q->right) || !IntegerCoord(c[0]->y, &q->top) ||
        !IntegerCoord(c[1]->y, &q->bottom))
        return false;
    q->diffuse = c[0]->diffuse;
    q->kLeft = q->kRight = q->kTop = q->kBottom = 0;
    // Without a texture the texture coordinates are not looked at, and the texel edges stay 0.
    if (!tex) return true;
    // The same pairing as for the positions: u may change only from left to right and v only from
    // top to bottom, so a rotated texture is refused.
    if (FloatBits(c[0]->u) != FloatBits(c[1]->u) || FloatBits(c[2]->u) != FloatBits(c[3]->u) ||
        FloatBits(c[0]->v) != FloatBits(c[2]->v) || FloatBits(c[1]->v) != FloatBits(c[3]->v))
        return false;
    return TexelEdge(c[0]->u, tex->dwWidth, &q->kLeft) && TexelEdge(c[2]->u, tex->dwWidth, &q->kRight) &&
           TexelEdge(c[0]->v, tex->dwHeight, &q->kTop) && TexelEdge(c[1]->v, tex->dwHeight, &q->kBottom);
}

}  // namespace

void Display3DSetCallRecorderForTest(Display3DCallRecorder recorder) { g_recorder = recorder; }

// Looks the GUID up in the driver's device list. The target only has to exist here; it is not
// kept, and each draw names its own.
int32_t Display3DDeviceCreate(DisplayObject* dd, const DisplayGuid& device, DisplaySurface* target,
                              Display3DDevice** out) {
    if (!out) return DISPLAYERR_INVALIDPARAMS;
    *out = nullptr;
    if (!dd || !target || !dd->driver) return DISPLAYERR_INVALIDOBJECT;
    for (const auto& d : dd->driver->devices) {
        if (d.guid == device) {
            if (d.bFailCreate) return DISPLAYERR_GENERIC;
            auto* dev = new Display3DDevice{};
            dev->owner = dd;
            // Points into the driver's device list, so that list must outlive the device.
            dev->desc = &d;
            SetDefaults(dev);
            *out = dev;
            return DISPLAY_OK;
        }
    }
    return DISPLAYERR_GENERIC;
}

// There is no reference count: one release ends the device and gives back its hold on the bound
// texture.
uint32_t Display3DDeviceRelease(Display3DDevice* device) {
    if (!device) return 0;
    if (device->texture) SurfaceRelease(device->texture);
    delete device;
    return 0;
}

const Display3DDeviceDesc* Display3DDeviceGetDesc(Display3DDevice* device) { return device ? device->desc : nullptr; }

int32_t Display3DDeviceGetCaps(Display3DDevice* device, uint32_t* devCaps) {
    if (!device || !devCaps) return DISPLAYERR_INVALIDPARAMS;
    // An armed fault fails the call before devCaps is written.
    if (DisplayTakeFault(DisplayGetFaults().nCapsFail)) return DISPLAYERR_GENERIC;
    *devCaps = device->desc->dwDevCaps;
    return DISPLAY_OK;
}

// Stores the value unchecked. Whether a combination of states can be drawn is decided only in
// DrawPrimitive, so states may be set in any order.
int32_t Display3DDeviceSetRenderState(Display3DDevice* device, uint32_t state, uint32_t value) {
    Record("SetRenderState", state, value);
    if (!device) return DISPLAYERR_INVALIDOBJECT;
    if (state >= DISPLAY_RENDER_STATES) return DISPLAYERR_INVALIDPARAMS;
    if (DisplayTakeFault(DisplayGetFaults().nStateFail)) return DISPLAYERR_GENERIC;
    device->renderStates[state] = value;
    return DISPLAY_OK;
}

int32_t Display3DDeviceGetRenderState(Display3DDevice* device, uint32_t state, uint32_t* value) {
    if (!device || !value) return DISPLAYERR_INVALIDOBJECT;
    if (state >= DISPLAY_RENDER_STATES) return DISPLAYERR_INVALIDPARAMS;
    // Reads have a fault counter separate from writes, so a test can fail either one alone.
    if (DisplayTakeFault(DisplayGetFaults().nStateReadFail)) return DISPLAYERR_GENERIC;
    *value = device->renderStates[state];
    return DISPLAY_OK;
}

int32_t Display3DDeviceSetTextureStageState(Display3DDevice* device, uint32_t stage, uint32_t type, uint32_t value) {
    Record("SetTextureStageState", type, value);
    if (!device) return DISPLAYERR_INVALIDOBJECT;
    // There is a single texture stage, so another stage number is refused.
    if (stage != 0 || type >= DISPLAY_STAGE_STATES) return DISPLAYERR_INVALIDPARAMS;
    device->stageStates[type] = value;
    return DISPLAY_OK;
}

int32_t Display3DDeviceGetTextureStageState(Display3DDevice* device, uint32_t stage, uint32_t type, uint32_t* value) {
    if (!device || !value) return DISPLAYERR_INVALIDOBJECT;
    if (stage != 0 || type >= DISPLAY_STAGE_STATES) return DISPLAYERR_INVALIDPARAMS;
    *value = device->stageStates[type];
    return DISPLAY_OK;
}

// The device holds one reference on its texture until another texture or null replaces it or the
// device is released. The caller may therefore drop its own reference while the texture is bound.
int32_t Display3DDeviceSetTexture(Display3DDevice* device, uint32_t stage, DisplaySurface* texture) {
    Record("SetTexture", stage, texture ? 1 : 0);
    if (!device) return DISPLAYERR_INVALIDOBJECT;
    if (stage != 0) return DISPLAYERR_INVALIDPARAMS;
    if (DisplayTakeFault(DisplayGetFaults().nSetTextureFail)) return DISPLAYERR_GENERIC;
    // Setting the bound texture again leaves its reference count alone.
    if (texture == device->texture) return DISPLAY_OK;
    if (texture) SurfaceAddRef(texture);
    if (device->texture) SurfaceRelease(device->texture);
    device->texture = texture;
    return DISPLAY_OK;
}

DisplaySurface* Display3DDeviceGetTexture(Display3DDevice* device) { return device ? device->texture : nullptr; }

int32_t Display3DDeviceSetTransform(Display3DDevice* device, uint32_t type, const float matrix[16]) {
    if (!device || !matrix) return DISPLAYERR_INVALIDOBJECT;
    if (type < TRANSFORM_WORLD || type > TRANSFORM_PROJECTION) return DISPLAYERR_INVALIDPARAMS;
    // Transform types count from 1 and the array from 0; the range check above keeps the index
    // inside it.
    std::memcpy(device->transforms[type - 1], matrix, sizeof device->transforms[0]);
    return DISPLAY_OK;
}

int32_t Display3DDeviceGetTransform(Display3DDevice* device, uint32_t type, float matrix[16]) {
    if (!device || !matrix) return DISPLAYERR_INVALIDOBJECT;
    if (type < TRANSFORM_WORLD || type > TRANSFORM_PROJECTION) return DISPLAYERR_INVALIDPARAMS;
    std::memcpy(matrix, device->transforms[type - 1], sizeof device->transforms[0]);
    return DISPLAY_OK;
}

int32_t Display3DDeviceSetMaterial(Display3DDevice* device, const DisplayMaterial& material) {
    if (!device) return DISPLAYERR_INVALIDOBJECT;
    device->material = material;
    return DISPLAY_OK;
}

int32_t Display3DDeviceSetViewport(Display3DDevice* device, const DisplayViewport& viewport) {
    if (!device) return DISPLAYERR_INVALIDOBJECT;
    device->viewport = viewport;
    return DISPLAY_OK;
}

int32_t Display3DDeviceBeginScene(Display3DDevice* device) {
    Record("BeginScene");
    if (!device) return DISPLAYERR_INVALIDOBJECT;
    if (DisplayTakeFault(DisplayGetFaults().nBeginSceneFail)) return DISPLAYERR_GENERIC;
    // DrawPrimitive does not consult this flag, so a draw outside a scene is not refused for that
    // reason.
    device->bInScene = true;
    return DISPLAY_OK;
}

int32_t Display3DDeviceEndScene(Display3DDevice* device) {
    Record("EndScene");
    if (!device) return DISPLAYERR_INVALIDOBJECT;
    device->bInScene = false;
    return DISPLAY_OK;
}

// Checks surfaces, faults, vertex layout and states in that order, turns the vertices into quads,
// and then writes straight into the target's pixels without a surface lock.
int32_t Display3DDeviceDrawPrimitive(Display3DDevice* device, DisplaySurface* target, uint32_t type, uint32_t format,
                                     const void* vertices, uint32_t count, uint32_t) {
    Record("DrawPrimitive", type, count);
    // Counted before the checks, so a refused draw also raises the change count.
    NoteSurfaceChange();
    if (!device || !target || !target->bits) return DISPLAYERR_INVALIDOBJECT;
    if (target->bLost) return DISPLAYERR_SURFACELOST;
    DisplayFaults& faults = DisplayGetFaults();
    if (DisplayTakeFault(faults.nDrawStillDrawing)) return DISPLAYERR_WASSTILLDRAWING;
    if (DisplayTakeFault(faults.nDrawFail)) return faults.hrDraw ? faults.hrDraw : DISPLAYERR_GENERIC;
    if (!vertices || format != VERTEXFORMAT_TLVERTEX) return DISPLAYERR_UNSUPPORTED;
    const bool list = type == PRIMTYPE_TRIANGLELIST;
    // A list needs six vertices per quad, a strip exactly four. A list of 12 is two quads; a list
    // of 9 or a strip of 6 is refused.
    if (!(list && count >= 6 && count % 6 == 0) && !(type == PRIMTYPE_TRIANGLESTRIP && count == 4))
        return DISPLAYERR_UNSUPPORTED;
    const int blend = BlendMode(device->renderStates);
    if (blend < 0) return DISPLAYERR_UNSUPPORTED;
    DisplaySurface* tex = device->texture;
    if (tex) {
        // Texels are used in the target's own pixel layout, so the two formats must be equal.
        if (!TexturedStatesDrawable(device) || !tex->bits || !(tex->desc.pixelFormat == target->desc.pixelFormat))
            return DISPLAYERR_UNSUPPORTED;
        if (tex->bLost) return DISPLAYERR_SURFACELOST;
    }
    // Every quad is read before any is drawn, so a refused batch draws nothing.
    const auto* v = static_cast<const DisplayTLVertex*>(vertices);
    const uint32_t quads = list ? count / 6 : 1;
    // Kept per thread, so its memory is reused from draw to draw; resize sets it to this batch's
    // count.
    thread_local std::vector<RasterQuad> read;
    read.resize(quads);
    for (uint32_t i = 0; i < quads; ++i) {
        const DisplayTLVertex* g = v + (list ? 6 * i : 0);
        // The second triangle of a list quad must repeat the right-top and left-bottom corners:
        // vertex 3 equals vertex 1 and vertex 4 equals vertex 2. Only vertex 5 is new, and it
        // takes the place that vertex 3 has in a strip.
        if (list && (!SameCorner(g[3], g[1]) || !SameCorner(g[4], g[2]))) return DISPLAYERR_UNSUPPORTED;
        const DisplayTLVertex* corners[4] = {&g[0], &g[1], &g[2], list ? &g[5] : &g[3]};
        if (!ReadQuad(corners, tex ? &tex->desc : nullptr, &read[i])) return DISPLAYERR_UNSUPPORTED;
    }
    const RasterTarget rt{target->bits, target->desc.lPitch, target->desc.dwWidth, target->desc.dwHeight,
                          PixelChannelsOf(target->desc.pixelFormat)};
    RasterTexture rtex{};
    if (tex) {
        // Keying needs both the flag on the texture and the render state; either one alone draws
        // the texture unkeyed.
        rtex = RasterTexture{tex->bits, tex->desc.lPitch, tex->desc.dwWidth, tex->desc.dwHeight,
                             tex->bColorKey && device->renderStates[RS_COLORKEYENABLE] != 0};
    }
    // Quads are drawn in the order given, so a later one blends over an earlier one where they
    // overlap.
    for (const RasterQuad& q : read) RasterDrawQuad(rt, tex ? &rtex : nullptr, q, blend == 1);
    return DISPLAY_OK;
}
