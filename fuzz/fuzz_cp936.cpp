// The input as code-page-936 text through the walker, the path and text helpers (sizes taken from
// the input) and both conversions in both modes. Buffers are allocated to their exact size, so any
// write past one shows under AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/path_util.h"
#include "foundation/str_util.h"
#include "platform/cp936_text.h"
#include "platform/text_encoding.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

// A character boundary of the zero-terminated text, found by walking from the start.
bool IsBoundary(const char* text, size_t offset) {
    size_t i = 0;
    while (i < offset && text[i] != '\0') i += Cp936CharLength(text + i);
    return i == offset;
}

void CheckPathResult(const char* buf) {
    Check(memchr(buf, 0, PATH_BUFFER_BYTES) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint32_t size1 = data[0];
    uint32_t size2 = data[1] | (data[2] & 0x01) << 8;
    std::string_view raw(reinterpret_cast<const char*>(data + 3), size - 3);
    std::string text(raw.substr(0, raw.find('\0')));
    const char* s = text.c_str();

    // Walker: characters tile the text; finds land on character starts.
    size_t walked = 0;
    while (s[walked] != '\0') walked += Cp936CharLength(s + walked);
    Check(walked == text.size());
    for (char c : {'\\', '.', '\n'}) {
        const char* first = Cp936FindChar(s, c);
        const char* last = Cp936FindLastChar(s, c);
        Check((first == nullptr) == (last == nullptr));
        if (first != nullptr) {
            Check(*first == c && *last == c && first <= last);
            Check(IsBoundary(s, first - s) && IsBoundary(s, last - s));
        }
    }
    size_t cut = Cp936CutLength(s, size1);
    Check(cut <= size1 && cut <= text.size() && IsBoundary(s, cut));
    Check(Cp936CutLength(raw, size2) <= size2);
    std::string_view a = std::string_view(text).substr(0, text.size() / 2), b = std::string_view(text).substr(text.size() / 2);
    int ab = Cp936CompareNoCase(a, b), ba = Cp936CompareNoCase(b, a);
    Check((ab > 0) == (ba < 0) && (ab == 0) == (ba == 0));
    Check(Cp936CompareNoCase(text, text) == 0);

    // Path helpers into exact 260-byte buffers; the source may be longer.
    std::vector<char> dest(PATH_BUFFER_BYTES);
    GetFileDirectory(dest.data(), s, size1 & 1);
    CheckPathResult(dest.data());
    GetFileNamePart(dest.data(), s);
    CheckPathResult(dest.data());
    RemoveFileExtension(dest.data(), s);
    CheckPathResult(dest.data());
    std::string ext(text.substr(0, size1 % 8));
    ChangeFileExtension(dest.data(), s, ext.c_str());
    CheckPathResult(dest.data());
    if (ChangeLastComponentExtension(dest.data(), s, ext.c_str()) != nullptr) CheckPathResult(dest.data());
    const char* e = GetFileExtension(s);
    Check(e >= s && e <= s + text.size());
    if (text.size() < PATH_BUFFER_BYTES) {
        memcpy(dest.data(), s, text.size() + 1);
        SetLastBackslash(dest.data(), size2 & 1);
        CheckPathResult(dest.data());
    }

    // Text helpers with sizes from the input.
    std::vector<char> buf(size1 + 1);
    StrCopyLimit(buf.data(), s, size1);
    if (size1 > 0) {
        Check(strlen(buf.data()) < size1 && IsBoundary(s, strlen(buf.data())));
    }
    // A destination taken from the input, terminated or not within its size.
    std::vector<char> cat(size2 > 0 ? size2 : 1);
    memcpy(cat.data(), raw.data(), std::min(raw.size(), cat.size()));
    StrCatLimit(cat.data(), s, static_cast<int>(size2) - (data[2] & 0x02 ? 300 : 0));
    std::string cutText = text;
    CutLeadByteAt(cutText.data(), size1);
    Check(strlen(cutText.c_str()) == text.size() || strlen(cutText.c_str()) + 1 == size1);
    uint32_t lineLength = 0;
    const char* rest = SplitFirstLine(s, &lineLength);
    if (rest != nullptr) {
        Check(rest > s && rest[-1] == '\n' && lineLength < static_cast<uint32_t>(rest - s));
    } else {
        Check(lineLength == text.size());
    }

    // Conversions in both modes; an exact conversion comes back to the same bytes.
    std::string shown = Cp936ToUtf8(raw);
    std::string utf8;
    if (Cp936ToUtf8Exact(raw, &utf8)) {
        Check(utf8 == shown);
        std::string back;
        Check(Utf8ToCp936Exact(utf8, &back) == 1 && back == raw);
    }
    std::string gbk;
    std::string displayed = Utf8ToCp936(raw);
    if (Utf8ToCp936Exact(raw, &gbk)) Check(gbk == displayed);
    return 0;
}
