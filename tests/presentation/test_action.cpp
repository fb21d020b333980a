// The action pool and list: creation and reuse, lookups, deletion with callbacks, the stored form
// with its checks, and the three per-frame walks with the view-rectangle tween.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "display/ordering_table.h"
#include "display/render_hooks.h"
#include "gamedata/playdata.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "presentation/action.h"
#include "tests/support/fake_bracket.h"
#include "tests/support/message_box_recorder.h"

namespace {

// The log sink is a plain function pointer and can't carry state, so the captured lines live at
// file scope and SetUp empties them.
std::vector<std::string> g_log;
void LogSink(const char* text) { g_log.push_back(text); }

std::vector<uint32_t> g_cb;
// Notes the pool index of the deleted action and returns 100 plus the number of calls so far: 101
// for the first, 102 for the second. A caller's return value thus tells which callback it came
// from.
int Callback(ACTION* a) {
    g_cb.push_back(ActionToIndex(a));
    return static_cast<int>(100 + g_cb.size());
}

class ActionTest : public ::testing::Test {
protected:
    // The play data and primitive buffer are made once and kept for later tests, while the action
    // pool is made for each test and freed in TearDown. Handlers, callbacks and the exit request
    // are global, so they are reset here as well.
    void SetUp() override {
        if (!GetPlayData()) CreatePlayData();
        ASSERT_EQ(CreateActionPool(), 1);
        if (!g_PrimBuffer.lpMemory) {
            ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
        }
        ResetActionHandlers();
        SetActionCallback(ACTCB_ONDELETEBGDWORK, Callback);
        SetActionCallback(ACTCB_FREEMAPDATA, Callback);
        g_cb.clear();
        g_log.clear();
        // The earlier sink is kept so that TearDown can put it back.
        m_previousSink = SetDebugLogSink(LogSink);
        g_nDebugLevel = 5;
        ResetRenderExitRequest();
    }
    void TearDown() override {
        SetDebugLogSink(m_previousSink);
        SetActionCallback(ACTCB_ONDELETEBGDWORK, nullptr);
        SetActionCallback(ACTCB_FREEMAPDATA, nullptr);
        ResetActionHandlers();
        FreeActionPool();
        ResetRenderExitRequest();
    }
    // The list, newest first, as pool indexes.
    std::vector<uint32_t> List() {
        // The links are pool indexes, not pointers. The limit of 600 lies above the pool's 512
        // records, so a list that loops back on itself ends the walk instead of hanging the test.
        std::vector<uint32_t> out;
        for (ACTION* a = ActionFromIndex(g_lpActionList); a && out.size() < 600; a = ActionFromIndex(a->lpNext))
            out.push_back(ActionToIndex(a));
        return out;
    }
    // Writes the four bytes at offset 12, where the character, text and picture layouts keep their
    // key. One helper therefore serves several states without casting to each layout.
    void SetKey(ACTION* a, uint32_t key) { std::memcpy(reinterpret_cast<uint8_t*>(a) + 12, &key, 4); }
    DEBUGLOGSINK m_previousSink = nullptr;
};

TEST_F(ActionTest, CreateReusesTheLowestFreeRecordAndLinksAtTheHead) {
    ACTION* a = CreateAction(ACTST_PICTURE);
    ACTION* b = CreateAction(ACTST_PICTURE);
    ACTION* c = CreateAction(ACTST_TEXT);
    // Indexes start at 1 and new actions go in at the head, so the third record comes first.
    EXPECT_EQ(List(), (std::vector<uint32_t>{3, 2, 1}));
    b->lpfnOnDelete = ACTCB_ONDELETEBGDWORK;
    SetKey(b, 7);
    // Records 1 and 3 still have key 0, so the key picks out record 2 alone and its callback runs
    // once.
    DeleteActionsByKey(7, ACTST_PICTURE);
    EXPECT_EQ(g_cb, (std::vector<uint32_t>{2}));
    EXPECT_EQ(b->lpfnOnDelete, 0u);
    // Taken after the deletion. Filling the hole at record 2 must leave this number as it is,
    // since no record beyond the first three is touched.
    uint32_t used = g_ActionPool.dwUsed;
    ACTION* d = CreateAction(ACTST_CHARACTER);
    EXPECT_EQ(d, b);  // B's record
    EXPECT_EQ(List(), (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(g_ActionPool.dwUsed, used);
    EXPECT_EQ(d->lpNext, 3u);
    EXPECT_EQ(d->wState, ACTST_CHARACTER);
    // Bytes 0 to 3 are the link and 4 to 5 the state, so the check begins at 6. The key 7 and the
    // callback word of the former occupant must both be gone.
    for (int i = 6; i < 340; ++i) ASSERT_EQ(reinterpret_cast<uint8_t*>(d)[i], 0) << i;  // zeroed but for link and state
    (void)a;
    (void)c;
}

// Covers deletion by one state, by a range of states, and of everything that may go. The two
// effects take records 3 and 4, which are free again when the next batch is created.
TEST_F(ActionTest, DeleteVariants) {
    CreateAction(ACTST_CURSOR);
    ACTION* bg = CreateAction(ACTST_BACKGROUND);
    ACTION* e1 = CreateAction(ACTST_EFFECT);
    ACTION* e2 = CreateAction(ACTST_EFFECT);
    e1->lpfnOnDelete = e2->lpfnOnDelete = ACTCB_ONDELETEBGDWORK;
    // One call deletes both effects and hands back the result of the last callback it ran.
    EXPECT_EQ(DeleteAction(ACTST_EFFECT), 102);  // the second callback's result
    EXPECT_EQ(g_cb.size(), 2u);
    // With no action of that state there is no callback to run, and the result is 0.
    EXPECT_EQ(DeleteAction(ACTST_WEATHER), 0);
    for (uint16_t s : {ACTST_PICTURE, ACTST_TEXT, ACTST_CHARACTER, ACTST_TEXTWINDOW}) CreateAction(s);
    ACTION* cursor = CreateAction(ACTST_CURSOR);
    // Both ends of the range are deleted, while the character lies outside it and stays.
    DeleteActionRange(ACTST_TEXT, ACTST_PICTURE);
    EXPECT_EQ(FindAction(ACTST_TEXT), nullptr);
    EXPECT_EQ(FindAction(ACTST_PICTURE), nullptr);
    EXPECT_NE(FindAction(ACTST_CHARACTER), nullptr);
    uint32_t used = g_ActionPool.dwUsed;
    // Cursors and backgrounds survive this call: the new cursor, the background and the first
    // cursor remain in list order. The pool's used mark doesn't drop, so it can't be read as the
    // number of live actions.
    DeleteAllActions();
    EXPECT_EQ(List(), (std::vector<uint32_t>{ActionToIndex(cursor), ActionToIndex(bg), 1}));
    EXPECT_EQ(g_ActionPool.dwUsed, used);
}

TEST_F(ActionTest, LookupsReadTheirOwnFields) {
    ACTION* chr = CreateAction(ACTST_CHARACTER);
    SetKey(chr, 5);
    ACTION* pic = CreateAction(ACTST_PICTURE);
    SetKey(pic, 6);
    EXPECT_EQ(FindChrAction(5), chr);
    // The key matches but the state doesn't, and both are needed for a hit.
    EXPECT_EQ(FindActionByKey(6, ACTST_CHARACTER), nullptr);
    EXPECT_EQ(FindActionByKey(6, ACTST_PICTURE), pic);
    ACTION* icon = CreateAction(ACTST_CMDPANEL);
    // Offset 300 is the command panel's icon byte, the tag that FindActionByTag compares.
    reinterpret_cast<uint8_t*>(icon)[300] = 9;
    EXPECT_EQ(FindActionByTag(9, ACTST_CMDPANEL), icon);
    EXPECT_EQ(FindActionByTag(8, ACTST_CMDPANEL), nullptr);
    // The first call creates the widget, as none exists yet, and the second finds the same record
    // by its three values.
    ACTION* w = GetWidgetAction(0x1234, 2, 3);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWidgetAction(0x1234, 2, 3), w);
    // The id sits at offset 160. A fresh record is zeroed, so the -1 has to be set by
    // GetWidgetAction itself, and the lookup by id then finds this widget under -1.
    int32_t id;
    std::memcpy(&id, reinterpret_cast<uint8_t*>(w) + 160, 4);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(FindWidgetActionById(-1), w);
    // The Find form returns null on a miss and creates nothing, unlike the Get form.
    EXPECT_EQ(FindWidgetAction(0x1234, 2, 4), nullptr);
    ACTION* tw = GetTextWindowAction(77);
    EXPECT_EQ(FindTextWindowAction(77), tw);
    GetTextWindowAction(78);
    // Two text windows share a state, so deletion has to go by their key: 77 goes and 78 stays.
    DeleteTextWindowAction(77);
    EXPECT_EQ(FindTextWindowAction(77), nullptr);
    EXPECT_NE(FindTextWindowAction(78), nullptr);
    // An action of this state is already listed, so GetAction returns it rather than a second one.
    EXPECT_EQ(GetAction(ACTST_CHARACTER), chr);
}

// Fills the pool to its last record and asks for one more. The result is still a pointer that can
// be written to, but its index is 0, the list doesn't change, and a single box reports the limit.
TEST_F(ActionTest, ThePoolLimitHandsOutAnUnlinkedScratchRecord) {
    FakeBracket bracket;
    MessageBoxRecorder boxes;
    for (uint32_t i = 0; i < ACTION_MAX; ++i) ASSERT_EQ(ActionToIndex(CreateAction(ACTST_PARTICLE)), i + 1);
    std::vector<uint32_t> before = List();
    ACTION* extra = CreateAction(ACTST_PARTICLE);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(ActionToIndex(extra), 0u);
    EXPECT_EQ(List(), before);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].strText.find(GetErrorMessage(ERRID_LIMIT)), std::string::npos);
}

