// Widgets of a screen composition: parameter values and names with their labels, the name plate,
// the message-window buttons, the calendar and clock cells and the profile character.
#pragma once

#include <cstdint>

struct ACTWALK;
struct ACTWIDGET;
struct PARAMREF;
struct PARAMDEF;

void ActWidget(ACTWALK* lpWalk);
// Marks the widget of the group under the mouse: 0 none, 1 hovered, 2 clicked.
int HitTestWidgetActions(uint16_t wGroup);
// 1 when the group's widgets are not drawn now.
int IsWidgetSuppressed(uint16_t wGroup);
void DrawParamWidget(ACTWIDGET* lpWidget, const PARAMREF* lpRef, const PARAMDEF* lpDef);
// Draws a message-window button and consumes its hover byte: 1 when it was clicked.
int DrawButton(ACTWIDGET* lpWidget, int bEnabled);
// Decimal digits of the larger magnitude of the range, plus one sign cell when either is negative
// (*lpbSign then 1).
uint32_t CountNumberDigits(int32_t nMax, int32_t nMin, int* lpbSign);
