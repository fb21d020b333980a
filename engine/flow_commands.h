// The interpreter's own commands: waits and timers, the clock step, character state, game control,
// the command schedule, cursor rows, frame toggles, the face picture, movies and picture preloads.
#pragma once

#include <cstdint>

struct ACTTIMER;
struct LOADREF;
struct LOADDONE;

// The timer action with the number, created (reset time 0) when missing; NULL when the pool is full.
ACTTIMER* GetTimerAction(uint32_t dwTimer);
// Milliseconds since the timer's last reset (u32 arithmetic, handed on as i32).
int32_t GetTimerElapsed(uint32_t dwTimer);
// The counter operations' form: 1 and the elapsed time, 0 when no timer can be had.
int GetTimerElapsedOperand(uint32_t dwTimer, int32_t* lpElapsed);

// After an event moved the clock: the characters' periodic update, the weather window and the
// background's time and weather variant follow today.
void RefreshClock();

// A loader request from a preload or unload command (u32 flags at 4, reference at 8). With flag
// bit 0 the task waits for the completion; a waiting request that is refused goes again without one.
using LOADREQUESTFN = int (*)(const LOADREF* lpRef, uint32_t dwFlags, LOADDONE* lpDone);
int RequestLoadCommand(const uint8_t* lpCommand, LOADREQUESTFN lpfnRequest);

// Plays the movie file of a file-name number; 1 while it plays. A name that does not resolve inside
// the game folder plays nothing.
int PlayMovieFile(uint32_t dwNumber, int bSkippable, int bStretch);
