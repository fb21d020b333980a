// Descriptions of executed commands: one table over every command code with its text variants, the
// indentation by block depth per task, conditions, records cut short, and the trace of a run.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/condition.h"
#include "engine/engine_hooks.h"
#include "engine/task.h"
#include "foundation/debug_log.h"
#include "gamedata/evcmd.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "shell/event_description.h"
#include "tests/support/cp936_decode_check.h"
#include "tests/support/description_game.h"
#include "tests/support/frame_driver.h"
#include "tests/support/iconv_ref.h"

using namespace gamefile;

namespace {

// Expected texts are written in UTF-8 here, while the descriptions come out in code page 936, so
// they are converted before a comparison.
std::string G(const std::string& utf8) { return IconvUtf8ToCp936(utf8); }

// Builds a raw record from the fields, whose offsets count from the start of the record. The size
// comes from the command itself or else from CommandSize for the low 14 bits of the code. Missing
// bytes become 0 and longer fields are kept. The code at 0 and the size at 2 are written last,
// over whatever the fields hold there.
Bytes Encode(const Command& c) {
    const uint16_t size = c.size.value_or(CommandSize(c.code & 0x3FFF));
    Bytes rec = c.fields;
    rec.resize(std::max<size_t>(rec.size(), std::max<uint16_t>(size, 4)));
    PutU16(rec, 0, c.code);
    PutU16(rec, 2, size);
    return rec;
}

Command Cmd(uint16_t code) {
    Command c;
    c.code = code;
    return c;
}

// A picture setting of 48 bytes at the offset: handle, kind, flags, x, y.
Command Setting(Command c, size_t at, uint32_t handle, uint16_t kind, uint16_t flags = 0, int16_t x = 0,
                int16_t y = 0) {
    // Negative positions are stored as 16-bit two's complement, -5 as 0xFFFB. With flag 0x1000 the
    // x field holds a code for an anchor instead: 0x8004 reads as 中央. Since c is a copy, the
    // caller's command stays as it was.
    c.U32(at, handle).U16(at + 4, kind).U16(at + 6, flags).U16(at + 8, static_cast<uint16_t>(x));
    c.U16(at + 10, static_cast<uint16_t>(y));
    return c;
}

// A sound order of 16 bytes at the offset.
Command Order(Command c, size_t at, int32_t sound, uint16_t kind) {
    c.U32(at, static_cast<uint32_t>(sound)).U16(at + 4, kind);
    return c;
}

Command RefAt(Command c, size_t at, const Bytes& ref) {
    PutBytes(c.fields, at, ref);
    return c;
}

// Lays out a condition of 40 bytes: kind at 0, operands at 4 and 8, the reference on the left at
// 16. Byte 1 stays 0, which makes the operand a plain value; a test that wants a reference there
// sets it to 2.
Bytes CondBytes(uint8_t kind, int32_t a, int32_t b = 0, const Bytes& left = Ref(0, 0, 1000)) {
    Bytes cond(40, 0);
    cond[0] = kind;
    PutU32(cond, 4, static_cast<uint32_t>(a));
    PutU32(cond, 8, static_cast<uint32_t>(b));
    PutBytes(cond, 16, left);
    return cond;
}

class Describe : public EngineTest {
protected:
    // Names and strings are looked up in a loaded game with a running event, so the order counts:
    // load, start event 0, make its task the active one, then fetch the string list of that event.
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Load(DescriptionGame()), 1);
        driver.StartMainEvent(0);
        g_lpActiveTask = g_lpMainTask;
        GetEvtStringList(0, &strings);
    }

    // Level and pending are passed by value, and the describer updates these local copies through
    // pointers. The results go to lastLevel and lastPending, so a call starts from its own
    // arguments and not from the line before.
    std::string Line(const Command& c, int32_t level = 0, int32_t pending = 0) {
        const Bytes rec = Encode(c);
        char out[DESCRIBE_LINE_MAX + 1];
        DescribeEventCommand(out, rec.data(), static_cast<uint32_t>(rec.size()), &level, &pending, &strings);
        lastLevel = level;
        lastPending = pending;
        return out;
    }

    VBUFFER strings{};
    int32_t lastLevel = 0, lastPending = 0;
};

struct Row {
    Command command;
    std::string want;  // UTF-8, after "＞  "
};

