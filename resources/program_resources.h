// The program's own menu and window icon, by resource number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window.h"
#include "platform/window_menu.h"

inline constexpr uint32_t IDR_MAINMENU = 101;
inline constexpr uint32_t IDI_MAINICON = 102;

// The template of a menu resource, or NULL (with *lpCount 0) when there is none of that number.
const MenuTemplateItem* GetMenuTemplate(uint32_t dwId, size_t* lpCount);
// Builds the menu bar of a menu resource; 0 when there is none or no Qt application exists.
MenuId LoadMenuResource(uint32_t dwId);
// The pixels of an icon resource (ARGB, valid for the run); 0 when there is none of that number.
int GetIconResource(uint32_t dwId, WindowIconImage* lpIcon);
// The bytes of a "BINARY" resource (valid for the run) and their length; NULL when there is none.
const uint8_t* GetBinaryResource(uint32_t dwId, uint32_t* lpdwSize);

// Built-in data by type and number; type names compare without regard to case.
struct ProgramResource {
    const char* lpType;
    uint32_t dwId;
    const uint8_t* lpData;
    uint32_t dwSize;
};
// The data of a resource, or NULL (with *lpSize 0) when there is none.
const uint8_t* FindProgramResource(const char* lpType, uint32_t dwId, uint32_t* lpSize);
// Tests replace the lookup (NULL restores it); returns the previous replacement.
using PROGRAMRESOURCEPROC = const uint8_t* (*)(const char* lpType, uint32_t dwId, uint32_t* lpSize);
PROGRAMRESOURCEPROC SetProgramResourceProc(PROGRAMRESOURCEPROC lpfnProc);
