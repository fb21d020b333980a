/*
 * Converts surface pixels into a 640x480 RGB32 image held by a widget, and paints that image
 * unscaled in a window or scaled in full screen. A present or a fill changes the image at once,
 * asks for a repaint that comes later through the event loop, and then calls the present hook. The
 * handle given to callers refers to the widget weakly, because a Qt parent may delete the widget
 * first. Full screen is one flag in the widget, read by the painting, by the resize filter and by
 * the target rectangle.
 */
#include "platform/qt_display.h"
#include "platform/cpu_features.h"

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class GameAreaWidget : public QWidget {
public:
    explicit GameAreaWidget(QWidget* parent) : QWidget(parent), image(640, 480, QImage::Format_RGB32) {
        image.fill(0xFF000000u);
        // Qt does not clear the background of an opaque widget, so paintEvent has to cover the
        // whole area itself; a part left out would show stale pixels.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(640, 480);
    }
    QImage image;
    bool bFullscreen = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        DisplayRect t = Target();
        if (!bFullscreen) {
            p.drawImage(0, 0, image);
            // The two strips do not overlap. In an 800x600 widget the right one is 160x600 and
            // takes the corner, and the bottom one is 640x120.
            if (width() > 640) p.fillRect(640, 0, width() - 640, height(), Qt::black);
            if (height() > 480) p.fillRect(0, 480, std::min(width(), 640), height() - 480, Qt::black);
            return;
        }
        p.fillRect(rect(), Qt::black);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRect(t.left, t.top, t.right - t.left, t.bottom - t.top), image);
    }

    // In full screen the game area follows its top-level window's size, embedded or not.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A widget that is its own top-level window is resized directly and needs no following.
        // The base class call below lets the event go on to the window, so the resize is observed
        // and not swallowed.
        if (bFullscreen && watched == window() && watched != this && event->type() == QEvent::Resize)
            setGeometry(0, 0, window()->width(), window()->height());
        return QWidget::eventFilter(watched, event);
    }

public:
    // paintEvent and DisplayWindowTargetRect both take the rectangle from here, so a mouse
    // position is mapped with the same rectangle that was painted.
    DisplayRect Target() const {
        if (!bFullscreen) return DisplayRect{0, 0, 640, 480};
        return DisplayFitRect(width(), height());
    }
};

// Back-buffer rows into window pixels, sixteen at a time in vectors of the compiler, with the same
// expressions as one at a time. The loops are built twice on x86-64, once for AVX2, chosen at start.
using U32x8 = uint32_t __attribute__((vector_size(32)));
using U16x16 = uint16_t __attribute__((vector_size(32)));

// 5 bits to 8 by repeating the high bits.
inline uint32_t Widen5(uint32_t c) { return c << 3 | c >> 2; }

