// String, array and link views: item layout after changes, the misuse texts and hook codes, slot
// reuse, and walks over damaged bytes that must stay inside the used length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "platform/virtual_memory.h"
#include "tests/support/buffer_hook_recorder.h"
#include "tests/support/debug_capture.h"
#include "tests/support/iconv_ref.h"

namespace {

// The literals in the tests are UTF-8, while the debug texts they are compared with are in code
// page 936.
std::string Cp936(const char* utf8) { return IconvUtf8ToCp936(utf8); }

uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    // Copying the four bytes avoids a misaligned read, as p may point anywhere in a buffer.
    std::memcpy(&v, p, 4);
    return v;
}

void PutU32(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The bytes of string items as the view lays them out: size word, text, zero padding.
std::vector<uint8_t> StringItems(const std::vector<std::string>& texts) {
    std::vector<uint8_t> bytes;
    for (const std::string& t : texts) {
        // Rounding down and adding 8 covers the size word and at least one zero byte: "abc" takes
        // 8 bytes, but "abcd" takes 12 because its terminator no longer fits in the first text
        // word.
        const uint32_t size = static_cast<uint32_t>(t.size() / 4 * 4 + 8);
        PutU32(bytes, size);
        bytes.insert(bytes.end(), t.begin(), t.end());
        // The size word is already in place, so the room left is size - 4; whatever the text does
        // not use becomes zero.
        bytes.resize(bytes.size() + size - 4 - t.size(), 0);
    }
    return bytes;
}

// Overwrites the buffer from its start and replaces length and count, whatever it held before. The
// buffer must already exist with a reservation large enough for the bytes.
void Fill(VBUFFER* b, const std::vector<uint8_t>& bytes, uint32_t count) {
    ASSERT_EQ(ReserveBuffer(b, static_cast<uint32_t>(bytes.size())), 1);
    std::memcpy(b->lpBase, bytes.data(), bytes.size());
    b->dwUsed = static_cast<uint32_t>(bytes.size());
    b->dwCount = count;
}

// The item sizes of a string buffer, walked by hand.
std::vector<uint32_t> ItemSizes(const VBUFFER& b) {
    std::vector<uint32_t> sizes;
    // The step is the size just pushed, so this works only on well-formed items; a size of 0 would
    // never advance. It does not use dwCount, which makes it a check independent of the view
    // functions.
    for (uint32_t off = 0; off < b.dwUsed; off += sizes.back()) sizes.push_back(LoadU32(b.lpBase + off));
    return sizes;
}

class ViewTest : public ::testing::Test {
protected:
    // ChangeStringBuffer fails without the string work buffer, so the work buffers live as long as
    // the suite.
    static void SetUpTestSuite() { ASSERT_EQ(CreateWorkBuffers(), 1); }
    static void TearDownTestSuite() { FreeWorkBuffers(); }
    void TearDown() override {
        VirtualMemoryFailCommit(0);
        FreeBuffer(&m_buf);
    }
    BufferHookRecorder m_hook;
    DebugCapture m_debug;
    VBUFFER m_buf{};
};

}  // namespace

// String buffer -------------------------------------------------------------------------------

