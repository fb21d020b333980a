// Writes the small sample game that scripts/play starts: a title, a start event of a few commands
// and nothing else. Usage: make_sample_game <output.mvr>
#include <cstdio>

#include "tests/support/gamefile_builder.h"

void AddSamplePictures(gamefile::Builder& b, const char* lpszGameFile);

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.mvr>\n", argv[0]);
        return 2;
    }
    gamefile::Builder b;
    b.Title("sample");
    b.Sys().startMode = 2;
    b.Sys().startEvent = 0;
    b.Sys().startDate = gamefile::Date(2000, 4, 1);
    b.Sys().endDate = gamefile::Date(2000, 4, 30);
    gamefile::Event start;
    start.name = "start";
    b.AddEvent(0, start);
    AddSamplePictures(b, argv[1]);
    b.Packed(true);
    b.WriteTo(argv[1]);
    return 0;
}
