// Writes the small sample game that scripts/play starts: a title, a start event and the shares of
// each capability (tools/sample_*.cpp). Usage: make_sample_game <output.mvr>
#include <cstdio>
#include <string>

#include "foundation/cp936.h"
#include "tests/support/gamefile_builder.h"

void AddSampleCalendar(gamefile::Builder& b);
void AddSamplePictures(gamefile::Builder& b, const std::string& gameFile);

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.mvr>\n", argv[0]);
        return 2;
    }
    gamefile::Builder b;
    const std::string title = "样例游戏"_cp936;
    b.Title(title);
    b.Sys().startMode = 2;
    b.Sys().startEvent = 0;
    AddSampleCalendar(b);
    AddSamplePictures(b, argv[1]);
    b.Packed(true);
    b.WriteTo(argv[1]);
    return 0;
}