TEST_F(ViewTest, ChangeStringResizesTheItemAndMovesTheRest) {
    struct Case {
        const char* lpszName;
        uint32_t dwIndex;
        std::string text;
        std::vector<uint32_t> sizes;  // of all items afterwards
    } cases[] = {
        {"grows by a word", 0, "abcd", {12, 12, 8}},
        {"to empty", 1, "", {8, 8, 8}},
        {"same rounded room", 1, "abcde", {8, 12, 8}},
        {"shrinks", 1, "ab", {8, 8, 8}},
        {"grows the last item", 2, std::string(40, 'z'), {8, 12, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lpszName);
        ASSERT_EQ(CreateBuffer(&m_buf, 0, 0, 0, 0), 4096u);
        // The three items start out with the sizes 8, 12 and 8, which puts the last one at offset
        // 20.
        Fill(&m_buf, StringItems({"abc", "abcdefg", "xy"}), 3);
        // Growth extends into this area, so padding that is not written explicitly shows up as
        // 0x7E in the zero check below.
        std::memset(m_buf.lpBase + m_buf.dwUsed, 0x7E, 64);  // bytes past the used end
        // Taken before the change, to find out afterwards whether the last item has moved.
        STRINGITEM* last = GetStringHead(&m_buf, 2);

        // Success returns the index itself, so 0 is a valid result and only -1 means failure.
        EXPECT_EQ(ChangeStringBuffer(&m_buf, c.dwIndex, c.text.c_str()), static_cast<int>(c.dwIndex));
        EXPECT_EQ(ItemSizes(m_buf), c.sizes);
        uint32_t used = 0;
        for (uint32_t s : c.sizes) used += s;
        EXPECT_EQ(m_buf.dwUsed, used);
        EXPECT_EQ(m_buf.dwCount, 3u);

        std::vector<std::string> expect = {"abc", "abcdefg", "xy"};
        expect[c.dwIndex] = c.text;
        for (uint32_t i = 0; i < 3; ++i) {
            const char* text = GetStringBuffer(&m_buf, static_cast<int>(i));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text), expect[i]);
            // The whole text room is zero behind the text: no leftover bytes of the old text.
            STRINGITEM* item = GetStringItem(&m_buf, i);
            const uint8_t* room = reinterpret_cast<const uint8_t*>(item) + 4;
            // Checks from the end of the text to the end of the item. Shortening "abcdefg" to "ab"
            // must also clear what remains of the old letters within the new room.
            for (uint32_t k = static_cast<uint32_t>(expect[i].size()); k < item->dwSize - 4; ++k)
                ASSERT_EQ(room[k], 0) << "item " << i << " byte " << k;
        }
        // These sizes mean that the items before the last kept their room: "abcde" needs 12 bytes
        // just like "abcdefg", so it is replaced in place.
        if (c.sizes[0] == 8 && c.sizes[1] == 12) {
            EXPECT_EQ(GetStringHead(&m_buf, 2), last);  // nothing moved
        }
        EXPECT_TRUE(m_debug.Lines().empty());
        FreeBuffer(&m_buf);
    }
}

TEST_F(ViewTest, ChangeStringTakesATextFromLaterInTheSameBuffer) {
    ASSERT_EQ(CreateBuffer(&m_buf, 0, 0, 0, 0), 4096u);
    const std::string later = "a longer text that lies behind the first item";
    Fill(&m_buf, StringItems({"a", "b", later}), 3);
    // The new text is 45 characters long, so item 0 grows from 8 to 52 bytes and the source itself
    // moves by 44. Reading it through the old pointer after the move would give the wrong bytes.
    EXPECT_EQ(ChangeStringBuffer(&m_buf, 0, GetStringBuffer(&m_buf, 2)), 0);
    EXPECT_EQ(std::string(GetStringBuffer(&m_buf, 0)), later);
    EXPECT_EQ(std::string(GetStringBuffer(&m_buf, 1)), "b");
    EXPECT_EQ(std::string(GetStringBuffer(&m_buf, 2)), later);
}

TEST_F(ViewTest, ChangeStringWithTheReservationFullMovesNothing) {
    ASSERT_EQ(CreateBuffer(&m_buf, 65536, 0, 0, 65536), 65536u);
    // The long text is sized to leave one word free: 8 bytes for "abc" and 65524 for the second
    // item make 65532 of 65536.
    std::vector<std::string> texts = {"abc", std::string(65536 - 8 - 8 - 4, 'q')};
    Fill(&m_buf, StringItems(texts), 2);
    ASSERT_EQ(m_buf.dwUsed, 65536u - 4);
    std::vector<uint8_t> before(m_buf.lpBase, m_buf.lpBase + m_buf.dwUsed);
    // "abcdefgh" needs 16 bytes instead of 8, which would bring the total to 65540. The room has
    // to be checked before the items move, since the bytes must come out unchanged.
    EXPECT_EQ(ChangeStringBuffer(&m_buf, 0, "abcdefgh"), -1);
    EXPECT_EQ(m_buf.dwUsed, 65536u - 4);
    EXPECT_EQ(std::vector<uint8_t>(m_buf.lpBase, m_buf.lpBase + m_buf.dwUsed), before);
    EXPECT_EQ(m_hook.Codes(), std::vector<int>{BUFERR_SIZE});

    // Shrinking still works when the buffer is full.
    EXPECT_EQ(ChangeStringBuffer(&m_buf, 0, ""), 0);
    // The empty text still takes 8 bytes, the same as "abc", so the used length does not change.
    EXPECT_EQ(m_buf.dwUsed, 65536u - 4);
}

