// Text at the edge of the window layer: CP936 to UTF-8 for titles, boxes, menus and filters, where a
// byte sequence without a form shows as U+FFFD and the rest converts.
#pragma once

#include <string>
#include <string_view>

std::string Cp936ToUtf8Replacing(std::string_view text);
