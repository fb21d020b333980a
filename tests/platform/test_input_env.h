// Headless Qt set-up shared by the input tests: the offscreen platform, a main window with a
// 640x480 game widget and a second child widget, activation helpers and built events.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/input_devices.h"

// The offscreen platform with one 1920x1200 screen, so that full-screen picture rectangles fit.
inline QApplication* InputTestApp() {
    static int argc = 1;
    static char arg0[] = "input_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) {
        const std::string path = "/tmp/input_test_screen_" + std::to_string(getpid()) + ".json";
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            std::fputs("{\"windowFrameMargins\": false, \"screens\": [{\"name\": \"screen\", \"x\": 0, "
                       "\"y\": 0, \"width\": 1920, \"height\": 1200, \"logicalDpi\": 96, "
                       "\"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                       f);
            std::fclose(f);
        }
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + path.c_str());
        new QApplication(argc, argv);  // lives for the process
        std::remove(path.c_str());
    }
    return qApp;
}

// Processes events until cond holds or two seconds have passed.
template <typename Cond>
inline bool InputTestWaitFor(Cond cond) {
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > 10000) return false;  // generous: CI machines may be loaded
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void InputTestProcess() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

inline bool InputTestActivate(QWidget* window) {
    window->show();
    window->activateWindow();
    return InputTestWaitFor([window] { return window->isActiveWindow(); });
}

// The main window: the game widget at the top, another widget below it (a stand-in for the
// window's other parts).
struct InputTestWindow {
    bool bApp = (InputTestApp(), true);  // the application comes before the widgets
    QWidget main;
    QWidget* game;
    QWidget* other;
    QWidget second;  // another top-level window, to take the focus away

    InputTestWindow() {
        main.setGeometry(100, 100, 640, 520);
        game = new QWidget(&main);
        game->setGeometry(0, 0, 640, 480);
        other = new QWidget(&main);
        other->setGeometry(0, 480, 640, 40);
        second.setGeometry(900, 100, 200, 200);
        InputAttachGameWidget(game);
        InputTestActivate(&main);
    }
    ~InputTestWindow() {
        InputAttachGameWidget(nullptr);
        InputSetPictureRectSource(nullptr);
    }
    bool Deactivate() {
        InputTestActivate(&second);
        return InputTestWaitFor([this] { return !main.isActiveWindow(); });
    }
    bool Reactivate() { return InputTestActivate(&main); }
};

inline void InputTestKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                         quint32 nativeScanCode = 0, bool bAutoRepeat = false) {
    QKeyEvent e(type, key, mods, nativeScanCode, 0, 0, QString(), bAutoRepeat);
    QApplication::sendEvent(w, &e);
}

inline void InputTestMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                           Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void InputTestMove(QWidget* w, QPoint pos) {
    InputTestMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
}
