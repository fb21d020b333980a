// A picture file of any kind: one byte picks the extension, one the display depth, one the variant
// flags; the rest is written into a scratch game folder and loaded into a slot, which is then freed.
// Every surface made must be gone again afterwards.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/dxg.h"
#include "engine/buffered_data.h"
#include "foundation/app_exit.h"
#include "foundation/error_report.h"
#include "foundation/folders.h"
#include "platform/display_device.h"
#include "platform/message_box.h"
#include "presentation/picture_file.h"
#include "presentation/picture_slot.h"
#include "fuzz/display_fuzz_support.h"
#include "fuzz/display_fuzz_support.cpp.inc"
#include "fuzz/scratch_folder.h"

namespace {
void QuietPost(int, const char*, const char*, int, int32_t) {}
void QuietFlag(int) {}
void QuietCall() {}
uint32_t QuietExit(int32_t) { return 1; }
uint32_t NoExit() { return 0; }
const ERRORBOXBRACKET kQuiet = {QuietFlag, QuietCall, QuietCall, QuietFlag, QuietExit, NoExit, QuietPost};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static bool ready = false;
    if (!ready) {
        SetErrorBoxBracket(&kQuiet);
        std::string base = folder.Internal("") + "\\";
        SetBaseDirectory(base.c_str());
        ready = true;
    }
    FuzzReader in{data, size};
    static const char* const kExt[] = {"bmp", "qgs", "frm", "map", "png", "jpg", "gif"};
    static const uint32_t kDepth[] = {16, 15, 24, 32};
    const char* ext = kExt[in.U8() % 7];
    uint32_t depth = kDepth[in.U8() % 4];
    uint32_t flags = static_cast<uint32_t>(in.U8() & 0xF0) << 24;
    if (!FuzzDisplayUp(depth)) return 0;
    std::string name = std::string("pic.") + ext;
    folder.Write(name, in.p, in.n);
    ResetAppExitForTest();
    uint32_t live = DisplayObjectLiveSurfaces(g_lpDD);
    PICTURE_SLOT slot{};
    LoadPictureFile(&slot, name.c_str(), PICFLAG_BASE | flags);
    FreePictureSlot(&slot);
    if (DisplayObjectLiveSurfaces(g_lpDD) != live) std::abort();
    ResetAppExitForTest();
    return 0;
}
