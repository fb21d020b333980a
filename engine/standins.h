// Engine capabilities reached through stand-ins until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

// The resource file name of a file-name number; NULL for 0x1000000, a number at or past the count
// and (until the path pictures are built) the three path numbers 0x1000001-0x1000003.
const char* GetResourceFileName(int32_t nNumber);
