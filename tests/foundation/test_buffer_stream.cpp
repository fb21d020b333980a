// The stored form of buffers: the exact bytes written, reading back into fresh and existing records,
// and streams that are cut short, oversized, inconsistent or damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/buffer_stream.h"
#include "foundation/lzh.h"
#include "platform/virtual_memory.h"
#include "tests/support/buffer_hook_recorder.h"
#include "tests/support/buffer_sets.h"
#include "tests/support/debug_capture.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, std::size_t at) {
    // The casts come before the shifts because a byte would otherwise be promoted to int, and
    // shifting a high byte by 24 could reach the sign bit.
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void SetLe32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Builds the expected 16 bytes independently of WriteBuffer: used length, count, item size and
// fill word, at offsets 0, 4, 8 and 12.
std::vector<uint8_t> Description(uint32_t used, uint32_t count, uint32_t itemSize, uint32_t fill) {
    std::vector<uint8_t> b(16);
    SetLe32(b, 0, used);
    SetLe32(b, 4, count);
    SetLe32(b, 8, itemSize);
    SetLe32(b, 12, fill);
    return b;
}

std::vector<uint8_t> FileBytes(FILE* f) {
    std::vector<uint8_t> bytes;
    std::rewind(f);
    // The result of fgetc must stay an int, since a byte of 0xFF would look like EOF in a narrower
    // signed type.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// The stream WriteBuffer makes of a buffer.
std::vector<uint8_t> Written(const VBUFFER& b) {
    FILE* f = std::tmpfile();
    EXPECT_EQ(WriteBuffer(&b, f), 1);
    std::vector<uint8_t> bytes = FileBytes(f);
    std::fclose(f);
    return bytes;
}

// ReadBuffer over the given bytes; also reports where the file position ended.
int ReadFrom(const std::vector<uint8_t>& bytes, VBUFFER* b, long* lpEnd = nullptr) {
    std::vector<uint8_t> copy = bytes;
    copy.push_back(0);  // fmemopen wants room even for an empty stream
    // The length passed is that of the original bytes, so the extra zero is never part of the
    // stream and a cut stream ends exactly where the test cut it.
    FILE* f = fmemopen(copy.data(), bytes.size(), "rb");
    int result = ReadBuffer(b, f);
    if (lpEnd != nullptr) *lpEnd = std::ftell(f);
    std::fclose(f);
    return result;
}

std::vector<uint8_t> RandomBytes(uint32_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    // The added 1 keeps seed 0 from starting the xorshift at zero, a state it would never leave.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<uint8_t>(x >> 8);
    }
    return b;
}

std::vector<uint8_t> Text(uint32_t n) {
    static const char kWords[] = "the quick brown fox jumps over the lazy dog and the cat sleeps ";
    std::vector<uint8_t> b(n);
    // The phrase is 63 characters long, so steps of 7 repeat the same nine letters seven times,
    // and i / 63 then moves the start by one. The output is repetitive enough to pack well but is
    // not a plain run.
    for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(kWords[(i * 7 + i / 63) % (sizeof kWords - 1)]);
    return b;
}

class StreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(CreateWorkBuffers(), 1); }
    static void TearDownTestSuite() { FreeWorkBuffers(); }
    void TearDown() override {
        // Failures injected by a test are switched off first, so that they cannot carry over into
        // the next test.
        VirtualMemoryFailReserve(0);
        VirtualMemoryFailCommit(0);
        FreeBuffer(&m_buf);
        FreeBuffer(&m_read);
        // The work buffers were reserved before the fixture was built and are already part of
        // m_live. A test that replaces the packing buffer must therefore leave one reservation in
        // its place.
        EXPECT_EQ(VirtualMemoryLiveReservations(), m_live) << "a reservation leaked";
    }
    // A buffer holding these bytes as its used length.
    void Make(VBUFFER* b, const std::vector<uint8_t>& bytes, uint32_t count, uint32_t itemSize, uint32_t fill) {
        // The record has to be free at this point, which is why loops call FreeBuffer before the
        // next Make. Even zero bytes give a nonzero committed size, so 0 can only mean failure.
        ASSERT_NE(CreateBuffer(b, static_cast<uint32_t>(bytes.size()), fill, itemSize, 1 << 24), 0u);
        if (!bytes.empty()) std::memcpy(b->lpBase, bytes.data(), bytes.size());
        b->dwUsed = static_cast<uint32_t>(bytes.size());
        b->dwCount = count;
    }
    // Writes the set into one file and reads it back stream by stream.
    void ReadBackInOrder(const std::vector<BUFFERSETITEM>& set) {
        FILE* f = std::tmpfile();
        std::vector<long> ends;
        std::size_t used = 0;
        for (const BUFFERSETITEM& item : set) {
            Make(&m_buf, item.data, item.dwCount, item.dwItemSize, item.dwFill);
            ASSERT_EQ(WriteBuffer(&m_buf, f), 1) << item.dwBlock;
            // The end of each stream is remembered so that the read pass can prove ReadBuffer
            // stops exactly there; one byte too many or too few would shift the streams that
            // follow.
            ends.push_back(std::ftell(f));
            used += item.data.size();
            FreeBuffer(&m_buf);
        }
        // Guards the test data itself: a set that shrank would still read back correctly but prove
        // much less.
        EXPECT_GT(used, 1400000u);
        std::rewind(f);
        for (std::size_t i = 0; i < set.size(); ++i) {
            SCOPED_TRACE(set[i].dwBlock);
            VBUFFER b{};
            ASSERT_EQ(ReadBuffer(&b, f), 1);
            EXPECT_EQ(std::ftell(f), ends[i]);
            EXPECT_EQ(b.dwUsed, set[i].data.size());
            EXPECT_EQ(b.dwCount, set[i].dwCount);
            EXPECT_EQ(b.dwItemSize, set[i].dwItemSize);
            EXPECT_EQ(b.dwFill, set[i].dwFill);
            // An empty item leaves a fresh record without memory, so the comparison is skipped
            // before lpBase is used.
            EXPECT_TRUE(set[i].data.empty() || std::memcmp(b.lpBase, set[i].data.data(), set[i].data.size()) == 0);
            FreeBuffer(&b);
        }
        std::fclose(f);
    }
    // Taken when the fixture is constructed, before the test body creates a buffer, so it serves
    // as the baseline for the leak check in TearDown.
    long m_live = VirtualMemoryLiveReservations();
    BufferHookRecorder m_hook;
    DebugCapture m_debug;
    VBUFFER m_buf{};
    VBUFFER m_read{};
};

}  // namespace

TEST_F(StreamTest, EmptyBufferIsItsDescriptionAlone) {
    Make(&m_buf, {}, 0, 8, 0x12345678);
    std::vector<uint8_t> stream = Written(m_buf);
    // With no used bytes the stream ends after the description: neither a block size nor a block
    // follows.
    EXPECT_EQ(stream, Description(0, 0, 8, 0x12345678));
    long end = 0;
    const long live = VirtualMemoryLiveReservations();
    ASSERT_EQ(ReadFrom(stream, &m_read, &end), 1);
    EXPECT_EQ(end, 16);
    EXPECT_EQ(m_read.lpBase, nullptr);
    // Reading an empty stream into a fresh record sets the fields but reserves no memory.
    EXPECT_EQ(VirtualMemoryLiveReservations(), live);
    EXPECT_EQ(m_read.dwUsed, 0u);
    EXPECT_EQ(m_read.dwCount, 0u);
    EXPECT_EQ(m_read.dwItemSize, 8u);
    EXPECT_EQ(m_read.dwFill, 0x12345678u);
}

TEST_F(StreamTest, WrittenStreamsHoldTheDescriptionAndTheBlock) {
    struct Case {
        const char* lpszName;
        std::vector<uint8_t> data;
        bool bStored;
    } cases[] = {
        {"10 zero bytes", std::vector<uint8_t>(10, 0), false},
        {"1000 random bytes", RandomBytes(1000, 1), true},
        {"one byte", {0x5A}, true},
        {"text", Text(30000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lpszName);
        const uint32_t used = static_cast<uint32_t>(c.data.size());
        Make(&m_buf, c.data, used / 2, 2, 0xAABBCCDD);
        std::vector<uint8_t> stream = Written(m_buf);
        // 24 bytes are the least a non-empty stream can have: 16 of description, 4 of block size
        // and 4 of block header. Stopping here keeps the reads at offsets 16 and 20 inside the
        // vector.
        ASSERT_GE(stream.size(), 24u);
        EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 16), Description(used, used / 2, 2, 0xAABBCCDD));
        const uint32_t block = Le32(stream, 16);
        EXPECT_EQ(stream.size(), 20u + block);
        // The top bit of the block header marks bytes kept as they are. The single byte 0x5A gives
        // header 0x80000001, a block of 1 + 4 = 5 bytes and a stream of 25.
        EXPECT_EQ(Le32(stream, 20), c.bStored ? used | 0x80000000u : used);
        EXPECT_TRUE(c.bStored ? block == used + 4 : block < used + 4) << block;
        // The block unpacks on its own to the used bytes.
        std::vector<uint8_t> out(used);
        // The block handed to the decoder starts at offset 20, so it includes its own header word
        // but not the block size in front of it.
        EXPECT_EQ(LzhDecodeBlock(stream.data() + 20, block, out.data(), used), used);
        EXPECT_EQ(out, c.data);
        FreeBuffer(&m_buf);
    }
}

