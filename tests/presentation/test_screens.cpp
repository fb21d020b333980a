// Screen compositions on fixture games: the copy into the level's screen state, the actions made
// from it, the data checks, the part and icon handlers and the spot names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/task.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "gamedata/gamefile.h"
#include "gamedata/records.h"
#include "presentation/action.h"
#include "presentation/picture_setting.h"
#include "presentation/screen_composition.h"
#include "presentation/scrn_record.h"
#include "tests/support/frame_driver.h"
#include "tests/support/screen_builder.h"

namespace {

using gamefile::Bytes;
using screens::Composition;
using screens::Part;
using screens::ScreenSet;

// Loads a generated game for each case and calls ChangeScrn on level 0. The results are read from
// three places: the level's copy of the composition record, the actions in the list, and the log
// and message boxes that the engine fixture collects.
class ScreensTest : public EngineTest {
protected:
    // Loads a game with the screens and puts the main task on level 0.
    void LoadScreens(const ScreenSet& set, gamefile::Builder b = gamefile::Builder()) {
        b.Title("screens");
        b.PlayerParam(52, gamefile::MemoParam("memo"));
        b.PlayerParam(63, gamefile::MemoParam("memo"));
        b.PlayerParam(40, gamefile::MemoParam("memo"));
        b.PlayerParam(5, gamefile::NumberParam(0, 9));
        set.Apply(b);
        ASSERT_EQ(Load(b), 1);
        g_lpMainTask->nStackTop = 0;
    }
    SCRN_STATE* Level() { return GetScrnState(0); }
    const SCRN_RECORD* Copy() { return reinterpret_cast<const SCRN_RECORD*>(Level()->abyScrnRecord); }
    static int Count(uint16_t state) {
        int n = 0;
        for (ACTION* a = ActionFromIndex(g_lpActionList); a; a = ActionFromIndex(a->lpNext)) n += a->wState == state;
        return n;
    }
    // The background keeps its setting in a field of its own, while the group actions have it at
    // the start of their work bytes. Without such an action the result is all zeros, so a test
    // expecting a handle fails instead of reading through null.
    static PICTURESETTING GroupSetting(uint16_t state) {
        PICTURESETTING s{};
        if (const ACTION* a = FindAction(state))
            std::memcpy(&s, state == ACTST_BACKGROUND ? reinterpret_cast<const ACTBACKGROUND*>(a)->abySetting : a->abyWork,
                        sizeof s);
        return s;
    }
};

Part FramePart(uint32_t handle) {
    Part p;
    p.type = 0;
    p.setting = screens::Picture(handle, 0, 0);
    return p;
}
Part TypedPart(uint8_t type, uint8_t index = 0) {
    Part p;
    p.type = type;
    p.index = index;
    return p;
}
// A message rectangle is stored in a picture setting of kind 129, where the width and height
// fields carry the right and bottom edges. RectPart(10, 20, 30, 40) therefore arrives as a
// rectangle whose last value is 40, not 60.
Part RectPart(int16_t l, int16_t t, int16_t r, int16_t b) {
    Part p;
    p.type = 1;
    p.setting.kind = 129;
    p.setting.x = l;
    p.setting.y = t;
    p.setting.rectW = r;
    p.setting.rectH = b;
    return p;
}

// A base (composition 0, all three groups and its own colours) and a composition 1 using it.
ScreenSet BaseAndUser(uint8_t useBase, uint8_t keepA, uint8_t keepC, uint8_t keepB) {
    ScreenSet set;
    set.names = {"base", "user"};
    Composition base;
    base.kind = 1;
    base.systemGraphic = 7;
    base.useSystemGraphic = 1;
    base.colours[0] = {0x112233, 0x445566};
    base.groupA = set.Chain({FramePart(10)});
    base.groupB = set.Chain({FramePart(11)});
    base.groupC = set.Chain({FramePart(12)});
    base.labels[0] = "baselabel";
    base.button = screens::Picture(13, 0, 0);
    Composition user;
    user.kind = 2;
    user.name = 1;
    user.base = 0;
    user.flags = 3;
    user.useBase = useBase;
    user.keepA = keepA;
    user.keepC = keepC;
    user.keepB = keepB;
    user.systemGraphic = 8;
    user.background = screens::Picture(20, 0, 0);
    user.groupA = set.Chain({FramePart(30)});
    user.groupB = set.Chain({RectPart(1, 2, 3, 4)});  // a message rectangle and no frame
    user.groupC = set.Chain({FramePart(32)});
    user.profile = screens::Picture(40, 0, 0);
    user.icons[0] = 9;
    user.spots[1] = 5;
    set.compositions = {base, user};
    return set;
}

TEST_F(ScreensTest, TheCopyTakesTheBaseOrTheRecordByteRangeByByteRange) {
    struct Row {
        uint8_t useBase, keepA, keepC, keepB;
        bool missingBase;
    } rows[] = {{0, 0, 0, 0, false}, {1, 0, 0, 0, false}, {1, 1, 0, 0, false}, {1, 0, 0, 1, false},
                {1, 1, 1, 1, false}, {2, 1, 1, 1, false}, {1, 1, 1, 1, true}};
    for (const Row& r : rows) {
        // Each row reloads a different game, so the engine is torn down and set up again to leave
        // no actions, boxes or level state from the row before.
        TearDown();
        SetUp();
        ScreenSet set = BaseAndUser(r.useBase, r.keepA, r.keepC, r.keepB);
        if (r.missingBase) set.compositions[1].base = 77;
        LoadScreens(set);
        const Bytes base = set.compositions[0].Encode(), rec = set.compositions[1].Encode();
        // Only a useBase of exactly 1 takes the base: the row with 2 must behave like 0. A base
        // number of 77 with two compositions falls back to the record itself, without a message
        // box.
        const bool withBase = r.useBase == 1 && !r.missingBase;
        // The expected copy, from the records' byte ranges.
        Bytes want = withBase ? base : rec;
        // The copy starts as the base or the record, and these ranges then come from the record in
        // both cases: bytes 0 to 3, byte 16, 212 to 295 and 416 to 727. The number at offset 8 is
        // the base in use, 0 here, or -1 for none.
        for (size_t i : {0, 1, 2, 3, 16}) want[i] = rec[i];
        gamefile::PutU32(want, 8, withBase ? 0 : 0xFFFFFFFFu);
        for (size_t i = 212; i < 296; ++i) want[i] = rec[i];
        for (size_t i = 416; i < 728; ++i) want[i] = rec[i];
        if (withBase) {
            // With a base, a keep flag of 1 leaves the base's group in place. Any other value
            // empties the group, setting its head to -2 and clearing its settings; the record's
            // own chain is not put there instead. Groups B and C follow the same rule at their
            // offsets.
            if (r.keepA != 1) {
                gamefile::PutU32(want, 296, 0xFFFFFFFEu);
                for (size_t i = 304; i < 352; ++i) want[i] = 0;
            }
            if (r.keepB != 1) {
                gamefile::PutU32(want, 352, 0xFFFFFFFEu);
                screens::Setting empty;
                gamefile::PutBytes(want, 356, empty.Encode());
            }
            if (r.keepC != 1) {
                gamefile::PutU32(want, 408, 0xFFFFFFFEu);
                gamefile::PutU32(want, 412, 0);
            }
        }
        // 55 matches no composition, so finding it unchanged shows that ChangeScrn leaves this
        // number to its caller.
        Level()->dwScrn = 55;
        ASSERT_EQ(ChangeScrn(1), 1) << int(r.useBase) << int(r.keepA) << int(r.keepC) << int(r.keepB);
        EXPECT_EQ(Bytes(Level()->abyScrnRecord, Level()->abyScrnRecord + 728), want)
            << int(r.useBase) << int(r.keepA) << int(r.keepC) << int(r.keepB) << r.missingBase;
        // The record's own group B decides the frameless flag; the level's number is the caller's.
        EXPECT_EQ(Level()->dwFrameless, 1u);
        EXPECT_EQ(Level()->dwScrn, 55u);
        EXPECT_EQ(BoxCount(), 0u);
    }
}

// The flag needs a message rectangle and no frame part in the record's own chain. A frame beside
// the rectangle clears it, and so does a chain with neither. All the rows keep the base's group B,
// which has a frame, so reading the copy instead would give 0 in the first row as well.
TEST_F(ScreensTest, TheFramelessFlagComesFromTheRecordsOwnGroupB) {
    struct Row {
        std::vector<Part> chain;
        uint32_t flag;
    } rows[] = {{{RectPart(0, 0, 1, 1)}, 1}, {{FramePart(1), RectPart(0, 0, 1, 1)}, 0}, {{TypedPart(2)}, 0}};
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        ScreenSet set = BaseAndUser(1, 0, 0, 1);
        set.compositions[1].groupB = set.Chain(r.chain);
        LoadScreens(set);
        ASSERT_EQ(ChangeScrn(1), 1);
        EXPECT_EQ(Level()->dwFrameless, r.flag);
    }
}

