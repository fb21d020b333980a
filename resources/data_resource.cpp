// Built-in data resources: the icon sheets of the message text.
#include "platform/cp936_text.h"
#include "resources/program_resources.h"

namespace {

#include "icon_sheets.inc"

// NULL here means the built-in table answers.
PROGRAMRESOURCEPROC g_lpfnProc = nullptr;

}  // namespace

PROGRAMRESOURCEPROC SetProgramResourceProc(PROGRAMRESOURCEPROC lpfnProc) {
    PROGRAMRESOURCEPROC previous = g_lpfnProc;
    g_lpfnProc = lpfnProc;
    return previous;
}

const uint8_t* FindProgramResource(const char* lpType, uint32_t dwId, uint32_t* lpSize) {
    // A replacement takes over the whole look-up, including the writing of *lpSize; a NULL from it
    // is final, and the table is not tried afterwards.
    if (g_lpfnProc != nullptr) return g_lpfnProc(lpType, dwId, lpSize);
    *lpSize = 0;
    if (lpType == nullptr) return nullptr;
    for (const ProgramResource& r : kIconSheets) {
        // Number and type must both match.
        if (r.dwId == dwId && Cp936EqualNoCase(r.lpType, lpType)) {
            *lpSize = r.dwSize;
            return r.lpData;
        }
    }
    return nullptr;
}
