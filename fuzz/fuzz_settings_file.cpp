// The settings reader and the command line at the edge, from arbitrary bytes: values stay within
// 259 bytes, the two readings of the same bytes (whole and streamed from a file) agree, and the
// converted command line never holds a '/'.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "platform/module_path.h"
#include "platform/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static ScratchFolder folder;
    static const std::string path = folder.Internal("player.ini");
    folder.Write("player.ini", data, size);
    const char* keys[][2] = {{"MIVRA2", "FulScreenMode"}, {"MIVRA2", "SoundDisable"}, {"a", "b"}, {"", ""}};
    for (const auto& k : keys) {
        std::string whole, streamed;
        int a = SettingsFindString(text, k[0], k[1], &whole);
        int b = SettingsReadString(path.c_str(), k[0], k[1], &streamed);
        if (a != b || whole != streamed || whole.size() > 259) std::abort();
    }

    // The same bytes as arguments, split at zero bytes.
    std::vector<std::string> parts{"player"};
    std::string cur;
    for (char c : text) {
        if (c == '\0') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    std::vector<const char*> argv;
    for (const std::string& p : parts) argv.push_back(p.c_str());
    std::string line;
    int ok = CommandLineFromArguments(static_cast<int>(argv.size()), argv.data(), &line);
    if (ok && line.find('/') != std::string::npos) std::abort();
    return 0;
}