TEST_F(StreamTest, ReadIntoAFreshRecordFitsTheData) {
    std::vector<uint8_t> data = Text(70000);
    Make(&m_buf, data, 7, 10000, 0x01010101);
    long end = 0;
    std::vector<uint8_t> stream = Written(m_buf);
    ASSERT_EQ(ReadFrom(stream, &m_read, &end), 1);
    EXPECT_EQ(end, static_cast<long>(stream.size()));
    // The reservation is rounded up to 64 KiB steps and the commit to 4 KiB pages: 70000 bytes
    // need 2 * 65536 = 131072 and 18 * 4096 = 73728.
    EXPECT_EQ(m_read.dwReserved, 131072u);
    EXPECT_EQ(m_read.dwCommitted, 73728u);
    EXPECT_EQ(m_read.dwUsed, 70000u);
    EXPECT_EQ(m_read.dwCount, 7u);
    EXPECT_EQ(m_read.dwItemSize, 10000u);
    EXPECT_EQ(m_read.dwFill, 0x01010101u);
    EXPECT_EQ(m_read.dwTag, 0u);
    EXPECT_EQ(std::memcmp(m_read.lpBase, data.data(), data.size()), 0);
    // The words behind the used end carry the fill word of the description.
    uint32_t w;
    // This is the last committed word, well behind the 70000 used bytes, so only filling can have
    // set it.
    std::memcpy(&w, m_read.lpBase + 73728 - 4, 4);
    EXPECT_EQ(w, 0x01010101u);
    EXPECT_TRUE(m_hook.Reports().empty());
}

TEST_F(StreamTest, ReadIntoAnExistingBufferKeepsItsMemory) {
    std::vector<uint8_t> data = Text(5000);
    Make(&m_buf, data, 0, 0, 0);
    ASSERT_EQ(CreateBuffer(&m_read, 4096, 0x99999999, 4, 1 << 20), 4096u);
    uint8_t* base = m_read.lpBase;
    // Growing to 20000 bytes commits more than the incoming 5000 need; the checks below show that
    // reading gives none of it back.
    ASSERT_EQ(ReserveBuffer(&m_read, 20000), 1);
    // Marks the whole committed range, so that any byte written outside the new data can be seen.
    std::memset(base, 0xC3, m_read.dwCommitted);
    m_read.dwUsed = 20000;
    ASSERT_EQ(ReadFrom(Written(m_buf), &m_read), 1);
    EXPECT_EQ(m_read.lpBase, base);
    EXPECT_EQ(m_read.dwReserved, 1u << 20);
    EXPECT_EQ(m_read.dwCommitted, 32768u);
    EXPECT_EQ(m_read.dwUsed, 5000u);
    EXPECT_EQ(m_read.dwItemSize, 0u);
    EXPECT_EQ(m_read.dwFill, 0u);
    EXPECT_EQ(std::memcmp(base, data.data(), 5000), 0);
    for (uint32_t i = 5000; i < 32768; ++i) ASSERT_EQ(base[i], 0xC3) << i;  // old bytes stay
    // An empty stream keeps the memory and its bytes as well.
    ASSERT_EQ(ReadFrom(Description(0, 0, 16, 5), &m_read), 1);
    EXPECT_EQ(m_read.lpBase, base);
    EXPECT_EQ(m_read.dwItemSize, 16u);
    EXPECT_EQ(base[0], data[0]);
}

TEST_F(StreamTest, StreamsFollowOneAnother) {
    // The empty buffer in the middle has no block size word. A reader that expected one would take
    // the first four bytes of the next description instead.
    std::vector<std::vector<uint8_t>> datas = {Text(3000), {}, RandomBytes(700, 4), std::vector<uint8_t>(9000, 7)};
    FILE* f = std::tmpfile();
    for (const auto& d : datas) {
        Make(&m_buf, d, static_cast<uint32_t>(d.size()), 1, 0x10);
        ASSERT_EQ(WriteBuffer(&m_buf, f), 1);
        FreeBuffer(&m_buf);
    }
    std::rewind(f);
    for (const auto& d : datas) {
        VBUFFER b{};
        ASSERT_EQ(ReadBuffer(&b, f), 1);
        EXPECT_EQ(b.dwUsed, d.size());
        EXPECT_EQ(b.dwCount, d.size());
        if (!d.empty()) {
            EXPECT_EQ(std::memcmp(b.lpBase, d.data(), d.size()), 0);
        }
        FreeBuffer(&b);
    }
    // Reaching the end here shows that the four reads together consumed the file completely.
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);
}

