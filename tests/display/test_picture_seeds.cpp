// Writes the seed corpora of the picture readers' fuzz targets from the picture builder, when
// PLAYER_WRITE_FUZZ_SEEDS names the fuzz/corpus folder; otherwise it is skipped.
//   PLAYER_WRITE_FUZZ_SEEDS=$PWD/fuzz/corpus build/test_display --gtest_filter='PictureFuzzSeeds.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "display/qgs.h"
#include "tests/support/picture_builder.h"

namespace {

namespace fs = std::filesystem;

// Each fuzz target has its own folder under root. The folder is made before the write, and
// create_directories accepts one that already exists, so a target can get several seeds.
void Seed(const fs::path& root, const char* target, const std::string& name, const PictureBytes& bytes) {
    fs::create_directories(root / target);
    WritePictureFile((root / target / name).string(), bytes);
}

TEST(PictureFuzzSeeds, WriteWhenAsked) {
    const char* dir = std::getenv("PLAYER_WRITE_FUZZ_SEEDS");
    // GTEST_SKIP returns from the test body, so the path below is never built from a null pointer.
    if (!dir) GTEST_SKIP() << "set PLAYER_WRITE_FUZZ_SEEDS to the fuzz corpus folder to write the seeds";
    fs::path root(dir);
    BMPSPEC b;
    b.nWidth = 9;
    b.nHeight = 5;
    for (uint16_t bits : {4, 8, 16, 24}) {
        b.wBits = bits;
        // Only the indexed depths carry a palette: 16 entries at 4 bits, 256 at 8, none at 16 or
        // 24.
        b.palette.assign(bits <= 8 ? 1u << bits : 0, 0x203040);
        // Rows are drawn as raw bytes, so the width passed is the bytes a row uses, not its 9
        // pixels.
        b.rows = DrawPictureIndices(uint32_t(PictureRowUsed(9, bits)), 5, 256, bits);
        Seed(root, "fuzz_bmp", "bmp" + std::to_string(bits), MakeBmp(b));
    }
    // The loop leaves b at 24 bits with an empty palette, so depth, palette and rows are all set
    // again.
    b.wBits = 8;
    b.palette.assign(256, 0);
    b.rows = DrawPictureIndices(9, 5, 256, 1);
    b.bTopDown = true;
    Seed(root, "fuzz_bmp", "topdown8", MakeBmp(b));

    PNGSPEC p;
    p.nWidth = 7;
    p.nHeight = 5;
    struct { int type, depth; bool interlace; } kinds[] = {{3, 8, false}, {3, 2, false}, {0, 1, false},
                                                          {0, 16, true}, {2, 8, false}, {6, 8, true}};
    int k = 0;
    for (auto kind : kinds) {
        p.nColorType = kind.type;
        p.nBitDepth = kind.depth;
        p.bInterlace = kind.interlace;
        // Palette size in bytes, three per entry: depth 2 gives 3 << 2 = 12 bytes, or 4 entries;
        // depth 8 is capped to 3 << 4 = 48 bytes, or 16 entries.
        p.palette.assign(kind.type == 3 ? 3u << std::min(kind.depth, 4) : 0, 0x55);
        p.rows = DrawPictureIndices(uint32_t(PngSpecRowBytes(p)), 5, kind.type == 3 ? 1u << kind.depth : 256, 3);
        // The 8-bit palette holds just 16 entries, so indices are masked to 0..15 to stay inside
        // it.
        if (kind.type == 3 && kind.depth == 8)
            for (auto& v : p.rows) v &= 15;
        PictureBytes png = MakePng(p);
        Seed(root, "fuzz_png_surface", "png" + std::to_string(k), png);
        Seed(root, "fuzz_png_dib", "png" + std::to_string(k), png);
        k++;
    }

    JPEGSPEC j;
    j.nWidth = 24;
    j.nHeight = 16;
    j.pixels = DrawPictureBgr(24, 16, 2);
    Seed(root, "fuzz_jpeg", "baseline", MakeJpeg(j));
    j.bProgressive = true;
    Seed(root, "fuzz_jpeg", "progressive", MakeJpeg(j));
    j.bProgressive = false;
    j.nComponents = 1;
    // Grey takes one byte per pixel, so only the first 384 bytes of the colour data are kept.
    j.pixels.resize(24 * 16);
    Seed(root, "fuzz_jpeg", "grey", MakeJpeg(j));

    QGSSPEC q;
    q.wWidth = 6;
    q.wHeight = 4;
    q.wStride = 8;
    // The block is drawn at the stride of 8, not the width of 6: 4 rows make 32 bytes.
    q.block = DrawPictureIndices(8, 4, 256, 4);
    q.palette.assign(768, 9);
    q.dwFlags = QGS_FMT_8 | QGS_PAL_3BYTE << 8 | QGS_PACK_LZH << 16 | QGSF_PALETTE | QGSF_PIXELS;
    Seed(root, "fuzz_qgs", "lzh8", MakeQgs(q));
    q.dwFlags = QGS_FMT_8 | QGS_PAL_3BYTE << 8 | QGSF_PALETTE | QGSF_PIXELS;
    Seed(root, "fuzz_qgs", "plain8", MakeQgs(q));
    QGSSPEC s = q;
    // q no longer has its packing bits here, so they are added back with the rectangle flag. The
    // block below holds wRows * wRowBytes = 2 * 3 = 6 bytes.
    s.dwFlags |= QGSF_SUBRECT | QGS_PACK_LZH << 16;
    s.wX = 1, s.wY = 1, s.wRows = 2, s.wRowBytes = 3, s.dwFill = 7;
    s.block = {1, 2, 3, 4, 5, 6};
    Seed(root, "fuzz_qgs", "subrect", MakeQgs(s));
    QGSSPEC t;
    t.wWidth = 5;
    t.wHeight = 3;
    t.wStride = 16;
    t.dwFlags = QGS_FMT_24 | QGS_PACK_LZH << 16 | QGSF_PIXELS;
    t.block = DrawPictureBgr(5, 3, 1);
    // A row of 5 pixels needs 15 bytes and the stride is 16, so 3 rows take 48 bytes.
    t.block.resize(48);
    Seed(root, "fuzz_qgs", "lzh24", MakeQgs(t));
    QGSSPEC f;
    f.wWidth = 5;
    f.wHeight = 2;
    f.wStride = 4;
    f.dwFlags = QGS_FMT_4 | QGS_PAL_555 << 8 | QGSF_PALETTE | QGSF_PIXELS;
    // 16 colours of two bytes each make 32 bytes.
    f.palette.assign(32, 0x7F);
    f.block.assign(8, 0x12);
    Seed(root, "fuzz_qgs", "plain4", MakeQgs(f));
}

}  // namespace
