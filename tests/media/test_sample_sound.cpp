// The bundled sample game's sound, in process until the game preparation runs the program through
// a game: its start event's music, sound effect and fade-out, and the two system sounds at the
// moments a pointer would move over a choice and pick it. The recording is checked for each part;
// with PLAYER_SOUND_TRIAL set it is also written there as raw 16-bit stereo at 44.1 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/event_commands.h"
#include "engine/interpreter.h"
#include "engine/task.h"
#include "foundation/buffer.h"
#include "foundation/folders.h"
#include "gamedata/evcmd.h"
#include "gamedata/gamefile.h"
#include "gamedata/playdata.h"
#include "media/sound_channel.h"
#include "media/wave_player.h"
#include "platform/host_path.h"
#include "platform/qt_app.h"
#include "platform/window.h"
#include "tests/support/sound_fixture.h"

namespace {

int64_t Proc(WindowId, uint32_t, uint64_t, int64_t) { return 0; }

double Power(const std::vector<int16_t>& s, size_t from, size_t frames, double hz) {
    std::complex<double> acc = 0;
    for (size_t i = 0; i < frames && 2 * (from + i) < s.size(); ++i)
        acc += std::polar(static_cast<double>(s[2 * (from + i)]), -2 * M_PI * hz * static_cast<double>(i) / 44100);
    return std::abs(acc) / static_cast<double>(frames);
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t frames) {
    double sum = 0;
    for (size_t i = 0; i < frames && 2 * (from + i) < s.size(); ++i) sum += static_cast<double>(s[2 * (from + i)]) * s[2 * (from + i)];
    return std::sqrt(sum / static_cast<double>(frames));
}

TEST(SampleSound, TheStartEventAndTheSystemSoundsAreHeard) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QtEnsureApplication();
    WindowId hWnd = WindowGetMain();
    if (!hWnd) hWnd = WindowCreateMain("sample", &Proc, 0, nullptr);
    TestSound sound(nullptr, hWnd);
    std::string game;
    ASSERT_EQ(HostPathToInternal(PLAYER_SOURCE_DIR "/samples/sample.mvr", &game), 1);
    ASSERT_EQ(CreateWorkBuffers(), 1);
    ASSERT_EQ(LoadGameFileData(PLAYER_SOURCE_DIR "/samples/sample.mvr"), 1);
    SetBaseDirectory(game.substr(0, game.rfind('\\') + 1).c_str());
    // What the game preparation will do: the play record's system sounds from the settings.
    CreatePlayData();
    uint32_t len = 0;
    const uint8_t* sys = GetBlockItem(GetGameBlock(GF_BLOCK_SYS_SYS), 0, &len);
    ASSERT_GE(len, sizeof(SYSSETTING));
    std::memcpy(GetPlayData()->aSystemSound, reinterpret_cast<const SYSSETTING*>(sys)->aSystemSound,
                sizeof GetPlayData()->aSystemSound);
    CreateSoundCache();
    CreateSoundOrderSave();

    TASK task{};
    g_lpActiveTask = &task;
    std::vector<int16_t> rec;
    auto frames = [&](uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            SoundChannelUpdate();
            const std::vector<int16_t> f = sound.Render(735);
            rec.insert(rec.end(), f.begin(), f.end());
        }
    };
    const uint8_t* ev = GetBlockItem(GetGameBlock(GF_BLOCK_EVT_EVT), 0, &len);
    ASSERT_NE(ev, nullptr);
    size_t at = reinterpret_cast<const EVTRECORDHEAD*>(ev)->dwScriptOffset;
    size_t selectAt = 0, decideAt = 0;
    while (at + 4 <= len) {
        CMDHEAD h;
        std::memcpy(&h, ev + at, 4);
        const uint16_t code = h.wCode & 0x3FFF;
        if (code == EVCMD_EVENT_END || h.wSize < 4) break;
        if (const EVENTCOMMANDROW* row = FindEventCommandRow(code); row && (code & 0xFF00) == 0x1900) {
            if (row->lpfnHandler(ev + at) == EVRET_YIELD) frames(task.wWaitCount);
        }
        at += h.wSize;
        if (code == 0x1910) {
            // The pointer moves over a choice a second later, and picks it a second after that.
            frames(60);
            selectAt = rec.size() / 2;
            PlaySystemSound(0);
            frames(60);
            decideAt = rec.size() / 2;
            PlaySystemSound(1);
        }
    }
    frames(90);
    g_lpActiveTask = nullptr;
    if (const char* out = std::getenv("PLAYER_SOUND_TRIAL"))
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size() * 2));

    // Music from the start (after its fade-in), the 880 Hz selection, the 1320 Hz chime, and the
    // fade-out to silence at the end.
    ASSERT_GT(selectAt, 0u);
    EXPECT_GT(Rms(rec, 44100, 22050), 100);
    const size_t sel = selectAt + 735;
    EXPECT_GT(Power(rec, sel, 4410, 880), 5 * Power(rec, sel, 4410, 1320));
    EXPECT_GT(Power(rec, sel, 4410, 880), 300);
    const size_t dec = decideAt + 735;
    EXPECT_GT(Power(rec, dec, 2205, 1320), 100);
    EXPECT_LT(Rms(rec, rec.size() / 2 - 4410, 4410), 1);

    FreeSoundCache();
    FreeSoundOrderSave();
    FreePlayData();
    FreeGameFileData();
    FreeWorkBuffers();
}

}  // namespace