// Golden stored records. Every field of a saved state's work gets its own value: byte p of the
// record holds FieldByte(state, p). The handlers set the fields through the typed layouts; the
// golden record is written from the table of offsets and sizes alone, zero elsewhere.
uint8_t FieldByte(uint16_t state, uint32_t p) { return static_cast<uint8_t>((p * 167 + state * 13) % 255 + 1); }

// Builds a value of type T from the same bytes that FieldBlob writes, so the typed and the raw
// route agree for any width. For state 2, offset 12 gives (2004 + 26) % 255 + 1 = 246 and offset
// 13 gives 158. The bytes run from 1 to 255, so a field that was left at zero shows up as a
// mismatch.
template <typename T>
T FieldValue(uint16_t state, uint32_t off) {
    uint8_t b[sizeof(T)];
    for (uint32_t i = 0; i < sizeof(T); ++i) b[i] = FieldByte(state, off + i);
    T v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

// The destination starts at index 0, but the values follow the offset within the record. That lets
// the same helper fill a typed member or a slice of a raw record.
void FieldBlob(uint16_t state, uint8_t* dst, uint32_t off, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) dst[i] = FieldByte(state, off + i);
}

// The keys used as indexes get small values, so that the records also restore.
constexpr int32_t kCharacterKey = 42, kTextKey = 7, kPictureKey = 63;
constexpr int16_t kBounceIndex = 9;  // reads the bounce table

// A range of bytes within the 340-byte record, from off up to but not including off + size.
struct Field {
    uint32_t off, size;
};
// Describes the same fields twice, by raw offsets and by typed assignment. If a member of a layout
// moves or changes size, the two disagree and the stored bytes no longer match.
struct GoldenState {
    uint16_t state;
    std::vector<Field> fields;        // from the stored form's table
    void (*set)(ACTION*);             // the same fields through the layout
};

// Views a pool record as one state's layout. The layouts overlay the same memory, so the caller
// must pick the one that belongs to the record's state.
template <typename T>
T* As(ACTION* a) {
    return reinterpret_cast<T*>(a);
}

// V and B rely on two locals of the setter: s for the state and, in B, t for the typed record. The
// type given to V decides how many bytes it takes, so V(uint16_t, 16) covers offsets 16 and 17.
#define V(T, off) FieldValue<T>(s, off)
// The size comes from the member itself, so an array that changes length no longer agrees with the
// size in the table.
#define B(member, off) FieldBlob(s, t->member, off, sizeof t->member)