// Kind 0: 32 bits with the masks 0xFF0000, 0xFF00, 0xFF; 1: 5-6-5; 2: 5-5-5. Answers how many
// pixels it did, a multiple of sixteen.
template <int Kind>
inline __attribute__((always_inline)) int ConvertVectors(uint32_t* out, const uint8_t* in, int w) {
    // Stops at the last full group of sixteen: 640 pixels take 40 rounds, while 630 take 39 and
    // leave 6 for the loop in ConvertRow.
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        U32x8 lo, hi;
        if constexpr (Kind == 0) {
            // memcpy makes the load valid at any address; the row starts at an arbitrary source
            // column and need not be aligned to 32 bytes.
            std::memcpy(&lo, in + 4 * x, sizeof lo);
            std::memcpy(&hi, in + 4 * x + 32, sizeof hi);
            lo = 0xFF000000u | (lo & 0xFFFFFFu);
            hi = 0xFF000000u | (hi & 0xFFFFFFu);
        } else {
            // Per pixel: the low half holds green and blue, the high half 0xFF and red.
            U16x16 v;
            std::memcpy(&v, in + 2 * x, sizeof v);
            const U16x16 b = v & 31;
            U16x16 r, g8;
            if constexpr (Kind == 1) {
                r = v >> 11;
                const U16x16 g = (v >> 5) & 63;
                // Six bits become eight by repeating the top two: 63 gives 252 | 3 = 255 and 32
                // gives 128 | 2 = 130, so full intensity stays full.
                g8 = g << 2 | g >> 4;
            } else {
                r = (v >> 10) & 31;
                const U16x16 g = (v >> 5) & 31;
                g8 = g << 3 | g >> 2;
            }
            const U16x16 low = g8 << 8 | b << 3 | b >> 2;
            const U16x16 high = 0xFF00 | r << 3 | r >> 2;
            // Indices 0 to 15 pick from low and 16 to 31 from high. Putting low first makes it the
            // less significant half of a little-endian pixel, which gives 0xFFRRGGBB. This vector
            // holds pixels 0 to 7 and the next one pixels 8 to 15.
            const U16x16 a = __builtin_shufflevector(low, high, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
            const U16x16 c = __builtin_shufflevector(low, high, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
            std::memcpy(&lo, &a, sizeof lo);
            std::memcpy(&hi, &c, sizeof hi);
        }
        std::memcpy(out + x, &lo, sizeof lo);
        std::memcpy(out + x + 8, &hi, sizeof hi);
    }
    return x;
}

// Builds the shared loop for the baseline instruction set. The loop is forced inline so that its
// body is compiled with the target of the function around it.
template <int Kind>
int ConvertVectorsPlain(uint32_t* out, const uint8_t* in, int w) { return ConvertVectors<Kind>(out, in, w); }
#if defined(__x86_64__)
// May run only on a processor with AVX2; ConvertRow checks the level before it calls this.
template <int Kind>
__attribute__((target("avx2"))) int ConvertVectorsAvx2(uint32_t* out, const uint8_t* in, int w) {
    return ConvertVectors<Kind>(out, in, w);
}
#endif

// Converts w pixels, the bulk in vectors and the remainder one at a time. Both ways must give
// identical results, or the last columns of a row would differ in shade. A width of zero or less
// writes nothing.
template <int Kind>
void ConvertRow(uint32_t* out, const uint8_t* in, int w) {
#if defined(__x86_64__)
    int x = CpuVectorLevel() >= CPUVEC_AVX2 ? ConvertVectorsAvx2<Kind>(out, in, w) : ConvertVectorsPlain<Kind>(out, in, w);
#else
    int x = ConvertVectorsPlain<Kind>(out, in, w);
#endif
    for (; x < w; ++x) {
        if constexpr (Kind == 0) {
            uint32_t v;
            std::memcpy(&v, in + 4 * x, 4);
            out[x] = 0xFF000000u | (v & 0xFFFFFFu);
        } else {
            uint16_t h;
            std::memcpy(&h, in + 2 * x, 2);
            const uint32_t v = h, b = v & 31;
            if constexpr (Kind == 1) {
                const uint32_t r = v >> 11, g = (v >> 5) & 63;
                // For example 0xF81F has red 31, green 0 and blue 31, which gives 0xFFFF00FF.
                out[x] = 0xFF000000u | Widen5(r) << 16 | (g << 2 | g >> 4) << 8 | Widen5(b);
            } else {
                const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31;
                out[x] = 0xFF000000u | Widen5(r) << 16 | Widen5(g) << 8 | Widen5(b);
            }
        }
    }
}

// The handler and the hook are shared by all windows and are plain variables without
// synchronisation.
DisplayCloseHandler g_closeHandler = nullptr;
DisplayPresentHook g_presentHook = nullptr;
void* g_presentContext = nullptr;

}  // namespace

// The QPointer turns null when Qt deletes the widget through its parent. The handle outlives that,
// so functions test the widget as well as the handle, and the handle still has to go through
// DisplayWindowDestroy.
struct DisplayWindow {
    QPointer<GameAreaWidget> widget;
    QRect savedGeometry;
    QSize savedMinimum, savedMaximum;  // the top window's size limits outside full screen
    bool bSaved = false;
};

DisplayWindow* DisplayWindowCreate(QWidget* parent) {
    auto* w = new DisplayWindow;
    w->widget = new GameAreaWidget(parent);
    return w;
}

void DisplayWindowDestroy(DisplayWindow* window) {
    if (!window) return;
    // Deletes nothing when a parent has already destroyed the widget, so it is not freed twice.
    delete window->widget.data();
    delete window;
}

QWidget* DisplayWindowWidget(DisplayWindow* window) { return window ? window->widget.data() : nullptr; }

// The pointer leads into the widget and is valid only as long as the widget lives.
const QImage* DisplayWindowImage(DisplayWindow* window) {
    return window && window->widget ? &window->widget->image : nullptr;
}

void DisplayWindowPresent(DisplayWindow* window, DisplaySurface* surface, const DisplayRect& source) {
    DisplayWindowPresentAt(window, surface, source, 0, 0);
}