TEST_F(ViewTest, ChangeStringWithoutTheWorkBufferFails) {
    ASSERT_EQ(CreateBuffer(&m_buf, 0, 0, 0, 0), 4096u);
    Fill(&m_buf, StringItems({"abc"}), 1);
    // The record is put aside and restored right after the call, so that the suite can still free
    // its memory and later tests find the work buffer.
    VBUFFER saved = g_StringWorkBuffer;
    g_StringWorkBuffer = VBUFFER{};
    EXPECT_EQ(ChangeStringBuffer(&m_buf, 0, "abcdef"), -1);
    g_StringWorkBuffer = saved;
    // The failure comes before the item is touched: the old text is still complete.
    EXPECT_EQ(std::string(GetStringBuffer(&m_buf, 0)), "abc");
}

TEST_F(ViewTest, MisuseGivesTheOperationsText) {
    ASSERT_EQ(CreateBuffer(&m_buf, 0, 0, 0, 0), 4096u);
    Fill(&m_buf, StringItems({"one", "two"}), 2);
    const std::string head = Cp936("Index不正确。GetStringHead\n");
    struct Case {
        const char* lpszName;
        bool bFailed;
        std::string text;
    } cases[] = {
        {"GetStringBuffer(-1)", GetStringBuffer(&m_buf, -1) == nullptr, ""},
        {"GetStringBuffer(count)", GetStringBuffer(&m_buf, 2) == nullptr, head},
        {"GetStringHead(-1)", GetStringHead(&m_buf, 0xFFFFFFFF) == nullptr, head},
        {"GetStringItem(count)", GetStringItem(&m_buf, 2) == nullptr, ""},
        {"ChangeStringBuffer(count)", ChangeStringBuffer(&m_buf, 2, "x") == -1,
         Cp936("Index不正确。ChangeStringBuffer\n")},
        {"DeleteArrayPointer(count)", DeleteArrayPointer(&m_buf, 2) == -1,
         Cp936("Index不正确所以无法删除。DeleteArrayPointer\n")},
        {"GetArrayPointer(count)", GetArrayPointer(&m_buf, 2) == nullptr, ""},
    };
    // The cases ran in order above; their texts arrived in the same order.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_TRUE(c.bFailed) << c.lpszName;
        if (!c.text.empty()) expected.push_back(c.text);
    }
    EXPECT_EQ(m_debug.Lines(), expected);
    EXPECT_TRUE(m_hook.Reports().empty());  // index faults never reach the hook
    // The refused deletion must not have lowered the count.
    EXPECT_EQ(m_buf.dwCount, 2u);
}

TEST_F(ViewTest, ItemOperationsOnABufferWithoutItemSizeAreRefused) {
    ASSERT_EQ(CreateBuffer(&m_buf, 0, 0, 0, 0), 4096u);
    // The buffer holds one string item and has item size 0, so operations that compute a position
    // from a fixed item size cannot work on it.
    Fill(&m_buf, StringItems({"one"}), 1);
    VBUFFER link{};
    int32_t head = LINK_END;
    struct Case {
        const char* lpszName;
        bool bRefused;
        // Only the link operations write a debug text; the array operations leave it empty but
        // still report to the hook.
        std::string text;
    } cases[] = {
        {"CreateLinkBuffer", CreateLinkBuffer(&link, 0, 0, 0) == 0,
         Cp936("标签中没有使用点选项目时，无法使用可变缓冲装置。\n")},
        {"SetLinkCount", SetLinkCount(&m_buf, 5) == 1, Cp936("没有指定可变连接缓冲装置的项目数。SetLinkCount\n")},
        {"InsertHeadLinkPointer", InsertHeadLinkPointer(&m_buf, &head) == nullptr,
         Cp936("可变连接缓冲装置无法插入尺寸固定的资料。InsertHeadLinkPointer\n")},
        {"InsertTailLinkPointer", InsertTailLinkPointer(&m_buf, &head) == nullptr,
         Cp936("可变连接缓冲装置无法插入尺寸固定的资料。InsertTailLinkPointer\n")},
        {"InsertArrayPointer", InsertArrayPointer(&m_buf, 0) == nullptr, ""},
        {"AddArrayPointer", AddArrayPointer(&m_buf) == nullptr, ""},
        {"SetArrayCount", SetArrayCount(&m_buf, 5) == 1, ""},
        {"SetArrayCountFree", SetArrayCountFree(&m_buf, 5) == 1, ""},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_TRUE(c.bRefused) << c.lpszName;
        if (!c.text.empty()) expected.push_back(c.text);
    }
    EXPECT_EQ(m_debug.Lines(), expected);
    // Each of the calls reports exactly one size error, whether or not it also writes a text.
    EXPECT_EQ(m_hook.Codes(), std::vector<int>(std::size(cases), BUFERR_SIZE));
    EXPECT_EQ(head, LINK_END);
    // The refused creation left the record without memory, so there is nothing to free.
    EXPECT_EQ(link.lpBase, nullptr);
    EXPECT_EQ(m_buf.dwCount, 1u);
    EXPECT_EQ(m_buf.dwUsed, 8u);
}

