// Conversion between the game's code-page-936 byte strings and UTF-8, used only at the edge where
// text leaves the program (window titles, boxes, stderr, names on disk) or enters it (text input).
#pragma once

#include <string>
#include <string_view>

// CP936 to UTF-8. An invalid or cut sequence becomes "?" and the rest of the text is kept.
std::string Cp936ToUtf8(std::string_view text);

// UTF-8 to CP936. A character that CP936 lacks, or an invalid sequence, becomes "?".
std::string Utf8ToCp936(std::string_view text);
