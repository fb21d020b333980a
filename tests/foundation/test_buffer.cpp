// Growable buffers: rounding, growth by doubling up to the reservation, the fill word, refusals with
// their hook codes and debugger texts, copies, clones and borrowed memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "platform/virtual_memory.h"
#include "tests/support/buffer_hook_recorder.h"
#include "tests/support/debug_capture.h"
#include "tests/support/iconv_ref.h"

namespace {

// The tests create, grow, copy, clone and free buffer records over reserved address space and
// check every field of the record as well as the bytes. Refusals are provoked by sizes that do not
// fit or by making a chosen reserve or commit call fail, and are then seen in two places: the code
// passed to the error hook and the text sent to the debugger. The expected texts are converted to
// code page 936 first, since they are compared byte by byte. After each test the number of live
// reservations must be back where it started.
const std::string kCannotShrink = IconvUtf8ToCp936("尺寸无法缩小。ExpandBuffer\n");
const std::string kPastReserve = IconvUtf8ToCp936("无法放大至预定尺寸大小以上。ExpandBuffer\n");
const std::string kGrowFailed = IconvUtf8ToCp936("尺寸放大失败。ExpandBuffer\n");

// The index is widened before it is multiplied, so the byte offset cannot wrap at 32 bits. The
// copy avoids reading the bytes through a pointer of another type.
uint32_t Word(const VBUFFER& b, uint32_t index) {
    uint32_t v;
    std::memcpy(&v, b.lpBase + 4 * static_cast<uint64_t>(index), 4);
    return v;
}

// Both bounds count 32-bit words, not bytes, and the end is exclusive: 0 to 1024 covers the first
// 4096 bytes.
bool AllWords(const VBUFFER& b, uint32_t first, uint32_t end, uint32_t value) {
    for (uint32_t i = first; i < end; ++i)
        if (Word(b, i) != value) return false;
    return true;
}

// Compares the raw bytes, so one field left over from earlier use is enough to fail.
bool IsEmptyRecord(const VBUFFER& b) {
    VBUFFER zero{};
    return std::memcmp(&b, &zero, sizeof b) == 0;
}

class BufferTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Zero switches the injected failure off, so one that was armed but not used up cannot hit
        // the next test.
        VirtualMemoryFailReserve(0);
        VirtualMemoryFailCommit(0);
        FreeBuffer(&m_buf);
        FreeBuffer(&m_other);
        EXPECT_EQ(VirtualMemoryLiveReservations(), m_live) << "a reservation leaked";
    }
    // Taken when the fixture is constructed, before the test body can reserve anything, so it is
    // the count to return to.
    long m_live = VirtualMemoryLiveReservations();
    BufferHookRecorder m_hook;
    DebugCapture m_debug;
    VBUFFER m_buf{};
    VBUFFER m_other{};
};

}  // namespace

TEST_F(BufferTest, CreateRoundsSizesAndFillsEveryWord) {
    // Committed sizes round up to 4096 and reservations to 65536, and zero still gives one unit of
    // each. So 5000 bytes with a maximum of 65537 become 8192 committed and 131072 reserved.
    struct Case {
        uint32_t dwInitial, dwMaximum, dwCommitted, dwReserved;
    } cases[] = {
        {0, 0, 4096, 65536},        {1, 1, 4096, 65536},          {4096, 65536, 4096, 65536},
        {4097, 65536, 8192, 65536}, {5000, 65537, 8192, 131072},  {65536, 65536, 65536, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "initial " << c.dwInitial << ", maximum " << c.dwMaximum);
        EXPECT_EQ(CreateBuffer(&m_buf, c.dwInitial, 0xA5A51234, 12, c.dwMaximum), c.dwCommitted);
        EXPECT_EQ(m_buf.dwCommitted, c.dwCommitted);
        EXPECT_EQ(m_buf.dwReserved, c.dwReserved);
        EXPECT_EQ(m_buf.dwItemSize, 12u);
        EXPECT_EQ(m_buf.dwFill, 0xA5A51234u);
        EXPECT_EQ(m_buf.dwUsed + m_buf.dwCount + m_buf.dwTag, 0u);
        // The fill covers the whole rounded size, not just the bytes asked for.
        EXPECT_TRUE(AllWords(m_buf, 0, c.dwCommitted / 4, 0xA5A51234));
        EXPECT_EQ(FreeBuffer(&m_buf), 1);
    }
    EXPECT_TRUE(m_hook.Reports().empty());
    EXPECT_TRUE(m_debug.Lines().empty());
}

