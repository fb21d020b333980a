// Entry of the player: the Qt platform layer, then WinMain; the process status tells a normal end
// from a failure.
#include <string>

#include "foundation/app_exit.h"
#include "platform/main_thread.h"
#include "platform/module_path.h"
#include "platform/qt_app.h"
#include "platform/qt_message_box.h"
#include "shell/command_line.h"
#include "shell/shell_state.h"
#include "shell/test_answers.h"

int main(int argc, char** argv) {
    MainThreadMark();
    QtEnsureApplication();
    QtMessageBoxInstall();
    InstallTestAnswers();
    std::string strCommandLine;
    if (!CommandLineFromArguments(argc, argv, &strCommandLine)) g_bCommandLineInvalid = 1;
    const int nResult = WinMain(strCommandLine.c_str());
    return ProcessStatusFromResult(nResult, g_bStartupEndedByError || AppExitFirstCodeWasError());
}
