// What the menus tell the main window about their loop: a popup shown or hidden, an item chosen.
// Internal to the window layer.
#pragma once

#include <cstdint>

enum MenuEventKind { MENUEVENT_SHOW, MENUEVENT_HIDE, MENUEVENT_CHOSEN };
using MenuEventSink = void (*)(MenuEventKind kind, uint32_t dwId);
void MenuSetEventSink(MenuEventSink lpfnSink);

class QMenuBar;
// The Qt menu bar of a menu id, or NULL.
QMenuBar* MenuGetBar(uint32_t hMenu);
