/*
 * Keeps a name-sorted list of package tables, reads a table's file when the table is first asked
 * for, and loads the data of marked items from the packages. The list is created first, then
 * filled by the folder scan; after that a caller gets or finds a table, marks items in it, loads
 * the marked ones and frees their data. File contents are used only after their offsets and counts
 * have been checked against the file size. The image stays in memory as long as its table, because
 * package names are handed out as pointers into it.
 */
#include "gamedata/package.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/buffer_view.h"
#include "foundation/debug_log.h"
#include "foundation/file.h"
#include "foundation/folders.h"
#include "gamedata/memory_hook.h"
#include "platform/cp936_text.h"
#include "platform/host_path.h"

VBUFFER g_PackageTableList;

namespace {

// Reads of tables: the main thread at game start, the loader when a read is tried again.
std::mutex g_TableLock;

// Copies the bytes instead of casting the pointer, since offsets taken from the file need not be
// aligned.
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t LoadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The item data goes first, because it is reached through the item store freed after it. The store
// comes from new[], the image and item data from AllocMemory, so each has its own release.
void FreeTableData(PKGTABLEDATA* t) {
    if (!t) return;
    for (uint32_t c = 0; c < PKG_CATEGORIES; ++c)
        for (uint32_t i = 0; i < t->adwItemCount[c]; ++i) FreeMemory(t->alpItems[c][i].lpData);
    delete[] t->lpItemStore;
    FreeMemory(t->lpImage);
    delete t;
}

// Entries stay in the list with a NULL table, so a second pass frees nothing twice. bRefused is
// left as it is.
void FreeAllTables() {
    for (uint32_t i = 0; i < g_PackageTableList.dwCount; ++i) {
        auto* e = static_cast<PKGTABLE*>(GetArrayPointerNoCheck(&g_PackageTableList, i));
        FreeTableData(e->lpTable);
        e->lpTable = nullptr;
        e->bUsed = 0;
    }
}

void RefuseTable(PKGTABLE* e, const char* lpszField) {
    e->bRefused = 1;
    DebugLog(5, "[WARNING] package table %s refused: %s outside the file\n", e->szName, lpszField);
}

// Checks every count and offset of the image against its size (64-bit sums), then copies the
// items field by field. NULL when a check fails (the field named in *lpszField).
PKGTABLEDATA* ParseTable(uint8_t* img, uint32_t size, const char** lpszField) {
    // The descriptor fields read below also end at 812: the last one starts at 324 + 15 * 32 = 804
    // and its offset and count take 8 bytes. This one check therefore covers every header read.
    if (size < PKGFILE_NAMES) {
        *lpszField = "the header";
        return nullptr;
    }
    const uint32_t names = LoadU32(img + PKGFILE_NAME_COUNT);
    // Two names, for example, need 812 + 2 * 260 = 1332 bytes. In 32 bits a huge count could wrap
    // round and pass.
    if (PKGFILE_NAMES + uint64_t{PKG_NAME_SIZE} * names > size) {
        *lpszField = "the name count";
        return nullptr;
    }
    static const char* const kCategory[PKG_CATEGORIES] = {
        "category 0", "category 1", "category 2",  "category 3",  "category 4",  "category 5",
        "category 6", "category 7", "category 8",  "category 9",  "category 10", "category 11",
        "category 12", "category 13", "category 14", "category 15"};
    for (uint32_t c = 0; c < PKG_CATEGORIES; ++c) {
        const uint8_t* d = img + PKGFILE_CATEGORIES + PKGFILE_CATEGORY_SIZE * c;
        // An offset of 2000 with 10 items needs 2000 + 10 * 28 = 2280 bytes. An empty category is
        // checked too, so its offset may not lie beyond the end of the file.
        if (uint64_t{LoadU32(d)} + uint64_t{LoadU32(d + 4)} * PKGFILE_ITEM_SIZE > size) {
            *lpszField = kCategory[c];
            return nullptr;
        }
    }
    auto* t = new PKGTABLEDATA{};
    t->lpImage = img;
    t->dwSize = size;
    t->dwNameCount = names;
    // One store for the items of all categories (each category fits the file, so the sum is
    // bounded by 16 file sizes).
    uint64_t total = 0;
    for (uint32_t c = 0; c < PKG_CATEGORIES; ++c) total += LoadU32(img + PKGFILE_CATEGORIES + PKGFILE_CATEGORY_SIZE * c + 4);
    t->lpItemStore = total ? new PKGITEM[total] : nullptr;  // every field is written below
    PKGITEM* next = t->lpItemStore;
    for (uint32_t c = 0; c < PKG_CATEGORIES; ++c) {
        const uint8_t* d = img + PKGFILE_CATEGORIES + PKGFILE_CATEGORY_SIZE * c;
        const uint32_t offset = LoadU32(d), count = LoadU32(d + 4);
        // An empty category keeps the NULL pointer and zero count from the value-initialised
        // table.
        if (count == 0) continue;
        // Each category gets the next slice of the store: counts of 3, 0 and 2 start the first at
        // 0 and the third at 3.
        t->alpItems[c] = next;
        next += count;
        t->adwItemCount[c] = count;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* s = img + offset + uint64_t{PKGFILE_ITEM_SIZE} * i;
            PKGITEM& it = t->alpItems[c][i];
            it.dwNameIndex = LoadU32(s);
            it.wKey1 = LoadU16(s + 4);
            it.wKey2 = LoadU16(s + 6);
            it.wKey3 = LoadU16(s + 8);
            it.byLayers = s[10];
            it.byImages = s[11];
            it.dwOffset = LoadU32(s + 12);
            it.dwSize = LoadU32(s + 16);
            it.bNeeded = 0;
            it.lpData = nullptr;
        }
    }
    return t;
}

