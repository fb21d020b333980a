#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace {

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

enum class Direction { kToUtf8, kToCp936 };

iconv_t OpenDescriptor(Direction dir) {
    return dir == Direction::kToUtf8 ? iconv_open("UTF-8", "CP936") : iconv_open("CP936", "UTF-8");
}

// One descriptor per direction for each thread: a descriptor carries conversion state and is never
// shared between threads. Opened on first use and closed when the thread ends. The slots have no
// destructor, so they stay usable while other objects of the ending thread are destroyed; from then
// on each call opens its own descriptor.
struct DescriptorSlots {
    iconv_t cd[2];
    bool bOpened[2];
    bool bClosed;
};
thread_local DescriptorSlots t_slots;

struct SlotCloser {
    ~SlotCloser() {
        for (int i = 0; i < 2; ++i)
            if (t_slots.bOpened[i] && t_slots.cd[i] != kNoDescriptor) iconv_close(t_slots.cd[i]);
        t_slots.bClosed = true;
    }
};
thread_local SlotCloser t_closer;

// The thread's descriptor, or kNoDescriptor when the thread is ending (*lpOwn then says that the
// caller opens and closes one itself).
iconv_t ThreadDescriptor(Direction dir, bool* lpOwn) {
    *lpOwn = false;
    if (t_slots.bClosed) {
        *lpOwn = true;
        return OpenDescriptor(dir);
    }
    int i = static_cast<int>(dir);
    if (!t_slots.bOpened[i]) {
        (void)&t_closer;  // registers the closing at thread end
        t_slots.cd[i] = OpenDescriptor(dir);
        t_slots.bOpened[i] = true;
    }
    return t_slots.cd[i];
}

bool IsCp936TrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// How many input bytes one refused character takes. CP936: a lead byte with a byte that can follow
// it is one character (an unmapped one), anything else one byte, so that the next byte may start a
// valid character. UTF-8: the whole sequence as far as it is well-formed.
size_t RefusedLength(Direction dir, const char* in, size_t left) {
    unsigned char c = static_cast<unsigned char>(in[0]);
    if (dir == Direction::kToUtf8) {
        if (c >= 0x81 && c <= 0xFE && left >= 2 && IsCp936TrailByte(static_cast<unsigned char>(in[1])))
            return 2;
        return 1;
    }
    size_t skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (skip > left) skip = left;
    for (size_t k = 1; k < skip; ++k)
        if ((static_cast<unsigned char>(in[k]) & 0xC0) != 0x80) return k;
    return skip;
}

// Converts text with cd. Display mode puts "?" for each refused character and goes on; exact mode
// fails at the first one. Returns false only in exact mode.
bool Convert(iconv_t cd, Direction dir, bool exact, std::string_view text, std::string* out) {
    out->clear();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state
    out->reserve(text.size() * 2);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buf[512];
    while (inLeft > 0) {
        char* op = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
        out->append(buf, op - buf);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: a refused or cut character at *in.
        if (exact) return false;
        out->push_back('?');
        size_t skip = RefusedLength(dir, in, inLeft);
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* op = buf;
    size_t outLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &op, &outLeft);
    out->append(buf, op - buf);
    return true;
}

std::string ConvertDisplay(Direction dir, std::string_view text) {
    bool own;
    iconv_t cd = ThreadDescriptor(dir, &own);
    if (cd == kNoDescriptor) return std::string(text);
    std::string out;
    Convert(cd, dir, false, text, &out);
    if (own) iconv_close(cd);
    return out;
}

int ConvertExact(Direction dir, std::string_view text, std::string* out) {
    bool own;
    iconv_t cd = ThreadDescriptor(dir, &own);
    if (cd == kNoDescriptor) return 0;
    bool ok = Convert(cd, dir, true, text, out);
    if (own) iconv_close(cd);
    return ok ? 1 : 0;
}

}  // namespace

std::string Cp936ToUtf8(std::string_view text) { return ConvertDisplay(Direction::kToUtf8, text); }

std::string Utf8ToCp936(std::string_view text) { return ConvertDisplay(Direction::kToCp936, text); }

int Cp936ToUtf8Exact(std::string_view text, std::string* out) {
    return ConvertExact(Direction::kToUtf8, text, out);
}

int Utf8ToCp936Exact(std::string_view text, std::string* out) {
    return ConvertExact(Direction::kToCp936, text, out);
}

std::string Cp936ToUtf8OwnDescriptor(std::string_view text) {
    iconv_t cd = OpenDescriptor(Direction::kToUtf8);
    if (cd == kNoDescriptor) return std::string(text);
    std::string out;
    Convert(cd, Direction::kToUtf8, false, text, &out);
    iconv_close(cd);
    return out;
}
