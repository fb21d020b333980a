// Answers for boxes and dialogs in whole-program test runs, chosen by one environment variable
// (PLAYER_TEST_ANSWERS). Production never sets it.
#pragma once

// Reads the variable; with it set, boxes and the open dialog take their answers from it and write
// what they show to standard error. Its comma-separated items: "yes", "no", "ok" (the next box),
// "cancel" or "open=<host path>" (the next dialog), "depth=<bits>" (the reported desktop depth),
// "log" (every log line copied to standard error in UTF-8), "debugtext" (the debug window's text in
// UTF-8 on standard error when the window is destroyed, between "debug window text:" and
// "end of debug window text" lines).
// 1 when the variable was set.
int InstallTestAnswers();