// A command added to g_CommandTable needs a row here, or EveryPlainCodeWithItsTextVariants fails.
// Further tests reuse the rows for records cut short and for the check that describing changes no
// game state.
std::vector<Row> PlainRows() {
    std::vector<Row> rows;
    auto add = [&](Command c, const std::string& want) { rows.push_back({std::move(c), want}); };
    add(Cmd(0x1000), "[事件结束]");
    add(Cmd(0x1001).U32(4, 0), "显示文章“" + std::string(127, 'm') + "...”");
    add(Cmd(0x1001).U32(4, 1), "显示文章“第一行...”");
    add(Cmd(0x1001).U32(4, 2), "显示文章“”");
    // This wait counts frames at 60 per second: 90 / 60 = 1.5. The value 0x8000 in the next row
    // means no limit, and byte 6 makes the wait one that can be skipped.
    add(Cmd(0x1010).U16(4, 90), "等待＜1.5 秒＞");
    add(Cmd(0x1010).U16(4, 0x8000).U8(6, 1), "等待(可略过)[无限制]");
    add(Cmd(0x1050).U8(4, 3).U8(5, 2), "时间前进[2 周之内] 前进");
    // Event numbers are printed one higher than stored, so 1 becomes [0002]. The label at 20 has
    // special values: 0xFFFFFFFF is the start of the event, and 0xFFFFFFFE, in a label row below,
    // its end. Byte 5 with value 4 leaves the event out; with value 3 event and label come from
    // references.
    add(Cmd(0x1060).U8(4, 1).U8(5, 0).U32(8, 1).U32(20, 0xFFFFFFFFu), "事件跳跃[继续][[0002]、XXXX：事件的开头]");
    add(Cmd(0x1060).U8(4, 0).U8(5, 4).U32(20, 3), "事件跳跃[复原][0003：结尾]");
    add(RefAt(Cmd(0x1060).U8(5, 3), 8, Ref(0, 0, 1000)).U32(20, 0), "事件跳跃[复原][{0000：HP}的事件、{0000：}的标签]");
    add(Cmd(0x1062).U32(4, 0), "标签[0000：开头]");
    add(Cmd(0x1062).U32(4, 0xFFFFFFFEu), "标签[XXXX：事件的终点]");
    add(Cmd(0x1070).U32(4, 3), "＃是");
    add(Cmd(0x1070).U32(4, 0xFFFFFFFFu), "＃");
    add(RefAt(Cmd(0x1101), 4, Ref(0, 0, 1000)).U32(16, 0xFFFFFFFFu).U8(20, 0x81).U8(21, 1).U32(24, 1).U32(28, 6),
        "操作数值型参数[0000：HP]  被加上、1 ～ 6 范围内的乱数");
    add(RefAt(Cmd(0x1100), 4, Ref(0, 0, 1000)).U8(20, 0x90), "操作开关型参数[0000：HP]  设为ON");
    add(RefAt(Cmd(0x1102), 4, Ref(0, 0, 1000)).U8(20, 0x80).U32(24, 3), "操作文字列型参数[0000：HP]  被代入”是”");
    add(RefAt(Cmd(0x1103), 4, Ref(0, 0, 3000)).U8(20, 0x80).U32(24, Date(2002, 5, 7)), "操作日期型参数[0000：生日]  被代入2002/05/07");
    // A time packs the hour above six bits of minutes: 9 << 6 | 5 = 581 reads as 09:05.
    add(RefAt(Cmd(0x1104), 4, Ref(0, 0, 1000)).U8(20, 0x80).U16(24, 9 << 6 | 5), "操作时刻型参数[0000：HP]  被代入09:05");
    add(RefAt(Cmd(0x1105), 4, Ref(0, 0, 1000)).U8(20, 0x80).U8(24, 2).U8(25, 3), "操作计数器型参数[0000：HP]  被代入3 天之内");
    add(RefAt(Cmd(0x1107), 4, Ref(0, 0, 1000)).U8(20, 0x80).U32(24, 2), "操作笔记型参数[0000：HP]  被代入＜空的文字列＞");
    // The bits at 8 choose the parts, which are joined with ／. Bit 0x40 also reads the expression
    // at 12: 0xFFFFFFFF follows the affection, 0 is a number, and 9 reads as 未设定.
    add(Cmd(0x1200).U16(8, 1 | 8 | 0x40 | 0x200).U32(12, 0xFFFFFFFFu),
        "变更角色状态[开启眼部动画／关闭嘴部动画／表情变更：＜配合好感度＞／步行动画ON]");
    add(Setting(Cmd(0x1200).U16(8, 0x80), 16, 0, 1), "变更角色状态[显示弹出：room]");
    add(Cmd(0x1200).U16(8, 0x100 | 0x400), "变更角色状态[消除弹出／步行动画OFF]");
    add(Cmd(0x1200).U16(8, 0x40).U32(12, 0), "变更角色状态[表情变更：#0000]");
    add(Cmd(0x1200).U16(8, 0x40).U32(12, 9), "变更角色状态[表情变更：未设定]");
    add(Cmd(0x1400).U32(4, 3), "游戏控制：从标题画面启动");
    add(Cmd(0x1400).U32(4, 7), "游戏控制");
    add(Cmd(0x1410).U32(8, 0), "角色登场确认[美咲[0000]]");
    add(RefAt(Cmd(0x1410).U8(4, 1), 8, Ref(0, 2, 1000)), "角色登场确认{{0000}的变数} 中间接指定");
    add(Cmd(0x1411).U32(8, 0xFFFFFFFDu).U32(20, 0xFFFFFFFEu).U32(32, Date(2001, 5, 1)).U16(44, 13 << 6 | 30),
        "登录约会[＜主角＞、＜月历＞、2001/05/01、13:30]");
    // The four low bits of byte 4 turn character, place, date and time into references at 8, 20,
    // 32 and 44. Those at 20 and 32 are left as zero bytes, which gives a reference with an empty
    // name.
    add(RefAt(RefAt(Cmd(0x1411).U8(4, 0xF), 8, Ref(0, 0, 1000)), 44, Ref(0, 0, 1000)),
        "登录约会[{0000：HP}的角色、{0000：}的地图据点、{0000：}的日期、{0000：HP}的时刻]");
    add(Cmd(0x1412).U32(12, 0xFFFFFFFFu).U32(20, 9).U32(32, Date(2001, 5, 1)), "执行约会(执行)[未设定、2001/05/01]");
    add(RefAt(Cmd(0x1412), 8, Ref(0, 0, 1000)).U32(20, 0xFFFFFFFEu), "执行约会(0000：HP 中输入)[＜全角色＞、0000/00/00]");
    add(Cmd(0x1413).U32(8, 1), "执行电话[[0001]]");
    add(Cmd(0x1414).U16(4, static_cast<uint16_t>(-3)).U8(6, 4), "变更天气：3 天前的天气变更为[下雪]");
    add(Cmd(0x1414).U16(4, 0).U8(6, 255), "变更天气：现在的天气变更为[随机]");
    add(Cmd(0x1414).U16(4, 2).U8(6, 9), "变更天气：2 天后的天气变更为");
    add(Cmd(0x1415).U16(4, 0xFFFE), "登录特写(未设定)");
    add(Cmd(0x1416).U32(4, 0xFFFFFFFFu), "制作小组名单(无特写)");
    add(Cmd(0x1416).U32(4, 0), "制作小组名单(美咲[0000])");
    add(RefAt(Cmd(0x1440), 8, Ref(0, 0, 1000)), "输入数值[0000：HP] 中输入");
    add(RefAt(Cmd(0x1441), 8, Ref(1, 0, 2)), "输入文字列[主角：姓名] 中输入");
    add(RefAt(Cmd(0x1442), 8, Ref(1, 2, 1000)), "叫出月历画面＜显示限定＞");
    add(RefAt(Cmd(0x1443), 8, Ref(0, 0, 1000)), "叫出角色画面[0000：HP] 中输入");
    add(RefAt(Cmd(0x1444), 12, Ref(0, 0, 1000)), "叫出地图画面[0000：HP] 中输入");
    add(Cmd(0x1445).U8(8, 0x19), "输入主角情报：[名／生日／血型]中输入");
    add(Cmd(0x1446).U32(8, 0xFFFFFFFEu), "显示个人资料[＜全角色＞]");
    add(Cmd(0x1460).U32(4, 3), "直接执行指令行程表：地图移动");
    add(Setting(Cmd(0x1470).U8(4, 11), 8, 2, 1), "变更游标[自订８] 变更为”乗”");
    add(Setting(Cmd(0x1470).U8(4, 0), 8, 0xFFFFFFFFu, 1), "变更游标[一般] 变更为＜无＞");
    add(Order(Cmd(0x1471).U8(4, 1), 8, 4, 2), "变更系统音效[选项选择] 变更为”a.b”");
    add(Order(Cmd(0x1471).U8(4, 1), 8, -1, 2), "变更系统音效[选项选择] 变更为＜无＞");
    add(Cmd(0x1700).U32(4, 1 | 8 | 16), "切换栏框显示[显示参数／消除文字／显示日期]");
    add(Cmd(0x1710).U16(4, 258), "画面效果(画面斜向(左上－右下)摇晃)");
    add(Cmd(0x1710).U16(4, 6), "画面效果()");
    add(Cmd(0x1720).U16(8, 2818), "画面切换(变更淹没效果B)");
    add(Cmd(0x1720).U16(8, 1), "画面切换(无)");
    add(Cmd(0x1730).U16(8, 256), "准备场景切换(淡入显示)");
    add(Cmd(0x1731), "执行场景切换");
    add(Cmd(0x1740).U16(8, 10).U16(10, 20).U16(12, 300).U16(14, static_cast<uint16_t>(-1)), "变更画面显示区域：(10, 20) － (300 x -1)");
    add(Setting(Cmd(0x1750), 4, 3, 2), "变更表情图像”noext”");
    add(Setting(Cmd(0x1750), 4, 3, 0), "变更表情图像＜无＞");
    // The setting takes up bytes 4 to 51, so the number of the character follows at 52. In these
    // rows kind 1 reads as not set, while kind 64 with handle 0 gives #0000 and with handle 7
    // gives 未设定.
    add(Setting(Cmd(0x1801), 4, 0, 1, 0x1000, static_cast<int16_t>(0x8004)).U32(52, 0), "显示角色[美咲[0000]] (中央)”未设定”");
    add(Setting(Cmd(0x1801), 4, 0, 64, 0x1000, static_cast<int16_t>(0x8004)).U32(52, 0), "显示角色[美咲[0000]] (中央)”#0000”");
    add(Setting(Cmd(0x1801), 4, 7, 64, 0x4000).U32(52, 0), "显示角色[美咲[0000]] (相同显示位置)”未设定”");
    // A handle of 0xFFFFFFFF means the same picture when something is moved; in the cursor row
    // above it means none.
    add(Setting(Cmd(0x1811), 4, 0xFFFFFFFFu, 0, 0x4000).U32(52, 0), "移动角色[美咲[0000]] (相同显示位置) ＜相同图像＞");
    add(Setting(Cmd(0x1803), 4, 1, 130, 0, 12, -5).U32(52, 7), "显示文字[#0007] (x=12, y=-5)”第一行...”");
    add(Setting(Cmd(0x1813), 4, 1, 130, 0x1000, static_cast<int16_t>(0xA00F)).U32(52, 7), "移动文字[#0007] (右下外接)");
    add(Setting(Cmd(0x1805), 4, 0, 1, 0x1000, static_cast<int16_t>(0x7000)).U32(52, 3), "显示图片[#0003] ()”room”");
    add(Setting(Cmd(0x1815), 4, 0xFFFFFFFFu, 1).U32(52, 3), "移动图片[#0003] (x=0, y=0)＜相同图像＞");
    add(Cmd(0x1821).U32(4, 0xFFFFFFFFu), "消除角色[消除全部角色]");
    add(Cmd(0x1821).U32(4, 0), "消除角色[美咲]");
    add(Cmd(0x1823).U32(4, 5), "消除文字[#0005]");
    add(Cmd(0x1825).U32(4, 0xFFFFFFFFu), "消除图片[消除全部图片]");
    // For kind 128 the handle is a colour with red in the low byte, so 128 gives R:128,G:0,B:0;
    // for kind 192 it is the number of a parameter.
    add(Setting(Cmd(0x1830), 4, 128, 128, 0, 1, 2), "变更背景(x=1, y=2)”＜颜色设定＞(R:128,G:0,B:0)”");
    add(Setting(Cmd(0x1832), 4, 7, 192, 0x4000), "变更背景(相同显示位置)”＜参数值＞(参数编号:7)”");
    add(Cmd(0x1831).U8(4, 6).U8(5, 3), "卷动背景：向右上卷动(3次循环)");
    add(Cmd(0x1831).U8(4, 0).U8(5, 3), "卷动背景：停止卷动");
    add(Cmd(0x1831).U8(4, 2).U8(5, 255), "卷动背景：向上卷动(无限循环)");
    add(Order(Cmd(0x1900), 4, -1, 4), "变更背景音乐”＜停止＞”");
    add(Order(Cmd(0x1900), 4, 0, 0), "变更背景音乐＜停止＞");
    add(Order(Cmd(0x1910), 4, 1, 3).U32(20, 12), "拨放音效[#0012]”theme”");
    // Kind 1 is a CD track counted from 0, so 4 is printed as track 5.
    add(Order(Cmd(0x1910), 4, 4, 1).U32(20, 0), "拨放音效[#0000]”<CDDA Track No 5>”");
    add(Cmd(0x1911).U32(4, 0xFFFFFFFFu), "停止音效[停止全部音效]");
    add(Cmd(0x1920).U32(4, 4).U16(8, 1).U16(10, 2), "拨放影片(可略过)”a.b”");
    add(Cmd(0x1920).U32(4, 4).U16(8, 0), "拨放影片”<未设定>”");
    add(Cmd(0x1F00).U32(4, 0).U32(8, 19), "执行并列事件[#0019] [开始[0001]]");
    add(Cmd(0x1F01).U32(4, 2), "停止并列事件[#0002]");
    add(Cmd(0x1F10).U16(6, 3), "重设计时器[#0003]");
    // Here the time is in milliseconds, 1500 giving 1.5 seconds, unlike the frames of the wait at
    // 0x1010.
    add(Cmd(0x1F11).U16(6, 3).U32(8, 1500), "计时器等待[#0003] ＜  1.5 秒＞");
    add(Setting(Cmd(0x1F20).U8(4, 1), 8, 1, 1), "预载图像(等待)”theme”");
    add(Setting(Cmd(0x1F21), 8, 5, 64), "卸载图像＜未设定＞");
    add(Setting(Cmd(0x1F20), 8, 0, 64), "预载图像 [美咲]”#0000”");
    add(Order(Cmd(0x1F22).U8(4, 1), 8, 0, 2), "预载声音(等待)”room”");
    add(Order(Cmd(0x1F23), 8, 0, 0), "卸载声音”<未设定>”");
    add(Cmd(0x1F30).U32(4, 3).U16(8, 20), "按键机关设定：Z [0003：结尾] 跳跃至");
    add(Cmd(0x1F30).U16(8, 0xFFFF), "按键机关设定：无");
    add(Cmd(0x1F30).U32(4, 0xFFFFFFFFu).U16(8, 19), "按键机关设定：数字键 / [XXXX：事件的开头] 跳跃至");
    return rows;
}

