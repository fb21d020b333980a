#include "platform/display_text.h"

#include <fontconfig/fontconfig.h>
#include <iconv.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/qt_app.h"

struct DisplayFont {
    QFont font;
    std::string family;
    int ascent;
    int height;
    uint64_t serial;  // identifies the font in the line cache, even when an address is reused
};

namespace {

// The family fontconfig chooses for Chinese Song text; empty when the match is not a CJK face.
std::string SongFamily() {
    static std::string cached;
    static bool done = false;
    if (done) return cached;
    done = true;
    if (!FcInit()) return cached;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("serif:lang=zh-cn"));
    if (!pat) return cached;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    if (match) {
        FcLangSet* langs = nullptr;
        FcChar8* family = nullptr;
        bool cjk = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
                   FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) == FcLangEqual;
        if (cjk && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
            cached = reinterpret_cast<const char*>(family);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return cached;
}

bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// One CP936 character (1 or 2 bytes) to a code point; 0 when it does not convert.
char32_t DecodeCharacter(iconv_t cd, const char* p, std::size_t n) {
    if (n == 1 && static_cast<unsigned char>(p[0]) < 0x80) return static_cast<unsigned char>(p[0]);
    char in[2] = {p[0], n > 1 ? p[1] : '\0'};
    char32_t out[2] = {0, 0};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = n, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return 0;
    if (ol != sizeof out - sizeof(char32_t)) return 0;
    return out[0];
}

uint32_t ColorToPixel(const DisplayPixelFormat& f, uint32_t cr) {
    uint32_t rgb[3] = {cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF};
    uint32_t masks[3] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        if (!masks[c]) continue;
        int shift = __builtin_ctz(masks[c]);
        int loss = 8 - __builtin_popcount(masks[c]);
        if (loss < 0) loss = 0;
        out |= ((rgb[c] >> loss) << shift) & masks[c];
    }
    return out;
}

// Lines drawn again frame after frame are rasterised once: the coverage of the last lines is kept,
// keyed by the font, the bytes and the advances.
struct CachedLine {
    uint64_t serial;
    std::string bytes;
    std::vector<int> advances;
    QImage coverage;
    int margin;
    struct Run {
        int y, x0, x1;
        uint32_t pass;  // in the layered runs: the pass drawn last over these pixels
    };
    std::vector<Run> runs;  // the covered pixels of the coverage, row by row
    // The passes of one list of offsets laid over each other, so that every pixel is written once
    // with the colour of the last pass over it. Its origin is the smallest offset of the list.
    std::vector<std::pair<int, int>> layerOffsets;
    std::vector<Run> layered;
    int layerDx = 0, layerDy = 0;
};
std::vector<CachedLine> g_lineCache;
constexpr std::size_t kLineCacheSize = 64;

// Where one pass of a line lands: the surface memory, the pass's offset and the clip.
struct RunArea {
    uint8_t* bits;
    int32_t pitch;
    int64_t ox, oy;
    int64_t cl, ct, cr, cb;
};