TEST_F(ScreensTest, KindsAreLoggedAndBadKindsEndTheGameNamingTheComposition) {
    ScreenSet set;
    set.names = {"甲"_cp936};
    Composition c;
    c.kind = 2;
    set.compositions = {c};
    LoadScreens(set);
    ASSERT_EQ(ChangeScrn(0), 1);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    // Only the last two lines are compared, since loading the game may have logged others before
    // them.
    EXPECT_EQ(lines[lines.size() - 2], std::string(" # 画面构成种类：指令输入画面\n"_cp936));
    EXPECT_EQ(lines.back(), std::string(" # 画面构成名称：甲\n"_cp936));

    struct Row {
        int32_t kind;
        const char* line;
    } rows[] = {{-1, "  画面构成种类：未使用\n"_cp936}, {0, "  画面构成种类：错误(0)\n"_cp936},
                {5, "  画面构成种类：错误(5)\n"_cp936}};
    // -1, 0 and 5 each log their own line and then end the game with one message box. The box
    // gives the composition's name, so the name must be resolved before the kind is refused.
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        set.compositions[0].kind = r.kind;
        LoadScreens(set);
        EXPECT_EQ(ChangeScrn(0), 0) << r.kind;
        EXPECT_EQ(log.Count(r.line), 1u) << r.kind << ": " << log.Lines().size() << (log.Lines().empty() ? "" : log.Lines()[0]);
        ASSERT_EQ(BoxesOf(ERRID_GAMEFILEBROKEN), 1u) << r.kind;
        EXPECT_NE(BoxTexts()[0].find("画面构成名称：甲：发现不正确的画面构成资讯。"_cp936), std::string::npos);
    }
    // A number past the block: refused without a box; a missing name is logged as (null).
    TearDown();
    SetUp();
    set.compositions[0].kind = 1;
    set.compositions[0].name = 9;
    LoadScreens(set);
    // A number outside the block is the caller's mistake rather than damaged data, so it returns 0
    // and raises no box.
    EXPECT_EQ(ChangeScrn(1), 0);
    EXPECT_EQ(ChangeScrn(0xFFFFFFFFu), 0);
    EXPECT_EQ(BoxCount(), 0u);
    EXPECT_EQ(ChangeScrn(0), 1);
    EXPECT_EQ(log.Count(" # 画面构成名称：(null)\n"_cp936), 1u);
}

