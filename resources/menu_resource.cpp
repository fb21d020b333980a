#include "resources/menu_resource.h"

#include "foundation/cp936.h"

namespace {

const char* const kGame = "游戏(&G)"_cp936;
const char* const kSave = "  储存\tF5"_cp936;
const char* const kLoad = "  读取\tF6"_cp936;
const char* const kExit = "  结束程式\tF12"_cp936;
const char* const kView = "显示(&V)"_cp936;
const char* const kFull = "  全萤幕\tF2"_cp936;
const char* const kSkip = "  略过文字\tF3"_cp936;
const char* const kSound = "声音(&S)"_cp936;
const char* const kMute = "  静音\tF8"_cp936;
const char* const kCdRom = "  CD-ROM 光碟机"_cp936;
const char* const kStandard = "  标准"_cp936;
const char* const kDebug = "除错(&D)"_cp936;
const char* const kDebugWindow = "显示讯息视窗\tF9"_cp936;

const MenuTemplateItem kMenu101[] = {
    {MENUITEM_POPUP, 0, kGame},
    {MENUITEM_GRAYED, 57603, kSave},
    {MENUITEM_GRAYED, 40046, kLoad},
    {MENUITEM_SEPARATOR, 0, ""},
    {MENUITEM_END, 40006, kExit},
    {MENUITEM_POPUP, 0, kView},
    {0, 40007, kFull},
    {MENUITEM_SEPARATOR, 0, ""},
    {MENUITEM_END, 40044, kSkip},
    {MENUITEM_POPUP, 0, kSound},
    {0, 40015, kMute},
    {MENUITEM_POPUP | MENUITEM_END, 0, kCdRom},
    {MENUITEM_END, 40017, kStandard},
    {MENUITEM_POPUP | MENUITEM_END, 0, kDebug},
    {MENUITEM_END, 40014, kDebugWindow},
};

}  // namespace

const MenuTemplateItem* GetMenu101Template(size_t* lpnCount) {
    *lpnCount = sizeof kMenu101 / sizeof kMenu101[0];
    return kMenu101;
}