// Array buffer --------------------------------------------------------------------------------

TEST_F(ViewTest, ArrayInsertDeleteAndCount) {
    // The fill word is deliberately not zero, so an item that was merely committed and not cleared
    // would be noticed.
    ASSERT_EQ(CreateBuffer(&m_buf, 0, 0xFFFFFFFF, 8, 0), 4096u);
    for (uint32_t i = 1; i <= 3; ++i) {
        auto* item = static_cast<uint32_t*>(AddArrayPointer(&m_buf));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item[0] | item[1], 0u);  // zeroed, not the fill word
        item[0] = i;
        item[1] = i * 100;
    }
    auto firstWords = [&] {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < m_buf.dwCount; ++i) v.push_back(*static_cast<uint32_t*>(GetArrayPointer(&m_buf, i)));
        return v;
    };
    uint8_t* base = m_buf.lpBase;
    // Inserting at the front moves the items up by one slot inside the same memory, so the new
    // item sits at the base.
    EXPECT_EQ(InsertArrayPointer(&m_buf, 0), base);
    EXPECT_EQ(firstWords(), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(*static_cast<uint32_t*>(GetArrayPointer(&m_buf, 3)), 3u);
    // Checks the second word as well, since moving only the first word of the items would pass the
    // test above.
    EXPECT_EQ(static_cast<uint32_t*>(GetArrayPointer(&m_buf, 3))[1], 300u);
    EXPECT_EQ(InsertArrayPointer(&m_buf, 7), base + 4 * 8);  // past the end: appends
    EXPECT_EQ(m_buf.dwCount, 5u);
    EXPECT_EQ(m_buf.dwUsed, 40u);

    // Removes the item with value 1; the ones behind it move down, so an index held by a caller
    // now names a different item.
    EXPECT_EQ(DeleteArrayPointer(&m_buf, 1), 1);
    EXPECT_EQ(firstWords(), (std::vector<uint32_t>{0, 2, 3, 0}));
    EXPECT_EQ(m_buf.dwUsed, 32u);

    EXPECT_EQ(SetArrayCount(&m_buf, 2), 4u);  // never removes
    EXPECT_EQ(m_buf.dwCount, 4u);
    EXPECT_EQ(SetArrayCount(&m_buf, 6), 6u);
    EXPECT_EQ(firstWords(), (std::vector<uint32_t>{0, 2, 3, 0, 0, 0}));
    // Slots 6 and 7 are new. They get LINK_FREE in their first word and zeros behind it, while
    // slot 5 from the earlier SetArrayCount keeps its plain zero.
    EXPECT_EQ(SetArrayCountFree(&m_buf, 8), 8u);
    EXPECT_EQ(static_cast<int32_t>(*static_cast<uint32_t*>(GetArrayPointer(&m_buf, 7))), LINK_FREE);
    EXPECT_EQ(static_cast<uint32_t*>(GetArrayPointer(&m_buf, 7))[1], 0u);
    EXPECT_EQ(static_cast<int32_t>(firstWords()[6]), LINK_FREE);
    EXPECT_EQ(firstWords()[5], 0u);
    EXPECT_EQ(m_buf.dwUsed, 64u);
    EXPECT_TRUE(m_hook.Reports().empty());
}

TEST_F(ViewTest, ArrayGrowthPastTheReservationChangesNothing) {
    ASSERT_EQ(CreateBuffer(&m_buf, 0, 0, 4096, 65536), 4096u);
    // 16 items of 4096 bytes fill the reservation of 65536 exactly, so one more item of any kind
    // has to fail.
    EXPECT_EQ(SetArrayCount(&m_buf, 16), 16u);
    EXPECT_EQ(AddArrayPointer(&m_buf), nullptr);
    EXPECT_EQ(InsertArrayPointer(&m_buf, 0), nullptr);
    // A failed growth returns the count that still holds rather than 0, so the caller has to
    // compare it with the count it asked for.
    EXPECT_EQ(SetArrayCount(&m_buf, 17), 16u);
    EXPECT_EQ(SetArrayCountFree(&m_buf, 0xFFFFFFFF), 16u);  // a difference beyond 32 bits of bytes
    EXPECT_EQ(m_buf.dwCount, 16u);
    EXPECT_EQ(m_buf.dwUsed, 65536u);
    // The four failed calls report one code each; the successful growth to 16 reports none.
    EXPECT_EQ(m_hook.Codes(), std::vector<int>(4, BUFERR_SIZE));
}

