// The block format: the byte-run stage, exact blocks, round trips and damaged blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/lzh.h"
#include "foundation/lzh_internal.h"
#include "foundation/lzh_model.h"
#include "tests/support/corpus.h"
#include "tests/support/lzhuf_plain.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packs and unpacks blocks made of a 4-byte little-endian header and a payload. Bit 31 of the
// header marks a payload stored as it is; otherwise the header gives the unpacked length, and the
// payload is an LZHUF stream of run-coded bytes. Pack and Unpack drive the whole path, while
// PackedFromRunCoded skips the run coder so that a test can feed the unpacker run-stage input of
// its choice. Results are held against exact bytes, the original data or a separate plain decoder.
// Damaged blocks must return LZH_DECODE_FAILED. Random inputs come from fixed seeds, so failures
// repeat.
Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }

// Joins the parts in order; an empty part adds nothing, which lets a test build a block with no
// payload.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Stops after max bytes and marks the cut with "...". Two longer arrays that agree in the first 48
// bytes print alike, so as a comparison it suits short arrays.
std::string Hex(const Bytes& v, size_t max = 48) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < v.size() && i < max; i++) {
        std::snprintf(buf, sizeof buf, "%02X ", v[i]);
        s += buf;
    }
    if (v.size() > max) s += "...";
    return s;
}

// Four bytes beyond the data are enough, because data that would grow is stored behind the header.
// The returned size includes the header.
Bytes Pack(const Bytes& data) {
    Bytes block(data.size() + 4);
    uint32_t n = LzhEncodeBlock(data.data(), block.data(), static_cast<uint32_t>(data.size()));
    block.resize(n);
    return block;
}

// Unpacks into a heap area of exactly the capacity, so that the sanitizer sees any overrun.
struct Unpacked {
    uint32_t dwResult;
    // Holds the full capacity and not just the unpacked bytes, so bytes that were not written
    // still show the fill value.
    Bytes data;
};
// A capacity of 0 still allocates one byte, to give the decoder a real pointer, but the returned
// data is then empty.
Unpacked Unpack(const Bytes& block, uint32_t capacity, uint8_t fill = 0xCD) {
    std::unique_ptr<uint8_t[]> dest(new uint8_t[capacity ? capacity : 1]);
    std::memset(dest.get(), fill, capacity ? capacity : 1);
    uint32_t r = LzhDecodeBlock(block.data(), static_cast<uint32_t>(block.size()), dest.get(), capacity);
    return {r, Bytes(dest.get(), dest.get() + capacity)};
}

// The cast on the top byte matters: a byte of 0x80 or more shifted by 24 as an int would run into
// the sign bit, and stored blocks have that bit set.
uint32_t U32(const Bytes& v) { return v[0] | v[1] << 8 | v[2] << 16 | static_cast<uint32_t>(v[3]) << 24; }

// The inverse of U32. Tests set the top bit themselves when they want a stored block.
Bytes Header(uint32_t h) {
    return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16),
            static_cast<uint8_t>(h >> 24)};
}

// A packed block whose LZHUF stream carries the given run-coded bytes as they stand, so that a
// test can put any run-stage input in front of the unpacker.
Bytes PackedFromRunCoded(const Bytes& runCoded, uint32_t header) {
    // Twice the input plus 16 leaves room for input that doesn't compress; running out would show
    // up in the check below.
    Bytes payload(runCoded.size() * 2 + 16);
    LZHSTAGEOPTIONS opt{LZH_LONGEST_MATCH, 0, 1, nullptr};
    uint32_t n = LzhStageEncode(runCoded.data(), static_cast<uint32_t>(runCoded.size()), payload.data(),
                                static_cast<uint32_t>(payload.size()), opt);
    // An EXPECT, because the ASSERT macros return without a value and so can't be used in a
    // function that returns one.
    EXPECT_NE(n, LZH_STAGE_OVERFLOW);
    payload.resize(n);
    // The header comes from the caller and may be smaller than the length the run codes would
    // give, which is how the tests force a cut in mid-run.
    return Cat({Header(header), payload});
}

