// Writes the small sample game that scripts/play starts: a title, a start event and the shares of
// each capability (tools/sample_*.cpp). Usage: make_sample_game <output.mvr> [--no-input-screens]
// (the start event then leaves out the input screens).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/cp936.h"
#include "tests/support/gamefile_builder.h"
#include "tools/sample_parts.h"

namespace {
std::vector<std::string> g_FileNames;  // the game's file names, in the order the shares add them
std::string g_Folder;                  // the folder of the game file
bool g_bInputScreens = true;           // the start event opens the input screens
}  // namespace

void AddStartEventShares(gamefile::Builder& b, gamefile::Event& start) {
    // The messages' texts come first in the event's string list, so they keep numbers 0-3.
    AddSampleMessages(b, start);
    AddTraceCommands(b, start);
    AddSampleCharacter(b, g_FileNames, start, g_Folder);
    AddSampleScene(b, start);
    AddSampleSound(b, g_FileNames, start, g_Folder);
    AddSaveSample(b, start);
    AddSampleTransitions(b, g_FileNames, start, g_Folder);
    AddSampleSnowyChoice(b, start);
    AddSampleInputScreens(b, g_FileNames, start, g_Folder, g_bInputScreens);
    AddSampleMovie(b, g_FileNames, start, g_Folder);
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[2]) == "--no-input-screens") g_bInputScreens = false;
    else if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.mvr> [--no-input-screens]\n", argv[0]);
        return 2;
    }
    const std::string folder = std::filesystem::path(argv[1]).parent_path().string();
    g_Folder = folder.empty() ? "." : folder;
    gamefile::Builder b;
    const std::string title = "样例游戏"_cp936;
    b.Title(title);
    b.Sys().startMode = 0;  // the title screen; its start leads into the start event's schedule
    b.Sys().startEvent = 0;
    AddSamplePictures(b, g_FileNames, argv[1]);
    AddSampleCalendar(b);
    SAMPLEBOARD board;
    AddSampleTitle(b, g_FileNames, argv[1], &board);
    AddSampleScreens(b, g_FileNames, argv[1], board);
    b.FileNames(g_FileNames);
    AddSamplePictureFiles(b, argv[1]);  // named after the others
    AddSampleSystemGraphic(argv[1]);
    b.Packed(true);
    b.WriteTo(argv[1]);
    return 0;
}
