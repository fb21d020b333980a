// Character packages: the package tables (*.cpt) found in the base folder, their categories of
// items, and the items' layer data read from the packages (*.cpk) into memory.
//
// A table file is outside data: it is read whole and checked before any field is used, then its
// items are copied field by field into native records. The file image itself is never written.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"

inline constexpr uint32_t PKG_CATEGORIES = 16;
inline constexpr uint32_t PKG_TABLES_MAX = 256;
inline constexpr uint32_t PKG_NAME_SIZE = 260;

// Stored layout of a table file, as far as it is read.
inline constexpr uint32_t PKGFILE_NAME_COUNT = 292;   // u32 number of package file names
inline constexpr uint32_t PKGFILE_CATEGORIES = 324;   // 16 descriptors of 32 bytes: u32 offset, u32 count
inline constexpr uint32_t PKGFILE_CATEGORY_SIZE = 32;
inline constexpr uint32_t PKGFILE_NAMES = 812;        // names of 260 bytes
inline constexpr uint32_t PKGFILE_ITEM_SIZE = 28;
// Stored layout of an item's data in a package: per layer a 12-byte header (magic, u32 position),
// then per image a u32 length and the picture.
inline constexpr uint32_t PKGLAYER_HEADER_SIZE = 12;
inline constexpr char PKGLAYER_MAGIC[9] = "CPKG LAY";

// An item of a category, in memory.
struct PKGITEM {
    uint32_t dwNameIndex;  // package file name
    uint16_t wKey1, wKey2, wKey3;
    uint8_t byLayers;      // layer count
    uint8_t byImages;      // images per layer
    uint32_t dwOffset;     // of the item's data in the package
    uint32_t dwSize;       // bytes of the item's data
    uint32_t bNeeded;      // marked for loading
    uint8_t* lpData;       // the data in memory (AllocMemory), NULL when not loaded
};

// A table read into memory: the file image and the items of every category.
struct PKGTABLEDATA {
    uint8_t* lpImage;
    uint32_t dwSize;
    uint32_t dwNameCount;
    uint32_t adwItemCount[PKG_CATEGORIES];
    PKGITEM* alpItems[PKG_CATEGORIES];
    PKGITEM* lpItemStore;  // the items of every category, one after another
};

// An entry of the table list.
struct PKGTABLE {
    char szName[PKG_NAME_SIZE];  // code page 936, without folder
    uint32_t dwSize;             // from the folder scan
    PKGTABLEDATA* lpTable;       // NULL until read
    uint32_t bUsed;              // some item is marked
    uint32_t bRefused;           // the file failed the checks: never read again
};

extern VBUFFER g_PackageTableList;

// Table list.
int CreatePackageTableList();
void FreePackageTableList();   // frees every table and every item still loaded, then the list
void ClearPackageTableList();  // frees the tables and empties the list
// Nothing to prepare: tables are looked for in the base folder only, packages by their names.
void InitPackageFolders();
// Lists the base folder's "*.cpt" files into the table list; the number of tables listed.
uint32_t ScanPackageTables();
// A new zeroed entry named so, behind every entry whose name does not sort after it; NULL when the
// list is full.
PKGTABLE* InsertPackageTableSorted(const char* lpszName);
uint32_t GetPackageTableCount();
// The entry with its table read on first use; NULL for an index out of range or a table that cannot
// be read (a failed read is tried again later; a refused table never is).
PKGTABLE* GetPackageTable(uint32_t dwIndex);
// The first entry whose name equals the name without regard to case, read as GetPackageTable reads.
PKGTABLE* FindPackageTable(const char* lpszName);

// Items of a table.
const char* GetPackageFileName(PKGTABLE* lpTable, uint32_t dwIndex);  // NULL when missing
uint32_t GetPackageItemCount(PKGTABLE* lpTable, uint32_t dwCategory);
PKGITEM* GetPackageItem(PKGTABLE* lpTable, uint32_t dwCategory, uint32_t dwIndex);
PKGITEM* FindPackageItem(PKGTABLE* lpTable, uint32_t dwCategory, uint16_t wKey1, uint16_t wKey2, uint16_t wKey3);
void ResetPackageItems(PKGTABLE* lpTable);  // marks and pointers cleared; frees nothing
PKGTABLE* MarkPackageItem(PKGTABLE* lpTable, uint32_t dwCategory, uint16_t wKey1, uint16_t wKey2, uint16_t wKey3);
void LoadMarkedPackageItems(PKGTABLE* lpTable);
void FreePackageItems(PKGTABLE* lpTable);

// The internal path of an item's package (resolved name), or 0 when it has none or the name does
// not resolve (a warning then names it). The buffer holds 260 bytes.
int GetPackageItemPath(PKGTABLE* lpTable, const PKGITEM* lpItem, char* lpszPath);
