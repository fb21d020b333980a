// The two settings read from the file beside the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/host_path.h"
#include "platform/module_path.h"
#include "shell/command_line.h"

namespace {

// Each row is written to the program's ini file, loaded into fresh options and compared. The rows
// pin exact matching of the value: "1" sets an option, while "1 " and " 1" leave it 0, although
// section and key names ignore case.
TEST(LoadSettingFile, OptionsByTheTable) {
    std::string internal;
    ASSERT_EQ(GetProgramFileWithExtension("ini", 260, &internal), 1);
    const std::string host = InternalPathToHost(internal.c_str());
    struct Row {
        const char* text;  // NULL: no file
        int full, sound;
    } rows[] = {
        {"[MIVRA2]\nFulScreenMode=1\nSoundDisable=1", 1, 1},
        {"[mivra2]\r\nfulscreenmode=1", 1, 0},
        {"[MIVRA2]\nFulScreenMode=1 ", 0, 0},
        {"[MIVRA2]\nFulScreenMode= 1", 0, 0},
        {"[MIVRA2]\nFulScreenMode=0", 0, 0},
        {"[Other]\nFulScreenMode=1\n[MIVRA2]\nSoundDisable=1\n", 0, 1},
        {"[MIVRA2]\nFulScreenMode=0\nFulScreenMode=1\n", 0, 0},  // the first wins
        {"[MIVRA2]\nSoundDisable=1", 0, 1},                       // a last line without LF
        {"[MIVRA2\nFulScreenMode=1", 0, 0},
        {"[MIVRA2]\nFulScreenMode\n", 0, 0},
        {"", 0, 0},
        {nullptr, 0, 0},
    };
    for (const Row& r : rows) {
        std::remove(host.c_str());
        // A null row leaves no file at all, while an empty string leaves a file of no bytes; both
        // must load as zeros with a result of 1.
        if (r.text) {
            FILE* f = std::fopen(host.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs(r.text, f);
            std::fclose(f);
        }
        // g_bSoundDisable is global, so without a reset a 1 from one row could carry into the
        // next.
        ResetCommandLineStateForTest();
        STARTOPTIONS options{};
        EXPECT_EQ(LoadSettingFile(&options), 1);
        EXPECT_EQ(options.bFullScreen, r.full) << (r.text ? r.text : "(none)");
        EXPECT_EQ(g_bSoundDisable, r.sound) << (r.text ? r.text : "(none)");
    }
    std::remove(host.c_str());
}

}  // namespace