TEST_F(StreamTest, SaveAndGameSetsReadBackInOrder) {
    const std::vector<BUFFERSETITEM> save = BuildSaveLikeSet();
    const std::vector<BUFFERSETITEM> game = BuildGameLikeSet();
    EXPECT_EQ(save.size(), 48u);
    EXPECT_EQ(game.size(), 45u);
    ReadBackInOrder(save);
    ReadBackInOrder(game);
    EXPECT_TRUE(m_hook.Reports().empty());
}

TEST_F(StreamTest, WriteWithoutRoomForTheBlockWritesNothing) {
    Make(&m_buf, Text(65533), 0, 0, 0);  // one byte more than 65536 with the block header
    FILE* f = std::tmpfile();
    // Only the record is saved; its memory stays reserved while the cases install their own
    // packing buffers. It must be put back at the end, or the suite would lose its work buffer.
    const VBUFFER saved = g_PackWorkBuffer;
    struct Case {
        const char* lpszName;
        uint32_t dwReserve;  // of the packing buffer; 0: none
        int nFailCommit;
        std::vector<int> codes;
    } cases[] = {
        {"commit fails", 1 << 24, 1, {BUFERR_COMMIT}},
        {"reservation too small", 65536, 0, {BUFERR_SIZE}},
        {"no packing buffer", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lpszName);
        m_hook.Clear();
        g_PackWorkBuffer = VBUFFER{};
        if (c.dwReserve != 0) {
            ASSERT_EQ(CreateBuffer(&g_PackWorkBuffer, 4096, 0, 0, c.dwReserve), 4096u);
        }
        // Set after CreateBuffer, whose own commit would otherwise use up the failure. The growth
        // of the packing buffer then meets it.
        VirtualMemoryFailCommit(c.nFailCommit);
        EXPECT_EQ(WriteBuffer(&m_buf, f), 0);
        // Position 0 means that not even the description went out, so the block has to be packed
        // before the first byte is written.
        EXPECT_EQ(std::ftell(f), 0);
        EXPECT_EQ(m_hook.Codes(), c.codes);
        // Empty streams need no packing buffer.
        EXPECT_EQ(Written(m_read), Description(0, 0, 0, 0));
        FreeBuffer(&g_PackWorkBuffer);
    }
    g_PackWorkBuffer = saved;
    std::fclose(f);
}

