// The parts of the sample game, each kept by the capability it shows.
#pragma once

#include "tests/support/gamefile_builder.h"

// Puts at the start of the event a comment, a label, a number operation and a conditions block with
// one arm and the otherwise arm, so that a test play's debug window shows indented lines.
void AddTraceCommands(gamefile::Builder& b, gamefile::Event& start);

// Appends the sample's messages to the start event.
void AddSampleMessages(gamefile::Builder& b, gamefile::Event& start);
// Appends the sample's scene (background, pictures, texts, the message window) to the start event.
void AddSampleScene(gamefile::Builder& b, gamefile::Event& start);
