// Widgets, part groups, command icons and the title drawn onto the real back buffer at 32 bits and
// 5-6-5, each pixel compared with a back buffer built here from the cell-colour sheet's blocks; the
// hit tests of icons and widgets on real pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/input_state.h"
#include "display/ordering_table.h"
#include "display/pixel_format.h"
#include "display/prim_buffer.h"
#include "engine/command_input.h"
#include "engine/game_main.h"
#include "engine/task.h"
#include "foundation/cp936.h"
#include "foundation/gamedate.h"
#include "gamedata/gamefile.h"
#include "gamedata/param.h"
#include "gamedata/playdata.h"
#include "gamedata/records.h"
#include "presentation/action.h"
#include "presentation/display_actions.h"
#include "presentation/picture_setting.h"
#include "presentation/standins.h"
#include "presentation/screen_composition.h"
#include "presentation/system_graphic.h"
#include "presentation/widgets.h"
#include "tests/support/display_fixture.h"
#include "tests/support/picture_fixture.h"
#include "tests/support/prim_record.h"
#include "tests/support/screen_builder.h"
#include "tests/support/temp_tree.h"

namespace {

// The cell-colour sheet as 0x00RRGGBB values, 240 to a row, so pixel (x, y) is at y * 240 + x. The
// first SetUp fills it and later tests share it, so no test may change it.
std::vector<uint32_t> g_sheet;

// The test's font: byte b is drawn in its 12-pixel cell as bars 8 x 2 at rows 1 + 3k for each bit
// k set, so that every text has a picture of its own. Pixels go to the sink.
void BarGlyph(uint8_t b, int x, int y, const std::function<void(int, int)>& pixel) {
    // Byte 0x41 has bits 0 and 6 set and gives bars at rows 1-2 and 19-20. Bit 7 ends at row 23,
    // so a glyph fits the 24-pixel font height, and columns 2 to 9 leave room at the sides for the
    // one-pixel outline. A zero byte draws nothing.
    for (int k = 0; k < 8; ++k)
        if (b >> k & 1)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 8; ++i) pixel(x + 2 + i, y + 1 + 3 * k + j);
}

// Colour rows of the composition {text, shadow} as 0x00RRGGBB, exact at 5-6-5.
constexpr uint32_t kRows[3][2] = {{0xF8F8F8, 0x0000F8}, {0xF8C000, 0x400000}, {0x00F800, 0x800080}};
// Swaps red and blue: 0xF8C000 becomes 0x00C0F8. The screen record takes its colours in this
// order, and BarText swaps them back before it asks for a pixel value.
uint32_t Bgr(uint32_t rgb) { return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); }

class WidgetGolden;
// The running test, for BarText: a render hook is a plain function pointer and has no object of
// its own. It is valid only between SetUp and TearDown.
WidgetGolden* g_fixture = nullptr;

