// A package table and a package from arbitrary bytes: a u32 length of the table, the table, then
// the package. Name 0 of the table is overwritten with the package's name so that loading is
// reached. Every item is marked and loaded, and its layer blocks are read from the loaded data and
// from the file; both must hand out the same blocks, every image inside the item. Then every item
// is loaded as a layer of a view, from the data and from the file, composed for rows and columns
// 0-2 and freed; the view never holds more than its 256 nodes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/folders.h"
#include "fuzz/scratch_folder.h"
#include "gamedata/package.h"
#include "presentation/chr_item.h"
#include "presentation/chr_layers.h"

namespace {

struct Seen {
    std::vector<uint32_t> events;  // positions, then image index and length
    uint64_t bytes = 0;
};
int OnLayer(void* c, uint32_t pos) {
    if (pos >= CHR_POSITIONS) std::abort();
    static_cast<Seen*>(c)->events.push_back(pos);
    return 1;
}
void OnImage(void* c, uint32_t j, const uint8_t* b, uint32_t n) {
    auto* s = static_cast<Seen*>(c);
    s->events.push_back(0x10000 + j);
    s->events.push_back(n);
    // Touch every byte, so that the sanitizer sees a read outside the item.
    for (uint32_t i = 0; i < n; ++i) s->bytes += b[i];
}
void QuietFileHook(int, FILEHANDLE*, const char*) {}

void LoadComposeFree(CHRVIEW_STATUS* s, PKGTABLE* t, uint32_t c, const PKGITEM* it) {
    LoadChrLayer(s, t, c, it->wKey1, it->wKey2, it->wKey3);
    if (s->nodes.dwCount > CHR_NODES_MAX) std::abort();
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j) ComposeChrPicture(s, i, j);
    FreeChrLayer(s, c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static const std::string base = folder.Internal("base") + "\\";
    if (size < 4) return 0;
    uint32_t tableSize;
    std::memcpy(&tableSize, data, 4);
    if (tableSize > size - 4) tableSize = static_cast<uint32_t>(size - 4);
    std::vector<uint8_t> table(data + 4, data + 4 + tableSize);
    if (table.size() >= PKGFILE_NAMES + PKG_NAME_SIZE) {
        std::memset(&table[PKGFILE_NAMES], 0, PKG_NAME_SIZE);
        std::memcpy(&table[PKGFILE_NAMES], "p.cpk", 5);
    }
    folder.Write("base/t.cpt", table.data(), table.size());
    folder.Write("base/p.cpk", data + 4 + tableSize, size - 4 - tableSize);
    SetBaseDirectory(base.c_str());
    SetFileErrorHook(QuietFileHook);
    CreatePackageTableList();
    ScanPackageTables();
    PKGTABLE* t = GetPackageTable(0);
    if (t) {
        for (uint32_t c = 0; c < PKG_CATEGORIES; ++c)
            for (uint32_t i = 0; i < GetPackageItemCount(t, c); ++i) GetPackageItem(t, c, i)->bNeeded = 1;
        t->bUsed = 1;
        LoadMarkedPackageItems(t);
        for (uint32_t c = 0; c < PKG_CATEGORIES; ++c)
            for (uint32_t i = 0; i < GetPackageItemCount(t, c) && i < 64; ++i) {
                PKGITEM* it = GetPackageItem(t, c, i);
                Seen fromData, fromFile;
                CHRITEMVISITOR v{&fromData, OnLayer, OnImage};
                const int a = ReadChrItemBlocks(t, it, &v);
                uint8_t* keep = it->lpData;
                it->lpData = nullptr;
                v.lpContext = &fromFile;
                const int b = ReadChrItemBlocks(t, it, &v);
                it->lpData = keep;
                // Loaded data is the file's bytes, so both sources agree.
                if (keep && (a != b || fromData.events != fromFile.events || fromData.bytes != fromFile.bytes))
                    std::abort();
            }
        static CHRVIEW_STATUS status;
        ResetChrViewStatus(&status);
        if (!g_ChrComposeDib.lpImage) g_ChrComposeDib.Create(CHR_COMPOSE_WIDTH, CHR_COMPOSE_HEIGHT, 8);
        for (uint32_t c = 0; c < PKG_CATEGORIES; ++c)
            for (uint32_t i = 0; i < GetPackageItemCount(t, c) && i < 16; ++i) {
                PKGITEM* it = GetPackageItem(t, c, i);
                LoadComposeFree(&status, t, c, it);
                uint8_t* keep = it->lpData;
                it->lpData = nullptr;
                LoadComposeFree(&status, t, c, it);
                it->lpData = keep;
            }
        ResetChrViewStatus(&status);
    }
    FreePackageTableList();
    return 0;
}