// Each row damages a valid set in one way before it is loaded. ChangeScrn must return 0 and report
// a broken game file exactly once, which also means that it comes back from the looping chain.
TEST_F(ScreensTest, DamagedChainsAndRecordsEndTheGameWithoutHangingOrReadingOutside) {
    struct Row {
        const char* name;
        void (*damage)(ScreenSet&);
        const char* detail;
    } rows[] = {
        {"a chain of 10,000 parts looping to its first",
         [](ScreenSet& s) {
             std::vector<Part> chain(10000, TypedPart(7));
             s.compositions[0].groupC = s.Chain(chain);
             // The last part links back to the first, so following links until an end marker would
             // never finish; the walk has to be limited by something other than the marker.
             s.parts.back().next = s.compositions[0].groupC;
         },
         "发现不正确的画面构成资讯。"_cp936},
        {"a next of 0x7FFFFFFF",
         [](ScreenSet& s) {
             Part p = TypedPart(1);
             s.compositions[0].groupA = s.Chain({p});
             s.parts.back().next = 0x7FFFFFFF;
         },
         "发现不正确的画面构成资讯。"_cp936},
        {"a free slot",
         [](ScreenSet& s) {
             s.compositions[0].groupA = s.Chain({TypedPart(1), TypedPart(1)});
             // A next of -1 marks a slot as free, unlike the -2 that stands for an empty chain.
             // Reaching such a part means that the chain runs into unused data.
             s.parts.back().next = -1;
         },
         "发现不正确的画面构成资讯。"_cp936},
        {"a group-B type 8", [](ScreenSet& s) { s.compositions[0].groupB = s.Chain({TypedPart(8)}); }, ""},
        {"a message rectangle not of kind 129", [](ScreenSet& s) { s.compositions[0].groupB = s.Chain({TypedPart(1)}); },
         ""},
        {"compositions of 700 bytes", [](ScreenSet& s) { s.compositionSize = 700; }, "发现不正确的画面构成资讯。"_cp936},
        {"parts of 40 bytes",
         [](ScreenSet& s) {
             s.compositions[0].groupA = s.Chain({TypedPart(1)});
             s.partSize = 40;
         },
         "发现不正确的画面构成资讯。"_cp936},
    };
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        ScreenSet set;
        set.names = {"坏"_cp936};
        set.compositions = {Composition()};
        r.damage(set);
        LoadScreens(set);
        EXPECT_EQ(ChangeScrn(0), 0) << r.name;
        ASSERT_EQ(BoxesOf(ERRID_GAMEFILEBROKEN), 1u) << r.name;
        // A size of 0 means the normal one. With short composition records the name is not
        // expected in the box, so the text is checked only for the other rows.
        if (set.compositionSize == 0)
            EXPECT_NE(BoxTexts()[0].find(std::string("画面构成名称：坏："_cp936) + r.detail), std::string::npos)
                << r.name << ": " << BoxTexts()[0];
    }
}

