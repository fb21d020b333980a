/*
 * Converts the whole text with a single iconv call; an invalid sequence, a character cut at the
 * end or a failed open all give false.
 */
#include "tests/support/cp936_decode_check.h"

#include <iconv.h>

#include <string>

bool IconvDecodesWholeCp936(std::string_view text) {
    iconv_t cd = iconv_open("UTF-8", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four output bytes per input byte leave room for the UTF-8 form, so a failure means bad input
    // and not a full buffer.
    std::string in(text), out(text.size() * 4 + 4, '\0');
    char* pin = in.data();
    char* pout = out.data();
    size_t nin = in.size(), nout = out.size();
    size_t r = iconv(cd, &pin, &nin, &pout, &nout);
    iconv_close(cd);
    return r != static_cast<size_t>(-1) && nin == 0;
}