// Reads and checks the entry's file. 1 when the table is in memory.
int ReadPackageTableFile(PKGTABLE* e) {
    char base[PKG_NAME_SIZE];
    GetBaseDirectory(base);
    const std::string path = std::string(base) + e->szName;
    auto* img = static_cast<uint8_t*>(AllocMemory(e->dwSize));
    if (!img) return 0;
    FILEHANDLE f{};
    // A failure here leaves bRefused at 0, so a later request reads the file again. Only a failed
    // check refuses the table for good.
    if (!FileOpen(&f, path.c_str(), "rb", "") || !FileRead(&f, img, e->dwSize, "")) {
        FreeMemory(img);
        return 0;
    }
    FileClose(&f, "");
    const char* field = "";
    PKGTABLEDATA* t = ParseTable(img, e->dwSize, &field);
    if (!t) {
        FreeMemory(img);
        RefuseTable(e, field);
        return 0;
    }
    e->lpTable = t;
    return 1;
}

// Compares the last four bytes without regard to ASCII case, then walks the name from its start by
// whole characters. The walk must stop exactly on the dot; if a double-byte character covers it,
// the walk steps past and the name is rejected.
bool HasTableExtension(const std::string& name) {
    if (name.size() < 4) return false;
    static const char kExt[] = ".cpt";
    for (size_t i = 0; i < 4; ++i)
        if (Cp936FoldAscii(name[name.size() - 4 + i]) != kExt[i]) return false;
    // The dot must not be the trail byte of a double-byte character.
    const size_t dot = name.size() - 4;
    size_t i = 0;
    while (i < dot) {
        const size_t n = Cp936CharLength(name, i);
        i += n ? n : 1;
    }
    return i == dot;
}

// The package file kept open across consecutive items of one package.
struct OPENPACKAGE {
    FILEHANDLE file;
    std::string strPath;
    uint64_t qwLength;
};

