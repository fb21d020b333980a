/*
 * Builds Qt menu bars from a flat template and lets callers work on them through numeric ids
 * instead of pointers. A shared table maps each bar and popup id to its widget, and an entry
 * leaves the table when Qt destroys that widget. Entries are reached either by position in one
 * menu or by the item id stored in their action. Qt's signals flow the other way, through one sink
 * that hears of popups opening, closing and items being chosen.
 */
#include "platform/window_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <cstring>
#include <unordered_map>

#include "platform/text_encoding.h"
#include "platform/window_menu_events.h"
#include "platform/window_text.h"

namespace {

std::unordered_map<MenuId, QPointer<QWidget>> g_Menus;
MenuId g_NextMenu = 1;
MenuEventSink g_lpfnSink = nullptr;

// Without a sink the event is dropped, so menus can be built and changed before one is set.
void Notify(MenuEventKind kind, uint32_t id) {
    if (g_lpfnSink) g_lpfnSink(kind, id);
}

QString Text(const char* cp936) { return QString::fromUtf8(Cp936ToUtf8Replacing(cp936 ? cp936 : "")); }

// Ids count up from 1, which keeps 0 free for "none". The destroyed signal drops the entry however
// the widget dies, also when a parent takes it along, so no caller has to unregister.
MenuId Register(QWidget* w) {
    MenuId id = g_NextMenu++;
    g_Menus[id] = w;
    QObject::connect(w, &QObject::destroyed, [id]() { g_Menus.erase(id); });
    return id;
}

QWidget* Find(MenuId id) {
    auto it = g_Menus.find(id);
    return it == g_Menus.end() ? nullptr : it->second.data();
}

// The parent owns the popup. The new id is not returned because MenuGetSubMenu finds it again by
// scanning the table.
QMenu* NewPopup(const char* text, QWidget* parent) {
    auto* m = new QMenu(Text(text), parent);
    QObject::connect(m, &QMenu::aboutToShow, []() { Notify(MENUEVENT_SHOW, 0); });
    QObject::connect(m, &QMenu::aboutToHide, []() { Notify(MENUEVENT_HIDE, 0); });
    Register(m);
    return m;
}

QAction* NewItem(QMenu* parent, uint32_t id, const char* text) {
    QAction* a = parent->addAction(Text(text));
    // The id is kept twice: in the action's data for FindItemIn, and in the lambda below for the
    // sink.
    a->setData(static_cast<uint>(id));
    QObject::connect(a, &QAction::triggered, [id]() { Notify(MENUEVENT_CHOSEN, id); });
    return a;
}

// One level of the template: entries until the one marked as the level's end.
bool ParseLevel(const MenuTemplateItem* items, size_t n, size_t* i, QMenuBar* bar, QMenu* menu, int depth) {
    if (depth > 8) return false;
    while (*i < n) {
        // The index is shared by all levels, so a nested call consumes the popup's entries and
        // this level resumes behind them. With File (POPUP and END), Open, Quit (END), the bar
        // reads entry 0, the nested call reads 1 and 2, and the index ends at 3.
        const MenuTemplateItem& it = items[(*i)++];
        const bool last = (it.dwFlags & MENUITEM_END) != 0;
        if (it.dwFlags & MENUITEM_POPUP) {
            QMenu* sub = NewPopup(it.lpszText, bar ? static_cast<QWidget*>(bar) : menu);
            if (bar) bar->addMenu(sub);
            else menu->addMenu(sub);
            if (it.dwFlags & MENUITEM_GRAYED) sub->menuAction()->setEnabled(false);
            if (!ParseLevel(items, n, i, nullptr, sub, depth + 1)) return false;
        } else if (!menu) {
            return false;  // the bar holds popups only
        } else if (it.dwFlags & MENUITEM_SEPARATOR) {
            menu->addSeparator();
        } else {
            QAction* a = NewItem(menu, it.dwId, it.lpszText);
            if (it.dwFlags & MENUITEM_GRAYED) a->setEnabled(false);
            if (it.dwFlags & MENUITEM_CHECKED) {
                a->setCheckable(true);
                a->setChecked(true);
            }
        }
        // Tested only after the nested call, since a popup that ends its level still has its own
        // entries following it.
        if (last) return true;
    }
    // The entries ran out before an end mark, so the template is malformed.
    return false;
}

// Takes a popup's id as well as a bar's; positions then count that popup's entries, separators
// included.
QList<QAction*> TopActions(MenuId hMenu) {
    QWidget* w = Find(hMenu);
    return w ? w->actions() : QList<QAction*>();
}

QAction* TopAction(MenuId hMenu, int nPos) {
    QList<QAction*> list = TopActions(hMenu);
    return nPos >= 0 && nPos < list.size() ? list[nPos] : nullptr;
}

// Searches depth first, so the first match wins when an id occurs twice. Popups are entered but
// never matched themselves, and the validity test keeps an action without data from passing for id
// 0.
QAction* FindItemIn(QWidget* w, uint32_t id, int depth) {
    if (!w || depth > 8) return nullptr;
    for (QAction* a : w->actions()) {
        if (QMenu* sub = a->menu()) {
            if (QAction* f = FindItemIn(sub, id, depth + 1)) return f;
        } else if (!a->isSeparator() && a->data().isValid() && a->data().toUInt() == id) {
            return a;
        }
    }
    return nullptr;
}

QAction* FindItem(MenuId hMenu, uint32_t id) { return FindItemIn(Find(hMenu), id, 0); }

}  // namespace

void MenuSetEventSink(MenuEventSink lpfnSink) { g_lpfnSink = lpfnSink; }

QMenuBar* MenuGetBar(uint32_t hMenu) { return qobject_cast<QMenuBar*>(Find(hMenu)); }