TEST_F(Describe, EveryPlainCodeWithItsTextVariants) {
    std::set<uint16_t> covered;
    for (const Row& r : PlainRows()) {
        covered.insert(r.command.code);
        EXPECT_EQ(Line(r.command), G("＞  " + r.want)) << r.want;
    }
    for (const CMDINFO& row : g_CommandTable) EXPECT_TRUE(covered.count(row.wCode)) << std::hex << row.wCode;
}

TEST_F(Describe, BranchPartsAndTheirIndentation) {
    struct BranchRow {
        Command command;
        int32_t levelBefore;
        std::string want;
        int32_t levelAfter, pendingAfter;
    };
    Command arm = Cmd(0x2041);
    PutBytes(arm.fields, 4, CondBytes(COND_NUM_LT, 5));
    Command choiceArm = Cmd(0x3041).U32(4, 3).U8(8, 1);
    Command clickArm = Cmd(0x3141).U16(4, 1).U16(6, 2).U16(8, 30).U16(10, static_cast<uint16_t>(-4));
    // An opening code keeps its level and leaves 2 pending. An arm prints one step further left
    // than its level, which stays. An end takes 2 off but stops at 0. Command 0x1731 takes 1 off
    // before it prints, so level 3 gives two steps of two spaces. 0x1000 returns from 5 to 0, and
    // at level 20 the indentation stops at 16 spaces.
    const BranchRow rows[] = {
        {Cmd(0x2001), 0, "依各种条件分歧：分歧数 = 2", 0, 2},
        {Cmd(0x2005), 0, "依各种条件分歧：分歧数 = 5", 0, 2},
        {Cmd(0x2101), 1, "  依开关分歧：单独分歧", 1, 2},
        {Cmd(0x2201), 0, "依数值分歧：单独分歧", 0, 2},
        {Cmd(0x2301), 0, "依机率分歧", 0, 2},
        {Cmd(0x3001), 0, "依选项分歧：是／否分歧", 0, 2},
        {arm, 2, "  －－－－ [0000：HP] 为 5 更小时候 －－－－", 2, 0},
        {Cmd(0x207F), 2, "  －－－－ 除此之外的时候 －－－－", 2, 0},
        {choiceArm, 2, "  －－－－ 是[有条件] －－－－", 2, 0},
        {clickArm, 2, "  －－－－ (1, 2) － (30, -4) －－－－", 2, 0},
        {Cmd(0x20C0), 2, "[结束依各种条件分歧]", 0, 0},
        {Cmd(0x20C0), 0, "[结束依各种条件分歧]", 0, 0},  // an end at level 0 stays at 0
        {Cmd(0x2401), 0, "＜0x2401＞", 0, 2},          // an unknown kind still opens a block
        {Cmd(0x2080), 0, "＜0x2080＞", 0, 0},          // role 0x80
        {Cmd(0x1106), 3, "      ＜0x1106＞", 3, 0},
        {Cmd(0x3FFF), 0, "＜0x3FFF＞", 0, 0},
        {Cmd(0x1000), 5, "[事件结束]", 0, 0},
        {Cmd(0x1731), 3, "    执行场景切换", 2, 0},
        {Cmd(0x1070).U32(4, 3), 20, "                ＃是", 20, 0},  // at most 8 steps
    };
    for (const BranchRow& r : rows) {
        EXPECT_EQ(Line(r.command, r.levelBefore), G("＞  " + r.want)) << r.want;
        EXPECT_EQ(lastLevel, r.levelAfter) << r.want;
        EXPECT_EQ(lastPending, r.pendingAfter) << r.want;
    }
    // A pending increase applies from the next line.
    EXPECT_EQ(Line(Cmd(0x1731), 0, 2), G("＞    执行场景切换"));
    // 0 plus the pending 2 gives 2, and 0x1731 takes 1 off, which leaves one step of two spaces
    // after the fixed two.
    EXPECT_EQ(lastLevel, 1);
}

