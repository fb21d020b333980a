// The display layer's own records behind its opaque handles, shared by the surface code and the
// 3D device of the same layer. Nothing outside platform/display_* includes this.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display_device.h"

// Moves SurfaceChangeCount on.
void NoteSurfaceChange();

struct DisplayObject {
    uint32_t dwRefs;        // 1 until released
    uint32_t dwLive;        // surfaces made from it and not yet released
    DisplayWindow* window;  // where a primary surface presents
    bool bExclusive;
    const DisplayDriverDesc* driver;
    DisplayModeDesc mode;
    uint64_t qwVideoFree;                 // what is left of the driver's video memory
    std::vector<DisplaySurface*> surfaces;  // the live ones, under the registry lock
};

struct DisplaySurface {
    DisplayObject* owner;
    DisplaySurfaceDesc desc;
    uint8_t* bits;
    std::size_t size;
    uint32_t dwRefs;
    std::atomic<int> nLocks;   // the loader locks a base while the main thread may blend from it
    bool bColorKey;
    std::atomic<bool> bLost;
    DisplaySurface* attached;  // the implicit back buffer of a flipping primary
    bool bImplicit;            // freed together with its primary
    uint64_t qwVideoBytes;     // taken from the owner's video memory
    void* guardBase;           // the reservation of a guarded pixel block, NULL otherwise
    std::size_t guardSize;
};

inline constexpr uint32_t DISPLAY_RENDER_STATES = 256;
inline constexpr uint32_t DISPLAY_STAGE_STATES = 32;

struct Display3DDevice {
    DisplayObject* owner;
    const Display3DDeviceDesc* desc;
    uint32_t renderStates[DISPLAY_RENDER_STATES];
    uint32_t stageStates[DISPLAY_STAGE_STATES];
    DisplaySurface* texture;  // stage 0, held with a reference
    float transforms[3][16];  // world, view, projection
    DisplayMaterial material;
    DisplayViewport viewport;
    bool bInScene;
};

// Takes one answer of a fault counter (any thread).
bool DisplayTakeFault(int& count);
