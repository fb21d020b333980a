// A strict check through glibc's iconv: does a code-page-936 text decode into whole characters?
// Used to show that a cut never left half a double-byte character behind.
#pragma once

#include <string_view>

bool IconvDecodesWholeCp936(std::string_view text);