// An icon with two items, the first failing its conditions; and the checks of items and icons.
ScreenSet IconSet() {
    ScreenSet set;
    Composition c;
    c.kind = 2;
    c.icons = {};
    c.icons.fill(0xFFFFFFFFu);
    c.icons[0] = 0;
    c.icons[1] = 1;        // disabled
    c.icons[2] = 300;      // past the icons
    c.icons[3] = 4000000000u;
    set.compositions = {c};
    screens::Icon i0;
    i0.x = 50;
    i0.y = 60;
    screens::Icon i1 = i0;
    i1.flags = 1;
    set.icons = {i0, i1};
    screens::Item never, second;
    never.icon = 0;
    never.value = 1;
    never.normal = screens::Picture(3, 0, 0);
    never.hover = never.normal;
    // Asks for switch variable 0 to be on while the test creates it off, so this item is passed
    // over and the search goes on to the next.
    gamefile::Condition on;  // switch variable 0 on: it is off
    on.kind = 0x10;
    on.left = gamefile::Ref(0, 0, 0);
    gamefile::PutBytes(never.conditions, 0, on.Encode());
    second = never;
    second.value = 2;
    // 160 zero bytes are an empty set of conditions, which holds, so this item is the one chosen.
    second.conditions = Bytes(160, 0);
    screens::Item disabled = second;
    // The item itself would qualify; it gives no panel only because its icon is disabled.
    disabled.icon = 1;
    set.items = {never, second, disabled};
    return set;
}

