// Display capabilities reached through stand-ins until they are built (see foundation/standins.h):
// none at present.
#pragma once

#include <cstdint>

#include "display/tile_pool.h"
#include "platform/display_device.h"
