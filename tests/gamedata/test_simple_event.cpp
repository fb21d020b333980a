// Simple-event expansion: the streams of every kind walked record by record, their sizes, exact
// bytes where they are fixed, the codes written into settings, and the damaged settings that must
// be refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/branch.h"
#include "engine/task_stream.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "gamedata/evcmd.h"
#include "gamedata/simple_event.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/gamedata/test_simple_event_settings.h"
#include "tests/support/gamefile_builder.h"

using namespace gamefile;
using namespace simple_settings;

namespace {

// Checks how compact simple-event settings are expanded into a stream of engine commands. Expand
// asks for the size first, because that answer bounds the write, and puts the stream behind a
// 20-byte header. Walk then cuts it into Rec entries and checks its structure, and the tests read
// the fields behind each entry's offset. Expansion may rewrite the settings it is given, while a
// damaged record has to give 0 from both calls, stay unchanged and raise a message box. The last
// test writes fuzz seeds, and only when an environment variable asks for it.
struct Rec {
    // Counted from the start of the event, so the first record stands at 20, behind the header.
    uint32_t offset;
    // The two top bits are masked off, so the value compares directly with the EVCMD constants.
    uint16_t code;
    uint16_t size;
};

class SimpleEventTest : public GameDataTest {
protected:
    // Expands the record; the stream also lies behind a 20-byte header so the engine's walks can
    // look at it as an event.
    std::vector<uint8_t> Expand(Bytes& record, uint32_t* lpSize = nullptr) {
        const uint32_t size = GetSimpleEventSize(record.data());
        if (lpSize) *lpSize = size;
        // The 16 extra bytes of 0xCD show a write past the promised size. Fewer bytes than
        // promised may be written, so the buffer is later cut to what was really produced;
        // otherwise Walk would read filler as records.
        std::vector<uint8_t> out(20 + size + 16, 0xCD);
        const uint32_t written = ExpandSimpleEvent(record.data(), out.data() + 20, 7, size);
        EXPECT_LE(written, size);
        for (size_t i = 20 + size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xCD) << "guard byte " << i;
        out.resize(20 + written);
        // Word 0 holds the whole length and the word at 4 the offset of the first record, both
        // counting the header.
        PutU32Raw(out, 0, static_cast<uint32_t>(out.size()));
        PutU32Raw(out, 4, 20);
        return out;
    }
    static void PutU32Raw(std::vector<uint8_t>& v, size_t o, uint32_t x) { std::memcpy(v.data() + o, &x, 4); }

