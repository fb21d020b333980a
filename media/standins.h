// Movies, reached through stand-ins until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

extern int g_bMoviePlaying;
// Plays a movie; 1 when it started.
int PlayMovie(const void* lpSetting, int bSkippable, int bStretch);
void QuitMovieWorker();
