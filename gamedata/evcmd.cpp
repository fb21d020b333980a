// The event-command table and the lookups over it.
#include "gamedata/evcmd.h"

#include <cstring>

#include "foundation/cp936.h"

namespace {

// Packs two values into one: the icon in the upper 16 bits, the marker in the lower. Icon(14,
// 0x3F) is 0x000E003F. A marker of 0x10000 or more would spill into the icon number.
constexpr uint32_t Icon(uint32_t icon, uint32_t marker) { return icon << 16 | marker; }

// Shared by the begin, arm and end rows of every branch kind, so a whole branch block has one
// colour.
constexpr uint32_t kBranchColour = 0x600060;

// Branch rows, one per kind in this order: choice, click, switch, number, probability, conditions.
const CMDINFO kBranchBegin[CMD_BRANCH_KINDS] = {
    {BRANCH_CHOICE, 0x1000, 12, "依选项分歧"_cp936, kBranchColour, 0xA0000, Icon(14, 0)},
    {BRANCH_CLICK, 0x1001, 8, "依点选分歧"_cp936, kBranchColour, 0xA0000, Icon(15, 0)},
    {BRANCH_SWITCH, 0x1011, 4, "依开关分歧"_cp936, kBranchColour, 0x0, Icon(16, 0)},
    {BRANCH_NUMBER, 0x1012, 4, "依数值分歧"_cp936, kBranchColour, 0x0, Icon(17, 0)},
    {BRANCH_PROBABILITY, 0x1013, 4, "依机率分歧"_cp936, kBranchColour, 0x0, Icon(18, 0)},
    {BRANCH_CONDITIONS, 0x1010, 4, "依各种条件分歧"_cp936, kBranchColour, 0x0, Icon(19, 0)},
};
// Arm number 0 of each kind. These rows differ from kBranchArmN only in the marker; the record
// sizes must stay equal in both tables, since arms of one kind share a layout size whatever their
// number. As in the other branch tables, the code is the bare kind, without role or arm number.
const CMDINFO kBranchArm0[CMD_BRANCH_KINDS] = {
    {BRANCH_CHOICE, 0, 48, "", kBranchColour, 0, Icon(14, 0x3F)},
    {BRANCH_CLICK, 0, 12, "", kBranchColour, 0, Icon(15, 0x3F)},
    {BRANCH_SWITCH, 0, 44, "", kBranchColour, 0, Icon(16, 0x3F)},
    {BRANCH_NUMBER, 0, 44, "", kBranchColour, 0, Icon(17, 0x3F)},
    {BRANCH_PROBABILITY, 0, 44, "", kBranchColour, 0, Icon(18, 0x3F)},
    {BRANCH_CONDITIONS, 0, 44, "", kBranchColour, 0, Icon(19, 0x3F)},
};
// Serves every arm number except 0. There is one row per kind, not per arm, because GetCommandInfo
// masks the arm number away before it compares.
const CMDINFO kBranchArmN[CMD_BRANCH_KINDS] = {
    {BRANCH_CHOICE, 0, 48, "", kBranchColour, 0, Icon(14, 0x2E)},
    {BRANCH_CLICK, 0, 12, "", kBranchColour, 0, Icon(15, 0x2E)},
    {BRANCH_SWITCH, 0, 44, "", kBranchColour, 0, Icon(16, 0x2E)},
    {BRANCH_NUMBER, 0, 44, "", kBranchColour, 0, Icon(17, 0x2E)},
    {BRANCH_PROBABILITY, 0, 44, "", kBranchColour, 0, Icon(18, 0x2E)},
    {BRANCH_CONDITIONS, 0, 44, "", kBranchColour, 0, Icon(19, 0x2E)},
};
// An end record is 4 bytes, just the command head with no data after it. Each row keeps the icon
// of its kind's begin row.
const CMDINFO kBranchEnd[CMD_BRANCH_KINDS] = {
    {BRANCH_CHOICE, 0, 4, "[结束依选项分歧]"_cp936, kBranchColour, 0, Icon(14, 0x2E)},
    {BRANCH_CLICK, 0, 4, "[结束依点选分歧]"_cp936, kBranchColour, 0, Icon(15, 0x2E)},
    {BRANCH_SWITCH, 0, 4, "[结束依开关分歧]"_cp936, kBranchColour, 0, Icon(16, 0x2E)},
    {BRANCH_NUMBER, 0, 4, "[结束依数值分歧]"_cp936, kBranchColour, 0, Icon(17, 0x2E)},
    {BRANCH_PROBABILITY, 0, 4, "[结束依机率分歧]"_cp936, kBranchColour, 0, Icon(18, 0x2E)},
    {BRANCH_CONDITIONS, 0, 4, "[结束依各种条件分歧]"_cp936, kBranchColour, 0, Icon(19, 0x2E)},
};

}  // namespace

// Searched by the first column, so the row order does not matter to GetCommandInfo, but each code
// must be unique because the first match wins. The second column is no key: it repeats, as in the
// two background rows, which share 0x0500 but have records of 64 and 88 bytes. The array bound
// must match the rows: too many do not compile, and too few leave zeroed rows at the end that a
// search for code 0 could reach.
const CMDINFO g_CommandTable[CMD_PLAIN_COUNT] = {
    {EVCMD_EVENT_END, 0x0000, 4, "[事件结束]"_cp936, 0x808080, 0x0, Icon(0, 0x2E)},
    {EVCMD_SHOW_MESSAGE, 0x0001, 20, "显示文章"_cp936, 0x000000, 0x50000, Icon(1, 0)},
    {EVCMD_WAIT, 0x0002, 8, "等待"_cp936, 0x404080, 0x0, Icon(2, 0)},
    {EVCMD_ADVANCE_TIME, 0x0003, 8, "时间前进"_cp936, 0x404080, 0x1, Icon(3, 0)},
    {EVCMD_EVENT_JUMP, 0x0004, 32, "事件跳跃"_cp936, 0x404080, 0x1, Icon(4, 0)},
    {EVCMD_LABEL, 0x0005, 8, "标签"_cp936, 0x404080, 0x1, Icon(5, 0)},
    {EVCMD_COMMENT, 0x0006, 8, "＃"_cp936, 0x808080, 0x0, Icon(6, 0)},
    {EVCMD_SWITCH_PARAM, 0x0100, 36, "操作开关型参数"_cp936, 0x000080, 0x0, Icon(7, 0)},
    {EVCMD_NUMBER_PARAM, 0x0101, 36, "操作数值型参数"_cp936, 0x000080, 0x0, Icon(8, 0)},
    {EVCMD_STRING_PARAM, 0x0102, 36, "操作文字列型参数"_cp936, 0x000080, 0x0, Icon(9, 0)},
    {EVCMD_DATE_PARAM, 0x0103, 36, "操作日期型参数"_cp936, 0x000080, 0x0, Icon(10, 0)},
    {EVCMD_TIME_PARAM, 0x0104, 36, "操作时刻型参数"_cp936, 0x000080, 0x0, Icon(11, 0)},
    {EVCMD_COUNTER_PARAM, 0x0105, 36, "操作计数器型参数"_cp936, 0x000080, 0x0, Icon(12, 0)},
    {EVCMD_MEMO_PARAM, 0x0106, 36, "操作笔记型参数"_cp936, 0x000080, 0x0, Icon(13, 0)},
    {EVCMD_CHR_STATE, 0x0200, 64, "变更角色状态"_cp936, 0x606000, 0x0, Icon(20, 0)},
    {EVCMD_GAME_CONTROL, 0x0300, 8, "游戏控制"_cp936, 0x606000, 0x50001, Icon(21, 0)},
    {EVCMD_CHR_APPEAR_CHECK, 0x0310, 20, "角色登场确认"_cp936, 0x606000, 0x10000, Icon(22, 0)},
    {EVCMD_REGISTER_APPOINTMENT, 0x0311, 56, "登录约会"_cp936, 0x606000, 0x10000, Icon(23, 0)},
    {EVCMD_EXECUTE_APPOINTMENT, 0x0312, 44, "执行约会"_cp936, 0x606000, 0x50000, Icon(24, 0)},
    {EVCMD_EXECUTE_PHONE, 0x0313, 20, "执行电话"_cp936, 0x606000, 0x50000, Icon(25, 0)},
    {EVCMD_CHANGE_WEATHER, 0x0315, 8, "变更天气"_cp936, 0x606000, 0x10000, Icon(26, 0)},
    {EVCMD_REGISTER_CLOSEUP, 0x0316, 8, "登录特写"_cp936, 0x606000, 0x50000, Icon(27, 0)},
    {EVCMD_STAFF_CREDITS, 0x0317, 8, "制作小组名单"_cp936, 0x606000, 0x50000, Icon(28, 0)},
    {EVCMD_INPUT_NUMBER, 0x0320, 20, "输入数值"_cp936, 0x006060, 0x50000, Icon(29, 0)},
    {EVCMD_INPUT_STRING, 0x0321, 20, "输入文字列"_cp936, 0x006060, 0x50000, Icon(30, 0)},
    {EVCMD_CALENDAR_SCREEN, 0x0322, 52, "叫出月历画面"_cp936, 0x006060, 0x50000, Icon(31, 0)},
    {EVCMD_CHR_SCREEN, 0x0323, 32, "叫出角色画面"_cp936, 0x006060, 0x50000, Icon(32, 0)},
    {EVCMD_MAP_SCREEN, 0x0324, 52, "叫出地图画面"_cp936, 0x006060, 0x50000, Icon(33, 0)},
    {EVCMD_INPUT_PLAYER_INFO, 0x0325, 12, "输入主角情报"_cp936, 0x006060, 0x50000, Icon(34, 0)},
    {EVCMD_SHOW_PROFILE, 0x0326, 20, "显示个人资料"_cp936, 0x006060, 0x50000, Icon(35, 0)},
    {EVCMD_RUN_COMMAND_SCHEDULE, 0x0330, 588, "直接执行指令行程表"_cp936, 0x006060, 0x50000, Icon(36, 0)},
    {EVCMD_CHANGE_CURSOR, 0x0340, 56, "变更游标"_cp936, 0x006060, 0x10000, Icon(37, 0)},
    {EVCMD_CHANGE_SYSTEM_SOUND, 0x0341, 24, "变更系统音效"_cp936, 0x006060, 0x10000, Icon(38, 0)},
    {EVCMD_TOGGLE_FRAMES, 0x0400, 8, "切换栏框显示"_cp936, 0x804000, 0x10000, Icon(39, 0)},
    {EVCMD_SCREEN_EFFECT, 0x0401, 12, "画面效果"_cp936, 0x804000, 0x10000, Icon(40, 0)},
    {EVCMD_SCREEN_TRANSITION, 0x0402, 16, "画面切换"_cp936, 0x804000, 0x10000, Icon(41, 0)},
    {EVCMD_PREPARE_SCENE_CHANGE, 0x0403, 16, "准备场景切换"_cp936, 0x804000, 0xA0000, Icon(42, 0)},
    {EVCMD_EXECUTE_SCENE_CHANGE, 0x0000, 4, "执行场景切换"_cp936, 0x804000, 0x0, Icon(42, 0x2E)},
    {EVCMD_CHANGE_VIEW_AREA, 0x0404, 16, "变更画面显示区域"_cp936, 0x804000, 0x10000, Icon(43, 0)},
    {EVCMD_CHANGE_FACE_PICTURE, 0x0405, 56, "变更表情图像"_cp936, 0x804000, 0x10000, Icon(44, 0)},
    {EVCMD_CHANGE_BACKGROUND, 0x0500, 64, "变更背景"_cp936, 0x800000, 0x0, Icon(45, 0)},
    {EVCMD_SCROLL_BACKGROUND, 0x0501, 8, "卷动背景"_cp936, 0x800000, 0x0, Icon(46, 0)},
    {EVCMD_CHANGE_BACKGROUND_EX, 0x0500, 88, "变更背景"_cp936, 0x800000, 0x0, Icon(45, 0)},
    {EVCMD_SHOW_PICTURE, 0x0510, 64, "显示图片"_cp936, 0x800000, 0x0, Icon(47, 0)},
    {EVCMD_MOVE_PICTURE, 0x0511, 64, "移动图片"_cp936, 0x800000, 0x0, Icon(48, 0)},
    {EVCMD_ERASE_PICTURE, 0x0512, 16, "消除图片"_cp936, 0x800000, 0x0, Icon(49, 0)},
    {EVCMD_SHOW_CHR, 0x0520, 64, "显示角色"_cp936, 0x800000, 0x0, Icon(50, 0)},
    {EVCMD_MOVE_CHR, 0x0521, 64, "移动角色"_cp936, 0x800000, 0x0, Icon(51, 0)},
    {EVCMD_ERASE_CHR, 0x0522, 16, "消除角色"_cp936, 0x800000, 0x0, Icon(52, 0)},
    {EVCMD_SHOW_TEXT, 0x0530, 64, "显示文字"_cp936, 0x800000, 0x0, Icon(53, 0)},
    {EVCMD_MOVE_TEXT, 0x0531, 64, "移动文字"_cp936, 0x800000, 0x0, Icon(54, 0)},
    {EVCMD_ERASE_TEXT, 0x0532, 16, "消除文字"_cp936, 0x800000, 0x0, Icon(55, 0)},
    {EVCMD_CHANGE_BGM, 0x0600, 32, "变更背景音乐"_cp936, 0x008000, 0x10000, Icon(56, 0)},
    {EVCMD_PLAY_SOUND, 0x0601, 32, "拨放音效"_cp936, 0x008000, 0x0, Icon(57, 0)},
    {EVCMD_STOP_SOUND, 0x0602, 16, "停止音效"_cp936, 0x008000, 0x0, Icon(58, 0)},
    {EVCMD_PLAY_MOVIE, 0x0603, 12, "拨放影片"_cp936, 0x008000, 0x50000, Icon(59, 0)},
    {EVCMD_RUN_PARALLEL, 0x0700, 12, "执行并列事件"_cp936, 0x408000, 0x0, Icon(60, 0)},
    {EVCMD_STOP_PARALLEL, 0x0701, 8, "停止并列事件"_cp936, 0x408000, 0x0, Icon(61, 0)},
    {EVCMD_RESET_TIMER, 0x0710, 8, "重设计时器"_cp936, 0x408000, 0x0, Icon(62, 0)},
    {EVCMD_TIMER_WAIT, 0x0711, 12, "计时器等待"_cp936, 0x408000, 0x0, Icon(63, 0)},
    {EVCMD_PRELOAD_PICTURE, 0x0720, 16, "预载图像"_cp936, 0x408000, 0x0, Icon(64, 0)},
    {EVCMD_UNLOAD_PICTURE, 0x0720, 16, "卸载图像"_cp936, 0x408000, 0x0, Icon(64, 0)},
    {EVCMD_PRELOAD_SOUND, 0x0732, 16, "预载声音"_cp936, 0x408000, 0x0, Icon(65, 0)},
    {EVCMD_UNLOAD_SOUND, 0x0732, 16, "卸载声音"_cp936, 0x408000, 0x0, Icon(65, 0)},
    {EVCMD_KEY_TRIGGER, 0x0740, 12, "按键机关设定"_cp936, 0x408000, 0x0, Icon(66, 0)},
};

// Returns a pointer into the constant tables, which the caller must not free, or NULL for an
// unknown code. The block bit separates the two searches: plain codes are compared whole, while
// branch codes are first split into role, arm number and kind.
const CMDINFO* GetCommandInfo(uint16_t wCode) {
    if (!(wCode & EVCMD_BLOCK)) {
        // The comparison covers all 16 bits, so a plain code with an extra high bit set is not
        // found. InitCommand strips the top two bits before it calls.
        for (const CMDINFO& row : g_CommandTable)
            if (row.wCode == wCode) return &row;
        return nullptr;
    }
    const CMDINFO* table;
    switch (wCode & BRANCHROLE_MASK) {
    case BRANCHROLE_BEGIN: table = kBranchBegin; break;
    // Only zero or not zero matters here: arms 1, 2 and 5 of a choice all get the same row.
    case BRANCHROLE_ARM: table = (wCode & BRANCH_NUMBER_MASK) == 0 ? kBranchArm0 : kBranchArmN; break;
    case BRANCHROLE_END: table = kBranchEnd; break;
    // table has no value on this path, so an unknown role has to return before the loop.
    default: return nullptr;
    }
    // Reduces the code to what the rows hold. An arm of a click branch with number 2 becomes
    // BRANCH_CLICK and finds the 12-byte row in kBranchArmN.
    const uint16_t wKind = wCode & BRANCH_KIND_MASK;
    // Compares codes instead of computing an index, so a kind without a row ends in NULL and not
    // in a neighbouring row.
    for (uint32_t i = 0; i < CMD_BRANCH_KINDS; ++i)
        if (table[i].wCode == wKind) return &table[i];
    return nullptr;
}

// Prepares an empty record: head filled in, everything else zero. The caller's memory must hold
// the full size of the command, up to 588 bytes for the largest row. The return value is the
// number of bytes written, or 0 when nothing was touched.
uint32_t InitCommand(void* lpRecord, uint16_t wCode) {
    // Clears bits 14 and 15, so 0x8001 becomes 0x0001. The cleaned code is used for the lookup and
    // also stored in the record.
    const uint16_t wClean = wCode & 0x3FFF;
    const CMDINFO* info = GetCommandInfo(wClean);
    // A NULL record gives 0 even for a known code, so the call cannot be used to ask for a size;
    // GetCommandInfo serves for that.
    if (info == nullptr || lpRecord == nullptr) return 0;
    auto* p = static_cast<uint8_t*>(lpRecord);
    // Has to come before the head is copied, or it would wipe it. A click arm ends up as 4 bytes
    // of head and 8 zero bytes.
    std::memset(p, 0, info->dwSize);
    // The size is narrowed to 16 bits in the head. Every present row fits; one above 65535 would
    // be cut here while the return value kept the full size.
    const CMDHEAD head{wClean, static_cast<uint16_t>(info->dwSize)};
    // Copied bytewise, so lpRecord may point to any position in a command buffer, aligned or not.
    std::memcpy(p, &head, sizeof head);
    return info->dwSize;
}
