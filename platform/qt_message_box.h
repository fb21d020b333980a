// The Qt message box that the shell installs in place of the standard-error default of
// platform/message_box.h: modal, owned by the main window when it exists, icon and buttons by the
// style word.
#pragma once

#include <cstdint>

// Shows the box and answers 1 (OK), 6 (Yes) or 7 (No). Off the main thread or without a Qt
// application it falls back to the standard-error box.
int QtMessageBoxShow(const char* lpText, const char* lpCaption, uint32_t dwStyle);
// Installs QtMessageBoxShow through MessageBoxSetHandler.
void QtMessageBoxInstall();
