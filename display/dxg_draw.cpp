// The Direct3D half of the framework's drawing: cached render states, the stage-0 texture,
// batches of textured quads, filled rectangles, and the texture coordinates of a quad.
#include <cmath>

#include "display/dxg.h"

// Last known value of each render state below 256, which lets Dxg_SetRenderState skip device calls
// that would change nothing. It describes one particular device, so it has to be read again once a
// new one is created.
uint32_t g_RenderStateCache[256];
// The surface last bound to stage 0 with success, compared by pointer only. It is cleared when the
// objects are destroyed or rebuilt, since a stale match would suppress the first bind on the new
// device.
DisplaySurface* g_lpCurrentTexture = nullptr;

namespace {

void SetStage(uint32_t dwType, uint32_t dwValue) { Display3DDeviceSetTextureStageState(g_lpD3DDevice, 0, dwType, dwValue); }

// Writes position and texture coordinates only; depth, rhw and colours stay as the caller left
// them.
void SetVertex(DXGVERTEX& v, float x, float y, float u, float t) {
    v.x = x;
    v.y = y;
    v.u = u;
    v.v = t;
}

}  // namespace

void Dxg_SetRenderState(uint32_t dwState, uint32_t dwValue) {
    if (!g_lpD3DDevice) return;
    // States outside the table go to the device on each call and are never cached.
    if (dwState >= 256) {
        Display3DDeviceSetRenderState(g_lpD3DDevice, dwState, dwValue);
        return;
    }
    if (g_RenderStateCache[dwState] == dwValue) return;
    if (Display3DDeviceSetRenderState(g_lpD3DDevice, dwState, dwValue) >= 0) {
        g_RenderStateCache[dwState] = dwValue;
        return;
    }
    // The device refused the value, so the cache takes what the device reports instead. If that
    // read fails too, the old entry stays.
    uint32_t now;
    if (Display3DDeviceGetRenderState(g_lpD3DDevice, dwState, &now) >= 0) g_RenderStateCache[dwState] = now;
}

// Reads back states 0 to 255. An entry whose read fails keeps its earlier value.
void Dxg_RefreshRenderStateCache() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v;
        if (Display3DDeviceGetRenderState(g_lpD3DDevice, i, &v) >= 0) g_RenderStateCache[i] = v;
    }
}

HRESULT32 Dxg_SetTexture(DisplaySurface* lpSurface) {
    if (!g_lpD3DDevice) {
        g_lpCurrentTexture = nullptr;
        return 0;
    }
    if (lpSurface == g_lpCurrentTexture) return 0;
    if (lpSurface) {
        HRESULT32 hr = SurfaceIsLost(lpSurface);
        if (hr < 0) {
            // A lost surface is reported and replaced by no texture, so the call can succeed with
            // nothing bound. Dxg_DrawPrimitives therefore checks g_lpCurrentTexture as well as the
            // result.
            Dxg_GetAppHooks().lpfnCheckResult(hr, "IsLost");
            lpSurface = nullptr;
        }
    }
    HRESULT32 hr = Display3DDeviceSetTexture(g_lpD3DDevice, 0, lpSurface);
    // Updated on success only, so a failed bind is tried again by the next call.
    if (hr >= 0) g_lpCurrentTexture = lpSurface;
    return hr;
}

// Builds a left-handed perspective matrix for row vectors that maps depth fNear to 0 and fFar to
// 1. With near 1 and far 100, q is 100/99: depth 1 gives q - q = 0, and depth 100 gives (100q - q)
// / 100 = 1. fAspect multiplies the x scale, so it is height over width. fNear and fFar must
// differ, and fFov must not be 0.
void Dxg_SetProjectionMatrix(float m[16], float fFov, float fAspect, float fNear, float fFar) {
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    const float c = std::cos(fFov / 2) / std::sin(fFov / 2);
    const float q = fFar / (fFar - fNear);
    m[0] = fAspect * c;
    m[5] = c;
    m[10] = q;
    m[11] = 1.0f;
    m[14] = -q * fNear;
}