TEST_F(ViewTest, LinkInsertsIntoAFullBufferChangeNothing) {
    ASSERT_EQ(CreateLinkBuffer(&m_buf, 0, 4096, 65536), 4096u);
    int32_t head = LINK_END;
    // Tail inserts build one chain through slots 0 to 15 in order, so position n in the chain is
    // also slot n.
    for (int i = 0; i < 16; ++i) ASSERT_NE(InsertTailLinkPointer(&m_buf, &head), nullptr);
    int32_t other = LINK_END;
    EXPECT_EQ(InsertHeadLinkPointer(&m_buf, &other), nullptr);
    EXPECT_EQ(InsertTailLinkPointer(&m_buf, &head), nullptr);
    EXPECT_EQ(SetLinkCount(&m_buf, 17), 16u);
    EXPECT_EQ(other, LINK_END);
    // The last item still ends the chain: the failed tail insert did not link it to a slot that
    // was never created.
    EXPECT_EQ(*static_cast<int32_t*>(GetLinkBuffer(&m_buf, &head, 15)), LINK_END);
    EXPECT_EQ(m_buf.dwCount, 16u);
    EXPECT_EQ(m_hook.Codes(), std::vector<int>(3, BUFERR_SIZE));
    // A freed slot makes room again.
    int32_t* last = static_cast<int32_t*>(GetLinkBuffer(&m_buf, &head, 14));
    // Removal takes the predecessor, whose link is rewritten, and the item itself. Slot 15 becomes
    // free, so the insert succeeds although the buffer cannot grow.
    RemoveLinkPointer(&m_buf, last, GetLinkBuffer(&m_buf, &head, 15));
    EXPECT_EQ(InsertHeadLinkPointer(&m_buf, &other), GetArrayPointer(&m_buf, 15));
}

// Link buffer ---------------------------------------------------------------------------------

TEST_F(ViewTest, LinkSlotsAreReusedLowestFirst) {
    ASSERT_EQ(CreateLinkBuffer(&m_buf, 0, 12, 0), 4096u);
    EXPECT_EQ(m_buf.dwFill, 0xFFFFFFFFu);
    int32_t a = LINK_END, b = LINK_END;
    for (int i = 0; i < 4; ++i) ASSERT_NE(InsertTailLinkPointer(&m_buf, &a), nullptr);
    EXPECT_EQ(a, 0);
    // Unlink slot 1: it becomes free and is the next one taken.
    int32_t* slot0 = static_cast<int32_t*>(GetLinkBuffer(&m_buf, &a, 0));
    RemoveLinkPointer(&m_buf, slot0, GetLinkBuffer(&m_buf, &a, 1));
    // The predecessor now skips the removed slot, so chain a runs 0, 2, 3.
    EXPECT_EQ(*slot0, 2);
    auto* fresh = static_cast<int32_t*>(InsertHeadLinkPointer(&m_buf, &b));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(b, 1);
    // The new head takes over the old value of b, which was LINK_END. The data words are zero
    // although the buffer's fill word is 0xFFFFFFFF.
    EXPECT_EQ(fresh[0], LINK_END);
    EXPECT_EQ(fresh[1] | fresh[2], 0);
    // No free slot: append slot 4.
    EXPECT_NE(InsertHeadLinkPointer(&m_buf, &b), nullptr);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(m_buf.dwCount, 5u);
    // Slot 4 became the head and links to the earlier head, so position 1 of chain b is slot 1.
    EXPECT_EQ(GetLinkBuffer(&m_buf, &b, 1), GetArrayPointer(&m_buf, 1));

    // Tail insert on an empty chain.
    int32_t c = LINK_END;
    auto* tail = static_cast<int32_t*>(InsertTailLinkPointer(&m_buf, &c));
    // Chains a and b occupy slots 0 to 4, so the insert appends slot 5. On an empty chain the head
    // variable itself has to receive it.
    EXPECT_EQ(c, 5);
    EXPECT_EQ(tail[0], LINK_END);

    // Chain a is 0 -> 2 -> 3: free it and reuse its slots lowest first.
    m_debug.Clear();
    EXPECT_EQ(GetLinkBuffer(&m_buf, &a, 3), nullptr);  // n equal to the chain's length
    EXPECT_EQ(m_debug.Lines(), std::vector<std::string>{Cp936("找不到指定的项目。GetLinkBuffer\n")});
    EXPECT_EQ(FreeLinkChain(&m_buf, &a), 3u);
    EXPECT_EQ(a, LINK_END);
    // Freeing a chain marks its slots and resets the head, but the buffer does not shrink; slots
    // of other chains keep their numbers.
    EXPECT_EQ(m_buf.dwCount, 6u);
    EXPECT_EQ(FreeLinkChain(&m_buf, &a), 0u);
    int32_t d = LINK_END;
    std::vector<int32_t> taken;
    for (int i = 0; i < 4; ++i) {
        InsertHeadLinkPointer(&m_buf, &d);
        taken.push_back(d);
    }
    // The three freed slots are used up in ascending order. Then slots 1, 4 and 5 still belong to
    // the other chains, so the fourth insert has to append slot 6.
    EXPECT_EQ(taken, (std::vector<int32_t>{0, 2, 3, 6}));
    EXPECT_TRUE(m_hook.Reports().empty());
}