TEST_F(ScreensTest, CommandIconsTakeTheFirstItemWhoseConditionsHoldAtTheIconsPlace) {
    ScreenSet set = IconSet();
    gamefile::Builder b;
    b.Variable(0, gamefile::SwitchParam(0));
    LoadScreens(set, b);
    ASSERT_EQ(ChangeScrn(0), 1);
    EXPECT_EQ(BoxCount(), 0u);
    ASSERT_EQ(Count(ACTST_CMDPANEL), 1);
    const auto* a = reinterpret_cast<const ACTCMDPANEL*>(FindAction(ACTST_CMDPANEL));
    CMDITEM item;
    std::memcpy(&item, a->abyItem, sizeof item);
    // Value 2 identifies the second item. Both its looks were built at (0, 0), so the 50 and 60
    // below come from the icon.
    EXPECT_EQ(item.dwValue, 2u);
    EXPECT_EQ(a->byIcon, 0);
    PICTURESETTING n, h;
    std::memcpy(&n, item.abyNormal, sizeof n);
    std::memcpy(&h, item.abyHover, sizeof h);
    EXPECT_EQ(n.nX, 50);
    EXPECT_EQ(n.nY, 60);
    EXPECT_EQ(h.nX, 50);
    // The game data keeps its own position.
    uint32_t len = 0;
    const uint8_t* stored = GetBlockItem(GetGameBlock(GF_BLOCK_SCRN_SLOT), 1, &len);
    // Reads the low byte of the x position in the loaded block. It must still be 0: the icon's
    // place goes into a copy, and writing it into the block would alter the game data for later
    // screens.
    EXPECT_EQ(stored[CMDITEM_OFS_NORMAL + 8], 0);

    struct Row {
        const char* name;
        void (*damage)(ScreenSet&);
        const char* detail;
    } rows[] = {
        {"no picture", [](ScreenSet& s) { s.items[0].normal.handle = 0xFFFFFFFFu; }, "未设定图示图像。"_cp936},
        {"no kind", [](ScreenSet& s) { s.items[0].normal.kind = 0; }, "未设定图示图像。"_cp936},
        {"a normal look of kind 2", [](ScreenSet& s) { s.items[0].normal.kind = 2; }, "需要图示图像档案。"_cp936},
        {"a hover look of kind 0", [](ScreenSet& s) { s.items[0].hover.kind = 0; }, "需要图示图像档案。"_cp936},
        {"cursor row 12", [](ScreenSet& s) { s.items[0].cursor = 12; }, "发现不正确的画面构成资讯。"_cp936},
        {"items of 100 bytes", [](ScreenSet& s) { s.itemSize = 100; }, "发现不正确的画面构成资讯。"_cp936},
        {"icons of 12 bytes", [](ScreenSet& s) { s.iconSize = 12; }, "发现不正确的画面构成资讯。"_cp936},
    };
    // The looks and the cursor are damaged in item 0, whose conditions do not hold, yet the game
    // still ends. The checks therefore cover items that are never shown and cannot be moved behind
    // the condition test.
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        ScreenSet bad = IconSet();
        r.damage(bad);
        LoadScreens(bad, b);
        EXPECT_EQ(ChangeScrn(0), 0) << r.name;
        ASSERT_EQ(BoxesOf(ERRID_GAMEFILEBROKEN), 1u) << r.name;
        EXPECT_NE(BoxTexts()[0].find(r.detail), std::string::npos) << r.name << ": " << BoxTexts()[0];
    }
    // Hover looks of the normal picture need no picture of their own.
    TearDown();
    SetUp();
    ScreenSet ok = IconSet();
    // With flags set to 1 the item takes its hover look from the normal picture, so a hover kind
    // of 0, refused above, is accepted.
    ok.items[1].hover.kind = 0;
    ok.items[1].flags = 1;
    LoadScreens(ok, b);
    EXPECT_EQ(ChangeScrn(0), 1);
}

