// The text-skip switch of the presentation.
#pragma once

// The text-skip switch (F3).
extern int g_bTextSkip;
