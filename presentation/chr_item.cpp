/*
 * Walks the layer blocks of one package item and hands their contents to a visitor.
 * ReadChrItemBlocks reads through a SOURCE, which hides whether the bytes come from memory or from
 * the package file and counts down what is left of the item. Each block is a header followed by
 * its images, each image a 32-bit length and that many bytes. The visitor's lpfnLayer runs before
 * the lpfnImage calls of its block and can stop the walk.
 */
#include "presentation/chr_item.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/app_exit.h"
#include "foundation/debug_log.h"
#include "foundation/error_report.h"
#include "foundation/file.h"
#include "platform/host_path.h"

namespace {

uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The item's bytes: the preloaded data, or the open package positioned at the item.
struct SOURCE {
    const uint8_t* lpData;  // NULL: read from the file
    FILEHANDLE* lpFile;
    uint32_t dwPos, dwLeft;  // within the item
    bool Read(void* out, uint32_t n) {
        // Tested before either source is touched, so a refused read moves nothing.
        if (n > dwLeft) return false;
        if (lpData) {
            std::memcpy(out, lpData + dwPos, n);
        } else if (!FileRead(lpFile, out, n, "")) {
            return false;
        }
        dwPos += n;
        dwLeft -= n;
        return true;
    }
};

void Broken(const PKGITEM* it, const char* what) {
    DebugLog(5, "[WARNING] layer data of the package item at %u: %s\n", it->dwOffset, what);
}

}  // namespace

int ReadChrItemBlocks(PKGTABLE* lpTable, const PKGITEM* it, const CHRITEMVISITOR* v) {
    if (!it || !v || !v->lpfnLayer || !v->lpfnImage) return 0;
    FILEHANDLE f{};
    SOURCE src{it->lpData, &f, 0, it->dwSize};
    if (!it->lpData) {
        char path[PKG_NAME_SIZE];
        if (!GetPackageItemPath(lpTable, it, path) || !FileOpen(&f, path, "rb", "")) return 0;
        uint64_t length = 0;
        // The sum is made in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32
        // bits and pass. The second limit keeps the offset positive in the int that FileSeek
        // takes.
        if (!GetOpenFileLength(f.fp, &length) || uint64_t{it->dwOffset} + it->dwSize > length ||
            it->dwOffset >= 0x80000000u) {
            FileClose(&f, "");
            Broken(it, "outside its package");
            return 0;
        }
        if (!FileSeek(&f, static_cast<int>(it->dwOffset), SEEK_SET, "")) return 0;
    }
    int ok = 1;
    for (uint32_t layer = 0; ok && layer < it->byLayers; ++layer) {
        uint8_t header[PKGLAYER_HEADER_SIZE];
        if (!src.Read(header, sizeof header) || std::memcmp(header, PKGLAYER_MAGIC, 8) != 0) {
            Broken(it, "a layer header is missing");
            ok = 0;
            break;
        }
        const uint32_t position = LoadU32(header + 8);
        if (position >= CHR_POSITIONS) {
            Broken(it, "a drawing position past the order nodes");
            ok = 0;
            break;
        }
        if (!v->lpfnLayer(v->lpContext, position)) {
            ok = 0;
            break;
        }
        for (uint32_t j = 0; j < it->byImages; ++j) {
            uint8_t word[4];
            // The length is compared with what remains after its own 4 bytes: with 10 bytes left,
            // an image may have at most 6.
            if (!src.Read(word, 4) || LoadU32(word) > src.dwLeft) {
                Broken(it, "an image past the item's end");
                // The break leaves just the image loop; the cleared ok then ends the block loop.
                ok = 0;
                break;
            }
            const uint32_t n = LoadU32(word);
            if (src.lpData) {
                // Preloaded bytes are handed out in place without a copy, so the position is
                // advanced here instead of by Read.
                v->lpfnImage(v->lpContext, j, src.lpData + src.dwPos, n);
                src.dwPos += n;
                src.dwLeft -= n;
                continue;
            }
            // At least one byte is requested, because malloc(0) may return NULL and an empty image
            // would then look like lack of memory.
            auto* bytes = static_cast<uint8_t*>(std::malloc(n ? n : 1));
            if (!bytes) {
                FileClose(&f, "");
                ErrorExit(ERRID_NOMEMORY, "malloc error!", "");
                AppExit(1);
                return 0;
            }
            if (!src.Read(bytes, n)) {
                std::free(bytes);
                ok = 0;
                break;
            }
            v->lpfnImage(v->lpContext, j, bytes, n);
            std::free(bytes);
        }
    }
    if (f.fp) FileClose(&f, "");
    return ok;
}