TEST_F(BufferTest, CreateFailuresLeaveAnEmptyRecordAndReportOnce) {
    // 70000 rounds to 73728, more than the 65536 reserved. In the last row 0xFFFF0000 is already a
    // multiple of 65536, so the reservation goes through and it is the initial size that cannot be
    // rounded up within 32 bits.
    struct Case {
        const char* lpszName;
        uint32_t dwInitial, dwMaximum;
        int nFailReserve, nFailCommit, nCode;
    } cases[] = {
        {"initial above the reservation", 70000, 65536, 0, 0, BUFERR_COMMIT},
        {"reserve fails", 0, 0, 1, 0, BUFERR_RESERVE},
        {"commit fails", 0, 0, 0, 1, BUFERR_COMMIT},
        {"maximum rounds past 32 bits", 0, 0xFFFFFFFF, 0, 0, BUFERR_RESERVE},
        {"initial rounds past 32 bits", 0xFFFFFFFF, 0xFFFF0000, 0, 0, BUFERR_COMMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lpszName);
        m_hook.Clear();
        std::memset(&m_buf, 0x5A, sizeof m_buf);  // whatever the record held before
        VirtualMemoryFailReserve(c.nFailReserve);
        VirtualMemoryFailCommit(c.nFailCommit);
        EXPECT_EQ(CreateBuffer(&m_buf, c.dwInitial, 7, 4, c.dwMaximum), 0u);
        EXPECT_TRUE(IsEmptyRecord(m_buf));
        EXPECT_EQ(m_hook.Reports(), (std::vector<BufferHookReport>{{c.nCode, 0}}));
        // When the commit fails, the reservation made just before it has to be released again.
        EXPECT_EQ(VirtualMemoryLiveReservations(), m_live);
    }
    EXPECT_TRUE(m_debug.Lines().empty());
}

TEST_F(BufferTest, ReserveDoublesAndFillsOnlyNewMemory) {
    ASSERT_EQ(CreateBuffer(&m_buf, 0, 0x11223344, 0, 1 << 20), 4096u);
    uint8_t* base = m_buf.lpBase;
    std::memset(base, 0xEE, 4000);
    m_buf.dwUsed = 4000;
    // 4000 used plus 200 needs 4200 bytes, more than the 4096 committed, so the size doubles once.
    // The base address stays, which keeps pointers into the buffer valid.
    EXPECT_EQ(ReserveBuffer(&m_buf, 200), 1);
    EXPECT_EQ(m_buf.dwCommitted, 8192u);
    EXPECT_EQ(m_buf.lpBase, base);
    EXPECT_EQ(m_buf.dwUsed, 4000u);
    EXPECT_TRUE(AllWords(m_buf, 0, 1000, 0xEEEEEEEE));
    // These words are bytes 4000 to 4095, filled at creation and never written since. The next
    // check covers the newly committed page, which growth has to fill itself.
    EXPECT_TRUE(AllWords(m_buf, 1000, 1024, 0x11223344));
    EXPECT_TRUE(AllWords(m_buf, 1024, 2048, 0x11223344));

    // Several doublings in one request: 8192 -> 16384 -> 32768 -> 65536.
    EXPECT_EQ(ReserveBuffer(&m_buf, 60000), 1);
    EXPECT_EQ(m_buf.dwCommitted, 65536u);
    EXPECT_EQ(ReserveBuffer(&m_buf, 0), 1);  // nothing to grow
    EXPECT_EQ(m_buf.dwCommitted, 65536u);
    EXPECT_TRUE(m_hook.Reports().empty());
}