TEST_F(Describe, Conditions) {
    struct CondRow {
        Bytes cond;
        std::string want;
    };
    Bytes refRight = CondBytes(COND_NUM_GE, 0);
    refRight[1] = 2;
    PutBytes(refRight, 4, Ref(1, 0, 2));
    Bytes dates = CondBytes(COND_DATE_IN, static_cast<int32_t>(Date(2001, 4, 1)), static_cast<int32_t>(Date(2001, 12, 31)));
    Bytes times = CondBytes(COND_TIME_OUT, 0);
    // A time range keeps both ends in 16 bits each inside the first operand: 9 << 6 = 576 at 4 is
    // 09:00, and 17 << 6 | 30 = 1118 at 6 is 17:30.
    PutU16(times, 4, 9 << 6);
    PutU16(times, 6, 17 << 6 | 30);
    // Sets are bit masks with a star for a bit that is off: weekday 0x41 has bits 0 and 6, 日 and
    // 六. Affection levels print from the top, so 0x101 starts with 9 and ends with 1. The offset
    // INT32_MIN must read 2147483648 days back, a number that a negated int32_t cannot hold. Kind
    // 0x77 is unknown and gives an empty text.
    const CondRow rows[] = {
        {CondBytes(0x00, 0), "无条件"},
        {CondBytes(COND_SWITCH_OFF, 0), "[0000：HP] 为 OFF 的时候"},
        {CondBytes(COND_NUM_EQ, -7), "[0000：HP] 为 -7 等值的时候"},
        {refRight, "[0000：HP] 为 [主角：姓名] 以上的时候"},
        {CondBytes(COND_STR_NE, 0), "[0000：HP] 为”甲”之外的时候"},
        {CondBytes(COND_DATE_GT, static_cast<int32_t>(Date(2002, 5, 7))), "[0000：HP] 为 2002/05/07 之后的时候"},
        {CondBytes(COND_TIME_LE, 9 << 6 | 5), "[0000：HP] 为 09:05 以前的时候"},
        {CondBytes(COND_COUNTER_RUNNING, 0), "[0000：HP] 为 计数中 的时候"},
        {CondBytes(COND_PROBABILITY, 30, 100), "机率为 30％ (机率最大值为100) 的时候"},
        {CondBytes(COND_PROBABILITY, 0, 100), "机率最大值为 100 的时候"},
        {dates, "现在的日期为 2001/04/01 ～ 2001/12/31 为止之间的时候"},
        {times, "现在的时刻为 09:00 ～ 17:30 之外的时候"},
        {CondBytes(COND_MONTH_LT, 4), "现在的月为 4 之前的时候"},
        {CondBytes(COND_DAY_GE, 15), "现在的日为 15 以后的时候"},
        {CondBytes(COND_MINUTE_EQ, 30), "现在的分为 30 等值的时候"},
        {CondBytes(COND_LASTDAY, 0), "现在的日为本月份最后一天的时候"},
        {CondBytes(COND_WEEKDAY, 0x41, -3), "现在的星期 3 天前的 为＜日＊＊＊＊＊六＞的时候"},
        {CondBytes(COND_WEEKDAY, 0x181, 3), "现在的星期 3 天后的 为＜日＊＊＊＊＊＊／平休＞的时候"},
        {CondBytes(COND_WEEKDAY, 0x100, 0), "现在的星期 为＜＊休＞的时候"},
        {CondBytes(COND_WEEKDAY, 0, INT32_MIN), "现在的星期 2147483648 天前的 为＜＞的时候"},
        {CondBytes(COND_WEATHER, 0x11, 0), "现在的天气 为＜晴＊＊＊雪＞的时候"},
        {CondBytes(COND_TIMEBAND, 4, 2), "现在的时间带 2 小时后的 为＜＊＊夜＞的时候"},
        {CondBytes(COND_AFFECTION_LEVEL, 0x101, 0), "[美咲] 的好感度等级为＜9*******1＞的时候"},
        {CondBytes(COND_AFFECTION_LOWEST, 0, 7), "[未设定] 的好感度等级为最低的时候"},
        {CondBytes(COND_FALSE, 0), "无条件则失败"},
        {CondBytes(0x77, 0), ""},
    };
    for (const CondRow& r : rows) {
        char out[DESCRIBE_ARGS_MAX + 1];
        DescribeCondition(r.cond.data(), static_cast<uint32_t>(r.cond.size()), nullptr, out, sizeof out);
        EXPECT_EQ(std::string(out), G(r.want)) << r.want;
    }
}

