// The input as one command to describe: bytes 0-3 the level, 4-7 the pending increase, and the rest
// the record (its size word set to at most the bytes left), copied into an exactly sized allocation.
// The line must be terminated, at most the log's line length, of whole characters, and describing
// must request no exit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/app_exit.h"
#include "shell/event_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    int32_t level, pending;
    std::memcpy(&level, data, 4);
    std::memcpy(&pending, data + 4, 4);
    level = level < 0 ? 0 : level % (DESCRIBE_LEVEL_MAX + 1);
    pending = pending & 3;
    const size_t n = size - 8;
    std::unique_ptr<uint8_t[]> record(new uint8_t[n]);
    std::memcpy(record.get(), data + 8, n);
    uint16_t declared;
    std::memcpy(&declared, record.get() + 2, 2);
    if (declared > n) declared = static_cast<uint16_t>(n);
    std::memcpy(record.get() + 2, &declared, 2);
    char line[DESCRIBE_LINE_MAX + 1];
    std::memset(line, 'Z', sizeof line);
    DescribeEventCommand(line, record.get(), declared < 4 ? static_cast<uint32_t>(n) : declared, &level, &pending,
                         nullptr);
    const char* end = static_cast<const char*>(std::memchr(line, 0, sizeof line));
    if (!end || end - line > static_cast<std::ptrdiff_t>(DESCRIBE_LINE_MAX)) std::abort();
    for (const char* p = line; p < end;) {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b >= 0x81 && b <= 0xFE) {
            if (p + 1 >= end) std::abort();
            p += 2;
        } else {
            ++p;
        }
    }
    if (level < 0 || level > DESCRIBE_LEVEL_MAX || g_dwAppExit.load() != 0) std::abort();
    return 0;
}
