// Movies, reached through stand-ins until they are built (see foundation/standins.h).
#pragma once

#include <cstdint>

extern int g_bMoviePlaying;
// Plays the movie file at the path; 1 while it plays.
int PlayMovie(const char* lpszPath, int bSkippable, int bStretch);
void QuitMovieWorker();
