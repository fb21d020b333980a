// A loaded fixture game for the message-text tests: its variables, player and character parameters
// and an event name; the message buffers, the primitive memory and the ordering table exist; the
// sound of sound-effect runs is recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/message_layout.h"
#include "presentation/message_page.h"
#include "tests/support/gamefile_builder.h"
#include "tests/support/temp_tree.h"

// The text of a UTF-8 literal as code-page-936 bytes.
std::string Gb(const char* utf8);
// The fixture game's builder (tests may add to it before loading).
gamefile::Builder MessageGame();

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void Load(const gamefile::Builder& b);

    // Expansion into a 128-byte destination.
    std::string Expand(const std::string& source, uint32_t size = 128);
    // Lays a message out in the default window with font code 2 unless told.
    void Message(const std::string& text, uint32_t font = 2, uint32_t align = 0, uint32_t speed = 5,
                 int32_t bContinue = 0, MSGRECT rect = {8, 30, 632, 450});
    MSGPAGE* Last();  // the newest backlog page
    // Primitives of slot 125, head first.
    std::vector<const void*> Slot125() const;

    std::vector<int> sounds;
    TempTree tree;
};
