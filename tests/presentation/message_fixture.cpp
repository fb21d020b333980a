/*
 * Prepares everything the message-text code needs and loads a small generated game into it.
 * SetUp() creates the buffers first, then hooks the sound callback, and loads the game last
 * through Load(), which a test can call again with a changed builder. The helpers then run
 * expansion or layout and read the results from the backlog or the ordering table.
 */
#include "tests/presentation/message_fixture.h"

#include <cstring>

#include "display/ordering_table.h"
#include "display/prim_buffer.h"
#include "foundation/buffer.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "presentation/action.h"
#include "presentation/message_text.h"
#include "tests/support/iconv_ref.h"

using namespace gamefile;

namespace {
// The callback is a plain function, so it finds the running test's list through this pointer;
// while it is null, sounds are ignored.
std::vector<int>* g_sounds = nullptr;
void RecordSound(int n) {
    if (g_sounds) g_sounds->push_back(n);
}
}  // namespace

std::string Gb(const char* utf8) { return IconvUtf8ToCp936(utf8); }

Builder MessageGame() {
    Builder b;
    b.Sys().startDate = Date(2001, 4, 1);
    b.Sys().endDate = Date(2002, 3, 31);
    b.Variable(1000, NumberParam(INT32_MIN, INT32_MAX, 7));
    b.Variable(1003, NumberParam(INT32_MIN, INT32_MAX, 12));
    b.Variable(1012, NumberParam(INT32_MIN, INT32_MAX, -45));
    b.Variable(2001, StringParam(131, Gb("小明")));
    // The value itself looks like message codes, so a test can see how codes inside a substituted
    // string are treated.
    b.Variable(2002, StringParam(131, "$N[3]\\A"));
    // Ends in 0x81, a CP936 lead byte with no trail byte after it.
    b.Variable(2003, StringParam(131, "ab\x81"));
    std::string big;
    // 65 characters of two bytes plus the "a" make 131 bytes, the same number that is passed as
    // the parameter's size.
    for (int i = 0; i < 65; ++i) big += Gb("中");
    b.Variable(2004, StringParam(131, big + "a"));
    b.PlayerParam(3, StringParam(20, Gb("玩家")));
    b.PlayerParam(8, NumberParam(0, 1000, 100));
    b.CharParam(2, StringParam(20));
    b.CharParam(20, NumberParam(0, 1000, 0));
    Character c0;
    c0.values[2] = StringParam(20, Gb("花子"));
    c0.values[20] = NumberParam(0, 1000, 88);
    b.AddCharacter(0, c0);
    Event e;
    e.name = Gb("开始");
    b.AddEvent(0, e);
    return b;
}

void MessageTest::SetUp() {
    ASSERT_EQ(CreateWorkBuffers(), 1);
    // Play data and the primitive buffer are created only if absent, because TearDown() leaves
    // them in place for later tests; the buffer is therefore reset each time.
    if (!GetPlayData()) ASSERT_EQ(CreatePlayData(), 1);
    ASSERT_EQ(CreateActionPool(), 1);
    if (!g_PrimBuffer.lpMemory) ASSERT_EQ(CreatePrimBuffer(&g_PrimBuffer, PRIMBUFFER_INITIAL), 1);
    ResetPrimBuffer(&g_PrimBuffer);
    ClearOTag(g_OrderTable, OT_SLOTS);
    ASSERT_EQ(InitMessageBuffers(), 1);
    ClearMessageBuffers();
    g_sounds = &sounds;
    g_lpfnMessageSound = RecordSound;
    Load(MessageGame());
}

void MessageTest::TearDown() {
    // Cleared because the list belongs to this test object, while the callback stays installed
    // after it is gone.
    g_sounds = nullptr;
    FreeMessageBuffers();
    FreeGameFileData();
    FreeActionPool();
    FreeWorkBuffers();
}

void MessageTest::Load(const Builder& b) {
    // Drops the game loaded before, so SetUp()'s game can be replaced in the middle of a test.
    FreeGameFileData();
    b.WriteTo(tree.Host("game.mvr"));
    ASSERT_EQ(LoadGameFileData(tree.Host("game.mvr").c_str()), 1);
}

std::string MessageTest::Expand(const std::string& source, uint32_t size) {
    // One byte more than the expansion is told about: the 'Z' at out[size] must survive, which
    // catches a write just past the end.
    std::vector<char> out(size + 1, 'Z');
    ExpandMessageText(out.data(), source.c_str(), size);
    EXPECT_EQ(out[size], 'Z') << "wrote past the destination";
    // strnlen stops at size, so a result that fills the destination without a terminator is still
    // read within bounds; size 0 gives an empty string.
    return size ? std::string(out.data(), strnlen(out.data(), size)) : std::string();
}

void MessageTest::Message(const std::string& text, uint32_t font, uint32_t align, uint32_t speed, int32_t bContinue,
                          MSGRECT rect) {
    LayoutMessage(text.c_str(), &rect, 0, font, align, speed, 0, 0xFFFFFFFFu, nullptr, bContinue);
}

// The newest page has the highest index, dwCount - 1; an empty backlog gives null instead of index
// -1.
MSGPAGE* MessageTest::Last() { return g_Backlog.dwCount ? GetBacklogPage(static_cast<int32_t>(g_Backlog.dwCount - 1)) : nullptr; }

std::vector<const void*> MessageTest::Slot125() const {
    std::vector<const void*> out;
    uintptr_t w = g_OrderTable[125];
    // Follows the links until a zero word or one with bit 0 set, which is not taken as a
    // primitive's address. The cap of 100000 ends the walk even if the chain loops back on itself.
    while (w != 0 && (w & 1) == 0 && out.size() < 100000) {
        out.push_back(reinterpret_cast<const void*>(w));
        w = reinterpret_cast<const OTPRIM*>(w)->lpLink;
    }
    return out;
}