TEST_F(BufferTest, GrowthStopsAtTheReservationWithOneReport) {
    ASSERT_EQ(CreateBuffer(&m_buf, 65536, 0, 0, 131072), 65536u);
    uint8_t* base = m_buf.lpBase;
    m_buf.dwUsed = 40000;
    // 140000 bytes are needed. The first doubling reaches the reservation of 131072, and the next
    // attempt can ask for no more than the present size, hence the text about shrinking. The
    // growth already made is kept although the call fails.
    EXPECT_EQ(ReserveBuffer(&m_buf, 100000), 0);
    EXPECT_EQ(m_buf.dwCommitted, 131072u);
    EXPECT_EQ(m_buf.lpBase, base);
    EXPECT_EQ(m_buf.dwUsed, 40000u);
    EXPECT_EQ(m_hook.Codes(), std::vector<int>{BUFERR_SIZE});
    EXPECT_EQ(m_debug.Lines(), std::vector<std::string>{kCannotShrink});
}

TEST_F(BufferTest, ExpandRefusalsKeepSizeAndContents) {
    struct Case {
        const char* lpszName;
        uint32_t dwRequest;
        int nFailCommit;
        int nCode;
        const std::string* lpText;
    } cases[] = {
        {"to the present size", 8192, 0, BUFERR_SIZE, &kCannotShrink},
        {"smaller", 4096, 0, BUFERR_SIZE, &kCannotShrink},
        {"past the reservation", 65537, 0, BUFERR_SIZE, &kPastReserve},
        {"commit fails", 16384, 1, BUFERR_COMMIT, &kGrowFailed},
    };
    // The debugger text must appear with and without a hook; only the code depends on one being
    // set.
    for (bool bHook : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.lpszName << (bHook ? "" : ", no hook"));
            // The hook is removed only for the second pass, and the saved one is put back at the
            // end of each case.
            BUFFERERRORPROC saved = bHook ? g_lpfnBufferError : SetBufferErrorHook(nullptr);
            m_hook.Clear();
            m_debug.Clear();
            ASSERT_EQ(CreateBuffer(&m_buf, 8192, 0x01020304, 0, 65536), 8192u);
            std::memset(m_buf.lpBase, 0x77, 8192);
            // Armed only after the buffer exists, because creating it commits memory too and would
            // use up the failure.
            VirtualMemoryFailCommit(c.nFailCommit);
            // A refusal returns the unchanged size, so callers have to compare the result with
            // what they asked for; it is not zero.
            EXPECT_EQ(ExpandBuffer(&m_buf, c.dwRequest), 8192u);
            EXPECT_EQ(m_buf.dwCommitted, 8192u);
            EXPECT_TRUE(AllWords(m_buf, 0, 2048, 0x77777777));
            EXPECT_EQ(m_debug.Lines(), std::vector<std::string>{*c.lpText});
            EXPECT_EQ(m_hook.Codes(), bHook ? std::vector<int>{c.nCode} : std::vector<int>{});
            if (!bHook) SetBufferErrorHook(saved);
            FreeBuffer(&m_buf);
        }
    }
}

TEST_F(BufferTest, HugeExtraIsRefusedWithoutWrapping) {
    ASSERT_EQ(CreateBuffer(&m_buf, 0, 0, 0, 0), 4096u);
    m_buf.dwUsed = 100;
    // 100 + 0xFFFFFFF0 wraps to 84 in 32 bits, which would look like room.
    EXPECT_EQ(ReserveBuffer(&m_buf, 0xFFFFFFF0), 0);
    EXPECT_EQ(m_buf.dwCommitted, 65536u);  // grew up to its reservation, no further
    EXPECT_EQ(m_hook.Codes(), std::vector<int>{BUFERR_SIZE});

    // A record without memory refuses any growth.
    m_hook.Clear();
    // Nothing is reserved here, so there is no size to double and the request has to end in a
    // refusal.
    EXPECT_EQ(ReserveBuffer(&m_other, 1), 0);
    EXPECT_EQ(m_hook.Codes(), std::vector<int>{BUFERR_SIZE});
    EXPECT_TRUE(IsEmptyRecord(m_other));
}

