// A package table from arbitrary bytes, as the one table of a base folder: it is scanned and read,
// and every name and item handed out must lie inside the file and equal the bytes at its place.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/folders.h"
#include "fuzz/scratch_folder.h"
#include "gamedata/package.h"

namespace {

// Little-endian. The top byte is widened to unsigned before the shift, as a value of 0x80 or more
// would not fit a signed int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Aborts in every build, whereas an assert disappears when NDEBUG is defined.
void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static const std::string base = folder.Internal("base") + "\\";
    folder.Write("base/t.cpt", data, size);
    SetBaseDirectory(base.c_str());
    Check(CreatePackageTableList() == 1);
    Check(ScanPackageTables() == 1);
    PKGTABLE* t = GetPackageTable(0);
    if (!t) {
        Check(GetPackageTable(0) == nullptr);  // refused for good
        FreePackageTableList();
        return 0;
    }
    // The checks below read the expected values straight from the input at offsets stored in it,
    // without bounds tests of their own. They rely on the table having been refused unless its
    // categories and items fit.
    Check(t->lpTable->dwSize == size && std::memcmp(t->lpTable->lpImage, data, size) == 0);
    const uint8_t* image = t->lpTable->lpImage;
    // Goes two past the count, where a name must be refused.
    for (uint32_t k = 0; k < t->lpTable->dwNameCount + 2; ++k) {
        const char* name = GetPackageFileName(t, k);
        if (!name) continue;
        Check(k < t->lpTable->dwNameCount);
        // The strict comparison puts the terminating zero inside the image too.
        Check(reinterpret_cast<const uint8_t*>(name) >= image &&
              reinterpret_cast<const uint8_t*>(name) + std::strlen(name) < image + size);
    }
    for (uint32_t c = 0; c <= PKG_CATEGORIES; ++c) {
        const uint32_t n = GetPackageItemCount(t, c);
        if (c == PKG_CATEGORIES) {
            Check(n == 0 && GetPackageItem(t, c, 0) == nullptr);
            break;
        }
        const uint8_t* d = data + PKGFILE_CATEGORIES + PKGFILE_CATEGORY_SIZE * c;
        Check(n == U32(d + 4));
        for (uint32_t i = 0; i < n; ++i) {
            const PKGITEM* it = GetPackageItem(t, c, i);
            // The product is 64-bit so that a large index cannot wrap.
            const uint8_t* s = data + U32(d) + uint64_t{PKGFILE_ITEM_SIZE} * i;
            Check(it && it->dwNameIndex == U32(s) && it->wKey1 == U16(s + 4) && it->wKey2 == U16(s + 6) &&
                  it->wKey3 == U16(s + 8) && it->byLayers == s[10] && it->byImages == s[11] &&
                  it->dwOffset == U32(s + 12) && it->dwSize == U32(s + 16) && !it->bNeeded && !it->lpData);
            // Keys may be repeated, so an earlier item is a valid answer: if items 2 and 5 share
            // keys, looking up 5 may give 2 but not 6.
            const PKGITEM* found = FindPackageItem(t, c, it->wKey1, it->wKey2, it->wKey3);
            Check(found && found <= it && found->wKey1 == it->wKey1 && found->wKey2 == it->wKey2 &&
                  found->wKey3 == it->wKey3);
            // Keys taken from anywhere in the input find an item with exactly those keys, or none.
            const size_t at = (uint64_t{i} * 7919 + c) % (size - 6);
            // The offset is at most size - 7, so six bytes fit. With i = 3, c = 1 and size 100 it
            // is 23758 % 94 = 70.
            const PKGITEM* any = FindPackageItem(t, c, U16(data + at), U16(data + at + 2), U16(data + at + 4));
            Check(!any || (any->wKey1 == U16(data + at) && any->wKey2 == U16(data + at + 2) &&
                           any->wKey3 == U16(data + at + 4)));
        }
        Check(GetPackageItem(t, c, n) == nullptr);
    }
    for (uint32_t c = 0; c < PKG_CATEGORIES; ++c)
        for (uint32_t i = 0; i < GetPackageItemCount(t, c); ++i) {
            // Marking waits until every category has been compared, because those checks expect
            // bNeeded to be unset.
            const PKGITEM* it = GetPackageItem(t, c, i);
            Check(MarkPackageItem(t, c, it->wKey1, it->wKey2, it->wKey3) == t);
        }
    // Whatever the marking left behind, the table must count as unused afterwards.
    ResetPackageItems(t);
    Check(t->bUsed == 0);
    FreePackageTableList();
    return 0;
}
