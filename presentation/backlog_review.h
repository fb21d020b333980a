// The backlog review: earlier message pages shown again while the message window's buttons stay
// usable, and the widget refresh of the text description display.
#pragma once

#include <cstddef>
#include <cstdint>

#include "presentation/action.h"

#pragma pack(push, 1)
struct ACTBACKLOG {
    uint8_t abyHead[12];
    int32_t nNewest;   // 12: the backlog position when the review opened
    int32_t nShown;    // 16
    uint8_t byClosing;  // 20: set by the buttons; the task state then ends the review
    uint8_t abyRest[319];
};
static_assert(sizeof(ACTBACKLOG) == ACTION_SIZE && offsetof(ACTBACKLOG, nNewest) == 12 &&
              offsetof(ACTBACKLOG, nShown) == 16 && offsetof(ACTBACKLOG, byClosing) == 20);
#pragma pack(pop)

// The message-window widgets' group and the name plate's kind.
inline constexpr uint16_t BACKLOG_WIDGET_GROUP = 5;
inline constexpr uint8_t WIDGET_KIND_NAMEPLATE = 2;

void ActBacklog(ACTWALK* lpWalk);
void ActWidgetRefresh(ACTWALK* lpWalk);