// Writes the runs over the surface, clipped, each with the pixel value of its pass (values[0]
// for all when single); one loop per pixel size.
template <uint32_t Bpp>
void FillRuns(const RunArea& a, const std::vector<CachedLine::Run>& runs, const uint32_t* values, bool single) {
    for (const CachedLine::Run& run : runs) {
        const int64_t sy = a.oy + run.y;
        if (sy < a.ct || sy >= a.cb) continue;
        const int64_t x0 = std::max<int64_t>(a.cl, a.ox + run.x0), x1 = std::min<int64_t>(a.cr, a.ox + run.x1);
        if (x0 >= x1) continue;
        const uint32_t value = values[single ? 0 : run.pass];
        uint8_t bytes[4];
        for (uint32_t k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(value >> (8 * k));
        uint8_t* dp = a.bits + static_cast<std::size_t>(sy) * a.pitch + static_cast<std::size_t>(x0) * Bpp;
        for (int64_t sx = x0; sx < x1; ++sx, dp += Bpp) std::memcpy(dp, bytes, Bpp);
    }
}

void FillRunsAt(uint32_t bpp, const RunArea& a, const std::vector<CachedLine::Run>& runs, const uint32_t* values,
                bool single) {
    if (bpp == 4) FillRuns<4>(a, runs, values, single);
    else if (bpp == 2) FillRuns<2>(a, runs, values, single);
    else if (bpp == 3) FillRuns<3>(a, runs, values, single);
    else FillRuns<1>(a, runs, values, single);
}

// Lays the passes of the rows over each other (see CachedLine). Answers false when the rows are
// too many or their offsets too far apart to be worth it; the passes are then drawn one by one.
bool LayerPasses(CachedLine& line, const DisplayTextRow* rows, std::size_t rowCount) {
    constexpr int kMaxSpread = 64;
    if (rowCount > 255) return false;
    std::vector<std::pair<int, int>> offsets(rowCount);
    int minDx = rows[0].dx, maxDx = rows[0].dx, minDy = rows[0].dy, maxDy = rows[0].dy;
    for (std::size_t r = 0; r < rowCount; ++r) {
        offsets[r] = {rows[r].dx, rows[r].dy};
        minDx = std::min<int>(minDx, rows[r].dx);
        maxDx = std::max<int>(maxDx, rows[r].dx);
        minDy = std::min<int>(minDy, rows[r].dy);
        maxDy = std::max<int>(maxDy, rows[r].dy);
    }
    if (static_cast<int64_t>(maxDx) - minDx > kMaxSpread || static_cast<int64_t>(maxDy) - minDy > kMaxSpread) return false;
    if (offsets == line.layerOffsets) return true;
    const int w = line.coverage.width() + (maxDx - minDx), h = line.coverage.height() + (maxDy - minDy);
    std::vector<uint8_t> pass(static_cast<std::size_t>(w) * h, 0);  // pass number + 1, 0 uncovered
    for (std::size_t r = 0; r < rowCount; ++r) {
        const int dx = rows[r].dx - minDx, dy = rows[r].dy - minDy;
        for (const CachedLine::Run& run : line.runs) {
            uint8_t* row = pass.data() + static_cast<std::size_t>(run.y + dy) * w;
            std::fill(row + run.x0 + dx, row + run.x1 + dx, static_cast<uint8_t>(r + 1));
        }
    }
    line.layered.clear();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = pass.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < w && row[x] == row[x0]) ++x;
            line.layered.push_back(CachedLine::Run{y, x0, x, static_cast<uint32_t>(row[x0] - 1)});
        }
    }
    line.layerOffsets = std::move(offsets);
    line.layerDx = minDx;
    line.layerDy = minDy;
    return true;
}

}  // namespace

DisplayFont* DisplayFontCreate(const char* face, int height, int weight) {
    (void)face;  // "宋体" and "FixedSys" both become the Song face
    if (!QtEnsureApplication()) return nullptr;
    std::string family = SongFamily();
    if (family.empty() || height <= 0 || height > 1024) return nullptr;
    QFont font(QString::fromStdString(family));
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setBold(weight >= 600);
    // Scale the face until ascent + descent equals the cell height.
    int px = height;
    for (int i = 0; i < 8; ++i) {
        font.setPixelSize(px);
        QFontMetrics m(font);
        int total = m.ascent() + m.descent();
        if (total == height || px <= 1) break;
        int next = std::max(1, static_cast<int>(static_cast<int64_t>(px) * height / std::max(1, total)));
        if (total > height && next >= px) next = px - 1;
        if (total < height && next <= px) next = px + 1;
        font.setPixelSize(next);
        QFontMetrics m2(font);
        if (m2.ascent() + m2.descent() > height) {
            font.setPixelSize(px < next ? px : next - 1);
            break;
        }
        px = next;
    }
    static uint64_t serial = 0;
    auto* f = new DisplayFont{font, family, QFontMetrics(font).ascent(), height, ++serial};
    return f;
}

void DisplayFontDelete(DisplayFont* font) { delete font; }
const char* DisplayFontFamily(DisplayFont* font) { return font ? font->family.c_str() : ""; }
std::string DisplaySongFamily() { return SongFamily(); }

