// The parts of the sample game, each kept by the capability it shows. The calendar makes the start
// event and hands it to AddStartEventShares, which lets the other parts add their commands.
#pragma once

#include <string>
#include <vector>

#include "tests/support/gamefile_builder.h"

void AddStartEventShares(gamefile::Builder& b, gamefile::Event& start);

// Appends a text to the event's one string list; its number there.
inline uint32_t AddEventString(gamefile::Event& e, const std::string& text) {
    e.strings.push_back(text);
    return static_cast<uint32_t>(e.strings.size() - 1);
}

// The calendar: dates, the holiday, the characters and the events, the start event among them.
void AddSampleCalendar(gamefile::Builder& b);
// The picture files written beside the game file; their names are file-name numbers 0-2.
void AddSamplePictures(gamefile::Builder& b, std::vector<std::string>& names, const std::string& gameFile);
// Puts at the start of the event a comment, a label, a number operation and a conditions block with
// one arm and the otherwise arm, so that a test play's debug window shows indented lines.
void AddTraceCommands(gamefile::Builder& b, gamefile::Event& start);
// The sample's messages, and a message command of the event's string (flags 1: continued).
void AddSampleMessages(gamefile::Builder& b, gamefile::Event& start);
gamefile::Command SampleMessageCommand(uint32_t id, uint32_t flags);
// The input screens: name, number, date and map spot, with the map file written beside the game.
// They run from the start event while switch 1 is on (bOn: its initial value, on unless the writer
// is given --no-input-screens). The map's composition (number 2) joins the screens' set.
namespace screens { struct Composition; }
screens::Composition SampleMapComposition(uint32_t dwName);
void AddSampleInputScreens(gamefile::Builder& b, std::vector<std::string>& names, gamefile::Event& start,
                           const std::string& folder, bool bOn);
// The scene: background, pictures, texts and the message window.
void AddSampleScene(gamefile::Builder& b, gamefile::Event& start);
// The sound files (file-name numbers from the end of names), the system sounds and the music.
void AddSampleSound(gamefile::Builder& b, std::vector<std::string>& names, gamefile::Event& start,
                    const std::string& folder);
// Character 0 as a composed view from a package written beside the game file (its table among the
// file names); she fades in and speaks.
void AddSampleCharacter(gamefile::Builder& b, std::vector<std::string>& names, gamefile::Event& start,
                        const std::string& folder);
// A random number drawn into a variable, so that a saved and loaded game shows it kept.
void AddSaveSample(gamefile::Builder& b, gamefile::Event& start);
// The system graphic sheet (written beside the game file; a composition names it).
void AddSampleSystemGraphic(const std::string& gameFile);
// Numerals in colour c on the sheet's digit cells (the number screen's digits, the calendar's days
// and months) and open day frames, so that the input screens read; px is the sheet, width pixels a
// row.
void DrawSampleNumerals(std::vector<uint8_t>& px, int width, uint8_t c);
// A picture in each format the readers take, and the transition masks, named after the other files.
void AddSamplePictureFiles(gamefile::Builder& b, const char* lpszGameFile);
// The file-name numbers of the board's pictures.
struct SAMPLEBOARD {
    uint32_t dwFrame = 0, dwPlate = 0, dwButtons = 0;
};
// The title screen (its sheet as the title picture), the three cursor rows, and the board's
// pictures, all written beside the game file and named at the end of names.
void AddSampleTitle(gamefile::Builder& b, std::vector<std::string>& names, const std::string& gameFile,
                    SAMPLEBOARD* lpBoard);
// The player parameter that counts the picks of the choice; the board's number widget shows it.
inline constexpr uint32_t SAMPLE_PICKS_PARAM = 3;
// The screens: a board composition (message frame and window, name plate, the five buttons, a clock
// and the picks' number widget), and a command-input composition with three icons on Monday's
// command input (the icon pictures are file names after the others).
void AddSampleScreens(gamefile::Builder& b, std::vector<std::string>& names, const std::string& gameFile,
                      const SAMPLEBOARD& board);
// The scene changes: backgrounds cross-faded and following the time of day, a wait, a rule wipe and
// fades, put at the start of the event (their pictures named at the end of names).
void AddSampleTransitions(gamefile::Builder& b, std::vector<std::string>& names, gamefile::Event& start,
                          const std::string& folder);
// A choice of three colours with a time limit at the end of the start event.
void AddSampleChoice(gamefile::Builder& b, gamefile::Event& start);
// The choice with snow falling under its window.
void AddSampleSnowyChoice(gamefile::Builder& b, gamefile::Event& start);
// The holiday's screen effects: snow, sepia, a shake, the fade back and the end of the snow.
void AddHolidayEffects(gamefile::Event& holiday);
// The movie written beside the game, the title's time-out movie, and the close-ups, movie and
// staff roll at the end of the start event.
void AddSampleMovie(gamefile::Builder& b, std::vector<std::string>& names, gamefile::Event& start,
                    const std::string& folder);
