// The input as the settings of a simple event: byte 0 picks the kind, the rest follows the 20-byte
// event header. The size is asked, the stream written into a buffer of exactly that size (so any
// write past it shows under AddressSanitizer) and walked: it must end with the end command, and
// for the kinds without stored sub-lists every record must have its table size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/error_report.h"
#include "gamedata/evcmd.h"
#include "gamedata/simple_event.h"
#include "platform/message_box.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

uint16_t U16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

const uint16_t kKinds[5] = {SIMPLEEVT_TEST, SIMPLEEVT_SYSTEM, SIMPLEEVT_SCENES, SIMPLEEVT_APPOINTMENT, SIMPLEEVT_CHOICE};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        MessageBoxSetHandler([](const char*, const char*, uint32_t) { return MSGBOX_ANSWER_OK; });
        return true;
    }();
    (void)quiet;
    if (size < 1 || size > (1u << 20)) return 0;
    const uint16_t kind = kKinds[data[0] % 5];
    std::vector<uint8_t> record(20 + size - 1, 0);
    const uint32_t recordSize = static_cast<uint32_t>(record.size());
    std::memcpy(record.data(), &recordSize, 4);
    const uint32_t script = 20;
    std::memcpy(record.data() + 4, &script, 4);
    std::memcpy(record.data() + 8, &kind, 2);
    if (size > 1) std::memcpy(record.data() + 20, data + 1, size - 1);
    ResetFoundationExitRequest();

    const uint32_t needed = GetSimpleEventSize(record.data());
    if (needed == 0) return 0;
    Check(needed >= 4 && needed + 20 <= SIMPLEEVT_SIZE_MAX);
    std::vector<uint8_t> out(needed);
    const uint32_t written = ExpandSimpleEvent(record.data(), out.data(), 0, needed);
    Check(written == (kind == SIMPLEEVT_TEST ? needed - 8 : needed));
    Check(U16(out.data() + written - 4) == EVCMD_EVENT_END && U16(out.data() + written - 2) == 4);
    if (kind == SIMPLEEVT_APPOINTMENT || kind == SIMPLEEVT_CHOICE) return 0;
    uint32_t at = 0;
    while (at < written) {
        const CMDINFO* info = GetCommandInfo(U16(out.data() + at) & 0x3FFF);
        Check(info != nullptr && U16(out.data() + at + 2) == info->dwSize);
        at += info->dwSize;
    }
    Check(at == written);
    return 0;
}