void Dxg_InitDeviceStates() {
    float proj[16];
    Dxg_SetProjectionMatrix(proj, 1.57079632679f, 1.0f, 1.0f, 100.0f);
    Display3DDeviceSetTransform(g_lpD3DDevice, TRANSFORM_PROJECTION, proj);
    DisplayMaterial mtrl{};
    for (int i = 0; i < 4; ++i) mtrl.diffuse[i] = mtrl.ambient[i] = 1.0f;
    Display3DDeviceSetMaterial(g_lpD3DDevice, mtrl);
    // Colour is texture times vertex colour, while alpha comes from the texture alone until
    // Dxg_DrawPrimitives switches it to the vertex alpha.
    SetStage(TSS_COLORARG1, TA_TEXTURE);
    SetStage(TSS_COLORARG2, TA_DIFFUSE);
    SetStage(TSS_COLOROP, TOP_MODULATE);
    SetStage(TSS_ALPHAOP, TOP_SELECTARG1);
    SetStage(TSS_ALPHAARG1, TA_TEXTURE);
    SetStage(TSS_ALPHAARG2, TA_DIFFUSE);
    SetStage(TSS_MINFILTER, TFILTER_LINEAR);
    SetStage(TSS_MAGFILTER, TFILTER_LINEAR);
    Dxg_SetRenderState(RS_DITHERENABLE, 0);
    Dxg_SetRenderState(RS_LIGHTING, 1);
    // Done last, so that the cache holds what this device really has before later calls rely on
    // it.
    Dxg_RefreshRenderStateCache();
}

// Can also run with no device, as after a failed build: the texture pointer is cleared and each
// state call returns at once.
void Dxg_ResetRenderStates() {
    Dxg_SetTexture(nullptr);
    Dxg_SetRenderState(RS_ALPHABLENDENABLE, 1);
    Dxg_SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    Dxg_SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    Dxg_SetRenderState(RS_ALPHATESTENABLE, 1);
    Dxg_SetRenderState(RS_ALPHAFUNC, CMP_ALWAYS);
    Dxg_SetRenderState(RS_CULLMODE, CULL_NONE);
}

// Draws each item with its own texture in a single scene. The weight of the source is its alpha:
// at one half, a texel of 200 over 100 gives about 150 normally and about 200 when additive, where
// the background keeps its full weight. The states set here stay in force afterwards.
void Dxg_DrawPrimitives(const DXGPRIMITEM* lpItems, uint32_t dwCount, int32_t bAdditive) {
    if (!g_lpD3DDevice || !lpItems || dwCount == 0) return;
    if (Display3DDeviceBeginScene(g_lpD3DDevice) < 0) return;
    Dxg_SetRenderState(RS_ALPHABLENDENABLE, 1);
    Dxg_SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    Dxg_SetRenderState(RS_DESTBLEND, bAdditive ? BLEND_ONE : BLEND_INVSRCALPHA);
    SetStage(TSS_MINFILTER, TFILTER_POINT);
    SetStage(TSS_MAGFILTER, TFILTER_POINT);
    Dxg_SetRenderState(RS_ALPHATESTENABLE, 1);
    Dxg_SetRenderState(RS_ALPHAREF, 0);
    Dxg_SetRenderState(RS_ALPHAFUNC, CMP_ALWAYS);
    Dxg_SetRenderState(RS_COLORKEYENABLE, 1);
    Dxg_SetRenderState(RS_COLORKEYBLENDENABLE, 1);
    SetStage(TSS_ALPHAOP, TOP_SELECTARG1);
    // Alpha comes from the vertices, so a quad fades as a whole; the texture's cut-out parts are
    // left to the colour key.
    SetStage(TSS_ALPHAARG1, TA_DIFFUSE);
    const DXGAPPHOOKS& hooks = Dxg_GetAppHooks();
    for (uint32_t i = 0; i < dwCount; ++i) {
        const DXGPRIMITEM& it = lpItems[i];
        DisplaySurface* tex = hooks.lpfnGetTexture(it.dwTextureId);
        HRESULT32 hr = Dxg_SetTexture(tex);
        if (hr < 0) {
            // A failed item is skipped rather than ending the batch, because the scene that was
            // begun must still be ended below.
            hooks.lpfnCheckResult(hr, "SetTexture");
            continue;
        }
        // A missing or lost texture draws nothing (never an untextured box in its place).
        if (!tex || !g_lpCurrentTexture) continue;
        // Repeats the call for as long as the device reports that it is still busy.
        do {
            hr = Display3DDeviceDrawPrimitive(g_lpD3DDevice, g_lpDDSBack, it.dwPrimType, it.dwVertexFormat, it.lpVertices,
                                              it.dwVertexCount, 0);
        } while (hr == DISPLAYERR_WASSTILLDRAWING);
        if (hr < 0) hooks.lpfnCheckResult(hr, "DrawPrimitive");
    }
    Display3DDeviceEndScene(g_lpD3DDevice);
}