TEST_F(Describe, FileNamesWalkByCharacters) {
    struct NameRow {
        std::string path, want;
    };
    // 乗 is 0x81 0x5C in code page 936, and its second byte equals a backslash. A search byte by
    // byte would cut the path inside the character, so the walk has to step by whole characters.
    // The name loses just its last extension: a.b.wav becomes a.b.
    const NameRow rows[] = {
        {"\\Bgd\\room.png", "room"},
        {G("\\Picture\\乗.bmp"), G("乗")},
        {G("\\Pic乗\\x.bmp"), "x"},
        {"noext", "noext"},
        {"\\Se\\a.b.wav", "a.b"},
        {"\\\\x", "x"},
        {"", ""},
    };
    for (const NameRow& r : rows) {
        char out[64];
        EXPECT_EQ(std::string(GetDisplayFileName(out, sizeof out, r.path.c_str())), r.want) << r.path;
    }
    // An unknown picture kind names itself once on the debugger output.
    debug.Clear();
    Bytes setting(48, 0);
    PutU32(setting, 0, 1);
    PutU16(setting, 4, 77);
    char out[64];
    EXPECT_EQ(std::string(GetPictureSettingName(setting.data(), 48, out, sizeof out)), G("<未设定>"));
    EXPECT_EQ(debug.Text(), G("不正确的图像种类\n"));
}

