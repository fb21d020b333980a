// Screen transitions and the keeping of system surfaces across a display switch, reached through
// stand-ins until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

#include "display/tile_pool.h"
#include "platform/display_device.h"

void DrawScreenTransition(const void* lpSetting);
