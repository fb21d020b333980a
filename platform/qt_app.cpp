#include "platform/qt_app.h"

#include <QApplication>

int QtEnsureApplication() {
    if (QCoreApplication::instance()) return 1;
    static int argc = 1;
    static char name[] = "player";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives for the rest of the run
    return QCoreApplication::instance() ? 1 : 0;
}