// Built on first use and then shared by the tests. The setters are held as plain function
// pointers, so the lambdas can't capture anything and each one names its own state again as s.
const std::vector<GoldenState>& GoldenStates() {
    static const std::vector<GoldenState> states = {
        {ACTST_BACKGROUND,
         {{12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 2}, {18, 2}, {20, 4}, {24, 4}, {28, 48}, {84, 8}, {92, 4}, {96, 48},
          {144, 8}, {152, 8}, {160, 8}, {168, 8}, {176, 8}, {184, 4}, {188, 4}, {192, 32}},
         [](ACTION* a) {
             const uint16_t s = ACTST_BACKGROUND;
             auto* t = As<ACTBACKGROUND>(a);
             t->byFits = V(uint8_t, 12), t->byScroll = V(uint8_t, 13), t->byTile = V(uint8_t, 14), t->byRepeat = V(uint8_t, 15);
             t->wTotal = V(uint16_t, 16), t->wRemaining = V(uint16_t, 18), t->nX = V(int32_t, 20), t->nY = V(int32_t, 24);
             B(abySetting, 28);
             // Bytes 76 to 83 are in neither the table nor the setter, so the stored record must
             // hold 0 there. The same goes for the other gaps between ranges in these entries.
             t->anScrollOrigin[0] = V(int32_t, 84), t->anScrollOrigin[1] = V(int32_t, 88);
             t->awScrollSize[0] = V(uint16_t, 92), t->awScrollSize[1] = V(uint16_t, 94);
             B(abyPrevious, 96);
             // The table gives each of these pairs as one 8-byte range, and the loop fills it as
             // two 4-byte halves.
             for (int i = 0; i < 2; ++i) {
                 t->anPrevDrawn[i] = V(int32_t, 144 + 4 * i), t->anResting[i] = V(int32_t, 152 + 4 * i);
                 t->anPrevPicture[i] = V(int32_t, 160 + 4 * i), t->anScrollFrom[i] = V(int32_t, 168 + 4 * i);
                 t->anScrollTo[i] = V(int32_t, 176 + 4 * i);
             }
             t->dwCommandFlags = V(uint32_t, 184), t->dwTimeBand = V(uint32_t, 188);
             for (int i = 0; i < 8; ++i) t->adwTimeBandPictures[i] = V(uint32_t, 192 + 4 * i);
         }},
        {ACTST_PARTS_A, {{12, 48}}, [](ACTION* a) {
             const uint16_t s = ACTST_PARTS_A;
             auto* t = As<ACTSCREENPART>(a);
             B(abySetting, 12);
         }},
        {ACTST_PARTS_B, {{12, 48}, {60, 8}}, [](ACTION* a) {
             const uint16_t s = ACTST_PARTS_B;
             auto* t = As<ACTSCREENPART>(a);
             B(abySetting, 12);
             // Four 16-bit values fill offsets 60 to 67. The other two part states use the same
             // layout but list nothing past offset 59.
             for (int i = 0; i < 4; ++i) t->anMessageRect[i] = V(int16_t, 60 + 2 * i);
         }},
        {ACTST_PARTS_C, {{12, 48}}, [](ACTION* a) {
             const uint16_t s = ACTST_PARTS_C;
             auto* t = As<ACTSCREENPART>(a);
             B(abySetting, 12);
         }},
        {ACTST_CMDPANEL, {{12, 288}, {300, 1}, {301, 1}, {302, 2}}, [](ACTION* a) {
             const uint16_t s = ACTST_CMDPANEL;
             auto* t = As<ACTCMDPANEL>(a);
             // The items take up offsets 12 to 299, so the icon byte follows directly at 300.
             B(abyItem, 12);
             t->byIcon = V(uint8_t, 300), t->byHover = V(uint8_t, 301), t->wCounter = V(uint16_t, 302);
         }},
        {ACTST_WIDGET,
         {{12, 2}, {14, 2}, {16, 4}, {20, 1}, {21, 1}, {22, 1}, {23, 1}, {24, 12}, {36, 2}, {38, 2}, {40, 48}, {88, 64},
          {152, 1}, {153, 1}, {154, 2}, {156, 4}, {160, 4}},
         [](ACTION* a) {
             const uint16_t s = ACTST_WIDGET;
             auto* t = As<ACTWIDGET>(a);
             t->wGroup = V(uint16_t, 12), t->nValue = V(int16_t, 14), t->nOwner = V(int32_t, 16);
             t->byKind = V(uint8_t, 20), t->byIndex = V(uint8_t, 21), t->byHover = V(uint8_t, 22), t->byLabelAfter = V(uint8_t, 23);
             // The label and the text are char arrays, which B can't pass to FieldBlob without a
             // cast. The pattern has no zero byte, so they are full to the end with no terminator,
             // and the comparison treats them as raw bytes.
             FieldBlob(s, reinterpret_cast<uint8_t*>(t->szLabel), 24, sizeof t->szLabel);
             t->nLabelOffset = V(int16_t, 36), t->nLabelLength = V(int16_t, 38);
             B(abySetting, 40);
             FieldBlob(s, reinterpret_cast<uint8_t*>(t->szText), 88, sizeof t->szText);
             t->byDigits = V(uint8_t, 152), t->byChangeDirection = V(uint8_t, 153);
             t->nChangeCountdown = V(int16_t, 154), t->nLastValue = V(int32_t, 156), t->nId = V(int32_t, 160);
         }},
        {ACTST_CHARACTER,
         {{12, 4}, {16, 4}, {20, 4}, {24, 48}, {72, 8}, {80, 2}, {82, 2}, {88, 1}, {89, 1}, {90, 1}, {91, 1}, {92, 48},
          {140, 2}, {142, 1}, {143, 1}, {144, 192}, {336, 2}, {338, 1}, {339, 1}},
         [](ACTION* a) {
             const uint16_t s = ACTST_CHARACTER;
             auto* t = As<ACTCHARACTER>(a);
             // The key is a fixed small number instead of the pattern, because restoring rejects a
             // character key above 99. Golden puts the same number at offset 12.
             t->nCharacter = kCharacterKey, t->nView = V(int32_t, 16), t->nExpression = V(int32_t, 20);
             B(abySetting, 24);
             B(abyTransition, 72);
             t->wTotal = V(uint16_t, 80), t->wRemaining = V(uint16_t, 82);
             t->byBlink = V(uint8_t, 88), t->byLips = V(uint8_t, 89), t->byBlinkCounter = V(uint8_t, 90);
             t->byLipCounter = V(uint8_t, 91);
             B(abyBalloon, 92);
             t->wBalloonCounter = V(uint16_t, 140), t->byBalloonSide = V(uint8_t, 142), t->byEraseWhenDone = V(uint8_t, 143);
             B(abyDisplay, 144);
             // The bounce index also has a range to keep to, so it departs from the pattern, while
             // the two bytes after it follow the pattern again.
             t->nBounceIndex = kBounceIndex, t->byBounceCountdown = V(uint8_t, 338), t->byBounce = V(uint8_t, 339);
         }},
        {ACTST_TEXT,
         {{12, 4}, {18, 2}, {20, 2}, {22, 1}, {23, 1}, {24, 192}, {216, 4}, {220, 4}, {224, 8}, {232, 16}, {248, 4},
          {252, 4}, {256, 4}, {260, 4}},
         [](ACTION* a) {
             const uint16_t s = ACTST_TEXT;
             auto* t = As<ACTTEXT>(a);
             // The slot number must lie between 0 and 9 for the record to restore. Offsets 16 and
             // 17 belong to no listed field and stay 0.
             t->nSlot = kTextKey, t->wTotal = V(uint16_t, 18), t->wRemaining = V(uint16_t, 20);
             t->byEraseWhenDone = V(uint8_t, 22), t->byFramed = V(uint8_t, 23);
             B(abyDisplay, 24);
             t->nEvent = V(int32_t, 216), t->nString = V(int32_t, 220);
             for (int i = 0; i < 4; ++i) t->anLayout[i] = V(int16_t, 224 + 2 * i);
             for (int i = 0; i < 4; ++i) t->adwTextAttr[i] = V(uint32_t, 232 + 4 * i);
             t->dwComposition = V(uint32_t, 248), t->dwSystemGraphic = V(uint32_t, 252);
             t->dwTextColor = V(uint32_t, 256), t->dwShadowColor = V(uint32_t, 260);
         }},
        {ACTST_PICTURE, {{12, 4}, {18, 2}, {20, 2}, {22, 2}, {24, 1}, {28, 192}}, [](ACTION* a) {
             const uint16_t s = ACTST_PICTURE;
             auto* t = As<ACTPICTURE>(a);
             // The picture slot must lie between 0 and 99, which 63 satisfies.
             t->nSlot = kPictureKey, t->wCounter = V(uint16_t, 18), t->wTotal = V(uint16_t, 20);
             t->wRemaining = V(uint16_t, 22), t->byEraseWhenDone = V(uint8_t, 24);
             B(abyDisplay, 28);
         }},
        {ACTST_MESSAGE, {{12, 2}, {14, 2}, {16, 2}, {18, 2}, {20, 16}, {36, 4}, {40, 4}, {44, 4}, {48, 4}}, [](ACTION* a) {
             const uint16_t s = ACTST_MESSAGE;
             auto* t = As<ACTMESSAGE>(a);
             t->nLeft = V(int16_t, 12), t->nTop = V(int16_t, 14), t->nWidth = V(int16_t, 16), t->nHeight = V(int16_t, 18);
             for (int i = 0; i < 4; ++i) t->adwTextAttr[i] = V(uint32_t, 20 + 4 * i);
             t->dwComposition = V(uint32_t, 36), t->dwSystemGraphic = V(uint32_t, 40);
             t->dwTextColor = V(uint32_t, 44), t->dwShadowColor = V(uint32_t, 48);
         }},
        {ACTST_TIMER, {{14, 2}, {16, 4}}, [](ACTION* a) {
             const uint16_t s = ACTST_TIMER;
             auto* t = As<ACTTIMER>(a);
             // The timer's fields begin at 14, and the two bytes before them are expected to be 0
             // in the file.
             t->wTimer = V(uint16_t, 14), t->dwStartTime = V(uint32_t, 16);
         }},
        {ACTST_VIEWRECT, {{12, 8}, {20, 8}, {28, 2}, {30, 2}}, [](ACTION* a) {
             const uint16_t s = ACTST_VIEWRECT;
             auto* t = As<ACTVIEWRECT>(a);
             // The two rectangles lie one after the other, anFrom at 12 to 19 and anTo at 20 to
             // 27, though the loop fills them in step.
             for (int i = 0; i < 4; ++i) t->anFrom[i] = V(int16_t, 12 + 2 * i), t->anTo[i] = V(int16_t, 20 + 2 * i);
             t->wTotal = V(uint16_t, 28), t->wRemaining = V(uint16_t, 30);
         }},
        {ACTST_EFFECT, {{12, 2}, {14, 2}, {16, 2}, {18, 2}}, [](ACTION* a) {
             const uint16_t s = ACTST_EFFECT;
             auto* t = As<ACTEFFECT>(a);
             t->wEffectA = V(uint16_t, 12), t->wEffectB = V(uint16_t, 14), t->wTotal = V(uint16_t, 16);
             t->wRemaining = V(uint16_t, 18);
         }},
        {ACTST_WEATHER, {{12, 2}, {16, 2}, {18, 2}}, [](ACTION* a) {
             const uint16_t s = ACTST_WEATHER;
             auto* t = As<ACTWEATHER>(a);
             t->wKind = V(uint16_t, 12), t->wGlareA = V(uint16_t, 16), t->wGlareB = V(uint16_t, 18);
         }},
        {ACTST_PARTICLE, {{14, 2}, {16, 2}, {18, 2}, {20, 2}, {22, 2}, {24, 2}, {26, 2}, {28, 2}}, [](ACTION* a) {
             const uint16_t s = ACTST_PARTICLE;
             auto* t = As<ACTPARTICLE>(a);
             t->wAnimation = V(uint16_t, 14), t->nStartX = V(int16_t, 16), t->nStartY = V(int16_t, 18);
             t->nEndX = V(int16_t, 20), t->nEndY = V(int16_t, 22), t->wTotal = V(uint16_t, 24);
             t->wRemaining = V(uint16_t, 26), t->wCounter = V(uint16_t, 28);
         }},
        {ACTST_FACE, {{12, 48}, {60, 2}}, [](ACTION* a) {
             const uint16_t s = ACTST_FACE;
             auto* t = As<ACTFACE>(a);
             B(abySetting, 12);
             t->wCounter = V(uint16_t, 60);
         }},
        // The map reference at 36 is meaningless in the file: the golden record holds 0 there.
        {ACTST_MAPSCREEN, {{44, 1}}, [](ACTION* a) {
             const uint16_t s = ACTST_MAPSCREEN;
             auto* t = As<ACTMAPSCREEN>(a);
             // A live reference that isn't zero, so the save test can tell that the word is
             // cleared on the way to the file. It is left out of the table on purpose, which makes
             // the expected bytes 0.
             t->dwMapRecord = 0xDEADBEEF;
             t->byHovered = V(uint8_t, 44);
         }},
    };
    return states;
}