int32_t DisplayDrawText(DisplaySurface* surface, int x, int y, DisplayFont* font, const DisplayRect* clip,
                        const int* advances, std::size_t advanceCount, const DisplayTextRow* rows,
                        std::size_t rowCount, const char* bytes, std::size_t length) {
    if (!surface || !font || !rows || rowCount == 0 || !bytes) return DISPLAYERR_INVALIDPARAMS;
    DisplayFaults& faults = DisplayGetFaults();
    if (faults.nTextFail > 0) {
        --faults.nTextFail;
        return DISPLAYERR_CANTCREATEDC;
    }
    DisplaySurfaceDesc d;
    if (SurfaceGetDesc(surface, &d) < 0) return DISPLAYERR_INVALIDOBJECT;
    if (SurfaceIsLost(surface) < 0) return DISPLAYERR_SURFACELOST;
    if (length == 0) return DISPLAY_OK;

    // The area the passes may touch: the clip rectangle and the surface.
    int64_t cl = 0, ct = 0, cr = d.dwWidth, cb = d.dwHeight;
    if (clip) {
        cl = std::max<int64_t>(cl, clip->left);
        ct = std::max<int64_t>(ct, clip->top);
        cr = std::min<int64_t>(cr, clip->right);
        cb = std::min<int64_t>(cb, clip->bottom);
    }
    if (cl >= cr || ct >= cb) return DISPLAY_OK;

    std::vector<int> adv(length, 0);
    for (std::size_t i = 0; i < length && advances && i < advanceCount; ++i) adv[i] = advances[i];
    CachedLine* line = nullptr;
    for (std::size_t k = 0; k < g_lineCache.size(); ++k) {
        const CachedLine& c = g_lineCache[k];
        if (c.serial == font->serial && c.bytes.size() == length && std::memcmp(c.bytes.data(), bytes, length) == 0 &&
            c.advances == adv) {
            if (k != 0) std::rotate(g_lineCache.begin(), g_lineCache.begin() + static_cast<std::ptrdiff_t>(k),
                                    g_lineCache.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            line = &g_lineCache.front();
            break;
        }
    }
    if (!line) {
        // Walk the characters: each keeps its place even when it does not convert.
        struct Glyph {
            char32_t cp;
            int64_t x;
        };
        std::vector<Glyph> glyphs;
        static iconv_t cd = iconv_open("UTF-32LE", "CP936");
        int64_t pen = 0;
        for (std::size_t i = 0; i < length;) {
            unsigned char b = static_cast<unsigned char>(bytes[i]);
            std::size_t n = IsLead(b) ? 2 : 1;
            if (n == 2 && i + 1 >= length) break;  // a lead byte at the end draws nothing
            char32_t cp = cd == reinterpret_cast<iconv_t>(-1) ? 0 : DecodeCharacter(cd, bytes + i, n);
            if (cp && cp != U' ') glyphs.push_back(Glyph{cp, pen});
            for (std::size_t k = 0; k < n; ++k) pen += adv[i + k];
            i += n;
        }
        // Rasterise the line once into a coverage image, with a margin for glyph overhangs.
        QFontMetrics m(font->font);
        const int margin = std::max(4, font->height);
        int64_t minX = 0, maxX = 0;
        for (const Glyph& g : glyphs) {
            minX = std::min(minX, g.x);
            maxX = std::max(maxX, g.x);
        }
        int64_t lineW = maxX + 2 * margin + m.maxWidth();
        int64_t lineH = font->height + 2 * margin;
        if (minX < 0 || lineW <= 0 || lineW > 65536 || lineH > 4096) return DISPLAYERR_INVALIDPARAMS;
        CachedLine c{font->serial, std::string(bytes, length), adv, QImage(), margin, {}, {}, {}};
        c.coverage = QImage(static_cast<int>(lineW), static_cast<int>(lineH), QImage::Format_Grayscale8);
        c.coverage.fill(0);
        if (!glyphs.empty()) {
            QPainter p(&c.coverage);
            p.setRenderHint(QPainter::TextAntialiasing, false);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setFont(font->font);
            p.setPen(QColor(255, 255, 255));
            for (const Glyph& g : glyphs) {
                char32_t ch = g.cp;
                p.drawText(QPointF(static_cast<double>(g.x + margin), static_cast<double>(margin + font->ascent)),
                           QString::fromUcs4(&ch, 1));
            }
        }
        for (int y = 0; y < c.coverage.height(); ++y) {
            const uchar* row = c.coverage.constScanLine(y);
            for (int x = 0; x < c.coverage.width();) {
                if (row[x] < 128) {
                    ++x;
                    continue;
                }
                int x0 = x;
                while (x < c.coverage.width() && row[x] >= 128) ++x;
                c.runs.push_back(CachedLine::Run{y, x0, x, 0});
            }
        }
        if (g_lineCache.size() >= kLineCacheSize) g_lineCache.pop_back();
        g_lineCache.insert(g_lineCache.begin(), std::move(c));
        line = &g_lineCache.front();
    }
    const int margin = line->margin;

    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    int32_t hr = SurfaceLock(surface, nullptr, &bits, &pitch);
    if (hr < 0) return hr;
    const uint32_t bpp = (d.pixelFormat.dwBitCount + 7) / 8;
    std::vector<uint32_t> values(rowCount);
    for (std::size_t r = 0; r < rowCount; ++r) values[r] = ColorToPixel(d.pixelFormat, rows[r].crColor);
    if (LayerPasses(*line, rows, rowCount)) {
        const RunArea area{bits, pitch, static_cast<int64_t>(x) + line->layerDx - margin,
                           static_cast<int64_t>(y) + line->layerDy - margin, cl, ct, cr, cb};
        FillRunsAt(bpp, area, line->layered, values.data(), false);
    } else {
        for (std::size_t r = 0; r < rowCount; ++r) {
            const RunArea area{bits, pitch, static_cast<int64_t>(x) + rows[r].dx - margin,
                               static_cast<int64_t>(y) + rows[r].dy - margin, cl, ct, cr, cb};
            FillRunsAt(bpp, area, line->runs, &values[r], true);
        }
    }
    SurfaceUnlock(surface);
    return DISPLAY_OK;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
// fontconfig keeps its parsed configuration for the whole run; that is not a leak of the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
#endif