MenuId MenuCreateFromTemplate(const MenuTemplateItem* lpItems, size_t nCount) {
    if (!lpItems || nCount == 0 || !QCoreApplication::instance()) return 0;
    auto* bar = new QMenuBar;
    // Keeps the bar inside the window where the platform would otherwise move it to a system-wide
    // menu bar.
    bar->setNativeMenuBar(false);
    size_t i = 0;
    // Entries left over after the bar's end mark also count as malformed. Deleting the bar takes
    // the popups built so far with it, and their ids leave the table.
    if (!ParseLevel(lpItems, nCount, &i, bar, nullptr, 0) || i != nCount) {
        delete bar;
        return 0;
    }
    return Register(bar);
}

void MenuDestroy(MenuId hMenu) {
    // A popup's id gives no bar here, so the call then does nothing.
    if (QMenuBar* bar = MenuGetBar(hMenu)) {
        bar->setParent(nullptr);
        delete bar;
    }
}

int MenuExists(MenuId hMenu) { return Find(hMenu) ? 1 : 0; }

// -1 tells an unknown id from an existing menu with no entries, which gives 0.
int MenuGetItemCount(MenuId hMenu) { return Find(hMenu) ? static_cast<int>(TopActions(hMenu).size()) : -1; }

MenuId MenuGetSubMenu(MenuId hMenu, int nPos) {
    QAction* a = TopAction(hMenu, nPos);
    if (!a || !a->menu()) return 0;
    // The table is keyed by id, so going from widget to id takes a scan.
    for (const auto& [id, w] : g_Menus)
        if (w.data() == a->menu()) return id;
    return 0;
}

int MenuEnableByPosition(MenuId hMenu, int nPos, int bEnable) {
    QAction* a = TopAction(hMenu, nPos);
    if (!a) return 0;
    a->setEnabled(bEnable != 0);
    return 1;
}

int MenuIsEnabledByPosition(MenuId hMenu, int nPos) {
    QAction* a = TopAction(hMenu, nPos);
    return a ? (a->isEnabled() ? 1 : 0) : -1;
}

int MenuDeleteByPosition(MenuId hMenu, int nPos) {
    QWidget* w = Find(hMenu);
    QAction* a = TopAction(hMenu, nPos);
    if (!w || !a) return 0;
    // Later entries move up: after position 1 is deleted, the former position 2 answers to 1.
    w->removeAction(a);
    // A popup's action belongs to its QMenu, so deleting the menu frees both; a plain entry is
    // deleted directly.
    if (QMenu* sub = a->menu()) delete sub;  // its own entries and popups go with it
    else delete a;
    return 1;
}

int MenuEnableItem(MenuId hMenu, uint32_t dwId, int bEnable) {
    QAction* a = FindItem(hMenu, dwId);
    if (!a) return 0;
    a->setEnabled(bEnable != 0);
    return 1;
}

int MenuCheckItem(MenuId hMenu, uint32_t dwId, int bCheck) {
    QAction* a = FindItem(hMenu, dwId);
    if (!a) return 0;
    // Only a checkable action can show a check, and template items without MENUITEM_CHECKED start
    // out not checkable.
    a->setCheckable(true);
    a->setChecked(bCheck != 0);
    return 1;
}

int MenuIsItemEnabled(MenuId hMenu, uint32_t dwId) {
    QAction* a = FindItem(hMenu, dwId);
    return a ? (a->isEnabled() ? 1 : 0) : -1;
}

int MenuIsItemChecked(MenuId hMenu, uint32_t dwId) {
    QAction* a = FindItem(hMenu, dwId);
    return a ? (a->isChecked() ? 1 : 0) : -1;
}

int MenuSetItemText(MenuId hMenu, uint32_t dwId, const char* lpszText) {
    QAction* a = FindItem(hMenu, dwId);
    if (!a) return 0;
    a->setText(Text(lpszText));
    return 1;
}

int MenuGetItemText(MenuId hMenu, uint32_t dwId, char* lpBuffer, size_t nSize) {
    QAction* a = FindItem(hMenu, dwId);
    if (!a || !lpBuffer || nSize == 0) return 0;
    std::string cp = Utf8ToCp936(a->text().toStdString());
    // One byte is kept for the terminator, so "Open" in a 3-byte buffer becomes "Op". A shortened
    // text still returns 1.
    size_t n = std::min(cp.size(), nSize - 1);
    std::memcpy(lpBuffer, cp.data(), n);
    lpBuffer[n] = '\0';
    return 1;
}

int MenuRemoveAll(MenuId hPopup) {
    auto* m = qobject_cast<QMenu*>(Find(hPopup));
    if (!m) return 0;
    // actions() returns a list of its own, so removing entries from the menu does not disturb the
    // loop.
    for (QAction* a : m->actions()) {
        m->removeAction(a);
        if (QMenu* sub = a->menu()) delete sub;
        else delete a;
    }
    // The radio group is a child of the popup, not an entry, so it outlives the loop above; with
    // it gone, the next MenuAppendRadioItem starts a new one.
    for (QActionGroup* g : m->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly)) delete g;
    return 1;
}

int MenuAppendRadioItem(MenuId hPopup, uint32_t dwId, const char* lpszText) {
    auto* m = qobject_cast<QMenu*>(Find(hPopup));
    if (!m) return 0;
    // The popup's group is found again as its direct child, so only the first radio item creates
    // one. Items join unchecked; checking one through MenuCheckItem unchecks the others of the
    // group.
    QActionGroup* group = m->findChild<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QActionGroup(m);
        group->setExclusive(true);
    }
    QAction* a = NewItem(m, dwId, lpszText);
    a->setCheckable(true);
    group->addAction(a);
    return 1;
}