void DisplayWindowFill(DisplayWindow* window, uint32_t rgb) {
    if (!window || !window->widget) return;
    window->widget->image.fill(QColor::fromRgb(0xFF000000u | rgb));
    window->widget->update();
    if (g_presentHook) g_presentHook(g_presentContext, window->widget->image);
}

// Clips the size to what is left of the image right of and below the destination corner. A
// negative corner, a missing surface or a surface without bits leaves the image untouched and
// calls no hook.
void DisplayWindowPresentAt(DisplayWindow* window, DisplaySurface* surface, const DisplayRect& source, int nDestX,
                            int nDestY) {
    if (!window || !window->widget || !surface || nDestX < 0 || nDestY < 0) return;
    DisplaySurfaceDesc d;
    if (SurfaceGetDesc(surface, &d) < 0) return;
    const uint8_t* bits = SurfaceBits(surface);
    if (!bits) return;
    QImage& img = window->widget->image;
    // At nDestX 600 a source 100 pixels wide is cut to 40. An empty source gives zero or less, and
    // the loops below then do nothing.
    const int w = std::min<int>(640 - nDestX, source.right - source.left);
    const int h = std::min<int>(480 - nDestY, source.bottom - source.top);
    // Rounds bits up to whole bytes, so 15 and 16 bits both take two bytes and 24 bits take three.
    const uint32_t bpp = (d.pixelFormat.dwBitCount + 7) / 8;
    const DisplayPixelFormat& f = d.pixelFormat;
    const bool plain32 = bpp == 4 && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 && f.dwBBitMask == 0xFF;
    // 16-bit pixels go through two tables, one per byte: every output bit is a copy of one input
    // bit, so the colour of a pixel is the OR of the colours of its two bytes.
    thread_local uint32_t lowTable[256], highTable[256];
    thread_local DisplayPixelFormat tableFormat{};
    const bool is16 = bpp == 2;
    // The tables are kept per thread and rebuilt only when the pixel format differs from that of
    // the last build.
    if (is16 && !(tableFormat == f)) {
        for (uint32_t v = 0; v < 256; ++v) {
            // The opaque alpha is put into the low table alone, which is enough because the two
            // entries are ORed together.
            lowTable[v] = 0xFF000000u | DisplayPixelToRgb32(f, v);
            highTable[v] = DisplayPixelToRgb32(f, v << 8);
        }
        tableFormat = f;
    }
    uchar* outBase = img.bits();  // detaches once, not once a row
    const qsizetype outPitch = img.bytesPerLine();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bits + static_cast<std::size_t>(source.top + y) * d.lPitch +
                             static_cast<std::size_t>(source.left) * bpp;
        // The destination column is added after the cast, so it counts pixels, while the row
        // offset before it counts bytes.
        auto* out = reinterpret_cast<uint32_t*>(outBase + (y + nDestY) * outPitch) + nDestX;
        if (plain32) {
            ConvertRow<0>(out, row, w);
        } else if (is16 && f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x07E0 && f.dwBBitMask == 0x001F) {
            ConvertRow<1>(out, row, w);
        } else if (is16 && f.dwRBitMask == 0x7C00 && f.dwGBitMask == 0x03E0 && f.dwBBitMask == 0x001F) {
            ConvertRow<2>(out, row, w);
        } else if (is16) {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(row);
            const uint32_t* lo = lowTable;
            const uint32_t* hi = highTable;
            for (int x = 0; x < w; ++x) out[x] = lo[in[x] & 0xFF] | hi[in[x] >> 8];
        } else {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = row + static_cast<std::size_t>(x) * bpp;
                // Starting from zero keeps the upper bytes clear when a pixel has fewer than four.
                uint32_t v = 0;
                std::memcpy(&v, p, bpp);
                out[x] = 0xFF000000u | DisplayPixelToRgb32(f, v);
            }
        }
    }
    window->widget->update();
    if (g_presentHook) g_presentHook(g_presentContext, img);
}

// Right and bottom are exclusive, being the origin plus the size. Without a widget the rectangle
// is empty.
DisplayRect DisplayWindowClientRect(DisplayWindow* window) {
    if (!window || !window->widget) return DisplayRect{0, 0, 0, 0};
    QWidget* w = window->widget;
    QPoint o = w->mapToGlobal(QPoint(0, 0));
    return DisplayRect{o.x(), o.y(), o.x() + w->width(), o.y() + w->height()};
}