#undef V
#undef B

// Builds the expected stored record from the offset table alone, without touching a typed layout.
// The link at 0 to 3 and the bytes from 6 to 11, including the callback word, keep their zeros.
std::vector<uint8_t> Golden(uint16_t state) {
    std::vector<uint8_t> r(340, 0);
    // The state is a 16-bit number stored low byte first.
    r[4] = static_cast<uint8_t>(state);
    r[5] = static_cast<uint8_t>(state >> 8);
    for (const GoldenState& g : GoldenStates()) {
        if (g.state != state) continue;
        for (const Field& f : g.fields) FieldBlob(state, r.data() + f.off, f.off, f.size);
    }
    // The fixed keys overwrite the pattern at offset 12, so this has to come after the field loop.
    // For states other than the three tested below, the value chosen here isn't used.
    const int32_t key = state == ACTST_CHARACTER ? kCharacterKey : state == ACTST_TEXT ? kTextKey : kPictureKey;
    if (state == ACTST_CHARACTER || state == ACTST_TEXT || state == ACTST_PICTURE) std::memcpy(r.data() + 12, &key, 4);
    // Two bytes at 336 are replaced, and the bytes at 338 and 339 keep their pattern values.
    if (state == ACTST_CHARACTER) std::memcpy(r.data() + 336, &kBounceIndex, 2);
    return r;
}

