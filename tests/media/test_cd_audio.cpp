// CD audio on cue/bin images: the track table (against cd-info), the disc's identity, playing a
// track through the CD line, loops, refused tracks and prompt stops.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "media/cd_mci.h"
#include "media/sound_channel.h"
#include "platform/cd_audio.h"
#include "platform/sound_device.h"
#include "tests/support/cue_writer.h"
#include "tests/support/sound_fixture.h"
#include "tests/support/sound_game.h"

namespace {

// Puts a disc of three audio tracks lasting 1, 2 and 1 seconds into drive D:. Each has its own
// tone, so a test can hear which track plays. The second image has a data track in second place
// and is swapped in by the tests that need it.
class CdTest : public ::testing::Test {
protected:
    void SetUp() override {
        image = WriteCueImage(tree, "disc", {{1, 440}, {2, 660}, {1, 880}});
        data = WriteCueImage(tree, "data", {{1, 440}, {1, 0, true}});
        CdTestSetDrives({{'D', image, 1}});
    }
    void TearDown() override {
        // The disc is closed while its drive is still defined; only then are the drives removed.
        g_CDMci.Close();
        CdTestSetDrives({});
    }
    // Holds the image files; the two strings below are the paths of their cue sheets.
    TempTree tree;
    std::string image, data;
};

TEST_F(CdTest, TheTableMatchesCdInfoAndASecondReadKeepsIt) {
    ASSERT_EQ(g_CDMci.ReadDisc("D:"), 1);
    EXPECT_EQ(g_CDMci.m_nTracks, 3);
    // Starts are in milliseconds and include the two-second lead of 150 sectors that a CD address
    // carries. Sector 75 becomes (75 + 150) / 75 = 3 seconds, that is 3000. The entry after the
    // last track is the lead-out.
    EXPECT_EQ(g_CDMci.m_adwStart[0], 2000u);
    EXPECT_EQ(g_CDMci.m_adwStart[1], 3000u);
    EXPECT_EQ(g_CDMci.m_adwStart[2], 5000u);
    EXPECT_EQ(g_CDMci.m_adwStart[3], 6000u);
    // Track numbers count from 1 here, while the table counts from 0. Track 2 lasts 5000 - 3000 =
    // 2000, and a number past the last track gives 0.
    EXPECT_EQ(g_CDMci.GetTrackLength(1), 1000u);
    EXPECT_EQ(g_CDMci.GetTrackLength(2), 2000u);
    EXPECT_EQ(g_CDMci.GetTrackLength(4), 0u);
    // libcdio's own tool gives the same starts (in sectors: 0, 75, 225 and the lead-out at 300).
    if (std::system("command -v cd-info > /dev/null") == 0) {
        // The comparison is skipped on machines without the tool. If the tool is there but cannot
        // be started, the output stays empty and the checks below fail.
        const std::string cmd = "cd-info --no-header --no-device-info --no-cddb --no-analyze --cue-file '" + image + "' 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[256];
        while (p && std::fgets(buf, sizeof buf, p)) out += buf;
        if (p) pclose(p);
        for (const char* lsn : {" 000000 ", " 000075 ", " 000225 ", " 000300 "}) EXPECT_NE(out.find(lsn), std::string::npos) << lsn << out;
    }
    // The identity is compared as exactly 8 bytes, so a zero among them does not cut it short.
    const std::string id(g_CDMci.m_szIdentity, 8);
    EXPECT_EQ(g_CDMci.ReadDisc(nullptr), 1);
    EXPECT_EQ(std::string(g_CDMci.m_szIdentity, 8), id);
    // Another disc behind the letter gives its table.
    CdTestSetDrives({{'D', data, 1}});
    ASSERT_EQ(g_CDMci.ReadDisc("D:"), 1);
    EXPECT_EQ(g_CDMci.m_nTracks, 2);
    // Index 1 is the second track, the data track of this image; its type is 0.
    EXPECT_EQ(g_CDMci.m_adwType[1], 0u);
    EXPECT_NE(std::string(g_CDMci.m_szIdentity, 8), id);
    EXPECT_EQ(g_CDMci.ReadDisc("E:"), 0);
}

// Measures how strongly one frequency is present by correlating the samples with a rotating phase.
// The samples are interleaved stereo, so the step of 2 takes the left channel and i / 2 is the
// frame number. The sum is not normalised: compare only results from the same buffer.
double Power(const std::vector<int16_t>& s, double hz) {
    std::complex<double> acc = 0;
    for (size_t i = 0; i < s.size(); i += 2) acc += std::polar(static_cast<double>(s[i]), -2 * M_PI * hz * (i / 2) / 44100.0);
    return std::abs(acc);
}

TEST_F(CdTest, ATrackPlaysThroughTheCdLineUntilItsLengthAndStopsPromptly) {
    TestSound sound;
    SoundGame game({});
    g_nCDDrive = 3;  // D:
    // Sound numbers count from 0, so number 1 is the disc's second track, the 660 Hz one.
    const SNDCHNL_PLAYODR o = SoundOrder(1, SNDSET_CDDA, 0);
    SNDCHNL* ch = GetSoundChannel(2);
    orderPlaySound(ch, &o, nullptr);
    SoundChannelUpdate();
    ASSERT_EQ(g_CDMci.IsRunning(), 1);
    // Let the reader fill, then listen: 660 Hz.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<int16_t> heard = sound.Render(4410);
    EXPECT_GT(Power(heard, 660), 10 * Power(heard, 440));
    // The line scales it.
    SoundSetLineGain(SOUNDLINE_CD, 0.5f, 0.5f);
    const std::vector<int16_t> half = sound.Render(4410);
    SoundSetLineGain(SOUNDLINE_CD, 1, 1);
    double a = 0, b = 0;
    // The two blocks are different stretches of the tone, so they cannot be compared sample by
    // sample. Their summed magnitudes can: at half gain the ratio is close to 0.5.
    for (size_t i = 0; i < heard.size(); ++i) {
        a += std::abs(heard[i]);
        b += std::abs(half[i]);
    }
    EXPECT_NEAR(b / a, 0.5, 0.05);
    // After the track's 2 s the play thread ends and the channel goes idle.
    for (int i = 0; i < 300 && g_CDMci.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_CDMci.IsRunning(), 0);
    SoundChannelUpdate();
    EXPECT_EQ(ch->wState, SNDCHNL_IDLE);

    // With loop it is replayed; a stop joins at once.
    const SNDCHNL_PLAYODR loop = SoundOrder(0, SNDSET_CDDA, 1);
    orderPlaySound(ch, &loop, nullptr);
    SoundChannelUpdate();
    // The first track lasts 1000 ms, so a player still running after 1300 ms has started it again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(g_CDMci.IsRunning(), 1);
    const auto t0 = std::chrono::steady_clock::now();
    SoundStop(ch);
    // Stopping may not wait for the rest of the track; when SoundStop returns, the player must
    // already have ended.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_EQ(g_CDMci.IsRunning(), 0);

    // Sound number 3 or -5, or a data track: nothing plays.
    for (int32_t n : {3, -5, 0x7FFFFFFF}) {
        const SNDCHNL_PLAYODR bad = SoundOrder(n, SNDSET_CDDA, 0);
        orderPlaySound(ch, &bad, nullptr);
        SoundChannelUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SoundChannelUpdate();
        EXPECT_EQ(ch->wState, SNDCHNL_IDLE) << n;
    }
    CdTestSetDrives({{'D', data, 1}});
    // Number 1 is the data track of this disc. The order asks for a loop, yet the channel must
    // still go idle and not keep trying.
    const SNDCHNL_PLAYODR dataTrack = SoundOrder(1, SNDSET_CDDA, 1);
    orderPlaySound(ch, &dataTrack, nullptr);
    SoundChannelUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SoundChannelUpdate();
    EXPECT_EQ(ch->wState, SNDCHNL_IDLE);
    // The drive number is a global, so it is reset for the tests that follow.
    g_nCDDrive = -1;
}

TEST_F(CdTest, ImagesWithNoOrTooManyTracks) {
    // This sheet names a file but lists no track, so reading the disc must fail although the file
    // exists and holds one raw sector of 2352 bytes.
    tree.Write("none.cue", "FILE \"none.bin\" BINARY\n");
    tree.Write("none.bin", std::string(2352, '\0'));
    CdTestSetDrives({{'D', tree.Host("none.cue"), 1}});
    EXPECT_EQ(g_CDMci.ReadDisc("D:"), 0);
    // 99 is the highest track number a CD can have, and such a disc is still accepted. Each track
    // lasts 0.04 s, or 3 sectors at 75 per second, which keeps the image small.
    std::vector<CueTrack> many(99, CueTrack{0.04, 300});
    CdTestSetDrives({{'D', WriteCueImage(tree, "many", many), 1}});
    ASSERT_EQ(g_CDMci.ReadDisc("D:"), 1);
    EXPECT_EQ(g_CDMci.m_nTracks, 99);
}

}  // namespace
