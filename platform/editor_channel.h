// The channel to the editor that started a test play: a Unix-domain stream socket named by the
// environment variable MIVRA2_EDITOR_SOCKET. Notifications are single lines "<message> <wParam>
// <lParam>\n", written without blocking and without SIGPIPE; nothing is ever read.
#pragma once

#include <cstdint>

// Connects; 1 when connected. None when the variable is unset or empty, too long for a socket address,
// or the connection is refused.
int EditorChannelConnect();
int EditorChannelIsConnected();
// Writes one line; 1 when the whole line was written. A failed or short write is dropped.
int EditorChannelPost(uint32_t uMsg, uint64_t wParam, int64_t lParam);
void EditorChannelClose();
