// Writes the seed corpus of the event-stream fuzz target: command streams made with the game-file
// builder (each seed is an event's stream without its 20-byte header). Run by hand when they change:
//   build/test_engine --gtest_also_run_disabled_tests --gtest_filter='*WriteEventStreamSeeds'
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/event_builder.h"

using namespace evb;

namespace {

// Turns a table of named command sequences into binary seed files, one per name, in the fuzz
// corpus folder under the source tree. Each sequence is placed as event 0 of a fresh game,
// serialised by the builder, and written without its item header. The DISABLED_ prefix keeps a
// normal test run from touching the source tree.
TEST(EventStreamSeeds, DISABLED_WriteEventStreamSeeds) {
    const std::vector<std::pair<const char*, Seq>> seeds = {
        {"jumps", Seq() << Comment() << Label(9) << Jump(0, 1, 2) << Jump(1, 1, -2) << Comment()},
        {"generated_call", Seq() << Jump(0, 2, -1) << Jump(2, 0, 9, 4) << Label(9)},
        {"parallel", Seq() << RunParallel(3, 2) << RunParallel(0, 0) << StopParallel(3) << Comment()},
        {"probability", Seq() << BranchBegin(0x300) << BranchArm(0x300, 0, Probability(30)) << Comment()
                              << BranchArm(0x300, 63) << Jump(1, 0, -1) << BranchEnd(0x300)},
        {"key_trigger", Seq() << KeyTrigger(4, 0, 5) << Comment() << Comment() << Label(4) << KeyTrigger(4, 40, 0)},
        {"choice_click", Seq() << BranchBegin(0x1000) << ChoiceArm(0, 0) << ChoiceArm(1, 0x80000003)
                               << BranchEnd(0x1000) << BranchBegin(0x1100) << ClickArm(0, 0, 0, 10, 10)
                               << BranchEnd(0x1100)},
        {"placeholders", Seq() << Raw(0x1001) << Raw(0x1801) << Raw(0x1415) << Raw(0x1F11) << Raw(0x1730)
                               << Raw(0x1731) << NumberOp(1000, 0x81, 1)},
        {"unknown", Seq() << Raw(0x1106, 8) << Raw(0x2080, 4) << Raw(0x5070, 8)},
        {"broken_size", Seq() << Comment() << Raw(0x1070, 2)},
        {"screen_commands", Seq() << Raw(0x1440) << Raw(0x1441) << Raw(0x1442) << Raw(0x1443) << Raw(0x1444)
                                  << Raw(0x1445) << Raw(0x1446) << NumberOp(1000, 0x81, 1)},
    };
    const std::filesystem::path dir = std::filesystem::path(PLAYER_SOURCE_DIR) / "fuzz/corpus/fuzz_event_stream";
    std::filesystem::create_directories(dir);
    for (const auto& [name, seq] : seeds) {
        gamefile::Builder b = TrailGame();
        // Event 0 is the first item of the block, so its size word is at offset 0 and its stream
        // at offset 20.
        b.AddEvent(0, Plain(seq));
        const gamefile::RawBlock block = b.BlockContent(gamefile::kBlockEvents);
        // Guards the size read and the 20-byte skip below against a block that holds no stream.
        ASSERT_GT(block.bytes.size(), 20u);
        const uint32_t size = gamefile::GetU32(block.bytes, 0);
        std::ofstream out(dir / name, std::ios::binary);
        // The length comes from the item's own size word, not from the block, so items behind
        // event 0 stay out of the seed. Existing files of the same name are overwritten.
        out.write(reinterpret_cast<const char*>(block.bytes.data()) + 20, size - 20);
    }
}

}  // namespace
