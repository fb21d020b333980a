/*
 * Keeps one pointer to the table of callbacks in force, starting at a constant default table, and
 * lets a caller swap it and put the old one back.
 */
#include "display/render_hooks.h"

#include "foundation/error_report.h"

namespace {

uint32_t g_dwExitRequest = 0;

uint32_t DefaultAppExit(int32_t) { return ++g_dwExitRequest; }
// Joins the two requests with a bitwise OR, so a nonzero value from either source reports an exit.
uint32_t DefaultGetAppExit() { return g_dwExitRequest | GetFoundationExitRequest(); }
int NoSlot(const PICTURE_SLOT*, SLOTSURFACES*) { return 0; }
int NoFont(uint32_t, FONTROWINFO*) { return 0; }

const RENDERHOOKS kDefaults = {DefaultAppExit, DefaultGetAppExit, NoSlot, NoFont, Dxg_DrawTextMulti};
const RENDERHOOKS* g_lpHooks = &kDefaults;

}  // namespace

const RENDERHOOKS& GetRenderHooks() { return *g_lpHooks; }
const RENDERHOOKS& GetDefaultRenderHooks() { return kDefaults; }
const RENDERHOOKS* SetRenderHooks(const RENDERHOOKS* lpHooks) {
    const RENDERHOOKS* prev = g_lpHooks;
    g_lpHooks = lpHooks ? lpHooks : &kDefaults;
    return prev;
}
uint32_t GetRenderExitRequest() { return g_dwExitRequest; }
void ResetRenderExitRequest() { g_dwExitRequest = 0; }
