// The whole game file from outside: the header check, then the load of every block. Either the
// load succeeds or it ends in error 161 (after error 3 for a failed read); nothing else may happen.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/buffer.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "gamedata/game_init.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"

namespace {

int SilentBox(const char*, const char*, uint32_t) { return MSGBOX_ANSWER_OK; }
void SilentOutput(void*, const char*, std::size_t) {}

const std::string& Path() {
    static const std::string path = "/tmp/fuzz_game_file_" + std::to_string(getpid()) + ".mvr";
    return path;
}

bool Setup() {
    MessageBoxSetHandler(SilentBox);
    DebugOutputSetSink(SilentOutput, nullptr);
    CreateWorkBuffers();
    CreatePlayData();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    if (size > (1u << 22)) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // Keep the size field right, so that changes of length reach the blocks.
    if (bytes.size() >= 576) {
        const uint32_t length = static_cast<uint32_t>(bytes.size());
        std::memcpy(&bytes[572], &length, 4);
    }
    FILE* fp = std::fopen(Path().c_str(), "wb");
    if (fp == nullptr) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
    ResetFoundationExitRequest();
    if (CheckGameFile(Path().c_str(), nullptr, 1) == 0 && LoadGameFileData(Path().c_str())) {
        BuildEventLists();
        FreeEventLists();
    }
    FreeGameFileData();
    std::remove(Path().c_str());
    return 0;
}