// ---- byte-run stage -------------------------------------------------------------------------

struct RunCase {
    // The same row is used in both directions: data must code to these bytes, and these bytes must
    // decode to data.
    const char* name;
    Bytes data;
    Bytes coded;
};

// Two equal bytes announce a run and are followed by its full length, the two included, in groups
// of seven bits, lowest first, with the high bit set on all but the last. 300 is 2 * 128 + 44, so
// it becomes AC (44 with the high bit) and 02. A mere pair also needs its count, so two bytes turn
// into three. After a run the comparison starts anew: the 41 following 42 is a plain byte.
TEST(LzhRunStage, CodesRunsBothWays) {
    const RunCase cases[] = {
        {"300 x 41", Repeat(0x41, 300), {0x41, 0x41, 0xAC, 0x02}},
        {"four equal", {0x41, 0x41, 0x41, 0x41}, {0x41, 0x41, 0x04}},
        {"pair then other", {0x41, 0x41, 0x42}, {0x41, 0x41, 0x02, 0x42}},
        {"two pairs", {0x41, 0x41, 0x42, 0x42}, {0x41, 0x41, 0x02, 0x42, 0x42, 0x02}},
        {"alternating", {0x41, 0x42, 0x41, 0x42}, {0x41, 0x42, 0x41, 0x42}},
        {"200 zeros", Repeat(0x00, 200), {0x00, 0x00, 0xC8, 0x01}},
        {"pair at the end", {0x43, 0x41, 0x41}, {0x43, 0x41, 0x41, 0x02}},
        {"high bytes need no escape", {0x80, 0xFF, 0x80}, {0x80, 0xFF, 0x80}},
        {"byte after a run starts afresh", {0x41, 0x41, 0x41, 0x42, 0x41},
         {0x41, 0x41, 0x03, 0x42, 0x41}},
        {"run of 128 needs two groups", Repeat(0x07, 128), {0x07, 0x07, 0x80, 0x01}},
        {"run of 16384 needs three", Repeat(0x09, 16384), {0x09, 0x09, 0x80, 0x80, 0x01}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Growth is at worst from two bytes to three, so double the size plus a margin can't
        // overflow.
        Bytes coded(c.data.size() * 2 + 8);
        uint32_t n = LzhRunEncode(c.data.data(), static_cast<uint32_t>(c.data.size()), coded.data(),
                                  static_cast<uint32_t>(coded.size()));
        ASSERT_NE(n, LZH_STAGE_OVERFLOW);
        coded.resize(n);
        EXPECT_EQ(Hex(coded), Hex(c.coded));

        Bytes back(c.data.size() + 8);
        // Decodes the expected bytes and not the coder's own output, so a mistake shared by coder
        // and decoder can't cancel out.
        n = LzhRunDecode(c.coded.data(), static_cast<uint32_t>(c.coded.size()), back.data(),
                         static_cast<uint32_t>(back.size()));
        ASSERT_NE(n, LZH_STAGE_OVERFLOW);
        back.resize(n);
        EXPECT_EQ(back, c.data);
    }
}

// ---- exact blocks ---------------------------------------------------------------------------

TEST(LzhBlock, PacksToTheExactBytes) {
    // The header holds the final length and not that of the run-coded bytes: 64 zeros have header
    // 40 although the run stage turns them into three bytes. Three different letters would grow
    // when packed, so they are stored, and bit 31 makes the header's last byte 80.
    struct Case {
        const char* name;
        Bytes data;
        Bytes block;
    };
    const Case cases[] = {
        {"64 zeros", Repeat(0, 64), {0x40, 0x00, 0x00, 0x00, 0xC2, 0x60, 0xF1, 0x00}},
        {"20 x 41 then 42", Cat({Repeat(0x41, 20), {0x42}}),
         {0x15, 0x00, 0x00, 0x00, 0xE2, 0xE0, 0xE6, 0x38, 0xC0}},
        {"abc is stored", {0x61, 0x62, 0x63}, {0x03, 0x00, 0x00, 0x80, 0x61, 0x62, 0x63}},
        {"empty is stored", {}, {0x00, 0x00, 0x00, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = Pack(c.data);
        EXPECT_EQ(Hex(block), Hex(c.block));
        // Unpacks the literal block from the table, so the unpacker is checked even when the
        // packer's output is wrong.
        Unpacked u = Unpack(c.block, static_cast<uint32_t>(c.data.size()));
        EXPECT_EQ(u.dwResult, c.data.size());
        EXPECT_EQ(u.data, c.data);
    }
}

// Neither a single byte nor noise gets smaller, so the block is the header plus the unchanged
// data, four bytes more than the input. This is the bound that Pack's buffer relies on.
TEST(LzhBlock, DataThatWouldGrowIsStored) {
    const Bytes inputs[] = {{0x5A}, CorpusRandomBytes(65536, 7)};
    for (const auto& data : inputs) {
        SCOPED_TRACE(data.size());
        Bytes block = Pack(data);
        ASSERT_EQ(block.size(), data.size() + 4);
        EXPECT_EQ(U32(block), static_cast<uint32_t>(data.size()) | 0x80000000u);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), block.begin() + 4));
        EXPECT_EQ(Unpack(block, static_cast<uint32_t>(data.size())).data, data);
    }
}