DisplayRect DisplayFitRect(int width, int height) {
    if (width <= 0 || height <= 0) return DisplayRect{0, 0, 0, 0};
    // scale = min(W / 640, H / 480), in integers: compare W * 480 with H * 640.
    int64_t w, h;
    // The side that limits the scale is filled and the other derived from it. For 1920x1080,
    // 921600 exceeds 691200, so the height rules and the width is 1440; for 1280x1024 the width
    // rules and the height is 960. The products are 64-bit so that large sizes cannot overflow.
    if (static_cast<int64_t>(width) * 480 <= static_cast<int64_t>(height) * 640) {
        w = width;
        h = static_cast<int64_t>(width) * 480 / 640;
    } else {
        h = height;
        w = static_cast<int64_t>(height) * 640 / 480;
    }
    // Half of the spare space goes to each side, so 1920x1080 gives left 240 and right 1680. An
    // odd spare pixel ends up on the right or at the bottom.
    int32_t left = static_cast<int32_t>((width - w) / 2), top = static_cast<int32_t>((height - h) / 2);
    return DisplayRect{left, top, left + static_cast<int32_t>(w), top + static_cast<int32_t>(h)};
}

DisplayRect DisplayWindowTargetRect(DisplayWindow* window) {
    if (!window || !window->widget) return DisplayRect{0, 0, 0, 0};
    return window->widget->Target();
}

void DisplayWindowSetFullscreen(DisplayWindow* window, bool bFullscreen) {
    if (!window || !window->widget) return;
    GameAreaWidget* w = window->widget;
    // Entering twice would otherwise save the full-screen geometry over the window's own.
    if (w->bFullscreen == bFullscreen) return;
    QWidget* top = w->window();
    if (bFullscreen) {
        window->savedGeometry = top->geometry();
        window->savedMinimum = top->minimumSize();
        window->savedMaximum = top->maximumSize();
        window->bSaved = true;
        // The constructor fixed the size at 640x480; with those limits in force the widget could
        // not grow to the screen.
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Set before the window changes size, because the event filter ignores resizes while the
        // flag is off.
        w->bFullscreen = true;
        if (top != w) top->installEventFilter(w);
        // The size limits go and the screen's geometry is taken before the request: without a
        // window manager the request alone leaves the size unchanged, and a geometry set after it
        // would cancel the full-screen state under one.
        top->setMinimumSize(0, 0);
        top->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (QScreen* screen = top->screen()) top->setGeometry(screen->geometry());
        top->showFullScreen();
        // Takes the size the window has now; a size that the window manager sets later arrives
        // through the event filter.
        if (top != w) w->setGeometry(0, 0, top->width(), top->height());
    } else {
        // Cleared before the window shrinks, so that the resizes on the way back no longer stretch
        // the game area.
        w->bFullscreen = false;
        if (top != w) top->removeEventFilter(w);
        top->showNormal();
        w->setFixedSize(640, 480);
        if (window->bSaved) {
            top->setMinimumSize(window->savedMinimum);
            top->setMaximumSize(window->savedMaximum);
            // The geometry comes last, since setting a size limit can itself resize the window.
            top->setGeometry(window->savedGeometry);
        }
    }
    w->update();
}

bool DisplayWindowIsFullscreen(DisplayWindow* window) { return window && window->widget && window->widget->bFullscreen; }

void DisplaySetCloseHandler(DisplayCloseHandler handler) { g_closeHandler = handler; }

void DisplayWindowPostClose(DisplayWindow* window) {
    QWidget* w = window ? window->widget.data() : nullptr;
    QObject* target = w ? static_cast<QObject*>(w) : static_cast<QObject*>(nullptr);
    // The widget is the context of the queued call: if it is destroyed first, Qt drops the call,
    // so the captured pointers are not used after DisplayWindowDestroy. Without a widget nothing
    // is posted.
    auto run = [window, w]() {
        // The handler is looked up when the call runs, so one set after the posting still applies.
        // With none set, the top-level window is closed.
        if (g_closeHandler) g_closeHandler(window);
        else if (w) w->window()->close();
    };
    if (target) QMetaObject::invokeMethod(target, run, Qt::QueuedConnection);
}

void DisplaySetPresentHook(DisplayPresentHook hook, void* context) {
    g_presentHook = hook;
    g_presentContext = context;
}