// lpData is set only at the very end, so after any failure the item still counts as not loaded and
// the next LoadMarkedPackageItems tries it again.
void LoadItem(PKGTABLE* table, PKGITEM* item, OPENPACKAGE* pkg) {
    char path[PKG_NAME_SIZE];
    if (!GetPackageItemPath(table, item, path)) return;
    FILEHANDLE* f = &pkg->file;
    // The open file is reused while the path stays the same; a change of package closes it first.
    if (!f->fp || pkg->strPath != path) {
        if (f->fp) FileClose(f, "");
        pkg->strPath.clear();
        if (!FileOpen(f, path, "rb", "")) return;
        if (!GetOpenFileLength(f->fp, &pkg->qwLength)) {
            FileClose(f, "");
            DebugLog(5, "[WARNING] the length of %s is unknown\n", path);
            return;
        }
        // Recorded only once the length is known, so strPath and qwLength describe the same file.
        pkg->strPath = path;
    }
    // The sum is 64-bit: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits. Offsets
    // from 0x80000000 up are refused because the seek takes an int. An item with layers must hold
    // at least one 12-byte layer header.
    if (uint64_t{item->dwOffset} + item->dwSize > pkg->qwLength || item->dwOffset >= 0x80000000u ||
        (item->byLayers != 0 && item->dwSize < PKGLAYER_HEADER_SIZE)) {
        DebugLog(5, "[WARNING] package item at %u (%u bytes) lies outside %s\n", item->dwOffset, item->dwSize, path);
        return;
    }
    // A failed seek or read closes the file (the wrappers report it); the next item opens it again.
    const int offset = static_cast<int>(item->dwOffset);
    // The magic is checked before the full buffer is allocated. Items without layers have no such
    // header and skip the check.
    if (item->byLayers != 0) {
        uint8_t header[PKGLAYER_HEADER_SIZE];
        if (!FileSeek(f, offset, SEEK_SET, "") || !FileRead(f, header, sizeof header, "")) return;
        if (std::memcmp(header, PKGLAYER_MAGIC, 8) != 0) {
            DebugLog(5, "[WARNING] package item at %u of %s is no layer data\n", item->dwOffset, path);
            return;
        }
    }
    // Needed even after the header check, which has moved the file position 12 bytes on.
    if (!FileSeek(f, offset, SEEK_SET, "")) return;
    auto* data = static_cast<uint8_t*>(AllocMemory(item->dwSize));
    if (!data) return;
    // An item of size 0 skips the read but still gets a non-NULL pointer from AllocMemory, so it
    // counts as loaded.
    if (item->dwSize != 0 && !FileRead(f, data, item->dwSize, "")) {
        FreeMemory(data);
        return;
    }
    item->lpData = data;
}

}  // namespace

// Any earlier list is released first, so this can be called again. The last size matches the
// 256-entry limit that InsertPackageTableSorted checks.
int CreatePackageTableList() {
    FreePackageTableList();
    return CreateBuffer(&g_PackageTableList, 4 * sizeof(PKGTABLE), 0, sizeof(PKGTABLE),
                        PKG_TABLES_MAX * sizeof(PKGTABLE)) != 0;
}

void FreePackageTableList() {
    FreeAllTables();
    FreeBuffer(&g_PackageTableList);
    // With the base pointer and count back at zero, GetPackageTableCount gives 0 and inserts are
    // refused until the list is created again.
    g_PackageTableList = VBUFFER{};
}

void ClearPackageTableList() {
    FreeAllTables();
    ClearBuffer(&g_PackageTableList);
}

void InitPackageFolders() {}

