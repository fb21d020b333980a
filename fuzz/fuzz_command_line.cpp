// The command-line scan from arbitrary text: fields are read whole, in bounded time, and the
// numbers wrap in 32 bits without signed overflow.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const COMMANDLINE cl = ParseCommandLine(text);
    size_t total = cl.strGameFile.size();
    for (const std::string& f : cl.astrFolder) total += f.size();
    if (total > size) std::abort();
    if (cl.strGameFile.find(',') != std::string::npos || cl.strGameFile.find('"') != std::string::npos) std::abort();
    (void)ParseNumber(text.c_str());
    return 0;
}
