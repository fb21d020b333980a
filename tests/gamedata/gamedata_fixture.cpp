/*
 * Gives each game-data test its own play record and work buffers, and swaps the hooks for stubs
 * that write what they were asked into one shared HookLog. SetUp points g_HookLog at the fixture's
 * log before installing the stubs, because they dereference it unchecked; TearDown undoes these
 * steps in reverse order. A test describes a game with a Builder, Load writes it to a file and
 * reads it back, and the test then compares the log and the recorded boxes.
 */
#include "tests/gamedata/gamedata_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "foundation/buffer.h"
#include "foundation/cp936.h"
#include "foundation/error_report.h"
#include "foundation/gamedate.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"

HookLog* g_HookLog = nullptr;

namespace {

std::string DateText(uint32_t d) {
    return std::to_string(DateYear(d)) + "/" + (DateMonth(d) < 10 ? "0" : "") + std::to_string(DateMonth(d)) + "/" +
           (DateDay(d) < 10 ? "0" : "") + std::to_string(DateDay(d));
}

// Appends the play record's date to the name, so a test can tell whether a hook ran before or
// after the date moved. "-" means there was no play record.
void Note(const char* what) {
    const PLAYDATA* play = GetPlayData();
    g_HookLog->calls.push_back(std::string(what) + " " + (play ? DateText(play->dwDate) : "-"));
}

const GAMEDATAHOOKS kStubs = {
    [](uint32_t number, void* slot, uint32_t size) {
        g_HookLog->systemCalls.emplace_back(number, size);
        // Clearing the whole slot first ends a text of up to 131 bytes with a zero.
        if (size == 132) {
            std::memset(slot, 0, size);
            std::memcpy(slot, g_HookLog->systemText.data(), std::min<size_t>(g_HookLog->systemText.size(), size));
        } else if (size >= 4) {
            // Slots under 4 bytes are left untouched, so this copy cannot run past them.
            std::memcpy(slot, &g_HookLog->systemValue, 4);
        }
    },
    [](uint32_t number, uint32_t character, void*, uint32_t size) {
        g_HookLog->specialCalls.emplace_back(number, character, size);
    },
    [](const CONDITION*, uint32_t, int32_t, const VBUFFER*, uint32_t) -> int {
        const int level = g_HookLog->levelSeen++;
        if (g_HookLog->askLevelOf != 0xFFFFFFFF) g_HookLog->innerLevels.push_back(GetAffectionLevel(g_HookLog->askLevelOf));
        // With holdFromLevel 2, calls 0 and 1 fail and the third holds.
        return g_HookLog->holdFromLevel >= 0 && level >= g_HookLog->holdFromLevel;
    },
    [] { Note("DeleteAllActions"); },
    [](uint32_t kind, uint32_t key) -> DISPWORK* {
        g_HookLog->calls.push_back("FindAction " + std::to_string(kind) + " " + std::to_string(key));
        return nullptr;
    },
    [] { Note("ClearCloseups"); },
    [] { Note("ClearMessageBuffers"); },
    [] { Note("ResetChrStatuses"); },
    [] { Note("FreeTaskBuffers"); },
};

}  // namespace

void GameDataTest::SetUp() {
    g_HookLog = &hooks;
    m_previous = SetGameDataHooks(kStubs);
    ASSERT_EQ(CreateWorkBuffers(), 1);
    ASSERT_EQ(CreatePlayData(), 1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name keep parallel test runs off each other's file.
    m_path = (std::filesystem::temp_directory_path() /
              ("gamedata_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name() + ".mvr"))
                 .string();
}

void GameDataTest::TearDown() {
    FreeGameFileData();
    for (VBUFFER& list : g_EventList) FreeBuffer(&list);
    FreePlayData();
    FreeWorkBuffers();
    // Restored only after the frees, so a hook they call still finds a live log.
    SetGameDataHooks(m_previous);
    g_HookLog = nullptr;
    // The error_code overload does not throw, and a test that never called Load has no file to
    // remove.
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
}

int GameDataTest::Load(const gamefile::Builder& b) {
    b.WriteTo(m_path);
    return LoadGameFileData(m_path.c_str());
}

std::vector<std::string> GameDataTest::BoxTexts() const {
    std::vector<std::string> texts;
    for (const RecordedBox& box : boxes.Boxes()) texts.push_back(box.strText);
    return texts;
}

gamefile::Builder BasicGame() {
    gamefile::Builder b;
    b.Sys().startDate = gamefile::Date(2001, 4, 1);
    b.Sys().startTime = gamefile::Time(8, 0);
    b.Sys().endDate = gamefile::Date(2002, 3, 31);
    b.Sys().endTime = gamefile::Time(18, 0);
    return b;
}

std::string BrokenGameBox(const std::string& detail) {
    return std::string(GetErrorMessage(ERRID_GAMEFILEBROKEN)) + "\n" + detail + "\n";
}
