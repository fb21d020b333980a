/*
 * Builds two sets of data blocks for tests, one shaped like a saved game and one like a game file.
 * Small helpers each fill one kind of block: string lists, sparse values, message runs or tasks,
 * with numbers from a CORPUSRANDOM and words from a TextSource. Both sources start from constant
 * seeds and move forward with each draw, so adding, dropping or reordering a draw changes the
 * blocks built after it. Item then takes over the bytes together with their count, item size and
 * fill value.
 */
#include "tests/support/buffer_sets.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/support/corpus.h"

namespace {

// Copying the bytes works at any offset, aligned or not. The width is that of T, so a 16-bit field
// needs the type named. The caller must have sized the vector, as nothing is checked here.
template <typename T>
void Put(std::vector<uint8_t>& b, std::size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// Pieces of the shared CP936 sample text, cut at character boundaries.
class TextSource {
public:
    explicit TextSource(uint32_t seed) : m_text(CorpusCp936Text(1 << 20, seed)) {}
    // The next piece of at most room - 1 bytes without line breaks.
    std::string Next(std::size_t room) {
        // The loop stops once a two-byte character might no longer fit. With a room of 60 it last
        // runs at 57 bytes and ends with at most 59, leaving one for a terminator. A room of 2 or
        // less gives an empty string.
        std::string piece;
        while (piece.size() + 2 < room) {
            // Wrapping one byte early means that a two-byte character at m_at lies wholly inside
            // the text.
            if (m_at + 1 >= m_text.size()) m_at = 0;
            const uint8_t c = m_text[m_at];
            // 0x81 to 0xFE are the lead bytes of CP936, so such a byte is taken together with the
            // one after it.
            const std::size_t n = c >= 0x81 && c <= 0xFE ? 2 : 1;
            if (c != '\r' && c != '\n') piece.append(reinterpret_cast<const char*>(&m_text[m_at]), n);
            m_at += n;
        }
        return piece;
    }

private:
    std::vector<uint8_t> m_text;
    std::size_t m_at = 0;
};

BUFFERSETITEM Item(uint32_t block, std::vector<uint8_t> data, uint32_t count, uint32_t itemSize, uint32_t fill = 0) {
    return BUFFERSETITEM{block, std::move(data), count, itemSize, fill};
}

BUFFERSETITEM Empty(uint32_t block, uint32_t itemSize) { return Item(block, {}, 0, itemSize); }

// A string list: size word, text, zero padding.
BUFFERSETITEM Strings(uint32_t block, const std::vector<std::string>& texts) {
    std::vector<uint8_t> b;
    for (const std::string& t : texts) {
        // Four bytes for the size word, then the text padded to a multiple of four with at least
        // one zero. A text of 5 bytes gives 4 + 8 = 12: the word, the text and three zeros; an
        // empty one gives 8.
        const uint32_t size = static_cast<uint32_t>(t.size() / 4 * 4 + 8);
        const std::size_t at = b.size();
        b.resize(at + size, 0);
        Put(b, at, size);
        std::memcpy(b.data() + at + 4, t.data(), t.size());
    }
    return Item(block, std::move(b), static_cast<uint32_t>(texts.size()), 0);
}

std::vector<std::string> Memos(CORPUSRANDOM& r, TextSource& text, int n, int filled) {
    std::vector<std::string> memos(n);
    // The same index can be drawn twice, so filled is an upper limit on the memos with text.
    for (int i = 0; i < filled; ++i) memos[r.Below(n)] = text.Next(60);
    return memos;
}

// Parameter values: mostly defaults, a few dozen changed by play.
std::vector<uint8_t> Values(CORPUSRANDOM& r, std::size_t size, int changed) {
    std::vector<uint8_t> b(size, 0);
    // Offsets are multiples of 4, so each draw replaces a whole word. Draws may coincide or be 0,
    // so fewer than changed words can differ from the default. The size must be at least 4.
    for (int i = 0; i < changed; ++i) Put(b, r.Below(static_cast<uint32_t>(size / 4)) * 4, r.Below(1000));
    return b;
}

// Message runs (164 bytes) of a page: text runs with colours, positions and their text.
std::vector<uint8_t> MessageRuns(CORPUSRANDOM& r, TextSource& text, uint32_t runs) {
    std::vector<uint8_t> b(static_cast<std::size_t>(runs) * 164, 0);
    for (uint32_t i = 0; i < runs; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 164;
        // Seven runs in eight are text on average; the others get a kind from 1 to 4 and a length
        // of 1.
        const bool bText = r.Below(8) != 0;
        Put<uint16_t>(b, at, bText ? 0 : static_cast<uint16_t>(1 + r.Below(4)));
        Put<uint16_t>(b, at + 2, static_cast<uint16_t>(r.Below(4)));
        // Twenty runs fill a line and four lines a page, then the positions repeat. Run 25 lands
        // at 24 + 24 * 5 = 144 across and 360 + 28 = 388 down.
        Put<int16_t>(b, at + 4, static_cast<int16_t>(24 + 24 * (i % 20)));
        Put<int16_t>(b, at + 6, static_cast<int16_t>(360 + 28 * (i / 20 % 4)));
        Put<uint16_t>(b, at + 8, 2);
        Put<uint16_t>(b, at + 10, 24);
        b[at + 12] = 2;
        b[at + 14] = b[at + 15] = b[at + 16] = 255;
        if (bText) {
            // The room is at most 63, so the piece has at most 62 bytes and ends before offset 98
            // of the 164-byte run.
            const std::string piece = text.Next(4 + r.Below(60));
            std::memcpy(b.data() + at + 36, piece.data(), piece.size());
            // Lengths count two-byte units, so an odd byte count is rounded down.
            Put<uint32_t>(b, at + 24, static_cast<uint32_t>(piece.size() / 2));
            Put<uint32_t>(b, at + 28, static_cast<uint32_t>(piece.size() / 2));
        } else {
            Put<uint16_t>(b, at + 20, static_cast<uint16_t>(r.Below(16)));
            Put<uint32_t>(b, at + 24, 1);
            Put<uint32_t>(b, at + 28, 1);
        }
        Put<uint32_t>(b, at + 32, 1);
    }
    return b;
}

// A task: a few event frames on its stack, the rest of the 256 frames zero.
std::vector<uint8_t> Task(CORPUSRANDOM& r, bool bInUse) {
    // 12 bytes of head, 256 frames of 60 bytes up to 15372, and a tail of 32 bytes.
    std::vector<uint8_t> b(15404, 0);
    if (!bInUse) {
        // Offset 8 holds the index of the top frame, so -1 means an empty stack, and a depth of 1
        // is stored as 0.
        Put<int32_t>(b, 8, -1);
        return b;
    }
    const uint32_t depth = 1 + r.Below(4);
    Put<int32_t>(b, 8, static_cast<int32_t>(depth - 1));
    for (uint32_t f = 0; f < depth; ++f) {
        const std::size_t at = 12 + 60 * f;
        Put<uint32_t>(b, at + 8, r.Below(2000));
        Put<uint32_t>(b, at + 12, r.Below(200));
        Put<int32_t>(b, at + 20, -1);
    }
    Put<uint32_t>(b, 15372, 0x00400000 + r.Below(0x100000));
    Put<uint32_t>(b, 15376, 0x00400000 + r.Below(0x100000));
    Put<uint32_t>(b, 15380, r.Below(2000));
    Put<uint32_t>(b, 15384, r.Below(200));
    Put<uint32_t>(b, 15388, r.Below(12));
    return b;
}

}  // namespace

// Block numbers are fixed and leave gaps between the groups. Each count and item size must agree
// with the bytes passed, except in string lists and raw blocks, which give an item size of 0.
std::vector<BUFFERSETITEM> BuildSaveLikeSet() {
    CORPUSRANDOM r(20260117);
    TextSource text(17);
    std::vector<BUFFERSETITEM> set;
    // Variables, player and characters: value items and memo lists.
    CORPUSITEM values = CorpusValueItems();
    set.push_back(Item(16, std::move(values.data), values.dwCount, values.dwItemSize));
    set.push_back(Strings(17, Memos(r, text, 100, 12)));
    set.push_back(Item(18, Values(r, 640, 20), 1, 640));
    set.push_back(Strings(19, Memos(r, text, 20, 3)));
    set.push_back(Item(20, Values(r, 40 * 640, 300), 40, 640));
    set.push_back(Strings(21, Memos(r, text, 40 * 20, 30)));
    // The play record, the event flags and runtime records, appointments and sound orders.
    set.push_back(Item(32, Values(r, 896, 60), 1, 896));
    std::vector<uint8_t> flags(2000, 0);
    for (int i = 0; i < 400; ++i) flags[r.Below(2000)] = 1;
    set.push_back(Item(33, std::move(flags), 2000, 1));
    set.push_back(Item(34, Values(r, 2000 * 16, 900), 2000, 16));
    std::vector<uint8_t> appointments(12 * 32, 0);
    // The first word links each entry to the next: 0 holds 1, 10 holds 11, and the last holds -2
    // to end the chain.
    for (uint32_t i = 0; i < 12; ++i) Put<int32_t>(appointments, i * 32, i + 1 < 12 ? static_cast<int32_t>(i + 1) : -2);
    set.push_back(Item(35, std::move(appointments), 12, 32, 0xFFFFFFFF));
    std::vector<uint8_t> orders(100 * 16, 0);
    for (uint32_t i = 0; i < 100; ++i) {
        // Six orders are in use; the rest are marked with -1 but still get the same 100 at byte 8.
        Put<int32_t>(orders, i * 16, i < 6 ? static_cast<int32_t>(r.Below(300)) : -1);
        orders[i * 16 + 8] = 100;
        orders[i * 16 + 9] = i < 6 ? 80 : 0;
    }
    set.push_back(Item(36, std::move(orders), 100, 16));
    // Generated-event copies: most tasks run ordinary events.
    for (uint32_t i = 0; i < 20; ++i) {
        if (i == 0 || i == 3) set.push_back(Item(48 + i, Values(r, 1200, 200), 0, 0));
        else set.push_back(Empty(48 + i, 0));
    }
    // The main task, the 20 parallel tasks and the 256 screen states.
    set.push_back(Item(80, Task(r, true), 1, 15404));
    std::vector<uint8_t> async;
    for (int i = 0; i < 20; ++i) {
        // Five of the twenty tasks are in use, so most of this block is zeros.
        std::vector<uint8_t> t = Task(r, i < 5);
        async.insert(async.end(), t.begin(), t.end());
    }
    set.push_back(Item(81, std::move(async), 20, 15404));
    std::vector<uint8_t> states(256 * 1456, 0);
    for (uint32_t s = 0; s < 4; ++s) {
        std::vector<uint8_t> runs = MessageRuns(r, text, 8);
        // Eight runs take 1312 bytes and fit the 1432 left after offset 24; the smaller size is
        // copied, so a larger run count could not spill into the next state.
        std::memcpy(states.data() + s * 1456 + 24, runs.data(), 1456 - 24 < runs.size() ? 1456 - 24 : runs.size());
    }
    set.push_back(Item(82, std::move(states), 256, 1456));
    // 40 saved actions of 340 bytes.
    set.push_back(Item(112, Values(r, 40 * 340, 1500), 40, 340));
    // The backlog near its capacity of 696320 bytes, and the text-slot pages.
    std::vector<uint8_t> pos(4, 0);
    // This must match the number of runs in block 129. At 164 bytes each, 4200 runs take 688800
    // bytes, just under the capacity.
    Put<int32_t>(pos, 0, 4200);
    set.push_back(Item(128, std::move(pos), 1, 4));
    set.push_back(Item(129, MessageRuns(r, text, 4200), 4200, 164));
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t runs = i < 3 ? 10 + r.Below(30) : 0;
        set.push_back(Item(144 + i, MessageRuns(r, text, runs), runs, 164));
    }
    // Character statuses.
    set.push_back(Item(160, Values(r, 40 * 96, 160), 40, 96));
    return set;
}

