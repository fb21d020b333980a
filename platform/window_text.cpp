#include "platform/window_text.h"

#include "platform/cp936_text.h"
#include "platform/text_encoding.h"

std::string Cp936ToUtf8Replacing(std::string_view text) {
    std::string out;
    if (Cp936ToUtf8Exact(text, &out)) return out;
    // Character by character: a lead byte with its trail byte, else one byte; what has no form shows
    // as U+FFFD. A lead byte whose pair fails is tried alone, so the byte after it may still start a
    // character of its own.
    out.clear();
    std::string one;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (Cp936IsLeadByte(text[i]) && i + 1 < text.size() && Cp936ToUtf8Exact(text.substr(i, 2), &one)) {
            out += one;
            i += 2;
            continue;
        }
        if (Cp936ToUtf8Exact(text.substr(i, 1), &one)) out += one;
        else out += "\xEF\xBF\xBD";
        ++i;
    }
    return out;
}
