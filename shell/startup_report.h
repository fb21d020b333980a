// The start-up report of a test play: the log lines written from the opening of the log until the
// debug window exists, kept so that the window shows them first.
#pragma once

#include <string>
#include <vector>

// Starts keeping the lines that reach the log (on top of the sink installed before).
void StartupReportBegin();
// Stops keeping them; the kept lines stay for the debug window.
void StartupReportEnd();
// The kept lines (empty outside a test play).
const std::vector<std::string>& GetStartupReport();
// Frees the kept lines (the debug window has taken them).
void FreeStartupReport();
