#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Converts with iconv, replacing each sequence the converter refuses by "?" and stepping past it:
// one byte for CP936 input (the lead byte; the next byte may start a valid character), one whole
// UTF-8 sequence for UTF-8 input.
std::string ConvertReplacing(const char* to, const char* from, std::string_view text, bool fromUtf8) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return std::string(text);
    out.reserve(text.size() * 2);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buf[256];
    while (inLeft > 0) {
        char* op = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
        out.append(buf, op - buf);
        if (r != (size_t)-1) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: a bad or cut sequence at *in.
        out.push_back('?');
        size_t skip = 1;
        if (fromUtf8) {
            unsigned char c = static_cast<unsigned char>(*in);
            skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (skip > inLeft) skip = inLeft;
            for (size_t k = 1; k < skip; ++k)
                if ((static_cast<unsigned char>(in[k]) & 0xC0) != 0x80) { skip = k; break; }
        }
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* op = buf;
    size_t outLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &op, &outLeft);
    out.append(buf, op - buf);
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Cp936ToUtf8(std::string_view text) { return ConvertReplacing("UTF-8", "CP936", text, false); }

std::string Utf8ToCp936(std::string_view text) { return ConvertReplacing("CP936", "UTF-8", text, true); }
