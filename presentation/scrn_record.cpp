#include "presentation/scrn_record.h"

#include <cstring>

#include "gamedata/gamefile.h"

namespace {
constexpr uint32_t kRecordSize = 728;
}  // namespace

const uint8_t* GetScrnRecord(int32_t nNumber) {
    if (nNumber < 0) return nullptr;
    uint32_t length = 0;
    const uint8_t* r = GetBlockItem(&g_GameDataBlock[GF_BLOCK_SCRN_SCRN], static_cast<uint32_t>(nNumber), &length);
    if (r == nullptr || length < kRecordSize) return nullptr;
    int32_t kind;
    std::memcpy(&kind, r, 4);
    return kind == -1 ? nullptr : r;
}
