// The event-command table: lookups by code, the shape of the whole table, and record set-up.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "foundation/cp936.h"
#include "gamedata/evcmd.h"
#include "tests/support/iconv_ref.h"

namespace {

struct Lookup {
    uint16_t code;
    bool found;
    uint32_t size;
    const char* name;  // nullptr: not checked
    uint32_t marker = 0xFFFF;  // 0xFFFF: not checked
};

}  // namespace

TEST(CommandTable, Lookups) {
    // Codes from 0x2000 up are answered from outside g_CommandTable, whose rows WholeTable holds
    // to 0x1000 to 0x1FFF. These rows pin that second path: 0x3040 and 0x3041 share the size 48,
    // but their markers differ, 0x3F against 0x2E.
    const Lookup cases[] = {
        {0x1000, true, 4, "[事件结束]"_cp936, 0x2E},
        {0x1731, true, 4, "执行场景切换"_cp936, 0x2E},
        {0x1830, true, 64, "变更背景"_cp936},
        {0x1832, true, 88, "变更背景"_cp936},
        {0x1107, true, 36, "操作笔记型参数"_cp936},
        {0x1106, false, 0, nullptr},
        {0x0FFF, false, 0, nullptr},
        {0x1FFF, false, 0, nullptr},
        {0x5001, false, 0, nullptr},  // bit 14 still set
        {0x9000, false, 0, nullptr},  // bit 15 still set
        {0x3000, true, 12, "依选项分歧"_cp936, 0},
        {0x3040, true, 48, "", 0x3F},
        {0x3041, true, 48, "", 0x2E},
        {0x307F, true, 48, "", 0x2E},
        {0x30C0, true, 4, "[结束依选项分歧]"_cp936, 0x2E},
        {0x3080, false, 0, nullptr},
        {0x3140, true, 12, "", 0x3F},
        {0x2100, true, 4, "依开关分歧"_cp936},
        {0x2141, true, 44, ""},
        {0x2000, true, 4, "依各种条件分歧"_cp936},
        {0x20C0, true, 4, "[结束依各种条件分歧]"_cp936},
        {0x2400, false, 0, nullptr},
        {0x3F00, false, 0, nullptr},
    };
    for (const Lookup& c : cases) {
        const CMDINFO* info = GetCommandInfo(c.code);
        // Ends the test if an expected code is missing. The check below then skips only rows that
        // are rightly absent.
        ASSERT_EQ(info != nullptr, c.found) << std::hex << c.code;
        if (!info) continue;
        EXPECT_EQ(info->dwSize, c.size) << std::hex << c.code;
        if (c.name) {
            EXPECT_STREQ(info->lpszName, c.name) << std::hex << c.code;
        }
        if (c.marker != 0xFFFF) {
            EXPECT_EQ(info->dwIcon & 0xFFFF, c.marker) << std::hex << c.code;
        }
    }
    EXPECT_EQ(GetCommandInfo(0x1107)->wMenuOrder, 0x0106);
    EXPECT_EQ(GetCommandInfo(0x3000)->dwFlags, 0xA0000u);
    EXPECT_EQ(GetCommandInfo(0x1001)->dwFlags, CMDF_NOPARALLEL | CMDF_NOSCENECHANGE);
}

TEST(CommandTable, WholeTable) {
    std::set<uint16_t> codes;
    for (const CMDINFO& row : g_CommandTable) {
        // insert reports false for a code already in the set, which catches duplicate rows.
        EXPECT_TRUE(codes.insert(row.wCode).second) << std::hex << row.wCode;
        EXPECT_GE(row.dwSize, 4u);
        EXPECT_EQ(row.dwSize % 4, 0u) << std::hex << row.wCode;
        // Masks out each permitted flag, so any bit left over is an unknown one.
        EXPECT_EQ(row.dwFlags & ~(0x1u | CMDF_NOPARALLEL | CMDF_NOPARALLELBLOCK | CMDF_NOSCENECHANGE |
                                  CMDF_NOSCENECHANGEBLOCK),
                  0u);
        EXPECT_GE(row.wCode, 0x1000);
        EXPECT_LT(row.wCode, 0x2000);
        // Comparing addresses proves that the lookup returns this very row and not a copy or
        // another row.
        EXPECT_EQ(GetCommandInfo(row.wCode), &row);
    }
    // Since duplicates fail above, 65 distinct codes also mean 65 rows, which makes 64 the last
    // index.
    EXPECT_EQ(codes.size(), 65u);
    EXPECT_EQ(g_CommandTable[0].wCode, EVCMD_EVENT_END);
    EXPECT_EQ(g_CommandTable[64].wCode, EVCMD_KEY_TRIGGER);
}

TEST(CommandTable, NamesAreCodePage936) {
    const std::pair<uint16_t, const char*> names[] = {
        {0x1001, "显示文章"}, {0x1070, "＃"}, {0x1107, "操作笔记型参数"}, {0x20C0, "[结束依各种条件分歧]"},
    };
    for (const auto& [code, utf8] : names) EXPECT_EQ(GetCommandInfo(code)->lpszName, IconvUtf8ToCp936(utf8));
}

TEST(CommandTable, InitCommand) {
    uint8_t rec[64];
    // The 0xCC fill shows which bytes InitCommand touches: it must write 0 to 47 and leave byte 48
    // alone.
    std::memset(rec, 0xCC, sizeof rec);
    EXPECT_EQ(InitCommand(rec, 0x3042), 48u);
    // The header is the code and then the size, each 16 bits with the low byte first: 0x3042 gives
    // 42 30, and 48 gives 30 00.
    EXPECT_EQ(rec[0], 0x42);
    EXPECT_EQ(rec[1], 0x30);
    EXPECT_EQ(rec[2], 0x30);
    EXPECT_EQ(rec[3], 0x00);
    for (int i = 4; i < 48; ++i) EXPECT_EQ(rec[i], 0) << i;
    EXPECT_EQ(rec[48], 0xCC);

    std::memset(rec, 0xCC, sizeof rec);
    EXPECT_EQ(InitCommand(rec, 0x1106), 0u);
    // An unknown code returns 0 and leaves the record as it was.
    for (uint8_t b : rec) EXPECT_EQ(b, 0xCC);

    // Flag bits of the code are not written.
    std::memset(rec, 0xCC, sizeof rec);
    // 0xD010 is 0x1010 with bits 14 and 15 set. InitCommand drops them, whereas GetCommandInfo
    // finds nothing for a code such as 0x5001 that still carries one.
    EXPECT_EQ(InitCommand(rec, 0xD010), 8u);
    EXPECT_EQ(rec[0], 0x10);
    EXPECT_EQ(rec[1], 0x10);
}
