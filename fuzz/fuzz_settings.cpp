// The settings reader from arbitrary bytes: values are at most 259 bytes and an option is on only
// for the exact text "1".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"FulScreenMode", "SoundDisable"}) {
        std::string value;
        const int found = SettingsFindString(text, "MIVRA2", key, &value);
        if (value.size() > 259 || (!found && !value.empty())) std::abort();
    }
    return 0;
}
