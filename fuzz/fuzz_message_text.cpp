// A message from outside data: leading bytes choose the window, style, font code, alignment, speed,
// continuation, face, a text slot and three string variables; the rest is the message. It is
// expanded at every size, laid out into the backlog twice and into the text slot, drawn and typed.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/message_fuzz_support.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t U8() { return n ? (--n, *p++) : 0; }
    int16_t I16() { const uint8_t a = U8(); return static_cast<int16_t>(a | U8() << 8); }
    uint16_t U16() { return static_cast<uint16_t>(I16()); }
    std::string Text(size_t max) {
        const size_t k = std::min<size_t>(U8(), std::min(max, n));
        std::string s(reinterpret_cast<const char*>(p), k);
        p += k, n -= k;
        return s.substr(0, s.find('\0'));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    msgfuzz::SetUpOnce();
    Reader r{data, size};
    MSGRECT rect{r.I16(), r.I16(), r.I16(), r.I16()};
    const uint32_t style = r.U8(), font = r.U16(), align = r.U8(), speed = r.U8();
    const uint8_t flags = r.U8();
    const uint32_t slot = r.U8();
    for (uint32_t v = 2001; v <= 2003; ++v) msgfuzz::SetString(v, r.Text(131));
    std::string text(reinterpret_cast<const char*>(r.p), r.n);
    text = text.substr(0, text.find('\0'));

    // Every destination size: zero behind the text, no half character, nothing past the end.
    for (uint32_t s = 1; s <= 200; ++s) {
        std::vector<char> out(s);
        ExpandMessageText(out.data(), text.c_str(), s);
        const size_t len = strnlen(out.data(), s);
        msgfuzz::Check(len < s, "destination terminated");
        for (size_t i = len; i < s; ++i) msgfuzz::Check(out[i] == 0, "zero behind the text");
        size_t k = 0;
        while (k < len) k += (static_cast<uint8_t>(out[k]) >= 0x81 && static_cast<uint8_t>(out[k]) <= 0xFE) ? 2 : 1;
        msgfuzz::Check(k == len, "no half character at the end");
    }

    if (flags & 8) ClearMessageBuffers();
    if (flags & 4) {
        if (!FindAction(ACTST_FACE)) CreateAction(ACTST_FACE);
    } else {
        DeleteAction(ACTST_FACE);
    }
    const uint8_t colours[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    for (int pass = 0; pass < 2; ++pass)
        LayoutMessage(text.c_str(), &rect, style, font, align, speed, 0, 0xFFFFFFFFu, (flags & 16) ? colours : nullptr,
                      pass == 0 ? flags & 1 : (flags >> 1) & 1);
    msgfuzz::CheckBacklog();
    LayoutTextSlot(text.c_str(), &rect, style, font, align, speed, 0, 0xFFFFFFFFu, nullptr, slot);
    if (MSGPAGE* p = GetTextSlotPage(slot)) {
        msgfuzz::CheckPage(p, PageCapacity(&g_TextSlotPages[slot]));
        msgfuzz::Check(g_TextSlotPages[slot].dwUsed == p->dwSize, "slot used = page size");
        msgfuzz::Play(p, &rect, nullptr, -1, 50);
    }
    if (g_Backlog.dwCount) {
        MSGPAGE* last = GetBacklogPage(static_cast<int32_t>(g_Backlog.dwCount - 1));
        msgfuzz::Play(last, &rect, colours, static_cast<int32_t>(style) - 1, 300);
    }
    return 0;
}
