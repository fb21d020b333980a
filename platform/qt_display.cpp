#include "platform/qt_display.h"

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
        if (bFullscreen && watched == window() && watched != this && event->type() == QEvent::Resize)
            setGeometry(0, 0, window()->width(), window()->height());
        return QWidget::eventFilter(watched, event);
    }

public:
    DisplayRect Target() const {
        if (!bFullscreen) return DisplayRect{0, 0, 640, 480};
        return DisplayFitRect(width(), height());
    }
};

DisplayCloseHandler g_closeHandler = nullptr;
DisplayPresentHook g_presentHook = nullptr;
void* g_presentContext = nullptr;

}  // namespace

struct DisplayWindow {
    QPointer<GameAreaWidget> widget;
    QRect savedGeometry;
    bool bSaved = false;
};

DisplayWindow* DisplayWindowCreate(QWidget* parent) {
    auto* w = new DisplayWindow;
    w->widget = new GameAreaWidget(parent);
    return w;
}

void DisplayWindowDestroy(DisplayWindow* window) {
    if (!window) return;
    delete window->widget.data();
    delete window;
}

QWidget* DisplayWindowWidget(DisplayWindow* window) { return window ? window->widget.data() : nullptr; }

const QImage* DisplayWindowImage(DisplayWindow* window) {
    return window && window->widget ? &window->widget->image : nullptr;
}

void DisplayWindowPresent(DisplayWindow* window, DisplaySurface* surface, const DisplayRect& source) {
    if (!window || !window->widget || !surface) return;
    DisplaySurfaceDesc d;
    if (SurfaceGetDesc(surface, &d) < 0) return;
    const uint8_t* bits = SurfaceBits(surface);
    if (!bits) return;
    QImage& img = window->widget->image;
    const int w = std::min<int>(640, source.right - source.left);
    const int h = std::min<int>(480, source.bottom - source.top);
    const uint32_t bpp = (d.pixelFormat.dwBitCount + 7) / 8;
    const DisplayPixelFormat& f = d.pixelFormat;
    const bool plain32 = bpp == 4 && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 && f.dwBBitMask == 0xFF;
    // 16-bit pixels go through two tables, one per byte: every output bit is a copy of one input
    // bit, so the colour of a pixel is the OR of the colours of its two bytes.
    thread_local uint32_t lowTable[256], highTable[256];
    thread_local DisplayPixelFormat tableFormat{};
    const bool is16 = bpp == 2;
    if (is16 && !(tableFormat == f)) {
        for (uint32_t v = 0; v < 256; ++v) {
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
        auto* out = reinterpret_cast<uint32_t*>(outBase + y * outPitch);
        if (plain32) {
            const uint32_t* in = reinterpret_cast<const uint32_t*>(row);
            for (int x = 0; x < w; ++x) out[x] = 0xFF000000u | (in[x] & 0xFFFFFFu);
        } else if (is16 && f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x07E0 && f.dwBBitMask == 0x001F) {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(row);
            for (int x = 0; x < w; ++x) {
                const uint32_t v = in[x], r = v >> 11, g = (v >> 5) & 63, b = v & 31;
                out[x] = 0xFF000000u | (r << 19 | (r >> 2) << 16) | (g << 10 | (g >> 4) << 8) | (b << 3 | b >> 2);
            }
        } else if (is16 && f.dwRBitMask == 0x7C00 && f.dwGBitMask == 0x03E0 && f.dwBBitMask == 0x001F) {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(row);
            for (int x = 0; x < w; ++x) {
                const uint32_t v = in[x], r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                out[x] = 0xFF000000u | (r << 19 | (r >> 2) << 16) | (g << 11 | (g >> 2) << 8) | (b << 3 | b >> 2);
            }
        } else if (is16) {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(row);
            const uint32_t* lo = lowTable;
            const uint32_t* hi = highTable;
            for (int x = 0; x < w; ++x) out[x] = lo[in[x] & 0xFF] | hi[in[x] >> 8];
        } else {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = row + static_cast<std::size_t>(x) * bpp;
                uint32_t v = 0;
                std::memcpy(&v, p, bpp);
                out[x] = 0xFF000000u | DisplayPixelToRgb32(f, v);
            }
        }
    }
    window->widget->update();
    if (g_presentHook) g_presentHook(g_presentContext, img);
}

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
    if (static_cast<int64_t>(width) * 480 <= static_cast<int64_t>(height) * 640) {
        w = width;
        h = static_cast<int64_t>(width) * 480 / 640;
    } else {
        h = height;
        w = static_cast<int64_t>(height) * 640 / 480;
    }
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
    if (w->bFullscreen == bFullscreen) return;
    QWidget* top = w->window();
    if (bFullscreen) {
        window->savedGeometry = top->geometry();
        window->bSaved = true;
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->bFullscreen = true;
        if (top != w) top->installEventFilter(w);
        top->showFullScreen();
        // Without a window manager the request alone leaves the size unchanged.
        if (QScreen* screen = top->screen()) top->setGeometry(screen->geometry());
        if (top != w) w->setGeometry(0, 0, top->width(), top->height());
    } else {
        w->bFullscreen = false;
        if (top != w) top->removeEventFilter(w);
        top->showNormal();
        w->setFixedSize(640, 480);
        if (window->bSaved) top->setGeometry(window->savedGeometry);
    }
    w->update();
}

bool DisplayWindowIsFullscreen(DisplayWindow* window) { return window && window->widget && window->widget->bFullscreen; }

void DisplaySetCloseHandler(DisplayCloseHandler handler) { g_closeHandler = handler; }

void DisplayWindowPostClose(DisplayWindow* window) {
    QWidget* w = window ? window->widget.data() : nullptr;
    QObject* target = w ? static_cast<QObject*>(w) : static_cast<QObject*>(nullptr);
    auto run = [window, w]() {
        if (g_closeHandler) g_closeHandler(window);
        else if (w) w->window()->close();
    };
    if (target) QMetaObject::invokeMethod(target, run, Qt::QueuedConnection);
}

void DisplaySetPresentHook(DisplayPresentHook hook, void* context) {
    g_presentHook = hook;
    g_presentContext = context;
}
