// Reference conversion through glibc's iconv, for checking the program's CP936 texts from outside.
#pragma once

#include <string>
#include <string_view>

// The CP936 bytes iconv makes of a UTF-8 text; throws when iconv refuses it.
std::string IconvUtf8ToCp936(std::string_view utf8);
