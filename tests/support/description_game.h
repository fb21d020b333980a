// The game behind the tests of the texts of game data and the command descriptions: named and
// unnamed parameters of each owner, characters with a normal, an empty and a long name, a named and
// an unnamed event with strings and label names, file names and condition strings.
#pragma once

#include <string>

#include "tests/support/gamefile_builder.h"

// The long message of the first event's strings (UTF-8): a double-byte character at bytes 127-128.
extern const std::string kDescriptionLongMessage;

gamefile::Builder DescriptionGame();
