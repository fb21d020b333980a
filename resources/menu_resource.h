// Menu 101 of the main window, as a template of items (texts in code page 936).
#pragma once

#include <cstddef>

#include "platform/window_menu.h"

const MenuTemplateItem* GetMenu101Template(size_t* lpnCount);
