// A request script on the loader's real queue, served on this thread with fake steps: requests of
// every kind with fuzzed type, id, flags and completion, one-request steps, flushes and a final
// drain. At most 256 requests are ever queued, every accepted completion is signalled exactly once,
// and nothing is left queued after the drain.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gamedata/gamefile.h"
#include "platform/message_box.h"
#include "presentation/async_load.h"
#include "presentation/picture_slot.h"
#include "fuzz/display_fuzz_support.h"

namespace {
int QuietBox(const char*, const char*, uint32_t) { return 1; }
int g_prepared[8];
void NoPicture(PICTURE_SLOT*, const char*, uint32_t) {}
void NoView(PICTURE_SLOT*, uint32_t, uint32_t) {}
void Prepare(uint32_t id) { g_prepared[id % 8] = 1; }
void Unprepare(uint32_t id) { g_prepared[id % 8] = 0; }
void NoReset(uint32_t) {}
const void* ViewRecord(uint32_t id) { return id < 2 ? &g_prepared : nullptr; }
void* SoundEntry(uint32_t id) { return id < 8 ? &g_prepared[id] : nullptr; }
int IsPrepared(const void* e) { return *static_cast<const int*>(e); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        MessageBoxSetHandler(QuietBox);
        // Eight (empty) file names and two character views, without a game file.
        g_GameDataBlock[GF_BLOCK_COMM_FNAME].dwCount = 8;
        g_GameDataBlock[GF_BLOCK_CHR_CHRVIEW].dwCount = 2;
        if (!CreatePictureSlots()) std::abort();
        LOADERSTEPS steps = GetDefaultLoaderSteps();
        steps.lpfnLoadPictureFile = NoPicture;
        steps.lpfnBuildChrViewPictures = NoView;
        steps.lpfnPreloadSound = Prepare;
        steps.lpfnUnloadSound = Unprepare;
        steps.lpfnResetChrViewStatus = NoReset;
        steps.lpfnGetChrViewRecord = ViewRecord;
        steps.lpfnReleaseChrViewPictures = NoReset;
        steps.lpfnGetSoundEntry = SoundEntry;
        steps.lpfnIsSoundPrepared = IsPrepared;
        SetLoaderSteps(steps);
        ready = true;
    }
    static const uint16_t kTypes[] = {0, 1, 2, 4, 5, 63, 64, 65};
    static const uint32_t kIds[] = {0, 1, 7, 8, 0x01000000, 0x01000003, 0x01000004, 0x80000000, 0x81000000, 0x83000000};
    if (!AsyncLoad_InitWithoutThread()) std::abort();
    for (int& p : g_prepared) p = 0;
    FuzzReader in{data, size};
    std::vector<LOADDONE> done(600);
    std::vector<size_t> accepted;
    size_t next = 0;
    while (in.n > 0 && next < done.size()) {
        uint8_t op = in.U8();
        LOADREF ref{kIds[in.U8() % 10] + (in.U8() & 1), kTypes[in.U8() % 8], 0};
        if (ref.type == 64 || ref.type == 2) ref.id &= 0xFF;
        uint32_t flags = in.U32();
        LOADDONE* d = (op & 0x80) ? &done[next] : nullptr;
        int r = 0;
        switch (op % 7) {
            case 0: r = AsyncLoad_RequestPicture(&ref, flags, d); break;
            case 1: r = AsyncLoad_RequestReleasePicture(&ref, d); break;
            case 2: r = AsyncLoad_RequestWave(&ref, d); break;
            case 3: r = AsyncLoad_RequestReleaseWave(&ref, d); break;
            case 4: AsyncLoad_ServeOne(); break;
            case 5: AsyncLoad_Flush(); break;
            default: break;
        }
        if (d) {
            if (r) accepted.push_back(next);
            else if (d->event) std::abort();  // a refusal made an event
            ++next;
        }
        if (AsyncLoad_QueuedCount() > LOADREQ_SLOTS) std::abort();
    }
    while (AsyncLoad_ServeOne() == 1) {
    }
    if (AsyncLoad_QueuedCount() != 0) std::abort();
    for (size_t i : accepted)
        if (EventSignalCount(done[i].event) != 1) std::abort();
    AsyncLoad_Release();
    for (uint32_t h : {0x00000000u, 0x01000000u, 0x81000000u})
        for (uint32_t i = 0; i < 128; ++i)
            if (PICTURE_SLOT* s = GetPictureSlot(h + i)) *s = PICTURE_SLOT{};
    return 0;
}