// Adds to whatever the list already holds: without ClearPackageTableList before it, a second scan
// lists the same files twice. Only names and sizes are taken here; the tables are read later by
// GetPackageTable.
uint32_t ScanPackageTables() {
    char base[PKG_NAME_SIZE];
    GetBaseDirectory(base);
    std::vector<DIRLISTENTRY> entries;
    if (!ListDirectory(base, &entries)) return GetPackageTableCount();
    for (const DIRLISTENTRY& e : entries) {
        // The name must leave room for its zero byte in 260 bytes, and the size must fit the
        // 32-bit dwSize.
        if (e.nKind != DIRENTRY_FILE || !HasTableExtension(e.strName) || e.strName.size() >= PKG_NAME_SIZE ||
            e.qwSize >= 0x100000000ull)
            continue;
        PKGTABLE* t = InsertPackageTableSorted(e.strName.c_str());
        if (!t) {
            DebugLog(5, "[WARNING] more than %u package tables: %s left out\n", PKG_TABLES_MAX, e.strName.c_str());
            continue;
        }
        t->dwSize = static_cast<uint32_t>(e.qwSize);
    }
    return GetPackageTableCount();
}

// Relies on the list being sorted already. With "a" and "c" listed, "b" goes in at index 1.
// Inserting shifts the entries behind it, so PKGTABLE pointers taken earlier should not be kept
// across an insert.
PKGTABLE* InsertPackageTableSorted(const char* lpszName) {
    if (!lpszName || !g_PackageTableList.lpBase || g_PackageTableList.dwCount >= PKG_TABLES_MAX) return nullptr;
    uint32_t at = 0;
    while (at < g_PackageTableList.dwCount &&
           Cp936CompareNoCase(static_cast<PKGTABLE*>(GetArrayPointerNoCheck(&g_PackageTableList, at))->szName,
                              lpszName) <= 0)
        ++at;
    auto* t = static_cast<PKGTABLE*>(InsertArrayPointer(&g_PackageTableList, at));
    if (!t) return nullptr;
    const size_t n = std::strlen(lpszName);
    // At most 259 bytes are copied, and the zeroed entry supplies the terminator.
    std::memcpy(t->szName, lpszName, n < PKG_NAME_SIZE ? n : PKG_NAME_SIZE - 1);
    return t;
}

uint32_t GetPackageTableCount() { return g_PackageTableList.lpBase ? g_PackageTableList.dwCount : 0; }

PKGTABLE* GetPackageTable(uint32_t dwIndex) {
    if (dwIndex >= GetPackageTableCount()) return nullptr;
    auto* e = static_cast<PKGTABLE*>(GetArrayPointerNoCheck(&g_PackageTableList, dwIndex));
    // Held across both the test and the read, so two threads asking for the same table cannot both
    // read it.
    std::lock_guard<std::mutex> lock(g_TableLock);
    if (e->lpTable) return e;
    if (e->bRefused || !ReadPackageTableFile(e)) return nullptr;
    return e;
}

PKGTABLE* FindPackageTable(const char* lpszName) {
    if (!lpszName) return nullptr;
    for (uint32_t i = 0; i < GetPackageTableCount(); ++i) {
        auto* e = static_cast<PKGTABLE*>(GetArrayPointerNoCheck(&g_PackageTableList, i));
        // The search ends at the first match even when its table cannot be read; the result is
        // then NULL.
        if (Cp936EqualNoCase(e->szName, lpszName)) return GetPackageTable(i);
    }
    return nullptr;
}

const char* GetPackageFileName(PKGTABLE* lpTable, uint32_t dwIndex) {
    if (!lpTable || !lpTable->lpTable || dwIndex >= lpTable->lpTable->dwNameCount) return nullptr;
    const auto* name = reinterpret_cast<const char*>(lpTable->lpTable->lpImage + PKGFILE_NAMES +
                                                     uint64_t{PKG_NAME_SIZE} * dwIndex);
    // A name with no zero byte within its 260 bytes counts as missing, since using it as a string
    // would run into whatever follows.
    return std::memchr(name, 0, PKG_NAME_SIZE) ? name : nullptr;
}

// Gives 0 for a NULL table, an unread one or a bad category; the item functions lean on this for
// their own checks.
uint32_t GetPackageItemCount(PKGTABLE* lpTable, uint32_t dwCategory) {
    if (!lpTable || !lpTable->lpTable || dwCategory >= PKG_CATEGORIES) return 0;
    return lpTable->lpTable->adwItemCount[dwCategory];
}

