/*
 * Forwards engine calls for input, screens, actions, the cursor, menus, logging and text input
 * through one shared table of function pointers. The table starts out all null and is filled by
 * SetEngineHooks. Each wrapper tests its own pointer at every call, so a partly filled table
 * works: a missing hook does nothing, and the wrappers that return a value answer 0.
 */
#include "engine/engine_hooks.h"

ENGINEHOOKS g_EngineHooks{};

// Replaces the whole table, so a hook left null in the argument is switched off, not kept. The
// returned copy lets a caller restore the former hooks later.
ENGINEHOOKS SetEngineHooks(const ENGINEHOOKS& hooks) {
    ENGINEHOOKS previous = g_EngineHooks;
    g_EngineHooks = hooks;
    return previous;
}

uint32_t EngineUpdateInput() { return g_EngineHooks.lpfnUpdateInput ? g_EngineHooks.lpfnUpdateInput() : 0; }
uint32_t EngineIsKeyPressed(uint32_t dwSlot) {
    return g_EngineHooks.lpfnIsKeyPressed ? g_EngineHooks.lpfnIsKeyPressed(dwSlot) : 0;
}
void EngineSetTextSkip(int bOn) {
    if (g_EngineHooks.lpfnSetTextSkip) g_EngineHooks.lpfnSetTextSkip(bOn);
}
void EngineOnBufferingDataFree(int a, int b) {
    if (g_EngineHooks.lpfnOnBufferingDataFree) g_EngineHooks.lpfnOnBufferingDataFree(a, b);
}
void EngineChangeScrn(uint32_t dwScrn) {
    if (g_EngineHooks.lpfnChangeScrn) g_EngineHooks.lpfnChangeScrn(dwScrn);
}
void EngineSetupScrnActions(uint32_t dwScrn) {
    if (g_EngineHooks.lpfnSetupScrnActions) g_EngineHooks.lpfnSetupScrnActions(dwScrn);
}
// An answer of 0 can come from the hook or from its absence; callers cannot tell the two apart.
uint32_t EngineGetCurrentScrn() { return g_EngineHooks.lpfnGetCurrentScrn ? g_EngineHooks.lpfnGetCurrentScrn() : 0; }
void EngineDeleteAllActions() {
    if (g_EngineHooks.lpfnDeleteAllActions) g_EngineHooks.lpfnDeleteAllActions();
}
void EngineInitCursor(int nKind) {
    if (g_EngineHooks.lpfnInitCursor) g_EngineHooks.lpfnInitCursor(nKind);
}
void EngineUpdateBackgroundTimeWeather() {
    if (g_EngineHooks.lpfnUpdateBackgroundTimeWeather) g_EngineHooks.lpfnUpdateBackgroundTimeWeather();
}
void EngineUpdateMenusIfWindowed() {
    if (g_EngineHooks.lpfnUpdateMenusIfWindowed) g_EngineHooks.lpfnUpdateMenusIfWindowed();
}
void EngineLogEventCommand(const uint8_t* lpCommand, uint32_t dwLength) {
    if (g_EngineHooks.lpfnLogEventCommand) g_EngineHooks.lpfnLogEventCommand(lpCommand, dwLength);
}
void EngineBeginTextInput(int bEnable, uint8_t byMode) {
    if (g_EngineHooks.lpfnBeginTextInput) g_EngineHooks.lpfnBeginTextInput(bEnable, byMode);
}
void EngineEndTextInput() {
    if (g_EngineHooks.lpfnEndTextInput) g_EngineHooks.lpfnEndTextInput();
}
void EngineLimitDebugWindowText() {
    if (g_EngineHooks.lpfnLimitDebugWindowText) g_EngineHooks.lpfnLimitDebugWindowText();
}