TEST_F(ViewTest, SetLinkCountMarksNewSlotsFree) {
    ASSERT_EQ(CreateLinkBuffer(&m_buf, 0, 8, 0), 4096u);
    EXPECT_EQ(SetLinkCount(&m_buf, 3), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        auto* slot = static_cast<int32_t*>(GetArrayPointer(&m_buf, i));
        EXPECT_EQ(slot[0], LINK_FREE);
        // Only the link word is marked; the data behind it is cleared and does not show the fill
        // word.
        EXPECT_EQ(slot[1], 0);
    }
    int32_t head = LINK_END;
    InsertTailLinkPointer(&m_buf, &head);
    EXPECT_EQ(head, 0);
    // The insert used a slot that was already there, so the count stays at 3.
    EXPECT_EQ(m_buf.dwCount, 3u);
}

// Damaged bytes -------------------------------------------------------------------------------

namespace {

// A loaded block as a buffer over exactly its bytes on the heap, so that any read past the used
// length is a heap overflow under AddressSanitizer.
struct LoadedBlock {
    // Owns the memory that buf points into. The object must therefore outlive its uses of buf, and
    // resizing this vector would leave buf pointing at released memory.
    std::vector<uint8_t> bytes;
    VBUFFER buf{};
    LoadedBlock(std::vector<uint8_t> b, uint32_t count, uint32_t itemSize) : bytes(std::move(b)) {
        // Attached after both members exist, and to the vector's final storage. The count is
        // passed separately so that a test can claim more items than the bytes hold.
        AttachBuffer(&buf, bytes.data(), static_cast<uint32_t>(bytes.size()), count, itemSize);
    }
};

}  // namespace

