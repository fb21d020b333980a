#include "tests/support/buffer_sets.h"

#include <cstring>
#include <string>

#include "foundation/cp936.h"

namespace {

struct Random {
    uint32_t x;
    uint32_t Next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

template <typename T>
void Put(std::vector<uint8_t>& b, std::size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

const char* const kSentences[] = {
    "今天天气很好，我们一起去公园散步吧。"_cp936,
    "你好，初次见面，请多关照。"_cp936,
    "放学以后要不要一起回家？"_cp936,
    "这个周末有空吗？听说新开了一家咖啡店。"_cp936,
    "……嗯，我其实一直都想对你说。"_cp936,
    "明天的考试你准备好了吗？"_cp936,
    "Thank you, see you tomorrow!"_cp936,
    "谢谢你今天陪我。"_cp936,
};

// A CP936 text of whole sentences, at most room - 1 bytes.
std::string Sentences(Random& r, std::size_t room) {
    std::string text;
    for (;;) {
        const char* s = kSentences[r.Below(sizeof kSentences / sizeof kSentences[0])];
        if (text.size() + std::strlen(s) + 1 > room) return text;
        text += s;
    }
}

BUFFERSETITEM Item(uint32_t block, std::vector<uint8_t> data, uint32_t count, uint32_t itemSize, uint32_t fill = 0) {
    return BUFFERSETITEM{block, std::move(data), count, itemSize, fill};
}

BUFFERSETITEM Empty(uint32_t block, uint32_t itemSize) { return Item(block, {}, 0, itemSize); }

// A string list: size word, text, zero padding.
BUFFERSETITEM Strings(uint32_t block, const std::vector<std::string>& texts) {
    std::vector<uint8_t> b;
    for (const std::string& t : texts) {
        const uint32_t size = static_cast<uint32_t>(t.size() / 4 * 4 + 8);
        const std::size_t at = b.size();
        b.resize(at + size, 0);
        Put(b, at, size);
        std::memcpy(b.data() + at + 4, t.data(), t.size());
    }
    return Item(block, std::move(b), static_cast<uint32_t>(texts.size()), 0);
}

std::vector<std::string> Memos(Random& r, int n, int filled) {
    std::vector<std::string> memos(n);
    for (int i = 0; i < filled; ++i) memos[r.Below(n)] = Sentences(r, 60);
    return memos;
}

// Parameter values: mostly defaults, a few dozen changed by play.
std::vector<uint8_t> Values(Random& r, std::size_t size, int changed) {
    std::vector<uint8_t> b(size, 0);
    for (int i = 0; i < changed; ++i) Put(b, r.Below(static_cast<uint32_t>(size / 4)) * 4, r.Below(1000));
    return b;
}

// Message runs (164 bytes) of a page: text runs with colours, positions and their text.
std::vector<uint8_t> MessageRuns(Random& r, uint32_t runs) {
    std::vector<uint8_t> b(static_cast<std::size_t>(runs) * 164, 0);
    for (uint32_t i = 0; i < runs; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 164;
        const bool bText = r.Below(8) != 0;
        Put<uint16_t>(b, at, bText ? 0 : static_cast<uint16_t>(1 + r.Below(4)));
        Put<uint16_t>(b, at + 2, static_cast<uint16_t>(r.Below(4)));
        Put<int16_t>(b, at + 4, static_cast<int16_t>(24 + 24 * (i % 20)));
        Put<int16_t>(b, at + 6, static_cast<int16_t>(360 + 28 * (i / 20 % 4)));
        Put<uint16_t>(b, at + 8, 2);
        Put<uint16_t>(b, at + 10, 24);
        b[at + 12] = 2;
        b[at + 14] = b[at + 15] = b[at + 16] = 255;
        if (bText) {
            std::string text = Sentences(r, 1 + r.Below(60));
            std::memcpy(b.data() + at + 36, text.data(), text.size());
            Put<uint32_t>(b, at + 24, static_cast<uint32_t>(text.size() / 2));
            Put<uint32_t>(b, at + 28, static_cast<uint32_t>(text.size() / 2));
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
std::vector<uint8_t> Task(Random& r, bool bInUse) {
    std::vector<uint8_t> b(15404, 0);
    if (!bInUse) {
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

std::vector<BUFFERSETITEM> BuildSaveLikeSet() {
    Random r{20260117};
    std::vector<BUFFERSETITEM> set;
    // Variables, player and characters: value items and memo lists.
    set.push_back(Item(16, Values(r, 1000 + 4 * 1000 + 4 * 1000 + 4 * 300, 120), 1, 10200));
    set.push_back(Strings(17, Memos(r, 100, 12)));
    set.push_back(Item(18, Values(r, 640, 20), 1, 640));
    set.push_back(Strings(19, Memos(r, 20, 3)));
    set.push_back(Item(20, Values(r, 40 * 640, 300), 40, 640));
    set.push_back(Strings(21, Memos(r, 40 * 20, 30)));
    // The play record, the event flags and runtime records, appointments and sound orders.
    set.push_back(Item(32, Values(r, 896, 60), 1, 896));
    std::vector<uint8_t> flags(2000, 0);
    for (int i = 0; i < 400; ++i) flags[r.Below(2000)] = 1;
    set.push_back(Item(33, std::move(flags), 2000, 1));
    set.push_back(Item(34, Values(r, 2000 * 16, 900), 2000, 16));
    std::vector<uint8_t> appointments(12 * 32, 0);
    for (uint32_t i = 0; i < 12; ++i) Put<int32_t>(appointments, i * 32, i + 1 < 12 ? static_cast<int32_t>(i + 1) : -2);
    set.push_back(Item(35, std::move(appointments), 12, 32, 0xFFFFFFFF));
    std::vector<uint8_t> orders(100 * 16, 0);
    for (uint32_t i = 0; i < 100; ++i) {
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
        std::vector<uint8_t> t = Task(r, i < 5);
        async.insert(async.end(), t.begin(), t.end());
    }
    set.push_back(Item(81, std::move(async), 20, 15404));
    std::vector<uint8_t> states(256 * 1456, 0);
    for (uint32_t s = 0; s < 4; ++s) {
        std::vector<uint8_t> runs = MessageRuns(r, 8);
        std::memcpy(states.data() + s * 1456 + 24, runs.data(), 1456 - 24 < runs.size() ? 1456 - 24 : runs.size());
    }
    set.push_back(Item(82, std::move(states), 256, 1456));
    // 40 saved actions of 340 bytes.
    set.push_back(Item(112, Values(r, 40 * 340, 1500), 40, 340));
    // The backlog near its capacity of 696320 bytes, and the text-slot pages.
    std::vector<uint8_t> pos(4, 0);
    Put<int32_t>(pos, 0, 4200);
    set.push_back(Item(128, std::move(pos), 1, 4));
    set.push_back(Item(129, MessageRuns(r, 4200), 4200, 164));
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t runs = i < 3 ? 10 + r.Below(30) : 0;
        set.push_back(Item(144 + i, MessageRuns(r, runs), runs, 164));
    }
    // Character statuses.
    set.push_back(Item(160, Values(r, 40 * 96, 160), 40, 96));
    return set;
}
