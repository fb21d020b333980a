// A map file image, 32 spot records, the composition's spot numbers and the spot names, all from one
// input: the map record's reading and the spots' resolution, 200 region lookups (the edges among
// them) and one hover draw per spot. Nothing may be read outside the image, the record or the plane.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "display/input_state.h"
#include "engine/map_screen.h"
#include "foundation/app_exit.h"
#include "foundation/buffer.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "platform/message_box.h"
#include "presentation/action.h"
#include "presentation/input_screens.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/game_file_writer.h"
#include "fuzz/scratch_folder.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static bool ready = false;
    if (!ready) {
        MessageBoxSetHandler([](const char*, const char*, uint32_t) { return MSGBOX_ANSWER_OK; });
        CreateWorkBuffers();
        if (CreatePlayData() != 1 || CreateActionPool() != 1) return 0;
        InstallMapScreen();
        ready = true;
    }
    FuzzInput in{data, size};
    // The game data: 32 spot records and their names.
    std::map<uint32_t, fuzzfile::Block> blocks;
    fuzzfile::Bytes spots;
    const uint32_t nSpots = 1 + in.Byte() % 32;
    for (uint32_t i = 0; i < nSpots; ++i) {
        fuzzfile::Bytes s = in.Take(SPOT_RECORD_SIZE);
        // Conditions of kind 0 hold; a few input bytes decide the kind, flags, links and names.
        std::memset(s.data() + 32, 0, SPOT_RECORD_SIZE - 32);
        spots.insert(spots.end(), s.begin(), s.end());
    }
    blocks[GF_BLOCK_SCRN_SPOT] = fuzzfile::Records(SPOT_RECORD_SIZE, spots);
    std::vector<fuzzfile::Bytes> names;
    for (uint32_t i = 0; i < 4; ++i) {
        fuzzfile::Bytes n = in.Take(8 + in.Byte() % 24);
        n.resize((n.size() + 3) / 4 * 4 + 4, 0);  // the text ends inside its item
        names.push_back(n);
    }
    blocks[GF_BLOCK_SCRN_SPOTNAME] = fuzzfile::StringItems(names);
    const std::string path = folder.Host("map.mvr");
    if (!fuzzfile::Write(path, blocks)) return 0;
    ResetAppExitForTest();
    ResetMapScreenForTest();
    if (!LoadGameFileData(path.c_str())) {
        FreeGameFileData();
        return 0;
    }
    // The composition: kind 3 and 32 spot numbers from the input.
    std::vector<uint8_t> scrn(728, 0);
    scrn[0] = 3;
    const fuzzfile::Bytes numbers = in.Take(128);
    std::memcpy(scrn.data() + 600, numbers.data(), 128);
    // The rest is the map file image, copied to its exact size.
    const size_t n = in.at < size ? size - in.at : 0;
    std::vector<uint8_t> bytes(data + in.at, data + in.at + n);
    FILEIMAGE image{};
    image.lpData = bytes.empty() ? nullptr : bytes.data();
    image.dwSize = static_cast<uint32_t>(bytes.size());
    const uint32_t hRecord = NewMapRecord();
    uint8_t* record = GetMapRecordData(hRecord);
    uint32_t usable = 0;
    if (image.lpData && ReadMapImage(&image, scrn.data(), record, &usable, "map", "fuzz")) {
        Check(usable <= MAPSPOT_COUNT);
        for (uint32_t i = 0; i < MAPSPOT_COUNT; ++i) {
            const int32_t r = GetResolvedSpot(i);
            if (r < 0) continue;
            const uint8_t* s = GetSpotRecord(static_cast<uint32_t>(r));
            Check(s != nullptr);
        }
    }
    // Region lookups over a plane made from the input, the edges included.
    std::vector<uint8_t> plane(640 * 480);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = n ? bytes[i % n] : 0;
    for (int i = 0; i < 200; ++i) {
        const int32_t x = static_cast<int32_t>(i * 37 % 700) - 30, y = static_cast<int32_t>(i * 53 % 540) - 30;
        const uint32_t s = MapSpotAt(plane.data(), x, y);
        Check(s < MAPSPOT_COUNT || s == MAPSPOT_NONE);
    }
    Check(MapSpotAt(plane.data(), 640, 480) == MAPSPOT_NONE);
    // One hover draw per spot through the map action.
    InitActionList();
    auto* m = reinterpret_cast<ACTMAPSCREEN*>(CreateAction(ACTST_MAPSCREEN));
    m->dwMapRecord = hRecord;
    reinterpret_cast<ACTION*>(m)->lpfnOnDelete = ACTCB_FREEMAPDATA;
    for (uint32_t i = 0; i <= MAPSPOT_COUNT; ++i) {
        m->byHovered = static_cast<uint8_t>(i == MAPSPOT_COUNT ? 255 : i);
        ACTWALK w{reinterpret_cast<ACTION*>(m), &g_lpActionList};
        ActMapScreen(&w);
    }
    DeleteAllActions();
    Check(GetMapRecordData(hRecord) == nullptr);
    FreeGameFileData();
    return 0;
}
