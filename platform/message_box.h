// Message boxes: one call with code-page-936 text and caption, the style word and the answer.
//
// The default writes caption and text in UTF-8 to standard error and answers at once, so that no
// headless run blocks; the shell installs its own box, owned by the main window while there is one.
// Boxes are shown on the main thread only.
#pragma once

#include <cstdint>

// Style word: icon in bits 4-7, buttons in bits 0-3.
constexpr uint32_t MSGBOX_OK = 0x00;
constexpr uint32_t MSGBOX_YESNO = 0x04;
constexpr uint32_t MSGBOX_BUTTONMASK = 0x0F;
constexpr uint32_t MSGBOX_ICONSTOP = 0x10;
constexpr uint32_t MSGBOX_ICONEXCLAMATION = 0x30;
constexpr uint32_t MSGBOX_ICONMASK = 0xF0;

// Answers (button codes); 0 when no box could be shown.
constexpr int MSGBOX_ANSWER_NONE = 0;
constexpr int MSGBOX_ANSWER_OK = 1;
constexpr int MSGBOX_ANSWER_YES = 6;
constexpr int MSGBOX_ANSWER_NO = 7;

// Shows a box and returns the button pressed. NULL texts count as empty.
int MessageBoxShow(const char* lpText, const char* lpCaption, uint32_t dwStyle);

// Replaces the box; returns the previous handler. NULL restores the standard-error default.
using MessageBoxHandler = int (*)(const char* lpText, const char* lpCaption, uint32_t dwStyle);
MessageBoxHandler MessageBoxSetHandler(MessageBoxHandler lpfnHandler);

// The standard-error default: writes the box and answers OK (No for a Yes/No box).
int MessageBoxWriteToStderr(const char* lpText, const char* lpCaption, uint32_t dwStyle);
