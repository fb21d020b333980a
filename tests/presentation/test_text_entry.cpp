// Keyboard text entry into the string input and the profile's name fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/task.h"
#include "presentation/action.h"
#include "presentation/input_screens.h"
#include "presentation/text_entry.h"
#include "tests/support/cp936_decode_check.h"
#include "tests/support/iconv_ref.h"

namespace {

// Drives text entry one byte at a time through OnInputChar and checks the stored text, the caret
// and the input mode that result. That state lives in globals (g_byInputMode, g_nInputCaret,
// g_byInputPending), so the fixture resets it and sets up the action pool around each test. A
// typing test creates an input screen, sets the mode that selects the edited field, puts the caret
// at the end of its text and then types. Mode 1 edits the string input, modes 2, 3 and 4 edit the
// profile's fields B, A and C, and Enter in the string input leaves mode 0.
class TextEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateActionPool(), 1);
        ResetTextEntryForTest();
    }
    void TearDown() override {
        ResetTextEntryForTest();
        FreeActionPool();
    }
    ACTSTRINPUT* StringScreen(int32_t nMax, const std::string& text) {
        auto* s = reinterpret_cast<ACTSTRINPUT*>(CreateAction(ACTST_STRINPUT));
        s->nMax = nMax;
        s->nTask = -1;
        // The copy brings no terminator, so the text ends at the zero byte that already follows it
        // in szText.
        std::memcpy(s->szText, text.data(), text.size());
        g_byInputMode = 1;
        // Must follow the text and the mode, because the caret is taken from the text of the field
        // that the mode selects.
        SetInputCaretToEnd();
        return s;
    }
    // Fields B, A and C with their texts; follow-ups in the order of the modes 2, 3, 4.
    ACTPROFILEINPUT* Profile(int32_t nMax, uint8_t byFirst, std::vector<uint8_t> follow) {
        auto* p = reinterpret_cast<ACTPROFILEINPUT*>(CreateAction(ACTST_PROFILEINPUT));
        p->dwFields = PROFILE_FIELD_A | PROFILE_FIELD_B | PROFILE_FIELD_C;
        for (PROFILEFIELD& f : p->fields) f.nMax = nMax;
        // The array runs A, B, C while the modes run B, A, C: mode 2 edits fields[1] and mode 3
        // edits fields[0].
        std::strcpy(p->fields[0].szValue, "AAA");
        std::strcpy(p->fields[1].szValue, "B");
        p->byFirstMode = byFirst;
        for (size_t i = 0; i < follow.size(); ++i) p->abyFollow[i] = follow[i];
        p->byTextFields = 1;
        return p;
    }
    static void Type(const std::string& bytes) {
        // The unsigned type keeps a byte such as D6 at 214; a signed char would hand it over as a
        // negative number.
        for (unsigned char c : bytes) OnInputChar(c);
    }
};

TEST_F(TextEntryTest, StringInputTakesBytesWithoutSplittingACharacterOrPassingTheLimit) {
    const std::string zhong = IconvUtf8ToCp936("中");  // D6 D0
    ASSERT_EQ(zhong, "\xD6\xD0");
    // The limit counts bytes: at 47 of 48 a two-byte character would make 49 and is refused whole,
    // yet a following "b" still fits. A start text of 100 may exceed the limit; Backspace leaves
    // 99, and the "x" is refused because 99 is still over 48.
    struct Row {
        const char* name;
        int32_t max;
        std::string start, typed, text;
        int32_t caret;
    } rows[] = {
        {"a double-byte character refused whole at 47 of 48", 48, std::string(47, 'a'), zhong, std::string(47, 'a'), 47},
        {"then a single byte fills the field", 48, std::string(47, 'a'), zhong + "b", std::string(47, 'a') + "b", 48},
        {"Backspace removes both bytes of a character", 48, "a", zhong + "\x08", "a", 1},
        {"Backspace at 1", 48, "x", "\x08", "", 0},
        {"Backspace at 0", 48, "", "\x08", "", 0},
        {"control bytes are no part of a text", 48, "ab", "\x0A\x1B\x09\x01", "ab", 2},
        {"the limit is 48 however long the parameter", 131, "", std::string(60, 'z'), std::string(48, 'z'), 48},
        {"a maximum of 0 takes nothing", 0, "", "abc", "", 0},
        {"a negative maximum takes nothing", -5, "", "abc" + zhong, "", 0},
        {"a long start text is edited from its end", 48, std::string(100, 'q'), "\x08x", std::string(99, 'q'), 99},
    };
    for (const Row& r : rows) {
        // Each row starts from reset entry state, so no caret or waiting lead byte carries over
        // from the row before.
        SetUp();
        ACTSTRINPUT* s = StringScreen(r.max, r.start);
        Type(r.typed);
        EXPECT_EQ(std::string(s->szText), r.text) << r.name;
        EXPECT_EQ(g_nInputCaret, r.caret) << r.name;
        EXPECT_EQ(g_byInputPending, 0) << r.name;
        EXPECT_TRUE(IconvDecodesWholeCp936(s->szText)) << r.name;
        TearDown();
    }
}

TEST_F(TextEntryTest, TenThousandCommittedBytesNeverPassTheBuffer) {
    ACTSTRINPUT* s = StringScreen(131, "");
    const std::string ni = IconvUtf8ToCp936("你");
    // 24 two-byte characters fill the 48 bytes; the remaining 4976 must change nothing.
    for (int i = 0; i < 5000; ++i) Type(ni);
    EXPECT_EQ(std::strlen(s->szText), 48u);
    EXPECT_TRUE(IconvDecodesWholeCp936(s->szText));
    // 24 Backspaces empty the text, and the other 36 meet a caret at 0.
    for (int i = 0; i < 60; ++i) OnInputChar(8);
    EXPECT_STREQ(s->szText, "");
    EXPECT_EQ(g_nInputCaret, 0);
}

