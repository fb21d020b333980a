// The input as the pieces of game data that the descriptions put in words: bytes 0-1 the buffer size
// (1 to 600), 2-13 a parameter reference, 14-29 an operation with 30 its value type, 31-34 a date,
// 35-36 a time, 37-38 a span, 39-42 a list id, and the rest a string list (size word, count, items)
// viewed in place. Every text must be terminated inside its buffer and hold whole characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "gamedata/data_text.h"

namespace {

void CheckText(const char* text, const std::vector<char>& buffer, size_t size) {
    const char* end = static_cast<const char*>(std::memchr(buffer.data(), 0, size));
    if (text != buffer.data() || !end) std::abort();
    for (const char* p = buffer.data(); p < end;) {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b >= 0x81 && b <= 0xFE) {
            if (p + 1 >= end) std::abort();  // a lead byte without its trail byte
            p += 2;
        } else {
            ++p;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t head[43] = {};
    std::memcpy(head, data, size < sizeof head ? size : sizeof head);
    uint16_t size16;
    std::memcpy(&size16, head, 2);
    const size_t room = 1 + size16 % 600;
    PARAMREF ref{};
    std::memcpy(&ref, head + 2, 12);
    ref.dwRangeEnd = ref.dwNumber + 3;
    PARAMOPREC op;
    std::memcpy(&op, head + 14, 16);
    const uint32_t type = head[30] % 9;
    PACKDATE dates[2];
    std::memcpy(&dates[0], head + 31, 4);
    dates[1] = ~dates[0];
    PACKTIME times[2];
    std::memcpy(&times[0], head + 35, 2);
    times[1] = times[0];
    TIMESPAN span{head[37], head[38]};
    int32_t id;
    std::memcpy(&id, head + 39, 4);

    // The rest as a nested string list, viewed without copying.
    std::vector<uint8_t> rest(data + (size < sizeof head ? size : sizeof head), data + size);
    VBUFFER list{};
    if (rest.size() >= 8) {
        const uint32_t used = static_cast<uint32_t>(rest.size()) & ~3u;
        std::memcpy(rest.data(), &used, 4);
        AttachStringList(&list, reinterpret_cast<const STRINGITEM*>(rest.data()));
    }
    if (const char* item = GetListItemText(rest.size() >= 8 ? &list : nullptr, id)) {
        if (!std::memchr(item, 0, 1u << 20)) std::abort();
    }

    std::vector<char> buffer(room, 'Z');
    for (int style = 0; style < 3; ++style) {
        CheckText(FormatDate(dates[0], buffer.data(), static_cast<uint32_t>(room), style), buffer, room);
        CheckText(FormatTime(times[0], buffer.data(), static_cast<uint32_t>(room), style), buffer, room);
        CheckText(FormatDateRange(dates, buffer.data(), static_cast<uint32_t>(room), style), buffer, room);
        CheckText(FormatTimeRange(times, buffer.data(), static_cast<uint32_t>(room), style), buffer, room);
    }
    CheckText(FormatTimeSpan(span, buffer.data(), static_cast<uint32_t>(room)), buffer, room);
    CheckText(FormatParamRef(&ref, buffer.data(), static_cast<uint32_t>(room)), buffer, room);
    CheckText(FormatParamOperation(type, &ref, &op, buffer.data(), static_cast<uint32_t>(room),
                                   rest.size() >= 8 ? &list : nullptr),
              buffer, room);
    CheckText(FormatCharParamName(ref.dwNumber, static_cast<int32_t>(ref.dwCharacter), buffer.data(),
                                  static_cast<uint32_t>(room)),
              buffer, room);
    CheckText(FormatEventDone(static_cast<int32_t>(ref.dwNumber), buffer.data(), static_cast<uint32_t>(room)),
              buffer, room);
    IsParamRefUnset(&ref);
    return 0;
}