TEST_F(BufferTest, FreeKeepsFillAndTagAndIsIdempotent) {
    EXPECT_EQ(FreeBuffer(&m_buf), 0);
    EXPECT_TRUE(IsEmptyRecord(m_buf));
    ASSERT_EQ(CreateBuffer(&m_buf, 100, 0xCAFEF00D, 8, 0), 4096u);
    m_buf.dwTag = 9;
    m_buf.dwUsed = 16;
    m_buf.dwCount = 2;
    // The result is 1 only when memory was released. The fill word and the tag outlive it, while
    // sizes, counts and item size go to zero.
    EXPECT_EQ(FreeBuffer(&m_buf), 1);
    EXPECT_EQ(m_buf.lpBase, nullptr);
    EXPECT_EQ(m_buf.dwCommitted + m_buf.dwUsed + m_buf.dwCount + m_buf.dwReserved + m_buf.dwItemSize, 0u);
    EXPECT_EQ(m_buf.dwFill, 0xCAFEF00Du);
    EXPECT_EQ(m_buf.dwTag, 9u);
    VBUFFER after = m_buf;
    EXPECT_EQ(FreeBuffer(&m_buf), 0);
    // Freeing again must not change a single byte of the record.
    EXPECT_EQ(std::memcmp(&after, &m_buf, sizeof m_buf), 0);
    EXPECT_EQ(VirtualMemoryLiveReservations(), m_live);
}

TEST_F(BufferTest, ClearKeepsMemoryAndOldBytesReappear) {
    ASSERT_EQ(CreateBuffer(&m_buf, 4096, 0xFFFFFFFF, 4, 0), 4096u);
    std::memset(m_buf.lpBase, 0x3C, 64);
    m_buf.dwUsed = 64;
    m_buf.dwCount = 16;
    uint8_t* base = m_buf.lpBase;
    EXPECT_EQ(ClearBuffer(&m_buf), &m_buf);
    EXPECT_EQ(m_buf.dwUsed + m_buf.dwCount, 0u);
    EXPECT_EQ(m_buf.lpBase, base);
    EXPECT_EQ(m_buf.dwCommitted, 4096u);
    // 64 bytes fit in what is already committed, so nothing grows and nothing is filled. Code that
    // reuses a cleared buffer has to write its bytes before reading them.
    ASSERT_EQ(ReserveBuffer(&m_buf, 64), 1);
    m_buf.dwUsed = 64;
    EXPECT_TRUE(AllWords(m_buf, 0, 16, 0x3C3C3C3C));  // not the fill word
}

TEST_F(BufferTest, CopyTakesTheWholeCommittedRegionWhenItFits) {
    ASSERT_EQ(CreateBuffer(&m_other, 8192, 0xABABABAB, 4, 0), 8192u);
    // Every word holds its own index, so a block copied to the wrong place would show.
    for (uint32_t i = 0; i < 2048; ++i) std::memcpy(m_other.lpBase + 4 * i, &i, 4);
    m_other.dwUsed = 400;
    m_other.dwCount = 100;
    ASSERT_EQ(CreateBuffer(&m_buf, 0, 0x55555555, 0, 1 << 20), 4096u);
    uint8_t* base = m_buf.lpBase;
    // The destination keeps its own address and reservation and grows to 8192, while item size,
    // fill word, used length and count come from the source.
    EXPECT_EQ(CopyBuffer(&m_buf, &m_other), 1);
    EXPECT_EQ(m_buf.lpBase, base);
    EXPECT_EQ(m_buf.dwCommitted, 8192u);
    EXPECT_EQ(m_buf.dwReserved, 1u << 20);
    EXPECT_EQ(m_buf.dwUsed, 400u);
    EXPECT_EQ(m_buf.dwCount, 100u);
    EXPECT_EQ(m_buf.dwItemSize, 4u);
    EXPECT_EQ(m_buf.dwFill, 0xABABABABu);
    // Beyond the used length too, up to the source's committed size.
    EXPECT_EQ(std::memcmp(m_buf.lpBase, m_other.lpBase, 8192), 0);
    EXPECT_TRUE(m_hook.Reports().empty());
}