// Runs at the colour depth given as the parameter. A test prepares an action, paints what it
// expects into m_expect with Cell, Cells and Text, then calls Check, which draws, compares and
// blackens the expectation again. The painting must come before the Check it belongs to, and later
// painting covers earlier, as on the screen.
class WidgetGolden : public DisplayFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        BuildDisplay(GetParam());
        // Created only when no memory is there, so a buffer that is already allocated is used
        // again.
        if (!g_PrimBuffer.lpMemory) {
            ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        }
        if (g_sheet.empty()) g_sheet = screens::CellColourSheet();
        // The tests name these parameters by number: 1 is the player's name, 5 a number, 6 a
        // switch, 7 a string, 8 a date, 9 a time, 10 a counter and 11 a number with an overlong
        // name. Changing a range or a start value here changes the cells expected below.
        gamefile::Builder b;
        b.Title("widgets");
        b.PlayerParam(1, gamefile::StringParam(24, "李雷"_cp936));
        gamefile::Param number = gamefile::NumberParam(-50, 200, 7);
        number.name = "体力"_cp936;
        b.PlayerParam(5, number);
        b.PlayerParam(6, gamefile::SwitchParam(1));
        b.PlayerParam(7, gamefile::StringParam(24, "你好abc"_cp936));
        b.PlayerParam(8, gamefile::DateParam(gamefile::Date(2000, 4, 9)));
        b.PlayerParam(9, gamefile::TimeParam(gamefile::Time(12, 5)));
        b.PlayerParam(10, gamefile::CounterParam(TSU_HOUR, 1, gamefile::Time(12, 0), gamefile::Date(2000, 4, 29)));
        gamefile::Param longName = gamefile::NumberParam(0, 9, 1);
        longName.name = std::string(62, 'a') + "中文"_cp936;  // the 63rd byte would split a character
        b.PlayerParam(11, longName);
        b.FileNames({"p0", "p1", "p2", "p3"});
        const std::string path = b.WriteTo(m_tree.Host("game.mvr"));
        ASSERT_EQ(CreateWorkBuffers(), 1);
        ASSERT_EQ(LoadGameFileData(path.c_str()), 1);
        if (!GetPlayData()) {
            ASSERT_EQ(CreatePlayData(), 1);
        }
        // Four pictures for the four file names. Picture 1 becomes the system graphic; 2 and 3 are
        // left for the tests to load.
        PicturesUp(4);
        LoadFixturePicture(1, MakeSurface(240, 640, [](int x, int y) { return PixelOf(g_sheet[y * 240 + x]); }), 240,
                           640);
        ASSERT_EQ(CreateActionPool(), 1);
        InitActionList();
        ASSERT_EQ(CreateTaskBuffers(), 1);
        g_lpMainTask->nStackTop = 0;
        g_lpMainTask->dwState = TASKST_EVENT;
        g_lpActiveTask = g_lpMainTask;
        // The record is laid over the raw bytes of the current screen state. Its system graphic is
        // picture 1, the sheet loaded above, and its three colour rows are those that Text takes
        // by index.
        auto* r = reinterpret_cast<SCRN_RECORD*>(GetCurrentScrnState()->abyScrnRecord);
        r->nKind = 1;
        r->dwSystemGraphic = 1;
        r->dwUseSystemGraphic = 1;
        for (int k = 0; k < 3; ++k) {
            r->adwColours[k][0] = Bgr(kRows[k][0]);
            r->adwColours[k][1] = Bgr(kRows[k][1]);
        }
        // Texts through the test's font.
        g_fixture = this;
        // Starts from the hooks in force, so that only the font lookup and the text drawing are
        // replaced. The table is a member, not a local, because it has to stay alive for as long
        // as it is installed.
        m_hooks = GetRenderHooks();
        m_hooks.lpfnGetFontRow = BarFontRow;
        m_hooks.lpfnDrawText = BarText;
        m_lpPrevHooks = SetRenderHooks(&m_hooks);
        m_expect.assign(640 * 480, PixelOf(0));
    }
    // The hooks go back first: BarText writes through g_fixture, which must not be null while the
    // hook can still be called.
    void TearDown() override {
        SetRenderHooks(m_lpPrevHooks);
        g_fixture = nullptr;
        FreeActionPool();
        FreeTaskBuffers();
        PicturesDown();
        FreeGameFileData();
        FreeWorkBuffers();
        DisplayFixture::TearDown();
    }
    // A cell of the sheet expected at (x, y): its block copied, black staying the background.
    void Cell(uint32_t cell, int x, int y) {
        // The rectangle comes from GetSystemGraphicCell and not from numbers written here, so the
        // tests pin which cell is chosen and where it lands, not where it lies in the sheet. A
        // failed assertion leaves only this function; the test goes on.
        CELLRECT c{};
        ASSERT_TRUE(GetSystemGraphicCell(cell, &c));
        for (int j = 0; j < c.nHeight; ++j)
            for (int i = 0; i < c.nWidth; ++i) {
                // The test for black is made on the sheet's own colour, before the conversion to
                // the display's depth. Only the right and bottom edges are clipped, so x and y
                // must not be negative.
                const uint32_t v = g_sheet[(c.nY + j) * 240 + c.nX + i];
                if (v && x + i < 640 && y + j < 480) m_expect[(y + j) * 640 + x + i] = PixelOf(v);
            }
    }
    // Holds no fatal assertion because those need a function returning void; a bad cell is
    // reported by Cell.
    static int Width(uint32_t cell) {
        CELLRECT c{};
        GetSystemGraphicCell(cell, &c);
        return c.nWidth;
    }
    // Cells left to right from x.
    void Cells(const std::vector<uint32_t>& cells, int x, int y) {
        // Each cell starts where the one before it ends, by its own width, so narrow and wide
        // cells can be mixed.
        for (uint32_t c : cells) {
            Cell(c, x, y);
            x += Width(c);
        }
    }
    // One walk drawn onto a black back buffer, compared pixel by pixel; the expectation is reset.
    void Check(const char* what) {
        // The buffer is blackened first because the comparison covers the whole screen, and pixels
        // of the previous walk would count as differences. One Check is one walk of all actions
        // and so one frame for their countdowns: an additional call is not neutral.
        DisplayRect all{0, 0, 640, 480};
        FillSurfaceRect(g_lpDDSBack, &all, 0);
        ExecuteAllActions();
        DrawOTag(g_OrderTable, 0);
        // Every differing pixel is counted, but only the first three are printed with their place
        // and values.
        int diffs = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (BackPixel(x, y) != m_expect[y * 640 + x] && ++diffs <= 3)
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") at depth " << GetParam() << std::hex
                                  << " is " << BackPixel(x, y) << " not " << m_expect[y * 640 + x];
        EXPECT_EQ(diffs, 0) << what;
        m_expect.assign(640 * 480, PixelOf(0));
    }
    // Answers every request with the same font of 12 x 24 pixels. The address of a static int
    // serves as the font handle; BarText ignores it, so it is never read as a font.
    static int BarFontRow(uint32_t, FONTROWINFO* out) {
        static int font;
        *out = FONTROWINFO{reinterpret_cast<DisplayFont*>(&font), 12, 24};
        return 1;
    }
    // The text hook: each pass of the text in its colour at its offset, bytes 12 pixels apart.
    static void BarText(int x, int y, DisplayFont*, const DisplayRect* clip, const int* widths, uint32_t count,
                        const DXGTEXTROW* rows, uint32_t rowCount, const char* text, uint32_t length) {
        // The passes are painted in the order of the rows handed in, so a later one covers an
        // earlier one. An outline given after the text would therefore show as a difference.
        for (uint32_t r = 0; r < rowCount; ++r) {
            const uint32_t c = rows[r].crColor;
            const uint32_t v = PixelOf((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
            int cx = x + rows[r].nX;
            for (uint32_t i = 0; i < length; ++i) {
                BarGlyph(static_cast<uint8_t>(text[i]), cx, y + rows[r].nY, [&](int px, int py) {
                    // A pixel has to lie inside both the clip rectangle, whose right and bottom
                    // edges are excluded, and the 640 x 480 surface.
                    if (px >= clip->left && px < clip->right && py >= clip->top && py < clip->bottom && px >= 0 &&
                        py >= 0 && px < 640 && py < 480)
                        g_fixture->SetPixel(g_lpDDSBack, px, py, v);
                });
                // The advance comes from the widths handed in, while Text expects a fixed 12
                // pixels, so wrong widths show up in Check. Bytes beyond the count of widths do
                // not advance.
                cx += i < count ? widths[i] : 0;
            }
        }
    }
    // A text expected at (x, y) in colour row k: a one-pixel outline of the shadow colour left, up,
    // right and down, then the text colour.
    void Text(const std::string& bytes, int x, int y, uint32_t row) {
        const struct {
            uint32_t rgb;
            int dx, dy;
        } passes[5] = {{kRows[row][1], -1, 0}, {kRows[row][1], 0, -1}, {kRows[row][1], 1, 0}, {kRows[row][1], 0, 1},
                       {kRows[row][0], 0, 0}};
        // The order matters: the text colour comes last and covers the shadow where they overlap.
        // Each pass runs over the whole string before the next begins, so the outline of one glyph
        // cannot cover its neighbour. In "Lv" at x = 148 the second byte starts at 160.
        for (const auto& p : passes)
            for (size_t i = 0; i < bytes.size(); ++i)
                BarGlyph(static_cast<uint8_t>(bytes[i]), x + p.dx + 12 * static_cast<int>(i), y + p.dy,
                         [&](int px, int py) {
                             if (px >= 0 && py >= 0 && px < 640 && py < 480) m_expect[py * 640 + px] = PixelOf(p.rgb);
                         });
    }
    // Fills a widget with one setting. The argument last goes into dwLast, which the tests below
    // use as the label kind of a number or as the format of a date or time.
    ACTWIDGET* Widget(uint16_t group, uint8_t kind, uint32_t handle, int16_t x, int16_t y, uint32_t last = 0) {
        auto* w = reinterpret_cast<ACTWIDGET*>(GetWidgetAction(group, kind, 0));
        PICTURESETTING s = EmptySetting();
        s.dwHandle = handle;
        s.nX = x;
        s.nY = y;
        s.dwLast = last;
        std::memcpy(w->abySetting, &s, sizeof s);
        // The lowest 32-bit value lies outside the range of the number parameters used here, so it
        // stands for no value shown yet: the first walk draws the plain colour and not that of a
        // change.
        w->nLastValue = static_cast<int32_t>(0x80000000u);
        w->nId = -1;
        return w;
    }
    static void SetPlayer(uint32_t n, int32_t v) {
        PARAMREF r{PARAMKIND_PLAYER, PARAMADDR_SINGLE, 0, n, 0xFFFFFFFFu, 0xFFFFFFFFu};
        SetNumberParam(&r, v);
    }
    TempTree m_tree;
    // The expected screen, row by row, in the pixel format of the back buffer.
    std::vector<uint32_t> m_expect;
    RENDERHOOKS m_hooks{};
    const RENDERHOOKS* m_lpPrevHooks = nullptr;
};

TEST_P(WidgetGolden, NumbersShowTheirSignAndChangeColourForSixtyFrames) {
    // The range -50..200 needs three digits and a sign, so 7 is shown as "+007" in four cells. The
    // plain digits start at cell 26, which makes 7 cell 33; 36 is the plus and 37 the minus. Risen
    // values use digits from 50 with plus 60, fallen ones digits from 38 with minus 49.
    ACTWIDGET* w = Widget(4, 2, 5, 100, 50);
    Cells({36, 26, 26, 33}, 100, 50);
    Check("7");
    EXPECT_EQ(w->byDigits, 0x80 | 4);
    SetPlayer(5, 8);
    // The change from 7 to 8 shows on frames 1 to 60 as 50 + 8 = 58; frame 61 is back at 26 + 8 =
    // 34. Pixels are compared only at the start and on both sides of the end of that span.
    for (int frame = 1; frame <= 61; ++frame) {
        if (frame <= 60) Cells({60, 50, 50, 58}, 100, 50);
        else Cells({36, 26, 26, 34}, 100, 50);
        if (frame == 1 || frame == 60 || frame == 61) Check("rise");
        else {
            // The walk has to run on these frames as well, or the countdown would stand still.
            // Without Check the expectation must be cleared by hand.
            ExecuteAllActions();
            m_expect.assign(640 * 480, PixelOf(0));
        }
    }
    // 8 to -3 is a fall: minus 49, two zeros 38, and 38 + 3 = 41.
    SetPlayer(5, -3);
    Cells({49, 38, 38, 41}, 100, 50);
    Check("fall");
    // A restored countdown of -32768 and a digits byte of 0xFF are taken as none and recounted.
    w->nChangeCountdown = -32768;
    w->byDigits = 0xFF;
    // Only one frame of the fall has passed, yet the plain cells are expected: the invalid
    // countdown ends the change colour at once.
    Cells({37, 26, 26, 29}, 100, 50);
    Check("restored");
    EXPECT_EQ(w->nChangeCountdown, 0);
    EXPECT_EQ(w->byDigits, 0x80 | 4);
    // A switch: cell 8 on, 9 off.
    DeleteAction(ACTST_WIDGET);
    Widget(4, 2, 6, 10, 10);
    Cell(8, 10, 10);
    Check("switch on");
    const PARAMREF sw{PARAMKIND_PLAYER, PARAMADDR_SINGLE, 0, 6, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // The widget is kept and only the parameter changes, so this also shows that the value is read
    // anew on each walk.
    SetSwitchParam(&sw, 0);
    Cell(9, 10, 10);
    Check("switch off");
    // A counter of one hour from 12:00: cell 9 while it runs, 8 once due.
    DeleteAction(ACTST_WIDGET);
    Widget(4, 2, 10, 30, 20);
    PLAYDATA* p = GetPlayData();
    p->dwDate = gamefile::DateWithWeekday(2000, 4, 29, 6);
    // The counter started at 12:00 on the same day. 59 minutes are not yet an hour; at exactly 60
    // it is due, so the limit itself counts.
    p->wTime = gamefile::Time(12, 59);
    Cell(9, 30, 20);
    Check("counter running");
    p->wTime = gamefile::Time(13, 0);
    Cell(8, 30, 20);
    Check("counter due");
}

// Labels beside the -50..200 number "+007": kind 1 after the number's (4 + 1) / 2 x 24 pixels,
// kind 2 before it, the number moved right by (length + 1) / 2 x 24.
TEST_P(WidgetGolden, LabelsSitBesideTheirNumber) {
    // Removes the widget of the previous case first, so that it is not drawn too. At most 12 label
    // bytes are copied and no zero is added, which the last case relies on.
    const auto labelled = [&](uint32_t kind, const char* label, uint8_t row) {
        DeleteAction(ACTST_WIDGET);
        ACTWIDGET* w = Widget(4, 2, 5, 100, 50, kind);
        std::memcpy(w->szLabel, label, std::min(std::strlen(label), sizeof w->szLabel));
        w->abySetting[offsetof(PICTURESETTING, abyTextAttr)] = row;
        return w;
    };
    labelled(1, "分数"_cp936, 1);
    // The four number cells take (4 + 1) / 2 = 2 units of 24 pixels, so the label starts at 100 +
    // 48 = 148.
    Cells({36, 26, 26, 33}, 100, 50);
    Text("分数"_cp936, 148, 50, 1);
    Check("kind 1");
    ACTWIDGET* w = labelled(2, "分数:"_cp936, 2);
    // The label has 5 bytes, (5 + 1) / 2 = 3 units of 24 pixels, so the number moves from 100 to
    // 172.
    Text("分数:"_cp936, 100, 50, 2);
    Cells({36, 26, 26, 33}, 172, 50);
    Check("kind 2");
    EXPECT_EQ(w->nLabelLength, 5);
    // Still the number's 48 pixels, although here the number was moved by the label's 72.
    EXPECT_EQ(w->nLabelOffset, 48);
    // Kind 3 is odd like 1; kinds 0 and 9 draw no label.
    labelled(3, "Lv"_cp936, 0);
    Cells({36, 26, 26, 33}, 100, 50);
    Text("Lv", 148, 50, 0);
    Check("kind 3");
    // 9 and 0xFFFF are odd too, so an odd kind alone is not enough for a label.
    for (uint32_t kind : {0u, 9u, 0xFFFFu}) {
        labelled(kind, "Lv"_cp936, 0);
        Cells({36, 26, 26, 33}, 100, 50);
        Check(("kind " + std::to_string(kind)).c_str());
    }
    // A full 12-byte field without a zero ending in a lead byte: the 11 bytes before it.
    labelled(1, "abcdefghijk\xB7", 0);
    Cells({36, 26, 26, 33}, 100, 50);
    Text("abcdefghijk", 148, 50, 0);
    Check("unterminated");
}

// Names, strings, dates and times of group 4 as text at the widget's place in its colour row.
TEST_P(WidgetGolden, NamesStringsDatesAndTimesAreTexts) {
    // Kind 1 shows the parameter's name and kind 2 its value; the type of the parameter decides
    // how the value is written and whether the format matters.
    const auto widget = [&](uint8_t kind, uint32_t param, uint32_t format, uint8_t row) {
        DeleteAction(ACTST_WIDGET);
        ACTWIDGET* w = Widget(4, kind, param, 60, 200, format);
        w->abySetting[offsetof(PICTURESETTING, abyTextAttr)] = row;
        return w;
    };
    widget(1, 5, 0, 1);
    Text("体力"_cp936, 60, 200, 1);
    Check("name");
    // A name of 64 bytes is cut at 62, before the double-byte character that would pass 63.
    ACTWIDGET* w = widget(1, 11, 0, 0);
    // Only the stored text is examined, so the actions run without a comparison.
    ExecuteAllActions();
    EXPECT_EQ(std::string(w->szText), std::string(62, 'a'));
    widget(2, 7, 0, 2);
    Text("你好abc"_cp936, 60, 200, 2);
    Check("string");
    // Month and day have one digit each, so every format also shows its leading zeros. The loop
    // takes the colour rows in turn, and each is used twice.
    const char* dates[6] = {"2000 年 04 月 09 日"_cp936, "2000/04/09", "2000 年 04 月"_cp936, "2000/04",
                            "04 月 09 日"_cp936, "04/09"};
    for (uint32_t f = 0; f < 6; ++f) {
        widget(2, 8, f, f % 3);
        Text(dates[f], 60, 200, f % 3);
        Check(("date format " + std::to_string(f)).c_str());
    }
    // One past the last format. Nothing is painted into the expectation, so Check demands a black
    // screen.
    widget(2, 8, 6, 0);
    Check("date format 6");
    // The 12-hour formats subtract 12 from noon on and have no hour 12: 12:00 becomes 00:00 in the
    // afternoon form and 23:59 becomes 11:59. The four times lie on both sides of noon and at both
    // ends of the day.
    const struct {
        int h, m;
        const char* texts[4];
    } times[] = {{0, 0, {"00 时 00 分"_cp936, "00:00", "上午 00 时 00 分"_cp936, "AM 00:00"}},
                 {11, 59, {"11 时 59 分"_cp936, "11:59", "上午 11 时 59 分"_cp936, "AM 11:59"}},
                 {12, 0, {"12 时 00 分"_cp936, "12:00", "下午 00 时 00 分"_cp936, "PM 00:00"}},
                 {23, 59, {"23 时 59 分"_cp936, "23:59", "下午 11 时 59 分"_cp936, "PM 11:59"}}};
    const PARAMREF t{PARAMKIND_PLAYER, PARAMADDR_SINGLE, 0, 9, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (const auto& row : times)
        for (uint32_t f = 0; f < 4; ++f) {
            // The time is written straight into the loaded parameter, and a new widget then shows
            // it.
            GetTimeParam(&t)->wTime = gamefile::Time(row.h, row.m);
            widget(2, 9, f, 1);
            Text(row.texts[f], 60, 200, 1);
            Check((std::to_string(row.h) + ":" + std::to_string(row.m) + " format " + std::to_string(f)).c_str());
        }
}

// The name plate: the player's name at (x + 24, y + 24) in the colour row of the widget's value,
// over the plate's picture; nothing in the command input or the map, or without a speaker.
TEST_P(WidgetGolden, TheNamePlateShowsTheSpeakersNameOverItsPicture) {
    LoadFixturePicture(2, MakeSurface(144, 72, [](int, int) { return PixelOf(0x305070); }), 144, 72);
    auto* w = reinterpret_cast<ACTWIDGET*>(GetWidgetAction(5, 2, 0));
    PICTURESETTING s = EmptySetting();
    s.dwHandle = 2;
    s.wKind = 1;
    s.nX = 200;
    s.nY = 300;
    std::memcpy(w->abySetting, &s, sizeof s);
    // Owner -3 makes the player the speaker, so the name comes from player parameter 1; -1 further
    // down means no speaker. The value 1 picks the colour row that Text is given below.
    w->nOwner = -3;
    w->nValue = 1;
    const auto plate = [&] {
        // The 144 x 72 picture covers x 200 to 343 and y 300 to 371. It is painted before the name
        // because the name lies on top of it.
        for (int y = 300; y < 372; ++y)
            for (int x = 200; x < 344; ++x) m_expect[y * 640 + x] = PixelOf(0x305070);
        Text("李雷"_cp936, 224, 324, 1);
    };
    plate();
    Check("plate");
    for (uint32_t state : {5u, 153u}) {
        g_lpMainTask->dwState = state;
        Check(("state " + std::to_string(state)).c_str());
    }
    g_lpMainTask->dwState = TASKST_EVENT;
    w->nOwner = -1;
    Check("no speaker");
    // An empty name shows no plate either.
    w->nOwner = -3;
    // The player is the speaker again and the state is back to the event, so the empty name alone
    // must keep the plate away.
    const PARAMREF name{PARAMKIND_PLAYER, PARAMADDR_SINGLE, 0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu};
    SetStringParam(&name, "");
    Check("empty name");
}

TEST_P(WidgetGolden, CalendarAndClockCellsFollowThePlayRecord) {
    PLAYDATA* p = GetPlayData();
    // Group 6 takes no parameter: its cells follow from the date, time and weather of the play
    // record set here. The weekday is passed along with the date and must fit it.
    p->dwDate = gamefile::DateWithWeekday(2000, 4, 29, 6);
    p->wTime = gamefile::Time(12, 5);
    p->dwWeatherBase = p->dwDate;  // today is the first day of the weather window: code 2
    p->abyWeather[0] = 2;
    // Digit cells are a base plus the digit. The year 2000 in kind 1 counts from 91: 93, 91, 91,
    // 91. Kind 9 shows hour 12 from base 156 as 157, 158, kind 10 the same hour on the 12-hour
    // clock as 00, and kind 12 the minutes 05 from base 167 as 167, 172.
    const struct {
        uint8_t kind;
        std::vector<uint32_t> cells;
    } rows[] = {{1, {93, 91, 91, 91}}, {2, {101}},  {3, {105}},       {4, {114}},       {5, {143}},
                {6, {146}},           {7, {153}},  {8, {155}},       {9, {157, 158}},  {10, {156, 156}},
                {11, {166}},          {12, {167, 172}}, {13, {177}}, {14, {76}}};
    for (const auto& r : rows) {
        DeleteAction(ACTST_WIDGET);
        Widget(6, r.kind, 0, 40, 60);
        int x = 40;
        for (uint32_t c : r.cells) {
            Cell(c, x, 60);
            x += Width(c);
        }
        Check(("kind " + std::to_string(r.kind)).c_str());
    }
    // One minute before noon: kind 8 changes from 155 to 154, the hour 11 is 157, 157 and the
    // minutes 59 are 167 + 5 and 167 + 9.
    p->wTime = gamefile::Time(11, 59);
    const struct {
        uint8_t kind;
        std::vector<uint32_t> cells;
    } morning[] = {{8, {154}}, {9, {157, 157}}, {12, {172, 176}}};
    for (const auto& r : morning) {
        DeleteAction(ACTST_WIDGET);
        Widget(6, r.kind, 0, 40, 60);
        Cells(r.cells, 40, 60);
        Check(("11:59 kind " + std::to_string(r.kind)).c_str());
    }
    // A damaged date (month 13) draws no month.
    p->dwDate = gamefile::DateWithWeekday(2000, 4, 29, 6) | (13u << 10);
    // The OR yields exactly 13 because the bits of month 4 (0100) are contained in 13 (1101).
    // Starting from month 2 it would give 15.
    DeleteAction(ACTST_WIDGET);
    Widget(6, 3, 0, 40, 60);
    Check("month 13");
}

TEST_P(WidgetGolden, ButtonsDrawTheirColumnAndConsumeTheirClick) {
    // A 144 x 120 button sheet: every 48 x 24 block its own colour.
    LoadFixturePicture(2, MakeSurface(144, 120, [](int x, int y) { return PixelOf(0x080808u * (1 + x / 48 + 3 * (y / 24)) + 0x400000u); }),
                       144, 120);
    // The same formula as the sheet above. Block (0, 1) is 4 * 0x080808 + 0x400000 = 0x602020, and
    // block (1, 1) is 0x682828. Steps of 8 per channel survive 5-6-5, so neighbouring blocks
    // differ at both depths.
    const auto block = [](int col, int row) { return 0x080808u * (1 + col + 3 * row) + 0x400000u; };
    auto* w = reinterpret_cast<ACTWIDGET*>(GetWidgetAction(5, 4, 0));
    PICTURESETTING s;
    InitIconLabel(&s, 2, 200, 300, 4);
    std::memcpy(w->abySetting, &s, sizeof s);
    const auto fill = [&](uint32_t rgb) {
        for (int y = 300; y < 324; ++y)
            for (int x = 200; x < 248; ++x) m_expect[y * 640 + x] = PixelOf(rgb);
    };
    // Every look of this button comes from row 1 of the sheet: column 0 is normal, 1 hovered or
    // clicked, 2 disabled.
    fill(block(0, 1));
    Check("normal");
    w->byHover = 1;
    fill(block(1, 1));
    Check("hovered");
    // The walk uses up the hover mark, so it has to be set again before each frame that should
    // show it.
    EXPECT_EQ(w->byHover, 0);
    // Clicked: text skip toggles.
    const int skip = g_bTextSkip;
    w->byHover = 2;
    fill(block(1, 1));
    Check("clicked");
    EXPECT_EQ(g_bTextSkip, !skip);
    // The flag is global, so the value from before the click is put back for the tests that
    // follow.
    g_bTextSkip = skip;
    // In the command input it is disabled.
    g_lpMainTask->dwState = 5;
    fill(block(2, 1));
    Check("disabled");
}

INSTANTIATE_TEST_SUITE_P(Depths, WidgetGolden, ::testing::Values(32u, 16u));

// Icons and widgets hit on real pictures: a 64 x 64 icon with a transparent 16 x 16 centre.
class PanelHits : public WidgetGolden {
protected:
    // The hole covers 24 to 39 on both axes, and pixel value 0 counts as transparent.
    static uint32_t Holed(int x, int y) { return (x >= 24 && x < 40 && y >= 24 && y < 40) ? 0 : PixelOf(0xC0C0C0); }
};

TEST_P(PanelHits, HitsMapThroughTheZoomAndSkipTransparentPixels) {
    LoadFixturePicture(2, MakeSurface(64, 64, Holed), 64, 64);
    PICTURESETTING s = EmptySetting();
    s.dwHandle = 2;
    s.wKind = 1;
    s.nX = 100;
    s.nY = 100;
    // At full size the icon covers 100 to 163, so 164 is already outside. (130, 130) is inside but
    // maps to (30, 30) in the hole.
    EXPECT_TRUE(HitTestPanelItem(&s, 100, 100));
    EXPECT_FALSE(HitTestPanelItem(&s, 99, 100));
    EXPECT_FALSE(HitTestPanelItem(&s, 164, 100));
    EXPECT_FALSE(HitTestPanelItem(&s, 130, 130));  // the transparent centre
    s.wZoomX = s.wZoomY = 150;                      // 96 x 96 from (100, 100)
    // The last screen pixel, 95 from the corner, maps to 95 * 64 / 96 = 63, the last pixel of the
    // picture.
    EXPECT_TRUE(HitTestPanelItem(&s, 195, 195));
    EXPECT_FALSE(HitTestPanelItem(&s, 196, 196));
    EXPECT_FALSE(HitTestPanelItem(&s, 100 + 40, 100 + 40));  // maps to (26, 26): the hole
    EXPECT_TRUE(HitTestPanelItem(&s, 100 + 33, 100 + 33));   // maps to (22, 22)

    // Two overlapping icons: the newest is hit; the cursor takes its row.
    for (int i = 0; i < 2; ++i) {
        auto* a = reinterpret_cast<ACTCMDPANEL*>(CreateAction(ACTST_CMDPANEL));
        PICTURESETTING n = EmptySetting();
        n.dwHandle = 2;
        n.wKind = 1;
        n.nX = static_cast<int16_t>(10 + 20 * i);
        n.nY = 10;
        std::memcpy(a->abyItem + CMDITEM_OFS_NORMAL, &n, sizeof n);
        a->abyItem[CMDITEM_OFS_CURSOR] = static_cast<uint8_t>(5 + i);
        a->byIcon = static_cast<uint8_t>(i);
    }
    // Called for its effect: the cursor action must exist so that the hit test can set its
    // override, and FindAction below has to return it.
    GetAction(ACTST_CURSOR);
    // The icons cover x 10 to 73 and 30 to 93. The point is (30, 2) in the first and (10, 2) in
    // the second, solid in both, so only their age decides. The newer one carries icon number 1
    // and cursor row 6.
    g_Input.x = 40;
    g_Input.y = 12;
    const uint8_t* item = nullptr;
    ASSERT_EQ(PanelHitTest(&item), 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(GetCurrentScrnState()->dwHoverTag, 1u);
    const auto* c = reinterpret_cast<const ACTCURSOR*>(FindAction(ACTST_CURSOR));
    EXPECT_EQ(c->byOverride, 1);
    EXPECT_EQ(c->byOverrideRow, 6);
    // Outside both icons. The call still returns 1, so a hit can be told only by the item pointer.
    // The hover tag and the cursor override of the earlier hit have to be undone as well.
    g_Input.x = 600;
    ASSERT_EQ(PanelHitTest(&item), 1);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(GetCurrentScrnState()->dwHoverTag, 0xFFFFFFFFu);
    EXPECT_EQ(c->byOverride, 0);
    EXPECT_EQ(c->byOverrideRow, 2);
    g_Input = INPUTSTATE{};
}

TEST_P(PanelHits, CommandIconsDrawTheirLookInTheirSlotOnlyInTheRunningState) {
    LoadFixturePicture(2, MakeSurface(64, 64, Holed), 64, 64);
    auto* a = reinterpret_cast<ACTCMDPANEL*>(CreateAction(ACTST_CMDPANEL));
    PICTURESETTING n = EmptySetting();
    n.dwHandle = 2;
    n.wKind = 1;
    n.nX = 200;
    n.nY = 100;
    // Both looks get the same setting, so any difference in place or size comes from the flags.
    std::memcpy(a->abyItem + CMDITEM_OFS_NORMAL, &n, sizeof n);
    std::memcpy(a->abyItem + CMDITEM_OFS_HOVER, &n, sizeof n);
    // Hover moves the icon from slot 120 to 121. Flag value 2 makes a hovered icon grow from 64 to
    // 76 pixels, 6 on each side, so its left edge goes from 200 to 194 and its centre stays. Flag
    // value 1 alone changes nothing.
    const struct {
        uint32_t flags;
        uint8_t hover;
        uint32_t slot;
        int x, w;
    } rows[] = {{0, 0, 120, 200, 64}, {0, 1, 121, 200, 64}, {2, 1, 121, 194, 76}, {3, 1, 121, 194, 76}, {1, 1, 121, 200, 64}};
    for (const auto& r : rows) {
        std::memcpy(a->abyItem + CMDITEM_OFS_FLAGS, &r.flags, 4);
        a->byHover = r.hover;
        // Another state first: nothing may be queued there, and the hover mark has to survive that
        // walk, because the walk in state 5 still expects slot 121.
        g_lpMainTask->dwState = 9;
        ExecuteAllActions();
        EXPECT_TRUE(SpritesInSlot(120).empty() && SpritesInSlot(121).empty());
        g_lpMainTask->dwState = 5;
        ExecuteAllActions();
        const auto sprites = SpritesInSlot(r.slot);
        ASSERT_EQ(sprites.size(), 1u) << r.flags << " " << int(r.hover);
        EXPECT_EQ(sprites[0]->nX, r.x) << r.flags;
        EXPECT_EQ(sprites[0]->wWidth, r.w) << r.flags;
    }
}

TEST_P(PanelHits, PartGroupsDrawInTheirSlotsUnlessHidden) {
    LoadFixturePicture(2, MakeSurface(64, 64, Holed), 64, 64);
    const uint16_t states[3] = {ACTST_PARTS_A, ACTST_PARTS_B, ACTST_PARTS_C};
    // Paired with the states above by index; the slot numbers do not rise in the order of the
    // groups.
    const uint32_t slots[3] = {111, 117, 114};
    for (int i = 0; i < 3; ++i) {
        ACTION* g = CreateAction(states[i]);
        PICTURESETTING s = EmptySetting();
        s.dwHandle = 2;
        s.wKind = 1;
        s.nX = static_cast<int16_t>(10 * i);
        std::memcpy(g->abyWork, &s, sizeof s);
    }
    ExecuteAllActions();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SpritesInSlot(slots[i]).size(), 1u) << i;
    // Hides group B only: slot 117 empties while 111 keeps its sprite. The flag is global and is
    // cleared again below.
    g_bHidePartsB = 1;
    ExecuteAllActions();
    EXPECT_EQ(SpritesInSlot(117).size(), 0u);
    EXPECT_EQ(SpritesInSlot(111).size(), 1u);
    g_bHidePartsB = 0;
    // A frame file's inner rectangle: a fill inserted after the picture, so drawn under it.
    PICTURE_SLOT* slot = GetPictureSlot(2);
    slot->frameLeft = 8;
    slot->frameTop = 8;
    slot->frameRight = 56;
    slot->frameBottom = 40;
    ExecuteAllActions();
    // The list runs from the head of the slot, which is drawn first. A primitive inserted later
    // goes to the head, so the fill comes before the sprite.
    const auto prims = PrimsInSlot(111);
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[0]->byType, PRIM_FILL);
    EXPECT_EQ(prims[1]->byType, PRIM_SPRITE);
    slot->frameRight = 0;
}

TEST_P(PanelHits, TheTitleSheetShowsInItsStateWithTheHoveredButton) {
    // The first 480 rows are the title picture. Below them are two rows of button looks, 48 pixels
    // high each: normal from 480 and hovered from 528, with the second button starting at x = 320.
    LoadFixturePicture(3, MakeSurface(640, 576, [](int, int) { return DisplayFixture::PixelOf(0x808080); }), 640, 576);
    auto* t = reinterpret_cast<ACTTITLE*>(CreateAction(ACTST_TITLE));
    PICTURESETTING s = EmptySetting();
    s.dwHandle = 3;
    s.wKind = 1;
    std::memcpy(t->abySetting, &s, sizeof s);
    t->abyHover[0] = 1;
    ExecuteAllActions();
    EXPECT_TRUE(SpritesInSlot(2).empty());
    // The title's own state. The hover mark set before the first walk is still there, since
    // nothing was drawn in the other state.
    g_lpMainTask->dwState = 303;
    ExecuteAllActions();
    const auto buttons = SpritesInSlot(2);
    ASSERT_EQ(buttons.size(), 2u);
    // Head first: the second button, then the first with its hover look.
    EXPECT_EQ(buttons[1]->nSrcX, 320);
    EXPECT_EQ(buttons[1]->nSrcY, 480);
    EXPECT_EQ(buttons[1]->nY, 312);
    EXPECT_EQ(buttons[0]->nSrcX, 0);
    EXPECT_EQ(buttons[0]->nSrcY, 528);
    EXPECT_EQ(SpritesInSlot(1).size(), 1u);
}

TEST_P(PanelHits, WidgetsAreSuppressedByTheFramelessFlagOutsideTheirExceptions) {
    LoadFixturePicture(2, MakeSurface(64, 64, Holed), 64, 64);
    auto* w = reinterpret_cast<ACTWIDGET*>(GetWidgetAction(5, 3, 0));
    PICTURESETTING s;
    InitIconLabel(&s, 2, 0, 0, 3);
    // Makes the hit test read the picture from its top row, where the point (5, 5) is solid.
    s.nSrcY = 0;
    std::memcpy(w->abySetting, &s, sizeof s);
    g_Input.x = 5;
    g_Input.y = 5;
    g_Input.pressed = INPUT_DECIDE;
    // 2 is a click, with the decide button pressed over the widget; the same value in byHover
    // makes a button act.
    EXPECT_EQ(HitTestWidgetActions(5), 2);
    GetCurrentScrnState()->dwFrameless = 1;
    g_lpMainTask->dwState = 5;
    EXPECT_EQ(HitTestWidgetActions(5), 0);
    // The frameless flag holds back group 5 in state 5 but not group 4. The states below are
    // exceptions in which group 5 stays active although the flag is still set.
    EXPECT_EQ(IsWidgetSuppressed(4), 0);
    for (uint32_t state : {180u, 184u, 213u}) {
        g_lpMainTask->dwState = state;
        EXPECT_EQ(IsWidgetSuppressed(5), 0) << state;
    }
    g_Input = INPUTSTATE{};
}

// These tests look at hits and queued primitives, not at drawn pixels, and run at one depth.
// Deriving from WidgetGolden brings its setup and helpers along but not its tests.
INSTANTIATE_TEST_SUITE_P(Depths, PanelHits, ::testing::Values(32u));

}  // namespace
