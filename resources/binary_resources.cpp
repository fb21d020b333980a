// The "BINARY" resources: the built-in pictures. None is made yet, so every look-up finds nothing.
#include "resources/program_resources.h"

const uint8_t* GetBinaryResource(uint32_t, uint32_t* lpdwSize) {
    if (lpdwSize) *lpdwSize = 0;
    return nullptr;
}
