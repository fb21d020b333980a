// The program's side of the display framework: the six hooks it calls at fixed points.
#pragma once

#include <cstdint>

#include "display/dxg.h"

HRESULT32 App_OnCreateDevice();
HRESULT32 App_OnReleaseDevice();
HRESULT32 App_OnRestoreSurfaces();
HRESULT32 App_OnRender();
HRESULT32 App_CheckResult(HRESULT32 hr, const char* lpCaption);
DisplaySurface* App_GetTexture(uint32_t dwId);

// Installs the six hooks into the framework (start-up, before the first set-up).
void InstallDisplayHooks();