TEST_F(TextEntryTest, ALeadByteBeforeEnterStaysAtTheEnd) {
    ACTSTRINPUT* s = StringScreen(10, "ab");
    // Enter arrives where a trail byte is expected: D6 is stored alone, and Enter still closes the
    // input.
    Type("\xD6\x0D");
    EXPECT_STREQ(s->szText, "ab\xD6");
    EXPECT_EQ(g_byInputMode, 0);
    EXPECT_EQ(g_byInputPending, 0);
}

TEST_F(TextEntryTest, EnterEndsTheStringInputOfTheTaskThatOpenedIt) {
    ASSERT_EQ(CreateTaskBuffers(), 1);
    InitTasks();
    SelectMainTask();
    StartAsyncEvent(3, 0);
    // The main task gets a state of its own so that a change made to the wrong task would show.
    g_lpMainTask->dwState = 9;
    GetAsyncTask(3)->dwState = 113;
    ACTSTRINPUT* s = StringScreen(10, "");
    s->nTask = 3;
    Type("ok\x0D");
    EXPECT_STREQ(s->szText, "ok");
    EXPECT_EQ(GetAsyncTask(3)->dwState, 112u);
    EXPECT_EQ(g_lpMainTask->dwState, 9u);
    EXPECT_EQ(g_byInputMode, 0);
    FreeTaskBuffers();
}

TEST_F(TextEntryTest, ProfileFieldsTakeAtMost24BytesAndEnterMovesToTheNextField) {
    ACTPROFILEINPUT* p = Profile(131, 2, {3, 4, 0});
    g_byInputMode = 2;
    SetInputCaretToEnd();
    EXPECT_EQ(g_nInputCaret, 1);
    Type(std::string(30, 'a'));
    // The parameter allows 131, but the field stops at 24: the "B" plus 23 of the 30 typed bytes.
    EXPECT_EQ(std::string(p->fields[1].szValue), "B" + std::string(23, 'a'));
    // Enter in field B with follow-up 3 goes to field A, the caret at its end, the composition at y 240.
    OnInputChar(13);
    EXPECT_EQ(g_byInputMode, 3);
    EXPECT_EQ(g_nInputCaret, 3);
    int32_t x = 0, y = 0;
    GetImeWindowPoint(g_byInputMode, g_nInputCaret, &x, &y);
    // Three bytes at 12 pixels each put the caret 36 right of the field's left edge.
    EXPECT_EQ(x, 252 + 36);
    EXPECT_EQ(y, 240);
    OnInputChar(13);
    EXPECT_EQ(g_byInputMode, 4);
    EXPECT_EQ(g_nInputCaret, 0);
    // Field C's follow-up 0 is the first field.
    OnInputChar(13);
    EXPECT_EQ(g_byInputMode, 2);
    EXPECT_EQ(g_nInputCaret, 24);
}

TEST_F(TextEntryTest, TheNameFieldsTakeNothingOnTheSecondPage) {
    ACTPROFILEINPUT* p = Profile(12, 3, {});
    g_byInputMode = 3;
    SetInputCaretToEnd();
    // Set after the caret is placed, so the typed byte, Backspace and Enter all meet a valid caret
    // and are ignored because of the page alone.
    p->byPage = 1;
    Type("x\x08\x0D");
    EXPECT_STREQ(p->fields[0].szValue, "AAA");
    EXPECT_EQ(g_byInputMode, 3);
}

TEST_F(TextEntryTest, TheCaretStaysWithinTheFieldsText) {
    ACTPROFILEINPUT* p = Profile(12, 3, {});
    g_byInputMode = 3;
    SetInputCaret(200);
    EXPECT_EQ(g_nInputCaret, 3);
    SetInputCaret(-4);
    EXPECT_EQ(g_nInputCaret, 0);
    // A caret beyond the text (a name shortened elsewhere) never lets Backspace reach past it.
    g_nInputCaret = 27;
    // The caret is first pulled back from 27 to the text's length of 3, then one byte goes,
    // leaving 2.
    OnInputChar(8);
    EXPECT_STREQ(p->fields[0].szValue, "AA");
    EXPECT_EQ(g_nInputCaret, 2);
}

TEST_F(TextEntryTest, TheCompositionFollowsTheCaret) {
    // A byte is 12 pixels wide and a line holds 48: in mode 1, caret 2 gives 32 + 24 = 56, and
    // caret 48 returns to x 32 one line (24 pixels) lower. In mode 4, caret 49 is one byte into
    // the second line, 252 + 12 = 264.
    struct Row {
        uint8_t mode;
        int32_t caret, x, y;
    } rows[] = {{1, 0, 32, 216}, {1, 2, 56, 216}, {1, 48, 32, 240}, {2, 5, 312, 168},
                {3, 0, 252, 240}, {4, 49, 264, 336}, {0, 0, 32, 216}};
    for (const Row& r : rows) {
        int32_t x = 0, y = 0;
        GetImeWindowPoint(r.mode, r.caret, &x, &y);
        // The cast prints the mode as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(x, r.x) << int(r.mode) << " " << r.caret;
        EXPECT_EQ(y, r.y) << int(r.mode) << " " << r.caret;
    }
}

}  // namespace
