// The game area: a widget that shows the presented back buffer, 1:1 in a window and scaled with the
// aspect kept in full screen, with black around it.
#pragma once

#include <cstdint>

#include "platform/display_device.h"

class QWidget;
class QImage;

struct DisplayWindow;

// Makes the game-area widget (640x480) with an optional parent; the main window embeds it.
DisplayWindow* DisplayWindowCreate(QWidget* parent);
void DisplayWindowDestroy(DisplayWindow* window);
QWidget* DisplayWindowWidget(DisplayWindow* window);

// Converts the source rectangle of the surface into the window's 640x480 image and repaints. The
// surface is not changed. Main thread only.
void DisplayWindowPresent(DisplayWindow* window, DisplaySurface* surface, const DisplayRect& source);
// The same into the image at a destination corner; the rest of the image stays as it was.
void DisplayWindowPresentAt(DisplayWindow* window, DisplaySurface* surface, const DisplayRect& source, int nDestX,
                            int nDestY);
// Fills the whole image with a colour (0x00RRGGBB) and repaints.
void DisplayWindowFill(DisplayWindow* window, uint32_t rgb);
// The last presented image (RGB32, 640x480).
const QImage* DisplayWindowImage(DisplayWindow* window);

// The client area in screen coordinates (the widget's rectangle).
DisplayRect DisplayWindowClientRect(DisplayWindow* window);

// Full screen on or off; the window geometry is saved on the way in and restored on return.
void DisplayWindowSetFullscreen(DisplayWindow* window, bool bFullscreen);
bool DisplayWindowIsFullscreen(DisplayWindow* window);
// The rectangle the image fills inside a widget of the given size in full screen: the largest
// centred 4:3 rectangle.
DisplayRect DisplayFitRect(int width, int height);
// The rectangle the image occupies in the widget now (for the mouse mapping).
DisplayRect DisplayWindowTargetRect(DisplayWindow* window);

// Posts a close request through the event queue: the handler runs later, never inside the caller.
using DisplayCloseHandler = void (*)(DisplayWindow* window);
void DisplaySetCloseHandler(DisplayCloseHandler handler);
void DisplayWindowPostClose(DisplayWindow* window);

// Called with every presented image (tests).
using DisplayPresentHook = void (*)(void* context, const QImage& image);
void DisplaySetPresentHook(DisplayPresentHook hook, void* context);