TEST_F(ScreensTest, SetUpMakesTheGroupsWidgetsBackgroundAndLabels) {
    ScreenSet set;
    Composition c;
    c.kind = 1;
    Part widgetFirst = TypedPart(2, 3);
    widgetFirst.setting.handle = 52;  // a memo label source: label index 0
    widgetFirst.setting.last = 2;     // label kind 2: text 0, label after
    Part label63 = TypedPart(2, 4);
    label63.setting.handle = 63;
    Part label40 = TypedPart(2, 5);
    label40.setting.handle = 40;
    Part number = TypedPart(2, 6);
    number.setting.handle = 5;
    Part unknown = TypedPart(9);
    c.labels[0] = "ab";
    // The first widget stands before the frame part on purpose: setting up the frame must not
    // write over a widget that already exists. Type 9 has no meaning in this group and must be
    // ignored, and types 3 and 4 wait for a profile screen.
    c.groupA = set.Chain({widgetFirst, FramePart(21), label63, label40, number, unknown, TypedPart(3), TypedPart(4)});
    c.groupB = set.Chain({TypedPart(5, 1), FramePart(22), RectPart(10, 20, 30, 40), TypedPart(2)});
    c.groupC = set.Chain({TypedPart(8), FramePart(23), TypedPart(15)});
    c.background = screens::Picture(24, 0, 0);
    c.button = screens::Picture(25, 0, 0);
    set.compositions = {c, c};
    set.compositions[1].kind = 2;
    LoadScreens(set);
    // An existing background with a cross-fade under way, 7 frames left, shows whether a change of
    // screen touches it.
    ACTION* bg = GetAction(ACTST_BACKGROUND);
    PICTURESETTING old{};
    old.dwHandle = 99;
    old.wKind = 1;
    std::memcpy(reinterpret_cast<ACTBACKGROUND*>(bg)->abySetting, &old, sizeof old);
    reinterpret_cast<ACTBACKGROUND*>(bg)->wRemaining = 7;

    ASSERT_EQ(ChangeScrn(0), 1);
    // The board leaves the background alone.
    EXPECT_EQ(GroupSetting(ACTST_BACKGROUND).dwHandle, 99u);
    EXPECT_EQ(GroupSetting(ACTST_PARTS_A).dwHandle, 21u);
    EXPECT_EQ(GroupSetting(ACTST_PARTS_B).dwHandle, 22u);
    EXPECT_EQ(GroupSetting(ACTST_PARTS_C).dwHandle, 23u);
    const auto* b = reinterpret_cast<const ACTSCREENPART*>(FindAction(ACTST_PARTS_B));
    EXPECT_EQ(b->anMessageRect[0], 10);
    EXPECT_EQ(b->anMessageRect[3], 40);
    // The widget before the frame part is untouched by it.
    const auto* w = reinterpret_cast<const ACTWIDGET*>(FindWidgetAction(4, 2, 3));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::string(w->szLabel, 2), "ab");
    EXPECT_EQ(w->byLabelAfter, 1);
    EXPECT_EQ(w->nLastValue, static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(w->nId, 0);
    // The label index is the memo's number less 52, so 63 gives 11. Parameter 40 lies below that
    // range and parameter 5 is no memo, and both get -1.
    EXPECT_EQ(reinterpret_cast<const ACTWIDGET*>(FindWidgetAction(4, 2, 4))->nId, 11);
    EXPECT_EQ(reinterpret_cast<const ACTWIDGET*>(FindWidgetAction(4, 2, 5))->nId, -1);
    EXPECT_EQ(reinterpret_cast<const ACTWIDGET*>(FindWidgetAction(4, 2, 6))->nId, -1);
    // Profile parts and the profile widget only with a profile screen.
    EXPECT_EQ(FindWidgetAction(4, 3, 0), nullptr);
    EXPECT_EQ(FindWidgetAction(4, 4, 0), nullptr);
    EXPECT_EQ(FindWidgetAction(8, 0, 0), nullptr);
    // Buttons take the composition's button picture at the part's place; the name plate owns nothing.
    const auto* button = reinterpret_cast<const ACTWIDGET*>(FindWidgetAction(5, 5, 1));
    ASSERT_NE(button, nullptr);
    PICTURESETTING bs;
    std::memcpy(&bs, button->abySetting, sizeof bs);
    EXPECT_EQ(bs.dwHandle, 25u);
    EXPECT_EQ(bs.wKind, 197);
    EXPECT_EQ(bs.nSrcY, 48);
    EXPECT_EQ(bs.wWidth, 48);
    EXPECT_EQ(bs.bySlot, 118);
    EXPECT_EQ(reinterpret_cast<const ACTWIDGET*>(FindWidgetAction(5, 2, 0))->nOwner, -1);
    EXPECT_NE(FindWidgetAction(6, 8, 0), nullptr);
    EXPECT_EQ(FindWidgetAction(6, 15, 0), nullptr);

    // A command-input composition replaces the background, without a cross-fade.
    ASSERT_EQ(ChangeScrn(1), 1);
    const auto* bgw = reinterpret_cast<const ACTBACKGROUND*>(FindAction(ACTST_BACKGROUND));
    EXPECT_EQ(GroupSetting(ACTST_BACKGROUND).dwHandle, 24u);
    EXPECT_EQ(bgw->wRemaining, 0);
    EXPECT_EQ(bgw->byFits, 1);
    EXPECT_EQ(FindAction(ACTST_BACKGROUND)->lpfnOnDelete, ACTCB_ONDELETEBGDWORK);
    EXPECT_EQ(Count(ACTST_PARTS_A), 1);
    // Seven in total also shows that the widgets of the previous composition were removed;
    // otherwise there would be fourteen.
    EXPECT_EQ(Count(ACTST_WIDGET), 7);  // four of group A, two of B, one of C

    // With a profile screen: the profile parts and widget, owned by its character.
    ACTION* profile = CreateAction(ACTST_PROFILE);
    const int32_t chr = 3;
    // The first four work bytes of a profile action hold the character's number, which the new
    // widgets take as their owner. The profile has to exist before ChangeScrn, since its parts are
    // decided during the set-up.
    std::memcpy(profile->abyWork, &chr, 4);
    ASSERT_EQ(ChangeScrn(0), 1);
    EXPECT_NE(FindWidgetAction(4, 3, 0), nullptr);
    EXPECT_EQ(reinterpret_cast<const ACTWIDGET*>(FindWidgetAction(4, 4, 0))->nOwner, 3);
    EXPECT_EQ(reinterpret_cast<const ACTWIDGET*>(FindWidgetAction(8, 0, 0))->nOwner, 3);
}