TEST_F(BufferTest, CopyIntoATooSmallDestinationWritesNothingPastIt) {
    ASSERT_EQ(CreateBuffer(&m_other, 131072, 0x12121212, 0, 131072), 131072u);
    struct Case {
        const char* lpszName;
        uint32_t dwReserve;
        int nFailCommit;
        uint32_t dwCommitted;
        int nCode;
    } cases[] = {
        {"reservation too small", 65536, 0, 65536, BUFERR_SIZE},
        // Memory past the commitment stays inaccessible, so an overrun would end the test.
        {"commit fails", 1 << 20, 1, 4096, BUFERR_COMMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lpszName);
        m_hook.Clear();
        // Set again for each case, since the second half of the loop lowers it.
        m_other.dwUsed = 100000;
        m_other.dwCount = 0;
        ASSERT_EQ(CreateBuffer(&m_buf, 4096, 0, 0, c.dwReserve), 4096u);
        m_buf.dwUsed = 10;
        VirtualMemoryFailCommit(c.nFailCommit);
        EXPECT_EQ(CopyBuffer(&m_buf, &m_other), 0);
        // With the small reservation the destination still grew to its limit of 65536 before
        // giving up; with the failed commit it stayed at 4096. In both cases the old used length
        // of 10 is gone, so the record reads as empty.
        EXPECT_EQ(m_buf.dwCommitted, c.dwCommitted);
        EXPECT_EQ(m_buf.dwUsed, 0u);
        EXPECT_EQ(m_buf.dwCount, 0u);
        EXPECT_EQ(m_hook.Codes(), std::vector<int>{c.nCode});

        // Used bytes that fit although the committed region does not: the copy is whole enough.
        m_hook.Clear();
        m_other.dwUsed = 1000;
        m_other.dwCount = 3;
        EXPECT_EQ(CopyBuffer(&m_buf, &m_other), 1);
        EXPECT_EQ(m_buf.dwUsed, 1000u);
        EXPECT_EQ(m_buf.dwCount, 3u);
        // The bytes copied run past the 1000 used ones to the end of what the destination has
        // committed.
        EXPECT_TRUE(AllWords(m_buf, 0, m_buf.dwCommitted / 4, 0x12121212));
        FreeBuffer(&m_buf);
    }
}

TEST_F(BufferTest, CloneReservesExactlyOrLikeTheSource) {
    ASSERT_EQ(CreateBuffer(&m_other, 70000, 0x0F0F0F0F, 16, 1 << 20), 73728u);
    std::memset(m_other.lpBase, 0x42, 73728);
    m_other.dwUsed = 69999;
    m_other.dwCount = 4374;
    m_other.dwTag = 5;
    // The source commits 70000 rounded up to 73728. An exact clone reserves just that, rounded to
    // 131072, while the other takes over the source's reservation of 1 << 20.
    struct Case {
        int bExact;
        uint32_t dwReserved;
    } cases[] = {{1, 131072}, {0, 1 << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bExact);
        m_hook.Clear();
        ASSERT_EQ(CreateBuffer(&m_buf, 0, 0, 0, 0), 4096u);  // cloning frees what the record held
        EXPECT_EQ(CloneBuffer(&m_buf, &m_other, c.bExact), 1);
        EXPECT_EQ(m_buf.dwReserved, c.dwReserved);
        EXPECT_EQ(m_buf.dwCommitted, 73728u);
        EXPECT_EQ(m_buf.dwUsed, 69999u);
        EXPECT_EQ(m_buf.dwCount, 4374u);
        EXPECT_EQ(m_buf.dwItemSize, 16u);
        EXPECT_EQ(m_buf.dwFill, 0x0F0F0F0Fu);
        // The tag is the one field of the source that is not carried over.
        EXPECT_EQ(m_buf.dwTag, 0u);
        EXPECT_EQ(std::memcmp(m_buf.lpBase, m_other.lpBase, 73728), 0);
        // The exact clone grows only to its rounded reservation.
        EXPECT_EQ(ReserveBuffer(&m_buf, 131072 - 69999), 1);
        EXPECT_EQ(ReserveBuffer(&m_buf, 131072 - 69999 + 1), c.bExact ? 0 : 1);
        EXPECT_EQ(m_hook.Codes().size(), c.bExact ? 1u : 0u);
        FreeBuffer(&m_buf);
    }
    EXPECT_EQ(VirtualMemoryLiveReservations(), m_live + 1);
}