TEST_F(StreamTest, BrokenStreamsLeaveTheTargetUntouched) {
    Make(&m_buf, Text(6000), 1500, 4, 0x77);
    const std::vector<uint8_t> good = Written(m_buf);
    const uint32_t block = Le32(good, 16);
    // Packed data is smaller than 6000 + 4 bytes. The cases below change the header as that of a
    // packed block, so a stored block would make them test something else.
    ASSERT_LT(block, 6004u);
    // A fresh packing buffer shows whether a case grew it.
    FreeBuffer(&g_PackWorkBuffer);
    ASSERT_EQ(CreateBuffer(&g_PackWorkBuffer, 4096, 0x06400000, 0, 1 << 24), 4096u);

    // The offsets used with this are 0 for the used length, 4 for the count, 8 for the item size,
    // 16 for the block size and 20 for the block header.
    auto with = [&](std::size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        SetLe32(b, at, v);
        return b;
    };
    // A packed block that claims this length in the description and in its header alike.
    auto withUsed = [&](uint32_t used) {
        // Both lengths change together, since a mismatch between them would already be refused and
        // the limit would go untested. 0x1000000 - 3 plus the 4-byte header is one byte more than
        // 0x1000000.
        std::vector<uint8_t> b = with(0, used);
        SetLe32(b, 20, used);
        return b;
    };
    auto cut = [&](std::size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    auto stored = [&](uint32_t used, uint32_t header, uint32_t blockSize) {
        std::vector<uint8_t> b = Description(used, 0, 0, 0);
        std::vector<uint8_t> tail(8 + used, 0x41);
        b.insert(b.end(), tail.begin(), tail.end());
        SetLe32(b, 16, blockSize);
        SetLe32(b, 20, header);
        return b;
    };
    // Each case breaks one rule by a small margin where it can: 1501 * 4 = 6004 exceeds 6000. The
    // product 1500 * 0x40000000 is a multiple of 2^32, so in 32 bits it would wrap to 0 and pass.
    struct Case {
        const char* lpszName;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"ends inside the description", cut(9)},
        {"ends before the block size", cut(16)},
        {"ends inside the block size", cut(18)},
        {"ends inside the block", cut(20 + block - 1)},
        {"used above the packing limit", withUsed(0x1000000 - 3)},
        {"used near 4 GiB", withUsed(0xFFFFFFF0)},
        {"count times size above used", with(4, 1501)},
        {"count times size above 2^32", with(8, 0x40000000)},
        {"used 0 with a count", Description(0, 3, 4, 0)},
        {"block size below 4", with(16, 3)},
        {"block size above used + 4", with(16, 6005)},
        {"packed header other than used", with(20, 5999)},
        {"stored length other than used", stored(100, 0x80000000u | 99, 104)},
        {"stored length above the block", stored(100, 0x80000000u | 100, 103)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lpszName);
        // A fresh record stays empty and reserves nothing ...
        const long live = VirtualMemoryLiveReservations();
        VBUFFER fresh{};
        EXPECT_EQ(ReadFrom(c.bytes, &fresh), 0);
        VBUFFER zero{};
        EXPECT_EQ(std::memcmp(&fresh, &zero, sizeof fresh), 0);
        EXPECT_EQ(VirtualMemoryLiveReservations(), live);
        // Every block here fits the first page, so growth would show a size check made too late.
        EXPECT_EQ(g_PackWorkBuffer.dwCommitted, 4096u);
        // ... and a buffer with memory keeps its record and bytes.
        ASSERT_EQ(CreateBuffer(&m_read, 100, 0x5E5E5E5E, 12, 65536), 4096u);
        m_read.dwUsed = 96;
        m_read.dwCount = 8;
        const VBUFFER before = m_read;
        EXPECT_EQ(ReadFrom(c.bytes, &m_read), 0);
        EXPECT_EQ(std::memcmp(&m_read, &before, sizeof before), 0);
        for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(m_read.lpBase[i], 0x5E) << i;
        FreeBuffer(&m_read);
    }
    EXPECT_TRUE(m_hook.Reports().empty());
    // A refused stream is reported by the return value alone, with neither a hook code nor a debug
    // text.
    EXPECT_TRUE(m_debug.Lines().empty());
}

TEST_F(StreamTest, UsedBeyondTheTargetsReservationIsRefused) {
    Make(&m_buf, Text(70000), 0, 0, 0);
    // The target can never hold more than 65536 bytes, and 70000 are asked for. The refusal has to
    // come before the record is cleared, because it is compared as a whole afterwards.
    ASSERT_EQ(CreateBuffer(&m_read, 0, 0, 0, 65536), 4096u);
    const VBUFFER before = m_read;
    EXPECT_EQ(ReadFrom(Written(m_buf), &m_read), 0);
    EXPECT_EQ(std::memcmp(&m_read, &before, sizeof before), 0);
    EXPECT_TRUE(m_hook.Reports().empty());
}

TEST_F(StreamTest, DamagedPayloadLeavesTheTargetCleared) {
    Make(&m_buf, Text(6000), 1500, 4, 0x77);
    const std::vector<uint8_t> good = Written(m_buf);
    const uint32_t block = Le32(good, 16);
    // Every shortening of the packed block: the payload ends before the unpacked length.
    for (uint32_t size = 4; size < block; ++size) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes(good.begin(), good.begin() + 20 + size);
        // The block size is adjusted to the cut; otherwise the stream would simply end early and
        // be refused with the target untouched.
        SetLe32(bytes, 16, size);
        ASSERT_EQ(CreateBuffer(&m_read, 0, 0, 0, 65536), 4096u);
        m_read.dwUsed = 40;
        m_read.dwCount = 10;
        EXPECT_EQ(ReadFrom(bytes, &m_read), 0);
        // By the time unpacking fails, the old contents may be partly overwritten, so the record
        // must no longer claim its 40 bytes and 10 items.
        EXPECT_EQ(m_read.dwUsed, 0u);
        EXPECT_EQ(m_read.dwCount, 0u);
        EXPECT_EQ(m_read.dwItemSize, 0u);  // the description was not set
        FreeBuffer(&m_read);
    }
    EXPECT_TRUE(m_hook.Reports().empty());
}