PKGITEM* GetPackageItem(PKGTABLE* lpTable, uint32_t dwCategory, uint32_t dwIndex) {
    if (dwIndex >= GetPackageItemCount(lpTable, dwCategory)) return nullptr;
    return &lpTable->lpTable->alpItems[dwCategory][dwIndex];
}

// Linear search; of items with equal keys the first in file order wins.
PKGITEM* FindPackageItem(PKGTABLE* lpTable, uint32_t dwCategory, uint16_t wKey1, uint16_t wKey2, uint16_t wKey3) {
    const uint32_t n = GetPackageItemCount(lpTable, dwCategory);
    for (uint32_t i = 0; i < n; ++i) {
        PKGITEM* it = &lpTable->lpTable->alpItems[dwCategory][i];
        if (it->wKey1 == wKey1 && it->wKey2 == wKey2 && it->wKey3 == wKey3) return it;
    }
    return nullptr;
}

// Data that lpData still points to can no longer be reached through the table afterwards, so it
// must be freed or taken over beforehand.
void ResetPackageItems(PKGTABLE* lpTable) {
    if (!lpTable) return;
    for (uint32_t c = 0; c < PKG_CATEGORIES; ++c)
        for (uint32_t i = 0; i < GetPackageItemCount(lpTable, c); ++i) {
            lpTable->lpTable->alpItems[c][i].bNeeded = 0;
            lpTable->lpTable->alpItems[c][i].lpData = nullptr;
        }
    lpTable->bUsed = 0;
}

PKGTABLE* MarkPackageItem(PKGTABLE* lpTable, uint32_t dwCategory, uint16_t wKey1, uint16_t wKey2, uint16_t wKey3) {
    PKGITEM* it = FindPackageItem(lpTable, dwCategory, wKey1, wKey2, wKey3);
    if (!it) return nullptr;
    it->bNeeded = 1;
    // Without this flag LoadMarkedPackageItems returns at once and ignores the mark.
    lpTable->bUsed = 1;
    return lpTable;
}

void LoadMarkedPackageItems(PKGTABLE* lpTable) {
    if (!lpTable || !lpTable->bUsed) return;
    OPENPACKAGE pkg{};
    for (uint32_t c = 0; c < PKG_CATEGORIES; ++c)
        for (uint32_t i = 0; i < GetPackageItemCount(lpTable, c); ++i) {
            PKGITEM* it = &lpTable->lpTable->alpItems[c][i];
            // Items already in memory are skipped, so calling this again loads only what is new or
            // failed before.
            if (it->bNeeded && !it->lpData) LoadItem(lpTable, it, &pkg);
        }
    if (pkg.file.fp) FileClose(&pkg.file, "");
}

// The marks stay set, so a later LoadMarkedPackageItems reads the same items again.
void FreePackageItems(PKGTABLE* lpTable) {
    for (uint32_t c = 0; c < PKG_CATEGORIES; ++c)
        for (uint32_t i = 0; i < GetPackageItemCount(lpTable, c); ++i) {
            PKGITEM* it = &lpTable->lpTable->alpItems[c][i];
            FreeMemory(it->lpData);
            it->lpData = nullptr;
        }
}

int GetPackageItemPath(PKGTABLE* lpTable, const PKGITEM* lpItem, char* lpszPath) {
    if (!lpItem || !lpszPath) return 0;
    const char* name = GetPackageFileName(lpTable, lpItem->dwNameIndex);
    if (!name) {
        DebugLog(5, "[WARNING] package item of %s names no package file\n", lpTable ? lpTable->szName : "");
        return 0;
    }
    if (!ResolveResourcePath(lpszPath, name)) {
        DebugLog(5, "[WARNING] package file %s cannot be found\n", name);
        return 0;
    }
    return 1;
}