TEST_F(ScreensTest, SpotNamesAndTheirFormattedForm) {
    ScreenSet set;
    set.compositions = {Composition()};
    gamefile::Builder b;
    Bytes named = gamefile::Spot(0);
    // Offset 12 of a spot record is an index into the name list. Index 1 selects the long name,
    // while 50 is past the two entries and leaves the spot without a usable name.
    gamefile::PutU32(named, 12, 1);
    Bytes unnamed = gamefile::Spot(0);
    gamefile::PutU32(unnamed, 12, 50);  // past the name list
    b.AddSpot(0, named);
    b.AddSpot(1, unnamed);
    b.Block(gamefile::kBlockSpotNames, gamefile::StringList({"x", std::string(260, 'n')}));
    LoadScreens(set, b);
    // Four outcomes are kept apart: -2 is the calendar, a missing spot gives an empty string, a
    // spot with a bad name index gives the text for an unset one, and a long name is returned
    // uncut.
    EXPECT_EQ(std::string(GetSpotName(-2)), std::string("＜月历＞"_cp936));
    EXPECT_EQ(std::string(GetSpotName(7)), "");
    EXPECT_EQ(std::string(GetSpotName(1)), std::string("未设定"_cp936));
    EXPECT_EQ(std::string(GetSpotName(0)), std::string(260, 'n'));
    char small[32];
    // The buffer is filled with z first, so the comparison finds a missing terminator. The 260
    // letters are cut to 31 to leave room for it.
    std::memset(small, 'z', sizeof small);
    FormatSpotName(0, small, sizeof small);
    EXPECT_EQ(std::string(small), std::string(31, 'n'));
    char buf[64];
    // An existing spot without a name gets its number in four digits, which tells several of them
    // apart. The calendar and a spot that does not exist have no number added.
    EXPECT_EQ(std::string(FormatSpotName(1, buf, sizeof buf)), std::string("未设定[0001]"_cp936));
    EXPECT_EQ(std::string(FormatSpotName(-2, buf, sizeof buf)), std::string("＜月历＞"_cp936));
    EXPECT_EQ(std::string(FormatSpotName(9, buf, sizeof buf)), std::string("未设定"_cp936));
}

}  // namespace