// Fills a live record through its layout, saves it, and compares all 340 bytes with the record
// built from offsets. The count of 17 catches an entry that was dropped from the table.
TEST_F(ActionTest, SavedRecordsAreTheirOwnStoredForm) {
    ASSERT_EQ(GoldenStates().size(), 17u);
    for (const GoldenState& g : GoldenStates()) {
        ASSERT_EQ(IsSavedActionState(g.state), 1) << g.state;
        ACTION* a = CreateAction(g.state);
        g.set(a);
        a->wReserved = 0;
        a->lpfnOnDelete = 0xA5A5A5A5;  // a live callback word and link never reach the file
        // The true link is put aside while a marker takes its place, because the list still needs
        // it after the save.
        const uint32_t link = a->lpNext;
        a->lpNext = 0x5A5A5A5A;
        uint8_t out[340];
        SaveActionRecord(a, out);
        const std::vector<uint8_t> want = Golden(g.state);
        // Comparing one byte at a time lets a failure name the exact offset.
        for (uint32_t p = 0; p < 340; ++p) EXPECT_EQ(out[p], want[p]) << "state " << g.state << " byte " << p;
        // With the link back, the list can be walked and extended again. The callback word is
        // cleared so that no later deletion meets the marker value.
        a->lpNext = link;
        a->lpfnOnDelete = 0;
    }
    for (uint16_t s : {0, 1, 2, 85, 102, 200, 300, 400, 401, 420, 430, 440}) EXPECT_EQ(IsSavedActionState(s), 0) << s;
}

// A file of stored records.
std::vector<uint8_t> FileOf(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> file;
    for (const auto& r : records) file.insert(file.end(), r.begin(), r.end());
    return file;
}

// A bare record with just a state and a key at offset 12, both unchecked, so that tests can build
// records which restoring must skip or refuse.
std::vector<uint8_t> RecordOfState(uint16_t state, uint32_t key) {
    std::vector<uint8_t> r(340, 0);
    r[4] = static_cast<uint8_t>(state);
    r[5] = static_cast<uint8_t>(state >> 8);
    std::memcpy(r.data() + 12, &key, 4);
    return r;
}

TEST_F(ActionTest, RestoreSkipsUnsavedStatesAndNeverReadsTheLinkCallbackOrMapWords) {
    // Every saved state with garbage in its link and callback words (and the map reference), with
    // records of unsaved and unknown states between them. Those are skipped even with keys that
    // would be out of range for an indexed state.
    const uint16_t skipped[] = {ACTST_NOT, ACTST_TEMP, ACTST_CURSOR, ACTST_SHAKE, ACTST_TRANSITION, 21, 999, 0xFFFF};
    std::vector<std::vector<uint8_t>> dirty, clean;
    std::vector<uint16_t> savedOrder;
    size_t k = 0;
    for (const GoldenState& g : GoldenStates()) {
        std::vector<uint8_t> r = Golden(g.state);
        // The clean copy is taken before the garbage goes in. The two files therefore differ just
        // in words that restoring should ignore and in the extra records.
        clean.push_back(r);
        std::memset(r.data(), 0xEE, 4);
        std::memset(r.data() + 6, 0xEE, 6);  // the u16 after the state and the callback word
        if (g.state == ACTST_MAPSCREEN) std::memset(r.data() + 36, 0xEE, 4);
        dirty.push_back(r);
        savedOrder.push_back(g.state);
        // Seventeen junk records cycle through the eight skipped states, so each state turns up at
        // least twice. The key 5000 would be refused for a character, text or picture.
        std::vector<uint8_t> junk = RecordOfState(skipped[k % std::size(skipped)], 5000);
        // Covers offsets 16 to 339, leaving the state and the key in place.
        std::memset(junk.data() + 16, 0xCC, 324);
        dirty.push_back(junk);
        ++k;
    }
    // Restores a file into a fresh list that holds one cursor and returns copies of the restored
    // records in list order. Copies are needed because the next run starts the pool over and
    // reuses the same memory.
    auto restore = [&](const std::vector<std::vector<uint8_t>>& records) {
        InitActionList();
        ACTION* cursor = CreateAction(ACTST_CURSOR);
        // The temporary file buffer lives until the end of the full expression, so its pointer
        // stays valid throughout the call.
        EXPECT_EQ(RestoreActionRecords(FileOf(records).data(), static_cast<uint32_t>(records.size())), 0);
        std::vector<std::vector<uint8_t>> out;
        std::vector<uint16_t> order;
        uint32_t guard = 0;
        for (ACTION* a = ActionFromIndex(g_lpActionList); a && guard < 600; a = ActionFromIndex(a->lpNext), ++guard) {
            if (a == cursor) continue;
            order.push_back(a->wState);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
            out.emplace_back(p, p + 340);
        }
        EXPECT_EQ(ActionFromIndex(g_lpActionList), cursor);  // behind the actions already listed
        // The list order equals the file order, so restored actions are appended at the tail.
        // CreateAction, by contrast, puts new ones at the head and would have reversed them.
        EXPECT_EQ(order, savedOrder);
        return out;
    };
    const auto fromDirty = restore(dirty);
    const auto fromClean = restore(clean);
    ASSERT_EQ(fromDirty.size(), GoldenStates().size());
    ASSERT_EQ(fromClean.size(), fromDirty.size());
    for (size_t i = 0; i < fromDirty.size(); ++i) {
        const uint16_t state = savedOrder[i];
        // The link is rebuilt (checked through the order above); everything else is identical.
        EXPECT_EQ(std::memcmp(fromDirty[i].data() + 4, fromClean[i].data() + 4, 336), 0) << "state " << state;
        uint32_t cb = 0, reserved = 0;
        std::memcpy(&cb, fromDirty[i].data() + 8, 4);
        std::memcpy(&reserved, fromDirty[i].data() + 6, 2);
        // The garbage callback word from the file must not survive. Restoring sets the word from
        // the state instead: backgrounds and map screens get their cleanup callback, and the rest
        // get 0.
        EXPECT_EQ(cb, state == ACTST_BACKGROUND ? ACTCB_ONDELETEBGDWORK : state == ACTST_MAPSCREEN ? ACTCB_FREEMAPDATA : 0u)
            << state;
        EXPECT_EQ(reserved & 0xFFFF, 0u) << state;
        std::vector<uint8_t> want = Golden(state);
        // The 328 bytes from offset 12 to the end must equal the expected record. Comparing the
        // dirty run with the clean one alone would miss a mistake that both share.
        EXPECT_EQ(std::memcmp(fromDirty[i].data() + 12, want.data() + 12, 328), 0) << "state " << state;
        if (state == ACTST_MAPSCREEN) {
            uint32_t map;
            std::memcpy(&map, fromDirty[i].data() + 36, 4);
            EXPECT_EQ(map, 0u);
        }
    }
}