// Blocks are numbered in sequence from 0, shared items first, and then generated ones are added
// until there are 45.
std::vector<BUFFERSETITEM> BuildGameLikeSet() {
    CORPUSRANDOM r(20260118);
    TextSource text(18);
    std::vector<BUFFERSETITEM> set;
    uint32_t block = 0;
    // The shared game-block items: event commands, message texts, screen states, a link buffer
    // and the variable values.
    for (CORPUSITEM& item : CorpusGameBlocks())
        set.push_back(Item(block++, std::move(item.data), item.dwCount, item.dwItemSize,
                           item.dwItemSize != 0 && item.strName == "links" ? 0xFFFFFFFF : 0));
    // Name lists, record arrays of the sheets, characters, screens and spots, and absent blocks.
    while (set.size() < 45) {
        // The kind follows from the position in the set: 0 is an absent block, 1 and 2 are name
        // lists, and 3 and 4 are record arrays.
        const uint32_t kind = static_cast<uint32_t>(set.size() % 5);
        if (kind == 0) {
            set.push_back(Empty(block++, 0));
        } else if (kind < 3) {
            std::vector<std::string> names(100 + r.Below(1700));
            // Names have at most 18 bytes in the first kind of list and 82 in the second.
            for (std::string& n : names) n = text.Next(4 + r.Below(kind == 1 ? 16 : 80));
            set.push_back(Strings(block++, names));
        } else {
            static const uint32_t kSizes[] = {16, 60, 96, 144, 340, 592, 1456};
            const uint32_t size = kSizes[r.Below(sizeof kSizes / sizeof kSizes[0])];
            const uint32_t count = 20 + r.Below(360);
            std::vector<uint8_t> records(static_cast<std::size_t>(size) * count, 0);
            for (uint32_t i = 0; i < count; ++i) {
                const std::size_t at = static_cast<std::size_t>(i) * size;
                Put<uint32_t>(records, at, i + 1);
                // The smallest record, 16 bytes, has 12 left after its number, so it gets a name
                // of at most 7 bytes; larger ones get up to 31.
                const std::string name = text.Next(size < 40 ? 8 : 32);
                std::memcpy(records.data() + at + 4, name.data(), std::min<std::size_t>(name.size(), size - 4));
                // One word in four is drawn, 4 for a record of 60 / 16 = 3 draws rounded down
                // being the offset step. A draw may fall on the number or the name and replace it.
                for (uint32_t k = 0; k < size / 16; ++k) Put<uint32_t>(records, at + 4 * r.Below(size / 4), r.Below(640));
            }
            set.push_back(Item(block++, std::move(records), count, size));
        }
    }
    return set;
}