// Blends one colour over a rectangle, or over the whole 640x480 area when lpRect is NULL. An empty
// or inverted rectangle, or a missing device or back buffer, counts as success with nothing drawn.
HRESULT32 Dxg_FillRect(const DisplayRect* lpRect, uint32_t dwARGB) {
    const DisplayRect r = lpRect ? *lpRect : DisplayRect{0, 0, 640, 480};
    if (r.left >= r.right || r.top >= r.bottom || !g_lpD3DDevice || !g_lpDDSBack) return 0;
    // The corners are the rectangle's own: the quad covers exactly [left, right) x [top, bottom).
    DXGVERTEX v[4]{};
    const float l = static_cast<float>(r.left), t = static_cast<float>(r.top);
    const float rr = static_cast<float>(r.right), b = static_cast<float>(r.bottom);
    // Strip order: top-left, bottom-left, top-right, bottom-right, so vertices 0-1-2 and 1-2-3
    // form the two triangles.
    SetVertex(v[0], l, t, 0, 0);
    SetVertex(v[1], l, b, 0, 0);
    SetVertex(v[2], rr, t, 0, 0);
    SetVertex(v[3], rr, b, 0, 0);
    for (DXGVERTEX& x : v) {
        x.z = 1.0f;
        x.rhw = 1.0f;
        x.diffuse = dwARGB;
        x.specular = 0;
    }
    HRESULT32 hr = Display3DDeviceBeginScene(g_lpD3DDevice);
    if (hr < 0) return hr;
    // Unbinds the last quad's texture so that its image cannot be sampled into the fill.
    Dxg_SetTexture(nullptr);
    Dxg_SetRenderState(RS_ALPHABLENDENABLE, 1);
    Dxg_SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    Dxg_SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    do {
        hr = Display3DDeviceDrawPrimitive(g_lpD3DDevice, g_lpDDSBack, PRIMTYPE_TRIANGLESTRIP, VERTEXFORMAT_TLVERTEX, v, 4, 0);
    } while (hr == DISPLAYERR_WASSTILLDRAWING);
    if (hr < 0) Dxg_GetAppHooks().lpfnCheckResult(hr, "DrawPrimitive");
    Display3DDeviceEndScene(g_lpD3DDevice);
    return hr;
}

// Both edges are shifted by half a texel, so a corner at a whole pixel position samples the centre
// of a texel. For a texture 256 wide and source columns 32 to 64, u0 is 32.5/256 and u1 is
// 64.5/256, still exactly 32 texels apart. Returns 0 for a null pointer or a texture rectangle
// without width or height; the 64-bit differences cannot overflow.
int Dxg_ComputeTexCoords(const DisplayRect* tex, const DisplayRect* src, float* u0, float* v0, float* u1, float* v1) {
    if (!tex || !src || !u0 || !v0 || !u1 || !v1) return 0;
    const int64_t w = int64_t{tex->right} - tex->left, h = int64_t{tex->bottom} - tex->top;
    if (w == 0 || h == 0) return 0;
    *u0 = (static_cast<float>(int64_t{src->left} - tex->left) + 0.5f) / static_cast<float>(w);
    *u1 = (static_cast<float>(int64_t{src->right} - tex->left) + 0.5f) / static_cast<float>(w);
    *v0 = (static_cast<float>(int64_t{src->top} - tex->top) + 0.5f) / static_cast<float>(h);
    *v1 = (static_cast<float>(int64_t{src->bottom} - tex->top) + 0.5f) / static_cast<float>(h);
    return 1;
}

// The caller's array needs 4 vertices for a strip and 6 for a list, and the caller fills in depth,
// rhw and colours itself. Returns 0 with the array untouched for other primitive types or unusable
// rectangles.
int Dxg_BuildTexturedQuad(const DisplayRect* tex, const DisplayRect* src, const DisplayRect* dst, uint32_t dwPrimType,
                          DXGVERTEX* v) {
    if (!tex || !src || !dst || !v) return 0;
    if (dwPrimType != PRIMTYPE_TRIANGLELIST && dwPrimType != PRIMTYPE_TRIANGLESTRIP) return 0;
    float u0, v0, u1, v1;
    if (!Dxg_ComputeTexCoords(tex, src, &u0, &v0, &u1, &v1)) return 0;
    const float l = static_cast<float>(dst->left), t = static_cast<float>(dst->top);
    const float r = static_cast<float>(dst->right), b = static_cast<float>(dst->bottom);
    SetVertex(v[0], l, t, u0, v0);
    SetVertex(v[1], l, b, u0, v1);
    SetVertex(v[2], r, t, u1, v0);
    if (dwPrimType == PRIMTYPE_TRIANGLESTRIP) {
        SetVertex(v[3], r, b, u1, v1);
    } else {
        // A list shares no vertices between triangles, so the bottom-left and top-right corners
        // are repeated for the second one.
        SetVertex(v[3], l, b, u0, v1);
        SetVertex(v[4], r, t, u1, v0);
        SetVertex(v[5], r, b, u1, v1);
    }
    return 1;
}
