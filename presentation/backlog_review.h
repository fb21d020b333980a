// The backlog review: earlier message pages shown again while the message window's buttons stay
// usable, and the widget refresh of the text description display.
#pragma once

#include <cstddef>
#include <cstdint>

#include "presentation/action.h"

// The review's work is ACTBACKLOG (presentation/action.h): newest page, shown page, closing byte.
static_assert(offsetof(ACTBACKLOG, nNewest) == 12);

// The message-window widgets' group and the name plate's kind.
inline constexpr uint16_t BACKLOG_WIDGET_GROUP = 5;
inline constexpr uint8_t WIDGET_KIND_NAMEPLATE = 2;

void ActBacklog(ACTWALK* lpWalk);
void ActWidgetRefresh(ACTWALK* lpWalk);
