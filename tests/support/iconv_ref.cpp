/*
 * Converts the whole text in one iconv call on a fresh descriptor, throwing on failure.
 */
#include "tests/support/iconv_ref.h"

#include <iconv.h>

#include <stdexcept>
#include <vector>

std::string IconvUtf8ToCp936(std::string_view utf8) {
    iconv_t cd = iconv_open("CP936", "UTF-8");
    if (cd == (iconv_t)-1) throw std::runtime_error("iconv_open");
    std::vector<char> out(utf8.size() * 2 + 16);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* op = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
    // Closed before the result is checked, so the throw below does not leak the descriptor.
    iconv_close(cd);
    if (r == (size_t)-1) throw std::runtime_error("iconv refused the text");
    return std::string(out.data(), op - out.data());
}