TEST_F(Describe, RecordsCutShortReadNothingPastTheirEnd) {
    for (const Row& r : PlainRows()) {
        const Bytes full = Encode(r.command);
        // Starts at 4, the length of the code and size header. The size field still states the
        // full length in a cut record, so the describer must go by the length that is passed in.
        for (size_t n = 4; n <= full.size(); ++n) {
            // Exactly sized, so that a read past the end is caught by the address sanitizer.
            std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            int32_t level = 0, pending = 0;
            char out[DESCRIBE_LINE_MAX + 1];
            DescribeEventCommand(out, cut.data(), static_cast<uint32_t>(n), &level, &pending, &strings);
            const std::string line = out;
            EXPECT_LE(line.size(), DESCRIBE_LINE_MAX);
            EXPECT_TRUE(IconvDecodesWholeCp936(line)) << r.want << " at " << n;
        }
    }
}

TEST_F(Describe, LongNamesAreCutAtACharacterAndTheLineFitsTheLog) {
    // After 299 one-byte letters the two-byte 中 takes up bytes 300 and 301. It has to come out
    // whole, with the number of the character after it.
    const std::string line = Line(Cmd(0x1410).U32(8, 2));
    EXPECT_EQ(line, G("＞  角色登场确认[") + std::string(299, 'x') + G("中[0002]]"));
    // A comment of 600 bytes: the arguments stop at 511 bytes of whole characters.
    EXPECT_LE(Line(Cmd(0x1060).U8(5, 0).U32(8, 2)).size(), DESCRIBE_LINE_MAX);
}

