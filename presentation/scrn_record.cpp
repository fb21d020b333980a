/*
 * Looks up composition records and map spot names in the game data blocks, checking an item's
 * length before its contents are used. Names fall back to fixed texts, so callers get a printable
 * string.
 */
#include "presentation/scrn_record.h"

#include <cstdio>
#include <cstring>

#include "foundation/cp936.h"
#include "foundation/str_util.h"
#include "gamedata/gamefile.h"
#include "gamedata/records.h"

namespace {
constexpr uint32_t kRecordSize = 728;
}  // namespace

const uint8_t* GetScrnRecord(int32_t nNumber) {
    if (nNumber < 0) return nullptr;
    uint32_t length = 0;
    const uint8_t* r = GetBlockItem(&g_GameDataBlock[GF_BLOCK_SCRN_SCRN], static_cast<uint32_t>(nNumber), &length);
    // The length test comes before the kind is read and lets callers read all 728 bytes.
    if (r == nullptr || length < kRecordSize) return nullptr;
    int32_t kind;
    std::memcpy(&kind, r, 4);
    return kind == -1 ? nullptr : r;
}

namespace {
const char* SpotRecordName(const uint8_t* lpSpot) {
    SPOTRECORD s;
    std::memcpy(&s, lpSpot, sizeof s);
    uint32_t len = 0;
    const uint8_t* p = GetBlockItem(&g_GameDataBlock[GF_BLOCK_SCRN_SPOTNAME], s.dwName, &len);
    // The text starts after a 4-byte prefix. Its terminator must lie inside the item, since the
    // pointer is returned as a plain C string with no length.
    if (!p || len <= 4 || !std::memchr(p + 4, 0, len - 4) || p[4] == 0) return "未设定"_cp936;
    return reinterpret_cast<const char*>(p + 4);
}
}  // namespace

const char* GetSpotName(int32_t nNumber) {
    if (nNumber == -2) return "＜月历＞"_cp936;
    const uint8_t* spot = nNumber >= 0 ? GetSpotRecord(static_cast<uint32_t>(nNumber)) : nullptr;
    return spot ? SpotRecordName(spot) : "";
}

char* FormatSpotName(int32_t nSpot, char* lpBuffer, uint32_t dwSize) {
    if (!lpBuffer || dwSize == 0) return lpBuffer;
    const uint8_t* spot = nSpot >= 0 ? GetSpotRecord(static_cast<uint32_t>(nSpot)) : nullptr;
    char text[600];
    // Spot 12 ends in "[0012]"; a negative number never gets the suffix.
    if (spot) std::snprintf(text, sizeof text, "%s[%04d]", SpotRecordName(spot), nSpot);
    else std::snprintf(text, sizeof text, "%s", nSpot == -2 ? "＜月历＞"_cp936 : "未设定"_cp936);
    return StrCopyLimit(lpBuffer, text, dwSize);
}