// A length of 0 is a valid result and must stay distinct from failure. The packed kind needs no
// payload at all, and spare capacity makes no difference.
TEST(LzhBlock, EmptyBlocksOfBothKindsUnpack) {
    EXPECT_EQ(Unpack(Header(0x80000000u), 0).dwResult, 0u);
    EXPECT_EQ(Unpack(Header(0), 0).dwResult, 0u);
    EXPECT_EQ(Unpack(Header(0), 16).dwResult, 0u);
}

// The block is put together by hand, which tests the copying path without the packer's choice
// between the two kinds.
TEST(LzhBlock, StoredBlockCopiesAnyBytes) {
    Bytes data = CorpusRandomBytes(300, 3);
    Unpacked u = Unpack(Cat({Header(300 | 0x80000000u), data}), 300);
    EXPECT_EQ(u.dwResult, 300u);
    EXPECT_EQ(u.data, data);
}

// ---- round trips ----------------------------------------------------------------------------

std::vector<CORPUSITEM> RoundTripItems() {
    // Collects inputs near limits: lengths 0 to 3, runs at the very end and runs with a byte after
    // them, long repeats, and texts long enough to make the ring wrap and the code tree rebuild.
    std::vector<CORPUSITEM> items;
    auto add = [&](std::string name, Bytes data) { items.push_back({std::move(name), std::move(data), 0, 0}); };
    for (uint32_t n = 0; n <= 3; n++) add("length " + std::to_string(n), Bytes(n, static_cast<uint8_t>('a' + n)));
    // The two forms differ in how the run coder finishes: in one the data ends while the run is
    // open, in the other a different byte closes it.
    for (size_t run : {2, 63, 64, 65, 4096}) {
        add("run " + std::to_string(run) + " at the end", Cat({{1, 2, 3}, Repeat(0x41, run)}));
        add("run " + std::to_string(run) + " then a byte", Cat({{1, 2, 3}, Repeat(0x41, run), {0x42}}));
    }
    Bytes pattern;
    for (int i = 0; i < 1000; i++) pattern.insert(pattern.end(), {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    add("10-byte pattern x 1000", pattern);
    std::string spaces(32, ' ');
    add("32 spaces then text", Cat({Bytes(spaces.begin(), spaces.end()), CorpusCp936Text(400, 11)}));
    add("ring wraps", CorpusCp936Text(9000, 12));
    add("CP936 text past a tree rebuild", CorpusCp936Text(220000, 13));
    Bytes mixed;
    CORPUSRANDOM rnd(14);
    while (mixed.size() < 50000) {
        // Of the four values, 0 gives a run, 1 gives noise and the other two give text, so about
        // half of the pieces are text.
        uint32_t k = rnd.Below(4);
        Bytes part = k == 0 ? Repeat(static_cast<uint8_t>(rnd.Next()), 1 + rnd.Below(300))
                     : k == 1 ? CorpusRandomBytes(1 + rnd.Below(40), rnd.Next())
                              : CorpusCp936Text(1 + rnd.Below(200), rnd.Next());
        mixed.insert(mixed.end(), part.begin(), part.end());
    }
    add("mixed runs, noise and text", mixed);
    for (auto& item : CorpusAll()) items.push_back(std::move(item));
    return items;
}

// Packing twice must give identical bytes, so no state may be carried over from one call to the
// next.
TEST(LzhBlock, RoundTripsAndPacksTheSameWayEveryTime) {
    for (const auto& item : RoundTripItems()) {
        SCOPED_TRACE(item.strName);
        const Bytes& data = item.data;
        Bytes block = Pack(data);
        ASSERT_LE(block.size(), data.size() + 4);
        EXPECT_EQ(Pack(data), block);
        uint32_t header = U32(block);
        // Bit 31 decides which rule applies. A stored block is exactly four bytes longer than the
        // data; a packed one carries the plain length and a payload no longer than the data.
        if (header & 0x80000000u) {
            EXPECT_EQ(block.size(), data.size() + 4);
        } else {
            EXPECT_EQ(header, data.size());
            EXPECT_LE(block.size() - 4, data.size());
        }
        Unpacked u = Unpack(block, static_cast<uint32_t>(data.size()));
        ASSERT_EQ(u.dwResult, data.size());
        EXPECT_TRUE(u.data == data);
    }
}

// Pins the tie: a block is stored when the payload would be longer than the data, not when it is
// equally long.
TEST(LzhBlock, PayloadOfExactlyTheLengthStaysPacked) {
    // Search short inputs for one whose packed payload is exactly as long as the data.
    bool found = false;
    // Short strings of 4 to 15 letters from an alphabet of three sit near the break-even point, so
    // a tie can be found by trying seeds.
    for (uint32_t seed = 0; seed < 2000 && !found; seed++) {
        CORPUSRANDOM rnd(seed);
        Bytes data(4 + rnd.Below(12));
        for (auto& b : data) b = static_cast<uint8_t>('a' + rnd.Below(3));
        Bytes payload(data.size() + 64);
        // The raw data goes in here, with 1 as the second option, where PackedFromRunCoded passes
        // 0 for bytes that are already run-coded.
        LZHSTAGEOPTIONS opt{LZH_LONGEST_MATCH, 1, 1, nullptr};
        uint32_t n = LzhStageEncode(data.data(), static_cast<uint32_t>(data.size()), payload.data(),
                                    static_cast<uint32_t>(payload.size()), opt);
        if (n != data.size()) continue;
        found = true;
        Bytes block = Pack(data);
        EXPECT_EQ(U32(block), data.size());
        EXPECT_EQ(block.size(), data.size() + 4);
        EXPECT_EQ(Unpack(block, static_cast<uint32_t>(data.size())).data, data);
    }
    // Without this the test would pass without checking anything if no seed gave a tie.
    EXPECT_TRUE(found);
}

// ---- damaged blocks -------------------------------------------------------------------------

TEST(LzhBadBlock, SizeAndHeaderChecks) {
    // Each case must be refused from the header and the sizes alone, before the destination is
    // touched. The text packs, so its header is the plain length and a capacity one below it is
    // too small.
    const Bytes valid = Pack(CorpusCp936Text(3000, 21));
    const uint32_t length = U32(valid);
    struct Case {
        const char* name;
        Bytes block;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"block size 0", {}, 100},
        {"block size 1", {0x03}, 100},
        {"block size 3", {0x03, 0x00, 0x00}, 100},
        {"stored length past the block", Cat({Header(5 | 0x80000000u), {1, 2, 3, 4}}), 100},
        {"stored length above the capacity", Cat({Header(4 | 0x80000000u), {1, 2, 3, 4}}), 3},
        {"packed header above the capacity", valid, length - 1},
        {"packed header of 2^31 - 1", Cat({Header(0x7FFFFFFF), {0, 0, 0, 0}}), 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the given bytes exist, so a read past them is seen.
        std::unique_ptr<uint8_t[]> block(new uint8_t[c.block.size()]);
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!c.block.empty()) std::memcpy(block.get(), c.block.data(), c.block.size());
        std::unique_ptr<uint8_t[]> dest(new uint8_t[c.capacity]);
        std::memset(dest.get(), 0xCD, c.capacity);
        EXPECT_EQ(LzhDecodeBlock(block.get(), static_cast<uint32_t>(c.block.size()), dest.get(), c.capacity),
                  LZH_DECODE_FAILED);
        // A refused block must leave the destination as it was, so the fill value has to survive
        // everywhere.
        for (uint32_t i = 0; i < c.capacity; i++) ASSERT_EQ(dest[i], 0xCD) << "byte " << i << " written";
    }
}

// No byte of the payload may be dispensable: the cuts run from a bare header to one byte short of
// the whole block. The run sits once at the end and once at the start, so the last bytes of the
// payload code different things.
TEST(LzhBadBlock, EveryTruncationFails) {
    const Bytes events = CorpusEventCommands().data;
    const Bytes sources[] = {
        Cat({CorpusCp936Text(1500, 22), Repeat(0x30, 500)}),
        Cat({Repeat(0x30, 500), CorpusCp936Text(1500, 23)}),
        Bytes(events.begin(), events.begin() + 3000),
    };
    for (const auto& data : sources) {
        Bytes block = Pack(data);
        // Makes sure that the block is packed; a stored one would fail the cuts through the size
        // check and never reach the bit reader.
        ASSERT_EQ(U32(block), data.size());
        for (size_t cut = 4; cut < block.size(); cut++) {
            Bytes part(block.begin(), block.begin() + cut);
            ASSERT_EQ(Unpack(part, static_cast<uint32_t>(data.size())).dwResult, LZH_DECODE_FAILED) << "cut at " << cut;
        }
    }
}

// The header has bit 31 clear and asks for 16,777,215 bytes from 16 bytes of payload. The decoder
// has to notice the end of its input and stop rather than go on with made-up bits.
TEST(LzhBadBlock, StreamsOfZerosOrOnesEnd) {
    for (uint8_t b : {0x00, 0xFF}) {
        SCOPED_TRACE(b);
        Bytes block = Cat({Header(0x00FFFFFF), Bytes(16, b)});
        Unpacked u = Unpack(block, 0x00FFFFFF);
        // 128 bits cannot make 16 MiB less one byte: at least one bit past the payload is needed.
        EXPECT_EQ(u.dwResult, LZH_DECODE_FAILED);
    }
}

// A length may have at most five groups, and a sixth is an error even where the header would clip
// the run anyway. Five groups 80 80 80 80 01 mean 1 << 28, far above the header's 10, and are cut
// to 10 bytes. The two equal bytes are part of the count, so a length of 0 makes them vanish and
// the output starts with 43. An input that ends inside a length fails.
TEST(LzhBadBlock, RunLengthGroups) {
    struct Case {
        const char* name;
        Bytes runCoded;
        uint32_t header;
        uint32_t expected;
        Bytes data;
    };
    const Case cases[] = {
        {"six groups", {0x41, 0x41, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 10, LZH_DECODE_FAILED, {}},
        {"seven groups", {0x41, 0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 10, LZH_DECODE_FAILED, {}},
        {"five groups, clipped to the header", {0x41, 0x41, 0x80, 0x80, 0x80, 0x80, 0x01}, 10, 10, Repeat(0x41, 10)},
        {"run longer than the header", {0x42, 0x42, 0x64}, 7, 7, Repeat(0x42, 7)},
        {"length 0 writes nothing", {0x41, 0x41, 0x00, 0x43, 0x44}, 2, 2, {0x43, 0x44}},
        {"stream ends inside a length", {0x41, 0x41, 0x85}, 3, LZH_DECODE_FAILED, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Unpacked u = Unpack(PackedFromRunCoded(c.runCoded, c.header), c.header);
        EXPECT_EQ(u.dwResult, c.expected);
        // A failed unpack leaves no defined contents, so the data is compared only for blocks that
        // should succeed.
        if (c.expected != LZH_DECODE_FAILED) {
            EXPECT_EQ(u.data, c.data);
        }
    }
}

TEST(LzhBadBlock, CopiesFromUnwrittenRingBytesAreFixed) {
    // A copy of 4 bytes from ring position 4094: two never-written bytes (zero) and then, past the
    // wrap, two preset spaces. The run stage reads 00 00 20 20 as 32 zeros and a held space.
    constexpr uint32_t NSYM = LzhSymbolCount(LZH_LONGEST_MATCH);
    // Drives the model and the bit writer directly, because the packer can't be made to choose a
    // copy from bytes that were not yet written.
    LZHMODEL<NSYM> model;
    model.Start();
    uint8_t payload[16];
    LZHBITWRITER out;
    out.Start(payload, sizeof payload);
    // Symbols up to 255 are plain bytes and copies start above them: a length of LZH_THRESHOLD + 1
    // is symbol 256, so this is the symbol for a copy of 4.
    LzhPutSymbol(model, out, 255 - LZH_THRESHOLD + 4);
    // The position is coded as the distance back from the write position, less one. Writing starts
    // at 4032, so the source 4094 lies ahead of it: 4032 - 4094 - 1 is -63, which the ring mask
    // turns into 4033.
    LzhPutPosition(out, (4032 - 4094 - 1) & LZH_RING_MASK);
    // Writes out the bits still held back; dwPos gives the payload's length only after that.
    out.Flush();
    Bytes block = Cat({Header(33), Bytes(payload, payload + out.dwPos)});
    Bytes expected = Cat({Repeat(0x00, 32), {0x20}});
    // Two fill values show that the result doesn't depend on the destination's old contents. With
    // zeros alone, a decoder that took the unwritten bytes from there would still look right.
    for (uint8_t fill : {0x00, 0xAA}) {
        Unpacked u = Unpack(block, 33, fill);
        EXPECT_EQ(u.dwResult, 33u);
        EXPECT_EQ(Hex(u.data), Hex(expected));
    }
}

// Bytes past the unpacked length belong to the caller even when the capacity covers them. The
// inputs take the three routes: text with copies, a single long run and a stored block.
TEST(LzhBlock, WritesNothingPastTheUnpackedLength) {
    const Bytes inputs[] = {CorpusCp936Text(3000, 25), Bytes(500, 0x41), {0x61, 0x62, 0x63}};
    for (const auto& data : inputs) {
        SCOPED_TRACE(data.size());
        Unpacked u = Unpack(Pack(data), static_cast<uint32_t>(data.size()) + 100, 0xCD);
        ASSERT_EQ(u.dwResult, data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), u.data.begin()));
        EXPECT_EQ(Bytes(u.data.begin() + data.size(), u.data.end()), Bytes(100, 0xCD));
    }
}

// The run-coded bytes packed by the LZHUF stage under the given header unpack to the plain
// decoder's bytes.
void ExpectUnpacksLikeThePlainDecoder(const Bytes& coded, uint32_t header) {
    // The ASSERTs here leave just this helper, so the calling test goes on with its next length.
    Bytes block = PackedFromRunCoded(coded, header);
    LzhufPlainDecoder plain;
    Bytes expected;
    ASSERT_TRUE(plain.Decode(block.data(), static_cast<uint32_t>(block.size()), &expected));
    Unpacked u = Unpack(block, header);
    ASSERT_EQ(u.dwResult, header);
    ASSERT_TRUE(u.data == expected) << Hex(u.data) << " against " << Hex(expected);
}

// Run-coded streams in which runs, run lengths of 0, 1 and two groups, and pairs of equal bytes
// fall inside, across and at the ends of the copies the packer finds; cut at several lengths.
TEST(LzhBlock, RunStageInsideCopiesUnpacksLikeThePlainDecoder) {
    // All values are below 0x80, so whichever byte lands in the count position ends the length at
    // once.
    const uint8_t alphabet[] = {0x00, 0x01, 0x41, 0x42, 0x43};  // single-group lengths only
    for (uint32_t seed = 0; seed < 60; seed++) {
        CORPUSRANDOM rnd(seed + 100);
        // A stretch of distinct neighbours holding one run, copied whole or in part again and again.
        Bytes motif = {0x70, 0x71, 0x72, 0x73, 0x74, 0x74, static_cast<uint8_t>(rnd.Below(3)), 0x75, 0x76, 0x77};
        // The added bytes go through 0x78 to 0x7B in turn, so neighbours differ and the run 74 74
        // stays the motif's only one.
        for (uint32_t n = rnd.Below(30); n > 0; n--) motif.push_back(static_cast<uint8_t>(0x78 + (n & 3)));
        Bytes coded;
        while (coded.size() < 3000) {
            switch (rnd.Below(5)) {
                // Trims up to three bytes at either end. The run and its count sit at indexes 4 to
                // 6 of at least ten bytes, so they survive every trim while the ends of the copy
                // vary.
                case 4: {
                    size_t from = rnd.Below(4);
                    coded.insert(coded.end(), motif.begin() + from, motif.end() - rnd.Below(4));
                    break;
                }
                case 0:  // loose bytes of a small alphabet: equal neighbours open runs
                    for (uint32_t n = 1 + rnd.Below(20); n > 0; n--) coded.push_back(alphabet[rnd.Below(5)]);
                    break;
                case 1: {  // an explicit run of 0 to 299
                    uint8_t x = alphabet[rnd.Below(5)];
                    // One time in four the length is 0, 1 or 2, the values where a run gives fewer
                    // bytes than the pair suggests or just the pair itself.
                    uint32_t len = rnd.Below(4) == 0 ? rnd.Below(3) : rnd.Below(300);
                    coded.insert(coded.end(), {x, x});
                    if (len < 128) {
                        coded.push_back(static_cast<uint8_t>(len));
                    } else {
                        // From 128 on two groups are needed: 299 is 2 * 128 + 43, written as AB
                        // 02.
                        coded.push_back(static_cast<uint8_t>((len & 0x7F) | 0x80));
                        coded.push_back(static_cast<uint8_t>(len >> 7));
                    }
                    break;
                }
                case 2: {  // distinct neighbours, now and then with a run among them
                    uint32_t runAt = rnd.Below(80);
                    for (uint32_t n = 1 + rnd.Below(40); n > 0; n--) {
                        coded.push_back(static_cast<uint8_t>(0x50 + (n & 7)));
                        // Repeats the byte just written, which opens a run, and adds a count of 3
                        // to 22. The position is drawn from 0 to 79 but the stretch has at most 40
                        // bytes, so many stretches hold no run.
                        if (n == runAt) coded.insert(coded.end(), {coded.back(), static_cast<uint8_t>(3 + rnd.Below(20))});
                    }
                    break;
                }
                default: {  // an earlier stretch again, so that the packer copies it
                    // The stretch ends at least three bytes before the end of the data: it starts
                    // at size - 67 at the latest and has at most 64 bytes.
                    if (coded.size() < 70) break;
                    size_t from = rnd.Below(static_cast<uint32_t>(coded.size() - 66));
                    // Takes a copy first, since a vector can't insert a range of its own elements.
                    Bytes again(coded.begin() + from, coded.begin() + from + 3 + rnd.Below(62));
                    coded.insert(coded.end(), again.begin(), again.end());
                }
            }
        }
        // The stream must end outside a run length: close it with two distinct bytes.
        coded.insert(coded.end(), {0x61, 0x62});
        Bytes full(coded.size() * 400);
        uint32_t length = LzhRunDecode(coded.data(), static_cast<uint32_t>(coded.size()), full.data(),
                                       static_cast<uint32_t>(full.size()));
        // The run decoder supplies the true length for the headers below; should the buffer be too
        // small, the test stops here instead of using a wrong one.
        ASSERT_NE(length, LZH_STAGE_OVERFLOW);
        // Headers below the full length make the output end inside whatever run or copy happens to
        // be there, and 1 stops it at the very first byte.
        for (uint32_t header : {length, length - 1, length / 2 + 1, 1u}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", length " + std::to_string(header));
            ExpectUnpacksLikeThePlainDecoder(coded, header);
        }
    }
}

// Patterns of 1 to 7 bytes repeated, which the packer copies from fewer than 8 bytes back, in
// lengths around whole words, some holding equal neighbours (runs inside the copies), long
// enough for the ring to wrap; cut at several lengths.
TEST(LzhBlock, CopiesFromFewerThanEightBytesBackUnpackLikeThePlainDecoder) {
    const uint8_t alphabet[] = {0x10, 0x11, 0x12, 0x13, 0x02};  // single-group lengths only
    for (uint32_t seed = 0; seed < 28; seed++) {
        CORPUSRANDOM rnd(seed + 500);
        // 28 seeds give each period from 1 to 7 four times.
        const uint32_t period = 1 + seed % 7;
        Bytes coded;
        while (coded.size() < 9000) {
            Bytes pattern;
            // Seeds with bit 3 set may also draw 0x02, which after an equal pair gives a run of
            // just two bytes; the other values are counts of 16 or more.
            for (uint32_t k = 0; k < period; k++) pattern.push_back(alphabet[rnd.Below(seed & 8 ? 5 : 4)]);
            // A third of the stretches have 60 to 209 bytes, enough for long copies, and the rest
            // 3 to 22, around one or two 8-byte words.
            uint32_t len = rnd.Below(3) == 0 ? 60 + rnd.Below(150) : 3 + rnd.Below(20);
            for (uint32_t k = 0; k < len; k++) coded.push_back(pattern[k % period]);
            // The two bytes come from separate ranges, so they can't form a pair. If the pattern
            // ended on an open pair, the first one becomes its count and the second is a plain
            // byte.
            coded.push_back(static_cast<uint8_t>(0x30 + rnd.Below(40)));
            coded.push_back(static_cast<uint8_t>(0x60 + rnd.Below(30)));
        }
        // Leaves no length open at the end: after an open pair 61 is the count, and if the last
        // byte was already 61, then 62 is the count of that new run.
        coded.insert(coded.end(), {0x61, 0x62});
        Bytes full(coded.size() * 200);
        uint32_t length = LzhRunDecode(coded.data(), static_cast<uint32_t>(coded.size()), full.data(),
                                       static_cast<uint32_t>(full.size()));
        ASSERT_NE(length, LZH_STAGE_OVERFLOW);
        // Cuts three bytes before the end and about a third of the way in, so the output stops
        // inside a repeat at different offsets within a word.
        for (uint32_t header : {length, length - 3, length / 3 + 1}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", length " + std::to_string(header));
            ExpectUnpacksLikeThePlainDecoder(coded, header);
        }
    }
}

// Bit 31 of the header is the stored flag, so such a length can't be written down. The call must
// return 0 before it reads or writes anything: the source has just 8 bytes, and the block must
// still be all zeros.
TEST(LzhBlock, LengthsFromBit31UpAreRefused) {
    uint8_t source[8] = {};
    uint8_t block[12] = {};
    EXPECT_EQ(LzhEncodeBlock(source, block, 0x80000000u), 0u);
    EXPECT_EQ(Bytes(block, block + 12), Bytes(12, 0));
}

// Unpacking ends when the header's length is reached, so a block may sit in a larger buffer with
// other bytes behind it.
TEST(LzhBadBlock, TrailingBytesAfterThePayloadAreIgnored) {
    Bytes data = CorpusCp936Text(2000, 24);
    Bytes block = Cat({Pack(data), Bytes(64, 0xEE)});
    EXPECT_EQ(Unpack(block, static_cast<uint32_t>(data.size())).data, data);
}

}  // namespace
