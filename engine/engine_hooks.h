// Calls from the engine into the input, presentation, screen and shell work. Until the shell
// installs a member, its call does nothing and a query answers 0 (no key pressed, composition 0).
#pragma once

#include <cstdint>

struct ENGINEHOOKS {
    uint32_t (*lpfnUpdateInput)();                           // UpdateInput
    uint32_t (*lpfnIsKeyPressed)(uint32_t dwSlot);           // IsKeyPressed
    void (*lpfnSetTextSkip)(int bOn);                        // g_bTextSkip
    void (*lpfnOnBufferingDataFree)(int a, int b);           // OnBufferingDataFree
    void (*lpfnChangeScrn)(uint32_t dwScrn);                 // ChangeScrn
    void (*lpfnSetupScrnActions)(uint32_t dwScrn);           // SetupScrnActions
    uint32_t (*lpfnGetCurrentScrn)();                        // GetCurrentScrn
    void (*lpfnDeleteAllActions)();                          // DeleteAllActions
    void (*lpfnInitCursor)(int nKind);                       // InitCursor
    void (*lpfnUpdateBackgroundTimeWeather)();               // UpdateBackgroundTimeWeather
    void (*lpfnUpdateMenusIfWindowed)();                     // UpdateMenusIfWindowed
    void (*lpfnLogEventCommand)(const uint8_t* lpCommand, uint32_t dwLength);  // LogEventCommand
    void (*lpfnBeginTextInput)(int bEnable, uint8_t byMode);  // BeginTextInput
    void (*lpfnEndTextInput)();                              // EndTextInput
    void (*lpfnLimitDebugWindowText)();                      // LimitDebugWindowText
};

extern ENGINEHOOKS g_EngineHooks;
// Installs the hooks; returns the previous set.
ENGINEHOOKS SetEngineHooks(const ENGINEHOOKS& hooks);

uint32_t EngineUpdateInput();
uint32_t EngineIsKeyPressed(uint32_t dwSlot);
void EngineSetTextSkip(int bOn);
void EngineOnBufferingDataFree(int a, int b);
void EngineChangeScrn(uint32_t dwScrn);
void EngineSetupScrnActions(uint32_t dwScrn);
uint32_t EngineGetCurrentScrn();
void EngineDeleteAllActions();
void EngineInitCursor(int nKind);
void EngineUpdateBackgroundTimeWeather();
void EngineUpdateMenusIfWindowed();
void EngineLogEventCommand(const uint8_t* lpCommand, uint32_t dwLength);
void EngineBeginTextInput(int bEnable, uint8_t byMode);
void EngineEndTextInput();
void EngineLimitDebugWindowText();
