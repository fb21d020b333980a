/*
 * Defines the shared text-skip switch, which starts at 0.
 */
#include "presentation/standins.h"

int g_bTextSkip = 0;