TEST_F(ViewTest, DamagedStringItemsAnswerAsBadIndex) {
    const std::string head = Cp936("Index不正确。GetStringHead\n");
    auto item = [](uint32_t size, const char* text) {
        std::vector<uint8_t> b;
        PutU32(b, size);
        // Takes size - 4 bytes from the text without looking for a terminator, so the literal must
        // provide that many. For size 4 nothing is added.
        b.insert(b.end(), text, text + size - 4);
        return b;
    };
    auto join = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> b;
        for (auto& p : parts) b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    std::vector<uint8_t> ok = item(8, "ok\0\0");
    // The damaged item follows a valid one of 8 bytes. Size 12 would end at 20, past the 16 used
    // bytes; 0xFFFFFFFC added to offset 8 wraps to 4 in 32 bits, so a plain comparison of the sum
    // would accept it. With size 0 a walk to index 2 would never advance.
    struct Case {
        const char* lpszName;
        std::vector<uint8_t> bytes;
        uint32_t dwCount;
        uint32_t dwBadIndex;
    } cases[] = {
        {"item size 0", join({ok, {0, 0, 0, 0, 'x', 0, 0, 0}}), 3, 2},
        {"item size 2", join({ok, {2, 0, 0, 0, 'x', 0, 0, 0}}), 2, 1},
        {"item size 6", join({ok, {6, 0, 0, 0, 'x', 0, 0, 0}}), 2, 1},
        {"item past used", join({ok, {12, 0, 0, 0, 'x', 0, 0, 0}}), 2, 1},
        {"size word cut by used", join({ok, {8, 0}}), 2, 1},
        {"count beyond the items", ok, 5, 1},
        {"size near 2^32", join({ok, {0xFC, 0xFF, 0xFF, 0xFF}}), 2, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.lpszName);
        LoadedBlock block(c.bytes, c.dwCount, 0);
        m_debug.Clear();
        // The item in front of the damage stays readable: only the requested index fails, not the
        // whole buffer.
        EXPECT_EQ(std::string(GetStringBuffer(&block.buf, 0)), "ok");
        EXPECT_EQ(GetStringItem(&block.buf, c.dwBadIndex), nullptr);
        EXPECT_EQ(GetStringHead(&block.buf, c.dwBadIndex), nullptr);
        EXPECT_EQ(GetStringBuffer(&block.buf, static_cast<int>(c.dwBadIndex)), nullptr);
        EXPECT_EQ(ChangeStringBuffer(&block.buf, c.dwBadIndex, "x"), -1);
        // GetStringItem is silent, GetStringHead and GetStringBuffer each write the GetStringHead
        // text, and ChangeStringBuffer writes its own.
        EXPECT_EQ(m_debug.Lines(), (std::vector<std::string>{head, head, Cp936("Index不正确。ChangeStringBuffer\n")}));
    }

    // A text room without a zero byte is no C string.
    LoadedBlock unterminated(join({ok, item(8, "abcd")}), 2, 0);
    m_debug.Clear();
    // The item itself is well formed, so its head is found; only the request for a C string fails,
    // because the four letters leave no zero in the room.
    EXPECT_NE(GetStringHead(&unterminated.buf, 1), nullptr);
    EXPECT_EQ(GetStringBuffer(&unterminated.buf, 1), nullptr);
    EXPECT_EQ(m_debug.Lines(), std::vector<std::string>{head});
    // An item of size 4 holds no text, silently.
    LoadedBlock empty(item(4, ""), 1, 0);
    m_debug.Clear();
    EXPECT_EQ(GetStringBuffer(&empty.buf, 0), nullptr);
    EXPECT_TRUE(m_debug.Lines().empty());
}

TEST_F(ViewTest, NestedStringListsAttachOnlyWhenWhole) {
    // A list item: size word, count, then the items of the list.
    std::vector<uint8_t> inner = StringItems({"red", "green"});
    std::vector<uint8_t> list;
    // The nested items take 8 + 12 = 20 bytes, and the size word and count add 8, so the list item
    // has size 28.
    PutU32(list, static_cast<uint32_t>(inner.size() + 8));
    PutU32(list, 2);
    list.insert(list.end(), inner.begin(), inner.end());
    LoadedBlock block(list, 1, 0);
    VBUFFER nested{};
    ASSERT_EQ(AttachStringList(&nested, GetStringHead(&block.buf, 0)), 1);
    EXPECT_EQ(std::string(GetStringBuffer(&nested, 1)), "green");
    // An attached buffer does not own its memory, so FreeBuffer has nothing to release and returns
    // 0.
    EXPECT_EQ(FreeBuffer(&nested), 0);

    // An item of size 4 has no room for the count; its list is empty.
    LoadedBlock tiny({4, 0, 0, 0}, 1, 0);
    m_debug.Clear();
    EXPECT_EQ(AttachStringList(&nested, GetStringHead(&tiny.buf, 0)), 0);
    // The failed attach must not leave the earlier list in the record: the lookup finds no item
    // and reports a bad index.
    EXPECT_EQ(GetStringHead(&nested, 0), nullptr);
    EXPECT_EQ(m_debug.Lines(), std::vector<std::string>{Cp936("Index不正确。GetStringHead\n")});

    // A count larger than the items held.
    list[4] = 200;
    LoadedBlock overcount(list, 1, 0);
    ASSERT_EQ(AttachStringList(&nested, GetStringHead(&overcount.buf, 0)), 1);
    EXPECT_EQ(nested.dwCount, 200u);
    // Attaching accepts the count as it stands. The walk is what protects the end: items 0 and 1
    // use up the list's bytes, so index 2 finds nothing.
    EXPECT_EQ(GetStringItem(&nested, 2), nullptr);
}