TEST_F(BufferTest, AttachedMemoryIsNeverGrownOrFreed) {
    std::vector<uint32_t> owned(64, 0xDEADBEEF);
    // Used, committed and reserved size are all 256, so there is no room for even one more byte.
    AttachBuffer(&m_buf, owned.data(), 256, 64, 4);
    EXPECT_EQ(m_buf.lpBase, reinterpret_cast<uint8_t*>(owned.data()));
    EXPECT_EQ(m_buf.dwUsed, 256u);
    EXPECT_EQ(m_buf.dwCommitted, 256u);
    EXPECT_EQ(m_buf.dwReserved, 256u);
    EXPECT_EQ(m_buf.dwCount, 64u);
    EXPECT_EQ(m_buf.dwFill, 0u);
    EXPECT_EQ(ReserveBuffer(&m_buf, 1), 0);
    EXPECT_EQ(m_hook.Codes(), std::vector<int>{BUFERR_SIZE});
    const long live = VirtualMemoryLiveReservations();
    // Zero means nothing was released: the record only forgets the address, and the vector still
    // owns its memory.
    EXPECT_EQ(FreeBuffer(&m_buf), 0);
    EXPECT_EQ(VirtualMemoryLiveReservations(), live);
    EXPECT_EQ(m_buf.lpBase, nullptr);
    for (uint32_t w : owned) ASSERT_EQ(w, 0xDEADBEEFu);
    // A record freed once no longer remembers it was attached: it can be created again.
    EXPECT_EQ(CreateBuffer(&m_buf, 0, 0, 0, 0), 4096u);
    EXPECT_EQ(FreeBuffer(&m_buf), 1);
}

TEST_F(BufferTest, WorkBuffersHaveTheirSizesAndFill) {
    // The work buffers are globals, so their present records are set aside and put back at the
    // end; otherwise creating new ones would overwrite them.
    VBUFFER savedString = g_StringWorkBuffer;
    VBUFFER savedPack = g_PackWorkBuffer;
    g_StringWorkBuffer = VBUFFER{};
    g_PackWorkBuffer = VBUFFER{};
    ASSERT_EQ(CreateWorkBuffers(), 1);
    EXPECT_EQ(g_StringWorkBuffer.dwCommitted, 65536u);
    EXPECT_EQ(g_StringWorkBuffer.dwReserved, 0x1000000u);
    EXPECT_EQ(g_StringWorkBuffer.dwFill, 0u);
    EXPECT_EQ(g_PackWorkBuffer.dwCommitted, 4096u);
    EXPECT_EQ(g_PackWorkBuffer.dwReserved, 0x1000000u);
    EXPECT_EQ(g_PackWorkBuffer.dwFill, 0x06400000u);
    EXPECT_TRUE(AllWords(g_PackWorkBuffer, 0, 1024, 0x06400000));
    FreeWorkBuffers();
    EXPECT_EQ(g_PackWorkBuffer.lpBase, nullptr);

    // The second is only made when the first was.
    VirtualMemoryFailReserve(1);
    EXPECT_EQ(CreateWorkBuffers(), 0);
    EXPECT_EQ(g_PackWorkBuffer.lpBase, nullptr);
    // Now the second reservation fails, and the first buffer stays in place. After a failed
    // CreateWorkBuffers, FreeWorkBuffers is therefore still needed.
    VirtualMemoryFailReserve(2);
    EXPECT_EQ(CreateWorkBuffers(), 0);
    EXPECT_NE(g_StringWorkBuffer.lpBase, nullptr);
    FreeWorkBuffers();
    // Each failed attempt reports once, and the pack buffer skipped in the first attempt adds no
    // report.
    EXPECT_EQ(m_hook.Codes(), (std::vector<int>{BUFERR_RESERVE, BUFERR_RESERVE}));
    g_StringWorkBuffer = savedString;
    g_PackWorkBuffer = savedPack;
}
