// Menu 101: the game, display, sound and debug popups of the main window.
#include "foundation/cp936.h"
#include "resources/program_resources.h"

namespace {

// The list is flat: a popup entry is followed by its own items, and MENUITEM_END marks the last
// item of a level. "CD-ROM" carries both flags because it is a popup and also the last item of the
// sound popup; "标准" then closes it. An item added after an END entry needs the flag moved to it.
const MenuTemplateItem kMainMenu[] = {
    {MENUITEM_POPUP, 0, "游戏(&G)"_cp936},
    {MENUITEM_GRAYED, 57603, "  储存\tF5"_cp936},
    {MENUITEM_GRAYED, 40046, "  读取\tF6"_cp936},
    {MENUITEM_SEPARATOR, 0, ""},
    {MENUITEM_END, 40006, "  结束程式\tF12"_cp936},
    {MENUITEM_POPUP, 0, "显示(&V)"_cp936},
    {0, 40007, "  全萤幕\tF2"_cp936},
    {MENUITEM_SEPARATOR, 0, ""},
    {MENUITEM_END, 40044, "  略过文字\tF3"_cp936},
    {MENUITEM_POPUP, 0, "声音(&S)"_cp936},
    {0, 40015, "  静音\tF8"_cp936},
    {MENUITEM_POPUP | MENUITEM_END, 0, "  CD-ROM 光碟机"_cp936},
    {MENUITEM_END, 40017, "  标准"_cp936},
    {MENUITEM_POPUP | MENUITEM_END, 0, "除错(&D)"_cp936},
    {MENUITEM_END, 40014, "显示讯息视窗\tF9"_cp936},
};

}  // namespace

const MenuTemplateItem* GetMenuTemplate(uint32_t dwId, size_t* lpCount) {
    if (dwId == IDR_MAINMENU) {
        if (lpCount) *lpCount = sizeof kMainMenu / sizeof kMainMenu[0];
        return kMainMenu;
    }
    if (lpCount) *lpCount = 0;
    return nullptr;
}

MenuId LoadMenuResource(uint32_t dwId) {
    // GetMenuTemplate sets n on both paths.
    size_t n = 0;
    const MenuTemplateItem* items = GetMenuTemplate(dwId, &n);
    return items ? MenuCreateFromTemplate(items, n) : 0;
}