    // Walks the stream: records tile it, each of its table size, ending with the end command.
    std::vector<Rec> Walk(const std::vector<uint8_t>& event) {
        std::vector<Rec> recs;
        uint32_t at = 20;
        while (at + 4 <= event.size()) {
            Rec r{at, static_cast<uint16_t>(LoadU16(event.data() + at) & 0x3FFF), LoadU16(event.data() + at + 2)};
            const CMDINFO* info = GetCommandInfo(r.code);
            EXPECT_NE(info, nullptr) << std::hex << r.code;
            if (info) {
                EXPECT_EQ(r.size, info->dwSize) << std::hex << r.code << " at " << std::dec << at;
            }
            // A size below 4 cannot cover its own header, and 0 would keep the walk on the same
            // spot for ever.
            if (r.size < 4) break;
            recs.push_back(r);
            at += r.size;
        }
        EXPECT_EQ(at, event.size()) << "the records tile the stream";
        EXPECT_FALSE(recs.empty());
        // The check above only records a failure and goes on, so back() needs its own guard
        // against an empty list.
        if (!recs.empty()) {
            EXPECT_EQ(recs.back().code, EVCMD_EVENT_END);
        }
        // Every branch block has its end, and every jump its label.
        std::set<uint32_t> labels;
        // Labels are gathered in a pass of their own, since a jump may go back or forward. A label
        // keeps its number at +4, a jump its target at +20.
        for (const Rec& r : recs)
            if (r.code == EVCMD_LABEL) labels.insert(LoadU32(event.data() + r.offset + 4));
        for (size_t i = 0; i < recs.size(); ++i) {
            const uint8_t* p = event.data() + recs[i].offset;
            if (IsBranchBegin(recs[i].code)) {
                // The cursor is made of the record's index, its address and the end of the stream,
                // which marks how far the search for the block's arms may read.
                const CMDCURSOR begin{static_cast<uint32_t>(i), p, event.data() + event.size()};
                const uint8_t* arms[64];
                uint32_t indexes[64];
                EXPECT_EQ(CollectBranchItems(&begin, arms, indexes), 1) << "block at " << recs[i].offset;
            }
            if (recs[i].code == EVCMD_EVENT_JUMP) {
                EXPECT_TRUE(labels.count(LoadU32(p + 20))) << "jump at " << recs[i].offset;
            }
        }
        return recs;
    }
    static std::vector<uint16_t> Codes(const std::vector<Rec>& recs) {
        std::vector<uint16_t> c;
        for (const Rec& r : recs) c.push_back(r.code);
        return c;
    }
    static size_t CountOf(const std::vector<Rec>& recs, uint16_t code) {
        return static_cast<size_t>(std::count_if(recs.begin(), recs.end(), [&](const Rec& r) { return r.code == code; }));
    }
};

TEST_F(SimpleEventTest, EveryKindTilesItsStreamAndSizesItExactly) {
    const Bytes han = {0xBA, 0xBA};
    const Bytes list1 = SubList({CommentRecord(1), NumberAdd(1000, 1)});
    const Bytes list2 = SubList({NumberAdd(1000, 2)});
    // Layers 0 and 1 have a middle stop between start and end; layer 2 leaves it out by giving 0
    // for both middle values.
    Scene withMiddles;
    withMiddles.transition = 3;
    withMiddles.layers[0] = Layer(700, 2, 2, 4, 3, 9, 6);
    withMiddles.layers[1] = Layer(701, 0, 4, 5, 5, 8, 0);
    withMiddles.layers[2] = Layer(702, 1, 0, 0, 0, 12, 2);
    Scene noMiddles;
    noMiddles.layers[1] = Layer(703, 1, 3, 0, 0, 7, 4);
    Scene noBackground = withMiddles;
    noBackground.background = kNone;
    // Optional parts of the test scene add fixed amounts to its 2780 bytes: 64 for a background
    // and 32 each for the music and the two sounds. With everything set that is 2780 + 64 + 32 +
    // 64 = 2940.
    struct Case {
        const char* what;
        Bytes record;
        int64_t size;  // -1: not fixed here
        // Bytes asked for beyond what is written. The bare test scene asks for 2780 and writes
        // 2772, and the difference has to be exactly 8, so a drift in either direction fails.
        uint32_t slack = 0;
    } cases[] = {
        {"system phone", SystemAction(0, 5), 104},
        {"system appointment", SystemAction(1, 5), 128},
        {"system calendar", SystemAction(2, 5), 80},
        {"system save", SystemAction(3, 0), 36},
        {"system load", SystemAction(4, 0), 36},
        {"system other", SystemAction(5, 0), 4},
        {"test, bare", TestEvent({}), 2780, 8},
        {"test, background", TestEvent({true, false, false, false}), 2780 + 64, 8},
        {"test, music", TestEvent({false, true, false, false}), 2780 + 32, 8},
        {"test, success sound", TestEvent({false, false, true, false}), 2780 + 32, 8},
        {"test, stop sound on failure", TestEvent({false, false, false, true}), 2780 + 32, 8},
        {"test, everything", TestEvent({true, true, true, true}), 2780 + 64 + 32 + 64, 8},
        {"scenes, none", Scenes({}), 4},
        {"scenes, animation once", Scenes({AnimationStep(40, 60, {1, 2, 3}, 1)}), -1},
        {"scenes, animation twice", Scenes({AnimationStep(40, 60, {1, 2, 3}, 2)}), -1},
        {"scenes, animation without repeats", Scenes({AnimationStep(40, 60, {1, 2, 3}, 0)}), -1},
        {"scenes, with middles", Scenes({SceneStep(41, 120, withMiddles)}), -1},
        {"scenes, without middles", Scenes({SceneStep(41, 120, noMiddles)}), -1},
        {"scenes, without background", Scenes({SceneStep(41, 120, noBackground)}), -1},
        {"scenes, mixed with music",
         Scenes({AnimationStep(40, 60, {1, 2}, 3), SceneStep(41, 90, withMiddles), AnimationStep(42, 30, {5}, 1),
                 SceneStep(43, 60, noMiddles)},
                Sound(9, 3)),
         -1},
        {"appointment, no sound", Conversation(SIMPLEEVT_APPOINTMENT, false, {}), -1},
        {"appointment, sound and sub-lists", Conversation(SIMPLEEVT_APPOINTMENT, true, {list1, list2, list1}), -1},
        {"choice, no sound", Conversation(SIMPLEEVT_CHOICE, false, {}), -1},
        {"choice, sound and sub-lists", Conversation(SIMPLEEVT_CHOICE, true, {list2, list1, list2}), -1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t size = 0;
        const std::vector<uint8_t> event = Expand(c.record, &size);
        if (c.size >= 0) {
            EXPECT_EQ(size, c.size);
        }
        EXPECT_EQ(event.size() - 20 + c.slack, size) << "the size matches what is written";
        Walk(event);
    }
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SimpleEventTest, SystemSaveIsExactBytes) {
    Bytes record = SystemAction(3, 0);
    const std::vector<uint8_t> event = Expand(record);
    const std::vector<uint8_t> stream(event.begin() + 20, event.end());
    // Five records with low bytes first: three of code 0x1070 and one of 0x1400, 8 bytes each, and
    // the end command 0x1000 with 4. That makes the 36 bytes listed for this kind above.
    const std::vector<uint8_t> want = {0x70, 0x10, 0x08, 0x00, 0x03, 0x00, 0x00, 0x80, 0x70, 0x10, 0x08, 0x00,
                                       0x09, 0x00, 0x00, 0x80, 0x70, 0x10, 0x08, 0x00, 0x03, 0x00, 0x00, 0x80,
                                       0x00, 0x14, 0x08, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x10, 0x04, 0x00};
    EXPECT_EQ(stream, want);
}

TEST_F(SimpleEventTest, PlainAndUnknownKindsHaveNoExpansion) {
    Bytes plain = Record(SIMPLEEVT_PLAIN, 24).Done();
    Bytes unknown = Record(3, 64).Done();
    uint8_t out[8] = {};
    for (Bytes* r : {&plain, &unknown}) {
        // A size of 0 has two meanings: here there is nothing to expand and no box appears, while
        // a damaged record gives the same 0 together with a box.
        EXPECT_EQ(GetSimpleEventSize(r->data()), 0u);
        EXPECT_EQ(ExpandSimpleEvent(r->data(), out, 0, sizeof out), 0u);
    }
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(GetSimpleEventLabel(0), std::string("是"_cp936));
    EXPECT_EQ(GetSimpleEventLabel(3), std::string());
    EXPECT_EQ(GetSimpleEventLabel(30), std::string("执行场景"_cp936));
    EXPECT_EQ(GetSimpleEventLabel(31), std::string());
}

TEST_F(SimpleEventTest, TestSceneRewritesItsPictureInPlaceTheSameEveryTime) {
    Bytes record = TestEvent({true, true, true, true});
    const std::vector<uint8_t> first = Expand(record);
    // Expansion writes into the picture setting at offset 84 of the caller's record. A second run
    // starts from its own output, so it has to yield the same stream and leave the same record.
    EXPECT_EQ(GetU16(record, 84 + 6), 0x9000);
    EXPECT_EQ(GetU16(record, 84 + 8), 0x8004);
    EXPECT_EQ(record[84 + 10], 0);
    EXPECT_EQ(record[84 + 27], 54);
    const Bytes after = record;
    EXPECT_EQ(Expand(record), first);
    EXPECT_EQ(record, after);
    // Sizing alone changes nothing.
    Bytes fresh = TestEvent({});
    const Bytes before = fresh;
    GetSimpleEventSize(fresh.data());
    EXPECT_EQ(fresh, before);

    const std::vector<Rec> recs = Walk(first);
    std::vector<uint8_t> moveLooks;
    for (const Rec& r : recs) {
        const uint8_t* p = first.data() + r.offset;
        // The setting starts at +4, behind code and size. Its byte 27 is 1 in the background
        // command although the record itself ends up with 54 there.
        if (r.code == EVCMD_CHANGE_BACKGROUND) {
            EXPECT_EQ(LoadU16(p + 4 + 6), 0x9000);
            EXPECT_EQ(LoadU16(p + 4 + 8), 0x8004);
            EXPECT_EQ(p[4 + 27], 1);
        }
        // Only the high byte of the word is kept: 0xE0 has bits 15, 14 and 13 of the word, 0x60
        // just 14 and 13.
        if (r.code == EVCMD_MOVE_PICTURE) moveLooks.push_back(static_cast<uint8_t>(LoadU16(p + 4 + 6) >> 8));
        if (r.code == EVCMD_PLAY_SOUND) {
            EXPECT_EQ(LoadU32(p + 20), 0u);
        }
        if (r.code == EVCMD_CHANGE_BGM) {
            EXPECT_EQ(LoadU32(p + 20), 63u);
        }
    }
    // Success keeps bit 15 of its setting, failure has none; both get bits 13 and 14.
    EXPECT_EQ(moveLooks, (std::vector<uint8_t>{0xE0, 0x60}));
    // 32 additions to player parameters 8-39 per outcome, with the outcome's values.
    size_t adds = 0;
    for (const Rec& r : recs) {
        if (r.code != EVCMD_NUMBER_PARAM) continue;
        const uint8_t* p = first.data() + r.offset;
        EXPECT_EQ(p[4], 1);
        // Numbering restarts with the second outcome. Addition 0 gives parameter 8 the value 1;
        // addition 33 goes to parameter 8 + 33 % 32 = 9 with -(33 - 31) = -2.
        EXPECT_EQ(LoadU32(p + 8), 8 + adds % 32);
        EXPECT_EQ(p[20], 0x81);
        EXPECT_EQ(LoadI32(p + 24), adds < 32 ? static_cast<int32_t>(adds + 1) : -static_cast<int32_t>(adds - 31));
        ++adds;
    }
    EXPECT_EQ(adds, 64u);
}

TEST_F(SimpleEventTest, ScenePositionsTransitionsModesAndPreloads) {
    // Layer positions 0, 8, 9 and 20 on the three layers; every position kind appears.
    Scene sc;
    // Positions are stored in two ranges, one from 0x8000 and one from 0xA000 that begins with
    // position 9: 8 becomes 0x8008, 9 becomes 0xA000 and 20 becomes 0xA000 + 11 = 0xA00B.
    sc.layers[0] = Layer(700, 8, 3, 9, 4, 20, 2);
    sc.layers[1] = Layer(701, 0, 5, 0, 0, 9, 6);
    sc.layers[2] = Layer(702, 20, 6, 0, 0, 8, 0);
    for (uint8_t transition = 0; transition <= 8; ++transition) {
        SCOPED_TRACE(static_cast<int>(transition));
        sc.transition = transition;
        Bytes record = Scenes({SceneStep(41, 120, sc)});
        const std::vector<uint8_t> event = Expand(record);
        const std::vector<Rec> recs = Walk(event);
        const uint16_t kCodes[9] = {0x8004, 0x8005, 0x8007, 0x8003, 0x8001, 0x8008, 0x8006, 0x8002, 0x8000};
        std::vector<uint16_t> positions, modes, frames;
        std::vector<uint32_t> preloadFlags;
        for (const Rec& r : recs) {
            const uint8_t* p = event.data() + r.offset;
            switch (r.code) {
            case EVCMD_CHANGE_BACKGROUND:
                if (LoadU32(p + 4) != kNone) {
                    EXPECT_EQ(LoadU16(p + 4 + 8), kCodes[transition]);
                }
                break;
            case EVCMD_SCROLL_BACKGROUND:
                EXPECT_EQ(p[4], transition);
                EXPECT_EQ(LoadU16(p + 6), 0x8000 | 120);  // t = 20 tenths: 120 frames, not waiting
                break;
            case EVCMD_SHOW_CHR:
            case EVCMD_SHOW_PICTURE:
            case EVCMD_MOVE_CHR:
            case EVCMD_MOVE_PICTURE:
                // The four commands share one layout: the position at +8 of the setting, the mode
                // at +60 and the frame count at +62 of the record.
                positions.push_back(LoadU16(p + 4 + 8));
                modes.push_back(LoadU16(p + 60));
                frames.push_back(LoadU16(p + 62));
                if (r.code == EVCMD_SHOW_CHR || r.code == EVCMD_MOVE_CHR) {
                    EXPECT_EQ(LoadU32(p + 52), 4u);
                }
                if (r.code == EVCMD_SHOW_CHR || r.code == EVCMD_SHOW_PICTURE) {
                    EXPECT_EQ(p[4 + 27], 54) << "the start's slot byte";
                } else {
                    EXPECT_EQ(LoadU32(p + 4), kNone);
                    EXPECT_EQ(LoadU16(p + 4 + 4), 0);
                }
                break;
            case EVCMD_PRELOAD_PICTURE: preloadFlags.push_back(LoadU32(p + 4)); break;
            default: break;
            }
        }
        // In order: layer 1 show and move to its middle, layer 2, layer 3, then layer 1 to its end.
        EXPECT_EQ(positions, (std::vector<uint16_t>{0x8008, 0xA000, 0x8000, 0xA000, 0xA00B, 0x8008, 0xA00B}));
        EXPECT_EQ(modes, (std::vector<uint16_t>{0, 128, 0, 128, 0, 128, 128}));
        // Shows take no time and moves fill the step's 120 frames. Layer 1 has a middle stop, so
        // its 120 are split into 60 to the middle and 60 to the end, the second half coming last
        // in the stream.
        EXPECT_EQ(frames, (std::vector<uint16_t>{0, 60, 0, 120, 0, 120, 60}));
        // Background, then layers 1-3 with bits 28-31 for kinds 3-6; the last one waits (exactly 1).
        EXPECT_EQ(preloadFlags, (std::vector<uint32_t>{0x8000000, 0x8000000 | 1u << 28 | 1u << 29, 0x8000000 | 1u << 30 | 1u << 31, 1}));
    }
}

TEST_F(SimpleEventTest, PositionKindsSetTheirSettingBytes) {
    // Expected values for a start of each kind. Kind 2 sets byte 26 to 100, kinds 3 to 5 set the
    // word at 24 to 1, 2 and 3, and kind 6 differs from 5 only in 0xFFFF at offset 28. The at28
    // column is compared for kinds 5 and 6 alone.
    struct Case {
        uint16_t kind;
        uint16_t at24, at26, at28;
    } cases[] = {{0, 0, 0, 0}, {2, 0, 100, 0}, {3, 1, 0, 0}, {4, 2, 0, 0}, {5, 3, 0, 0}, {6, 3, 0, 0xFFFF}, {7, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Scene sc;
        Bytes layer = Layer(701, 1, c.kind, 0, 0, 2, 0);
        PutU16(layer, 28, 0x7777);  // kind 5 and 6 overwrite it; the others keep it
        sc.layers[1] = layer;
        Bytes record = Scenes({SceneStep(41, 60, sc)});
        const std::vector<uint8_t> event = Expand(record);
        for (const Rec& r : Walk(event)) {
            if (r.code != EVCMD_SHOW_PICTURE) continue;
            const uint8_t* s = event.data() + r.offset + 4;
            EXPECT_EQ(LoadU16(s + 24), c.at24);
            EXPECT_EQ(s[26], c.kind == 2 ? 100 : 0);
            EXPECT_EQ(s[27], 54);
            EXPECT_EQ(LoadU16(s + 28), c.kind >= 5 && c.kind <= 6 ? c.at28 : 0x7777);
        }
    }
}

TEST_F(SimpleEventTest, AnimationLoopsWithItsLabelAndTimedSteps) {
    Bytes record = Scenes({AnimationStep(40, 60, {1, 2, 3}, 2), AnimationStep(44, 60, {4}, 1)});
    const std::vector<uint8_t> event = Expand(record);
    const std::vector<Rec> recs = Walk(event);
    std::vector<uint32_t> timerWaits;
    std::vector<uint32_t> labels, jumps;
    std::vector<uint32_t> preloadFlags;
    for (const Rec& r : recs) {
        const uint8_t* p = event.data() + r.offset;
        if (r.code == EVCMD_TIMER_WAIT) timerWaits.push_back(LoadU32(p + 8));
        if (r.code == EVCMD_LABEL) labels.push_back(LoadU32(p + 4));
        if (r.code == EVCMD_EVENT_JUMP) {
            jumps.push_back(LoadU32(p + 20));
            EXPECT_EQ(p[4], 1);
            EXPECT_EQ(p[5], 4);
        }
        if (r.code == EVCMD_PRELOAD_PICTURE) preloadFlags.push_back(LoadU32(p + 4));
    }
    EXPECT_EQ(timerWaits, (std::vector<uint32_t>{100, 300, 500, 1000, 1000, 1000}));
    EXPECT_EQ(labels, (std::vector<uint32_t>{0}));  // the step that repeats once has no loop
    EXPECT_EQ(jumps, (std::vector<uint32_t>{0}));
    // Step 0's pictures with the wait on the last, then step 1's picture preloaded during step 0.
    EXPECT_EQ(preloadFlags, (std::vector<uint32_t>{0x8000000, 0x8000000, 0x8000001, 0x8000000}));
    EXPECT_EQ(CountOf(recs, EVCMD_UNLOAD_PICTURE), 3u);
    // Step 0 plays its three pictures twice, yet each has one show command: 3 + 1 = 4. The repeat
    // comes from the jump back to label 0, not from a second copy.
    EXPECT_EQ(CountOf(recs, EVCMD_SHOW_PICTURE), 4u);
}

TEST_F(SimpleEventTest, ConversationsCopyTheirSubListsAndHour) {
    const Bytes list1 = SubList({CommentRecord(1), NumberAdd(1000, 1)});
    const Bytes list2 = SubList({NumberAdd(1000, 2)});
    const Bytes list3 = SubList({NumberAdd(1000, 3), CommentRecord(9)});
    for (uint16_t kind : {SIMPLEEVT_APPOINTMENT, SIMPLEEVT_CHOICE}) {
        SCOPED_TRACE(kind);
        Bytes record = Conversation(kind, true, {list1, list2, list3});
        const std::vector<uint8_t> event = Expand(record);
        const std::vector<Rec> recs = Walk(event);
        // Each sub-list's records appear as stored, without their end record.
        std::string stream(event.begin(), event.end());
        // The stream is searched as a byte string built from iterators, so zero bytes do not end
        // it. The last 4 bytes of a sub-list are its own end command; copied along, it would
        // finish the event in the middle, and the count of one end command below would not hold.
        for (const Bytes& l : {list1, list2, list3})
            EXPECT_NE(stream.find(std::string(l.begin(), l.end() - 4)), std::string::npos);
        EXPECT_EQ(CountOf(recs, EVCMD_EVENT_END), 1u);
        EXPECT_EQ(CountOf(recs, EVCMD_PLAY_SOUND), 1u);
        EXPECT_EQ(CountOf(recs, EVCMD_STOP_SOUND), 1u);
        for (const Rec& r : recs) {
            const uint8_t* p = event.data() + r.offset;
            if (r.code == EVCMD_TIME_PARAM) {
                EXPECT_EQ(LoadU32(p + 8), SIMPLEEVT_VAR_TIME);
                // The hour sits above six bits of minutes: 17 << 6 = 1088 is 17:00.
                EXPECT_EQ(LoadU16(p + 24), 17 << 6);
            }
            if (r.code == EVCMD_WAIT) {
                EXPECT_EQ(LoadU16(p + 4), 60);
            }
            if (r.code == EVCMD_MAP_SCREEN) {
                EXPECT_EQ(LoadU32(p + 4), 13u);
                EXPECT_EQ(LoadU32(p + 8), 11u);
            }
            if (r.code == EVCMD_REGISTER_APPOINTMENT) {
                EXPECT_EQ(LoadU32(p + 8), 3u);
            }
            // The low six bits of an arm's code are its number, and the word at +4 is 21 plus that
            // number, so arm 2 carries 23.
            if (IsBranchArm(r.code) && (r.code & 0x1000)) {
                EXPECT_EQ(LoadU32(p + 4), 21u + (r.code & 0x3F));
            }
        }
    }
}

TEST_F(SimpleEventTest, DamagedSettingsAreRefusedBeforeAnythingIsWritten) {
    const Bytes list = SubList({NumberAdd(1000, 1)});
    auto withSubList = [&](uint32_t offset, uint32_t size) {
        Bytes r = Conversation(SIMPLEEVT_APPOINTMENT, false, {list, list, list});
        // One sub-list's offset is at 100 and its size at 104. The record keeps its length, so
        // this pair alone is at fault.
        PutU32(r, 100, offset);
        PutU32(r, 104, size);
        return r;
    };
    Bytes bigScenes;
    {
        // Each step stays below the refused count of 48 pictures. Together they hold 1700 * 47 =
        // 79,900 pictures, and it is the total that goes over the limit.
        std::vector<Bytes> steps(1700, AnimationStep(40, 60, std::vector<uint32_t>(47, 9), 3));
        bigScenes = Scenes(steps);
    }
    // Each record breaks a bound. The first word is the record's length, the step count is at 20,
    // and steps of 208 bytes start at 40, so a count of 2 would need 456 bytes where 248 are
    // there. The first step's picture count is at 40 + 14. In the size-word case the bytes exist,
    // but a length of 24 no longer covers them.
    struct Case {
        const char* what;
        Bytes record;
    } cases[] = {
        {"system action cut short", Record(SIMPLEEVT_SYSTEM, 24).Done()},
        {"test scene cut short", [] { Bytes b = TestEvent({}); b.resize(555); PutU32(b, 0, 555); return b; }()},
        {"steps 0xFFFFFFFF", Record(SIMPLEEVT_SCENES, 40 + 208).U32(20, 0xFFFFFFFFu).Done()},
        {"step count past the record", Record(SIMPLEEVT_SCENES, 40 + 208).U32(20, 2).Done()},
        {"no steps, record cut short", Record(SIMPLEEVT_SCENES, 20).Done()},
        {"65535 pictures", [] { Bytes b = Scenes({AnimationStep(1, 60, {1}, 1)}); PutU16(b, 40 + 14, 65535); return b; }()},
        {"48 pictures", [] { Bytes b = Scenes({AnimationStep(1, 60, {1}, 1)}); PutU16(b, 40 + 14, 48); return b; }()},
        {"sub-list size 0", withSubList(96, 0)},
        {"sub-list size 2", withSubList(96, 2)},
        {"sub-list size huge", withSubList(96, 0xFFFFFFF0u)},
        {"sub-list offset past the record", withSubList(0xFFFFFFF0u, 8)},
        {"sub-list ending one byte past the record", [&] {
             Bytes r = withSubList(0, static_cast<uint32_t>(list.size()));
             // Offsets count from byte 20. Record length - 20 - list length would end the list
             // flush with the record; adding 1 puts its last byte just outside.
             PutU32(r, 100, LoadU32(r.data()) - 20 - static_cast<uint32_t>(list.size()) + 1);
             return r;
         }()},
        {"conversation cut short", Record(SIMPLEEVT_CHOICE, 112).Done()},
        {"size word beyond the settings", [] { Bytes b = SystemAction(0, 1); PutU32(b, 0, 24); return b; }()},
        {"a total above 8 MB", bigScenes},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t boxesBefore = BoxTexts().size();
        const Bytes before = c.record;
        EXPECT_EQ(GetSimpleEventSize(c.record.data()), 0u);
        std::vector<uint8_t> out(4096, 0xCD);
        // Called although the size was 0: expansion has to refuse by itself and not lean on a
        // caller that checked first.
        EXPECT_EQ(ExpandSimpleEvent(c.record.data(), out.data(), 0, static_cast<uint32_t>(out.size())), 0u);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xCD; }));
        EXPECT_EQ(c.record, before);
        ASSERT_GT(BoxTexts().size(), boxesBefore);
        EXPECT_EQ(BoxTexts()[boxesBefore], BrokenGameBox("GF_BLOCK_EVT_EVT"));
        // Each box ends the program: let the next case show its own.
        bracket.SetAppExitValue(0);
    }
}