// Damage must be found before anything is created, so a refused file leaves the list, the pool's
// used mark and the message boxes as they were.
TEST_F(ActionTest, RestoreRefusesDamageAndRestoresNothing) {
    MessageBoxRecorder boxes;
    // These two actions stay listed throughout and take up two of the pool's records, which the
    // count cases below depend on.
    CreateAction(ACTST_CURSOR);
    CreateAction(ACTST_BACKGROUND);
    const std::vector<uint32_t> listBefore = List();
    // Keys used as indexes, at and beyond their ranges, after a valid record.
    struct KeyCase {
        uint16_t state;
        uint32_t key;
        bool ok;
        int16_t bounce = 0;  // a character's bounce index, which reads the bounce table
    };
    // The accepted ranges are 0 to 99 for characters and pictures, 0 to 9 for texts and 0 to 11
    // for the bounce index. The large hexadecimal keys are negative when read as signed numbers,
    // so a check of the upper bound alone would let them through.
    const KeyCase keys[] = {
        {ACTST_CHARACTER, 99, true}, {ACTST_CHARACTER, 100, false}, {ACTST_CHARACTER, 0xFFFFFFFF, false},
        {ACTST_CHARACTER, 5, true, 11}, {ACTST_CHARACTER, 5, false, 12}, {ACTST_CHARACTER, 5, false, -1},
        {ACTST_TEXT, 9, true},       {ACTST_TEXT, 10, false},       {ACTST_TEXT, 0x80000000, false},
        {ACTST_PICTURE, 99, true},   {ACTST_PICTURE, 100, false},   {ACTST_PICTURE, 0xFFFFFFFF, false},
        {ACTST_WIDGET, 5000, true},  // not an index here
    };
    for (const KeyCase& c : keys) {
        std::vector<uint8_t> record = RecordOfState(c.state, c.key);
        // Offset 336 holds a bounce index in character records, so other states keep their zeros
        // there.
        if (c.state == ACTST_CHARACTER) std::memcpy(record.data() + 336, &c.bounce, 2);
        // A valid timer comes first. If records were created while the file was still being
        // checked, this timer would be left in the list when the second record is refused.
        std::vector<uint8_t> file = FileOf({Golden(ACTST_TIMER), record});
        if (c.ok) {
            EXPECT_EQ(RestoreActionRecords(file.data(), 2), 0) << c.state << " " << c.key;
            // Both restored actions are removed so that the next case starts from the same list.
            DeleteAction(ACTST_TIMER);
            DeleteAction(c.state);
            EXPECT_EQ(List(), listBefore);
        } else {
            const uint32_t used = g_ActionPool.dwUsed;
            EXPECT_EQ(RestoreActionRecords(file.data(), 2), ERRID_SAVEBROKEN) << c.state << " " << c.key;
            EXPECT_EQ(List(), listBefore);
            EXPECT_EQ(g_ActionPool.dwUsed, used);
        }
    }
    // Counts: the pool holds 512 records, two of them listed here.
    struct CountCase {
        uint32_t count;
        bool ok;
    };
    // With two records taken, 510 more fill the pool exactly to 512, and 511 would be one too
    // many.
    for (CountCase c : {CountCase{510, true}, CountCase{511, false}, CountCase{512, false}, CountCase{600, false}}) {
        std::vector<uint8_t> file;
        for (uint32_t i = 0; i < c.count; ++i) {
            std::vector<uint8_t> r = Golden(ACTST_PARTICLE);
            file.insert(file.end(), r.begin(), r.end());
        }
        if (c.ok) {
            EXPECT_EQ(RestoreActionRecords(file.data(), c.count), 0) << c.count;
            EXPECT_EQ(List().size(), listBefore.size() + c.count);
            // One call removes all the restored particles, since deletion by state takes every
            // match.
            DeleteAction(ACTST_PARTICLE);
            EXPECT_EQ(List(), listBefore);
        } else {
            const uint32_t used = g_ActionPool.dwUsed;
            EXPECT_EQ(RestoreActionRecords(file.data(), c.count), ERRID_SAVEBROKEN) << c.count;
            EXPECT_EQ(List(), listBefore) << c.count;
            EXPECT_EQ(g_ActionPool.dwUsed, used);
        }
    }
    // More than 511 records is damage even when most of them would be skipped.
    std::vector<uint8_t> many(340 * 512, 0);
    // The records are all zero and so have state 0, which is skipped. The count is therefore
    // refused on its own, before asking how many records would need room.
    EXPECT_EQ(RestoreActionRecords(many.data(), 512), ERRID_SAVEBROKEN);
    EXPECT_EQ(RestoreActionRecords(many.data(), 511), 0);  // all of state 0: nothing to restore
    // A null buffer is refused when records are announced but accepted for a count of 0, where
    // there is nothing to read.
    EXPECT_EQ(RestoreActionRecords(nullptr, 1), ERRID_SAVEBROKEN);
    EXPECT_EQ(RestoreActionRecords(nullptr, 0), 0);
    EXPECT_EQ(List(), listBefore);
    EXPECT_TRUE(boxes.Boxes().empty());  // refused before any record was made
}

// Handlers for the walk tests.
std::vector<std::string> g_ran;
// Notes the pool index of the action the walk is on, as text, so the order of the notes is the
// order of the visits.
void RunNote(ACTWALK* w) { g_ran.push_back(std::to_string(ActionToIndex(w->lpCurrent))); }
// Deletes through the walk, which then carries on with the next action. The index is noted first,
// while the record is still in use.
void DeleteSelf(ACTWALK* w) {
    RunNote(w);
    DeleteCurrentAction(w);
}
// The new action goes in at the head, which the walk has already passed, so it doesn't run in the
// same frame even though its state has a handler.
void CreateOne(ACTWALK* w) {
    RunNote(w);
    CreateAction(ACTST_PARTS_A);
}
// The weather action is older than the faces and comes after them in the list, so it is gone
// before the walk gets there. The second face finds nothing left to delete.
void DeleteLater(ACTWALK* w) {
    RunNote(w);
    DeleteAction(ACTST_WEATHER);
}
void DeleteSelfAndNextByState(ACTWALK* w) {
    RunNote(w);
    DeleteAction(ACTST_FACE);  // itself and its successor, by other means
}

class WalkTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        g_ran.clear();
    }
};

// Changes the list from inside a handler in four ways and checks which actions still run. Both
// faces get the handler under test, and the other actions just note their visit.
TEST_F(WalkTest, DeletingDuringTheWalk) {
    struct Case {
        const char* name;
        ACTIONHANDLER handler;
        std::vector<std::string> ran;
        int notWarnings;
    };
    // List newest first: 5 (parts A), 4 (face), 3 (face), 2 (weather), 1 (effect).
    const std::vector<Case> cases = {
        {"self", DeleteSelf, {"5", "4", "3", "2", "1"}, 0},
        {"create", CreateOne, {"5", "4", "3", "2", "1"}, 0},
        {"later", DeleteLater, {"5", "4", "3", "1"}, 0},
        {"self and next by state", DeleteSelfAndNextByState, {"5", "4", "2", "1"}, 1},
    };
    for (const Case& c : cases) {
        // Starting the list over makes the indexes begin at 1 again, so the expected visits can be
        // written as fixed numbers for all cases.
        InitActionList();
        g_ran.clear();
        g_log.clear();
        g_cb.clear();
        CreateAction(ACTST_EFFECT);
        CreateAction(ACTST_WEATHER);
        CreateAction(ACTST_FACE)->lpfnOnDelete = ACTCB_ONDELETEBGDWORK;
        CreateAction(ACTST_FACE)->lpfnOnDelete = ACTCB_ONDELETEBGDWORK;
        CreateAction(ACTST_PARTS_A);
        ResetActionHandlers();
        for (uint16_t s : {ACTST_EFFECT, ACTST_WEATHER, ACTST_PARTS_A}) SetActionHandler(s, ACTVAR_MAIN, RunNote);
        SetActionHandler(ACTST_FACE, ACTVAR_MAIN, c.handler);
        ExecuteAllActions();
        EXPECT_EQ(g_ran, c.ran) << c.name;
        int nots = 0;
        // The whole line is compared, and each match adds 1 to the count.
        for (auto& l : g_log) nots += l == "[WARNING] ExecuteAction : ACTST_NOT\n";
        EXPECT_EQ(nots, c.notWarnings) << c.name;
        if (c.handler == DeleteSelf) {
            // Both deletions run the callback once, in walk order from newest to oldest.
            EXPECT_EQ(g_cb, (std::vector<uint32_t>{4, 3}));
        }
    }
}

// Once an exit is requested the main walk runs no handler, but it still resets the ordering table
// and the primitive buffer, so nothing from the last frame is left to draw.
TEST_F(WalkTest, ExitRequestSkipsHandlersButClearsTheFrame) {
    CreateAction(ACTST_EFFECT);
    SetActionHandler(ACTST_EFFECT, ACTVAR_MAIN, RunNote);
    // Stale values, so that the checks below can tell a reset from memory that was never touched.
    g_OrderTable[3] = 0x1234;
    g_PrimBuffer.dwUsed = 64;
    GetRenderHooks().lpfnAppExit(1);
    ExecuteAllActions();
    EXPECT_TRUE(g_ran.empty());
    // An empty table entry holds the address of the next entry with the lowest bit set, which
    // tells it apart from a pointer to a primitive.
    EXPECT_EQ(g_OrderTable[3], reinterpret_cast<uintptr_t>(&g_OrderTable[4]) | 1);
    EXPECT_EQ(g_PrimBuffer.dwUsed, 0u);
}

TEST_F(WalkTest, MembershipOfTheVariants) {
    // state, runs in main, warns in main, runs in input, runs in capture
    struct Row {
        uint16_t s;
        bool m, warn, i, c;
    };
    // A false in the main column comes in two kinds: 0, 1 and 999 log a warning, while states such
    // as 70, 85 and 400 are passed over silently.
    const Row rows[] = {
        {0, false, true, false, false},    {1, false, true, false, false},   {2, true, false, true, false},
        {3, true, false, false, false},    {4, true, false, false, true},    {7, true, false, false, true},
        {9, true, false, false, true},     {20, true, false, false, false},  {37, true, false, true, false},
        {70, false, false, false, false},  {85, false, false, false, false}, {101, true, false, false, false},
        {102, true, false, true, false},   {151, true, false, false, false}, {200, true, false, false, false},
        {300, true, false, false, false},  {400, false, false, true, false}, {401, true, false, true, true},
        {420, false, false, true, false},  {424, false, false, true, false}, {426, false, false, true, true},
        {430, true, false, true, false},   {440, false, false, true, false}, {441, false, false, true, false},
        {999, false, true, false, false},
    };
    for (const Row& r : rows) {
        InitActionList();
        ACTION* a = CreateAction(r.s);
        ResetActionHandlers();
        // The handler is registered for all three variants, so whether it runs depends on which
        // states a walk accepts and not on a missing registration.
        for (uint32_t v : {ACTVAR_MAIN, ACTVAR_INPUT, ACTVAR_CAPTURE}) SetActionHandler(r.s, v, RunNote);
        bool ran[3];
        size_t warnings[3];
        // The order of the walks matches the indexes used for the columns below: main, input,
        // capture.
        void (*walks[3])() = {ExecuteAllActions, ExecuteAllInputActions, ExecuteAllCaptureActions};
        for (int v = 0; v < 3; ++v) {
            g_ran.clear();
            g_log.clear();
            a->wState = r.s;  // state 0 must stay in the list
            walks[v]();
            ran[v] = !g_ran.empty();
            warnings[v] = g_log.size();
        }
        EXPECT_EQ(ran[0], r.m) << r.s;
        EXPECT_EQ(warnings[0], r.warn ? 1u : 0u) << r.s;
        EXPECT_EQ(ran[1], r.i) << r.s;
        EXPECT_EQ(ran[2], r.c) << r.s;
        // The input and capture walks stay silent even for the states that the main walk warns
        // about.
        EXPECT_EQ(warnings[1] + warnings[2], 0u) << r.s;
    }
}

TEST_F(WalkTest, CaptureVariantPutsTheSnapshotAtTheHeadOfSlotOne) {
    CreateAction(ACTST_BGSNAPSHOT);
    ExecuteAllCaptureActions();
    auto* p = reinterpret_cast<SURFACEPRIM*>(g_OrderTable[1]);
    // The low two bits must be clear before the entry can be used as a pointer to a primitive. The
    // fatal check stops the test ahead of the first read through p.
    ASSERT_FALSE(g_OrderTable[1] & 3);
    EXPECT_EQ(p->head.byType, PRIM_SURFACE);
    EXPECT_EQ(p->dwSurface, 2u);
    EXPECT_EQ(p->rcSource.right, 640);
    EXPECT_EQ(p->rcDest.bottom, 480);
    // The primitive links on to the next table entry, so it is the last one in slot 1 as well as
    // the first.
    EXPECT_EQ(p->head.lpLink, reinterpret_cast<uintptr_t>(&g_OrderTable[2]) | 1);
}

TEST_F(WalkTest, ViewRectangleTween) {
    // Plays one tween for the given number of frames and returns the view rectangle as it stood
    // after each of them.
    auto run = [](std::array<int16_t, 4> from, std::array<int16_t, 4> to, uint16_t total, int frames) {
        InitActionList();
        auto* v = reinterpret_cast<ACTVIEWRECT*>(CreateAction(ACTST_VIEWRECT));
        std::memcpy(v->anFrom, from.data(), 8);
        std::memcpy(v->anTo, to.data(), 8);
        v->wTotal = total;
        v->wRemaining = total;
        std::vector<std::array<int32_t, 4>> out;
        for (int f = 0; f < frames; ++f) {
            ExecuteAllActions();
            const PLAYDATA* pd = GetPlayData();
            out.push_back({pd->rcView[0], pd->rcView[1], pd->rcView[2], pd->rcView[3]});
        }
        return out;
    };
    auto a = run({0, 0, 640, 480}, {100, 0, 540, 480}, 10, 13);
    // The frame is computed before the remaining count goes down, so the first one shows the start
    // rectangle unchanged.
    EXPECT_EQ(a[0], (std::array<int32_t, 4>{0, 0, 640, 480}));
    // On the tenth frame one of ten steps remains: left is (0 * 1 + 100 * 9) / 10 = 90 and right
    // is (640 * 1 + 540 * 9) / 10 = 550. From the eleventh frame on, the target is held.
    EXPECT_EQ(a[9], (std::array<int32_t, 4>{90, 0, 550, 480}));
    for (int f = 10; f < 13; ++f) EXPECT_EQ(a[f], (std::array<int32_t, 4>{100, 0, 540, 480}));
    auto b = run({-100, 0, 0, 0}, {0, 0, 0, 0}, 3, 4);
    EXPECT_EQ(b[0][0], -100);
    // Here -200 / 3 gives -66 and, a frame later, -100 / 3 gives -33. Division rounds toward zero,
    // where rounding down would give -67 and -34.
    EXPECT_EQ(b[1][0], -66);
    EXPECT_EQ(b[2][0], -33);
    EXPECT_EQ(b[3][0], 0);
    // A total of 0 goes straight to the target on the first frame, without dividing by the total.
    auto c = run({1, 2, 3, 4}, {5, 6, 7, 8}, 0, 1);
    EXPECT_EQ(c[0], (std::array<int32_t, 4>{5, 6, 7, 8}));
    // A restored record with more frames remaining than in total: defined, and narrowed to 16 bits.
    InitActionList();
    auto* bad = reinterpret_cast<ACTVIEWRECT*>(CreateAction(ACTST_VIEWRECT));
    bad->anFrom[0] = 32767;
    bad->anTo[0] = -32768;
    bad->wTotal = 1;
    bad->wRemaining = 65535;
    ExecuteAllActions();
    // The sum is 65534 * 32768 + 65535 * 32767 = 4294803457, too large for 32 bits, so it is
    // worked out in 64. Its low 16 bits are 32769, which reads as -32767 when signed.
    int64_t wide = (int64_t(1) - 65535) * -32768 + int64_t(65535) * 32767;
    EXPECT_EQ(GetPlayData()->rcView[0], static_cast<int16_t>(static_cast<uint16_t>(wide & 0xFFFF)));
    // The count still goes down by one a frame, even from a value above the total.
    EXPECT_EQ(bad->wRemaining, 65534);
    // Narrowed to 16 bits, then widened into the play record.
    auto d = run({-32768, 0, 0, 0}, {-32768, 0, 0, 0}, 0, 1);
    // The lowest 16-bit value keeps its sign when it is widened to 32 bits.
    EXPECT_EQ(d[0][0], -32768);
}

}  // namespace
