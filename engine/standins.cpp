/*
 * Turns a file-name number into its text from the game file's name block; negative numbers, a
 * missing block and numbers past the count all give nullptr.
 */
#include "engine/standins.h"

#include "foundation/buffer_view.h"
#include "foundation/standins.h"
#include "gamedata/gamefile.h"

const char* GetResourceFileName(int32_t nNumber) {
    if (nNumber >= 0x1000001 && nNumber <= 0x1000003) {
        StandInCalled("path pictures", "GetResourceFileName");
        return nullptr;
    }
    const VBUFFER* lpNames = GetGameBlock(GF_BLOCK_COMM_FNAME);
    if (nNumber < 0 || !lpNames || static_cast<uint32_t>(nNumber) >= lpNames->dwCount) return nullptr;
    return GetStringBuffer(lpNames, nNumber);
}