TEST_F(ViewTest, DamagedLinkChainsEndWithinTheCount) {
    const std::string notFound = Cp936("找不到指定的项目。GetLinkBuffer\n");
    auto slots = [](std::vector<int32_t> links) {
        std::vector<uint8_t> b;
        for (int32_t l : links) {
            PutU32(b, static_cast<uint32_t>(l));
            // The data word is a recognisable pattern, neither zero nor a valid link in these
            // small buffers.
            PutU32(b, 0xA0A0A0A0);
        }
        return b;
    };
    struct Case {
        const char* lpszName;
        std::vector<int32_t> links;
        int32_t nHead;
        // In the first case slot 0 leads to slot 1, whose link 7 lies beyond the three slots, so
        // two are reached. In a cycle a slot counts once, because it is already free when the walk
        // returns to it.
        uint32_t dwReachable;  // slots a walk reaches before the chain breaks
    } cases[] = {
        {"link past the count", {1, 7, LINK_END}, 0, 2},
        {"slot linked to itself", {1, 1, LINK_END}, 0, 2},
        {"two-slot cycle", {1, 0, LINK_END}, 0, 2},
        {"head out of range", {LINK_END, LINK_END}, 9, 0},
        {"negative head", {LINK_END}, -7, 0},
        {"head on a free slot", {LINK_FREE, LINK_END}, 0, 0},
        {"link into a free slot", {1, LINK_FREE}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lpszName);
        const uint32_t count = static_cast<uint32_t>(c.links.size());
        {
            LoadedBlock block(slots(c.links), count, 8);
            int32_t head = c.nHead;
            m_debug.Clear();
            // GetLinkBuffer answers for each step it can take and refuses beyond.
            for (uint32_t n = 0; n < count + 2; ++n) {
                void* p = GetLinkBuffer(&block.buf, &head, n);
                if (p == nullptr) {
                    EXPECT_EQ(m_debug.Lines().back(), notFound);
                } else {
                    EXPECT_GE(static_cast<uint8_t*>(p), block.bytes.data());
                    EXPECT_LT(static_cast<uint8_t*>(p), block.bytes.data() + block.bytes.size());
                }
            }
            // No chain can have more items than the buffer has slots, so a position this large is
            // refused even when a cycle would let the walk go on.
            EXPECT_EQ(GetLinkBuffer(&block.buf, &head, 0xFFFFFFFF), nullptr);
            EXPECT_EQ(FreeLinkChain(&block.buf, &head), c.dwReachable);
            // The head is reset even when it was out of range or negative and nothing was freed.
            EXPECT_EQ(head, LINK_END);
        }
        {
            // A broken chain takes no slot for a tail insert.
            VBUFFER grown{};
            // A tail insert may have to append a slot, so this part needs a buffer with its own
            // reservation instead of one attached to exact bytes.
            ASSERT_EQ(CreateLinkBuffer(&grown, 0, 8, 0), 4096u);
            std::vector<uint8_t> bytes = slots(c.links);
            std::memcpy(grown.lpBase, bytes.data(), bytes.size());
            grown.dwUsed = static_cast<uint32_t>(bytes.size());
            grown.dwCount = count;
            int32_t head = c.nHead;
            // A chain counts as whole when it starts at slot 0, reaches as many slots as the
            // buffer has and the last slot holds LINK_END. One that reaches two of three slots has
            // no end to append to.
            const bool bWhole = c.links.back() == LINK_END && c.dwReachable == count && c.nHead == 0;
            EXPECT_EQ(InsertTailLinkPointer(&grown, &head) != nullptr, bWhole);
            if (!bWhole) {
                // The end of the chain has to be found before a slot is taken; otherwise the
                // refused insert would leave an extra one behind.
                EXPECT_EQ(grown.dwCount, count);
            }
            FreeBuffer(&grown);
        }
    }
}

TEST_F(ViewTest, LinkWalksStayInsideUsedBytes) {
    // A loaded buffer whose count claims more slots than its bytes hold, with four-byte items.
    std::vector<uint8_t> bytes;
    PutU32(bytes, 1);
    PutU32(bytes, 2);
    // Two links of four bytes make 8 used bytes, while the count claims three slots. Slot 1 links
    // to slot 2, which is below the count but would start at offset 8, right behind the used
    // bytes.
    LoadedBlock block(bytes, 3, 4);
    int32_t head = 0;
    EXPECT_NE(GetLinkBuffer(&block.buf, &head, 1), nullptr);
    EXPECT_EQ(GetLinkBuffer(&block.buf, &head, 2), nullptr);
    // Slots 0 and 1 are freed; the walk stops before slot 2, so the used length limits it here and
    // not the count.
    EXPECT_EQ(FreeLinkChain(&block.buf, &head), 2u);
}