// Joins the used bytes of the five state buffers into one string, so a single comparison covers
// them. A buffer without memory is left out.
std::string Snapshot() {
    std::string all;
    for (const VBUFFER* v : {&g_PlayData, &g_VarData, &g_PlayerData, &g_CharData, &g_EventDoneFlags})
        if (v->lpBase) all.append(reinterpret_cast<const char*>(v->lpBase), v->dwUsed);
    return all;
}

TEST_F(Describe, DescribingChangesNothing) {
    const std::string before = Snapshot();
    for (const Row& r : PlainRows()) Line(r.command);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(Describe, TheLogGetsOneLinePerExecutedCommandIndentedByBlock) {
    // The current hooks are copied and just the log hook is replaced, so the others stay as the
    // fixture set them.
    ENGINEHOOKS hooks = g_EngineHooks;
    hooks.lpfnLogEventCommand = LogEventCommand;
    SetEngineHooks(hooks);
    LogEventCommand(nullptr, 0);
    log.Clear();
    Builder b;
    Event e;
    e.name = G("主");
    Command begin = Cmd(0x2001);
    Command arm = Cmd(0x2040);  // condition kind 0: holds
    // The opening line leaves 2 pending, so the comment prints at level 2 with four extra spaces
    // and the arm 0x207F with two. The list has no 0x1000, yet the trace closes with the end of
    // the event.
    e.commands = {begin, arm, Cmd(0x1070).U32(4, 0xFFFFFFFFu), Cmd(0x207F), Cmd(0x20C0)};
    b.AddEvent(0, e);
    ASSERT_EQ(Load(b), 1);
    driver.StartMainEvent(0);
    driver.RunFrames(5);
    std::vector<std::string> trace;
    for (const std::string& l : log.Lines())
        if (l.rfind(G("＞"), 0) == 0) trace.push_back(l);
    // The taken arm is entered without its arm word; the next arm word ends it and is executed.
    const std::vector<std::string> want = {
        G("＞  依各种条件分歧：分歧数 = 2\n"), G("＞      ＃\n"), G("＞    －－－－ 除此之外的时候 －－－－\n"),
        G("＞  [结束依各种条件分歧]\n"), G("＞  [事件结束]\n")};
    EXPECT_EQ(trace, want);
    SetEngineHooks(ENGINEHOOKS{});
}

// A parallel event whose blocks open and end while the main task is inside its own block, the two
// taking turns frame by frame: each task keeps its own depth.
TEST_F(Describe, AParallelEventInterleavedWithTheMainTaskKeepsItsOwnDepth) {
    ENGINEHOOKS hooks = g_EngineHooks;
    hooks.lpfnLogEventCommand = LogEventCommand;
    SetEngineHooks(hooks);
    LogEventCommand(nullptr, 0);
    // A sound order on no channel with a fade of n frames: the task waits n frames.
    auto wait = [](uint16_t frames) { return Cmd(0x1910).U32(4, 0xFFFFFFFFu).U32(20, 0xFFFFFFFFu).U16(30, frames); };
    auto comment = [](uint32_t id) { return Cmd(0x1070).U32(4, id); };
    Builder b;
    Event main;
    main.name = G("主");
    main.strings = {G("主一"), G("主二"), G("主三")};
    // The main task starts event 1 in parallel, prints its first comment and waits 2 frames. In
    // that time the side event opens its block, waits 1 frame, closes the block and ends.
    main.commands = {Cmd(0x2001), Cmd(0x2040),  Cmd(0x1F00).U32(4, 1).U32(8, 0), comment(0), wait(2), comment(1),
                     wait(2),     comment(2),   Cmd(0x207F), Cmd(0x20C0)};
    Event side;
    side.name = G("并");
    side.strings = {G("并一"), G("并二")};
    side.commands = {Cmd(0x2001), Cmd(0x2040), comment(0), wait(1), comment(1), Cmd(0x207F), Cmd(0x20C0)};
    b.AddEvent(0, main);
    b.AddEvent(1, side);
    ASSERT_EQ(Load(b), 1);
    log.Clear();
    driver.StartMainEvent(0);
    driver.RunFrames(20);
    std::vector<std::string> trace;
    // Opening and arm lines are left out; a comment shows the depth by its spaces, and 结束 finds
    // the ends of blocks and events.
    for (const std::string& l : log.Lines())
        if (l.rfind(G("＞"), 0) == 0 && (l.find(G("＃")) != std::string::npos || l.find(G("结束")) != std::string::npos))
            trace.push_back(l);
    // The side event is back at level 0 before 主二 is printed. With one shared depth 主二 would stand
    // at the left edge; here it keeps its four extra spaces.
    const std::vector<std::string> want = {
        G("＞      ＃主一\n"), G("＞      ＃并一\n"), G("＞      ＃并二\n"), G("＞  [结束依各种条件分歧]\n"),
        G("＞  [事件结束]\n"),   G("＞      ＃主二\n"), G("＞      ＃主三\n"), G("＞  [结束依各种条件分歧]\n"),
        G("＞  [事件结束]\n")};
    EXPECT_EQ(trace, want);
    SetEngineHooks(ENGINEHOOKS{});
}

}  // namespace
