/*
 * Routes both movie calls to StandInCalled; PlayMovie returns 0, meaning nothing plays.
 */
#include "media/standins.h"

#include "foundation/standins.h"

int g_bMoviePlaying = 0;

int PlayMovie(const char*, int, int) {
    StandInCalled("movies", "PlayMovie");
    return 0;
}
void QuitMovieWorker() { StandInCalled("movies", "QuitMovieWorker"); }