TEST_F(SimpleEventTest, AnOutputTooSmallGetsNothingPastItsEnd) {
    Bytes record = SystemAction(0, 5);
    const uint32_t size = GetSimpleEventSize(record.data());
    std::vector<uint8_t> out(size + 8, 0xCD);
    // The phone action needs 104 bytes. With room for 100 the call gives 0, and the bytes from 100
    // on stay 0xCD; with exactly 104 it succeeds and returns 104.
    EXPECT_EQ(ExpandSimpleEvent(record.data(), out.data(), 0, size - 4), 0u);
    for (size_t i = size - 4; i < out.size(); ++i) EXPECT_EQ(out[i], 0xCD) << i;
    EXPECT_EQ(ExpandSimpleEvent(record.data(), out.data(), 0, size), size);
}

}  // namespace

namespace {

// Seeds of the simple-event fuzz target: byte 0 picks the kind (its index in the target's table),
// then the settings from byte 20 of the record.
TEST(SimpleEventFuzzSeeds, WriteWhenAsked) {
    const char* root = std::getenv("PLAYER_WRITE_FUZZ_SEEDS");
    if (!root) GTEST_SKIP() << "set PLAYER_WRITE_FUZZ_SEEDS to the fuzz corpus folder to write the seeds";
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(root) / "fuzz_simple_event";
    fs::create_directories(folder);
    Scene sc;
    sc.transition = 5;
    sc.layers[0] = Layer(700, 2, 2, 4, 3, 9, 6);
    sc.layers[2] = Layer(702, 20, 6, 0, 0, 8, 5);
    const Bytes list = SubList({CommentRecord(1), NumberAdd(1000, 1)});
    // The number is the kind's index, 0 to 4. Two seeds are damaged on purpose, a sub-list size of
    // 2 at offset 104 and 48 pictures at 54, which is 40 + 14, so fuzzing starts on the refusing
    // paths as well.
    const std::pair<const char*, std::pair<uint8_t, Bytes>> seeds[] = {
        {"test", {0, TestEvent({true, true, true, true})}},
        {"system-phone", {1, SystemAction(0, 5)}},
        {"system-save", {1, SystemAction(3, 0)}},
        {"scenes", {2, Scenes({AnimationStep(40, 60, {1, 2, 3}, 2), SceneStep(41, 120, sc)}, Sound(9, 3))}},
        {"scenes-none", {2, Scenes({})}},
        {"appointment", {3, Conversation(SIMPLEEVT_APPOINTMENT, true, {list, list, list})}},
        {"choice", {4, Conversation(SIMPLEEVT_CHOICE, false, {list, SubList({}), list})}},
        {"choice-bad-sublist", {4, [&] { Bytes b = Conversation(SIMPLEEVT_CHOICE, false, {}); PutU32(b, 104, 2); return b; }()}},
        {"scenes-many-pictures", {2, [] { Bytes b = Scenes({AnimationStep(1, 60, {1}, 1)}); PutU16(b, 54, 48); return b; }()}},
    };
    for (const auto& [name, seed] : seeds) {
        Bytes bytes{seed.first};
        bytes.insert(bytes.end(), seed.second.begin() + 20, seed.second.end());
        // Binary mode keeps 0x0A bytes as they are; text mode on Windows would put 0x0D before
        // each.
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace
