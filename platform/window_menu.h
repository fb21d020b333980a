// Menus of the main window: a menu bar of popups, built from a template of items.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// A menu bar or a popup is an id: 0 is none.
using MenuId = uint32_t;

// One entry of a menu template: popups open with MENUITEM_POPUP and close with the entry that carries
// MENUITEM_END (the last entry of a level). Texts are CP936; "&" marks the mnemonic and the text after
// "\t" is shown as the shortcut text (not bound to a key).
struct MenuTemplateItem {
    uint32_t dwFlags;
    uint32_t dwId;
    const char* lpszText;
};
inline constexpr uint32_t MENUITEM_GRAYED = 0x0001;
inline constexpr uint32_t MENUITEM_CHECKED = 0x0008;
inline constexpr uint32_t MENUITEM_POPUP = 0x0010;
inline constexpr uint32_t MENUITEM_END = 0x0080;
inline constexpr uint32_t MENUITEM_SEPARATOR = 0x0800;

// Builds a menu bar from the template; 0 when it is malformed or no Qt application exists.
MenuId MenuCreateFromTemplate(const MenuTemplateItem* lpItems, size_t nCount);
// Destroys a menu bar (detached from its window first).
void MenuDestroy(MenuId hMenu);
// 1 while the id names a menu bar or popup.
int MenuExists(MenuId hMenu);

// Top-level popups by position.
int MenuGetItemCount(MenuId hMenu);
MenuId MenuGetSubMenu(MenuId hMenu, int nPos);
int MenuEnableByPosition(MenuId hMenu, int nPos, int bEnable);
int MenuIsEnabledByPosition(MenuId hMenu, int nPos);
int MenuDeleteByPosition(MenuId hMenu, int nPos);

// Items by id, searched through every popup of the menu.
int MenuEnableItem(MenuId hMenu, uint32_t dwId, int bEnable);
int MenuCheckItem(MenuId hMenu, uint32_t dwId, int bCheck);
int MenuIsItemEnabled(MenuId hMenu, uint32_t dwId);  // -1 when there is no such item
int MenuIsItemChecked(MenuId hMenu, uint32_t dwId);  // -1 when there is no such item
// Sets the CP936 text (with the same "&" and "\t" rules).
int MenuSetItemText(MenuId hMenu, uint32_t dwId, const char* lpszText);
// The shown text of an item back as CP936 ("\t" and the shortcut text included).
int MenuGetItemText(MenuId hMenu, uint32_t dwId, char* lpBuffer, size_t nSize);

// Popup contents: remove every entry; append a radio item (checkable, exclusive within the popup).
int MenuRemoveAll(MenuId hPopup);
int MenuAppendRadioItem(MenuId hPopup, uint32_t dwId, const char* lpszText);
