// The mixer lines: their arithmetic over the control's bounds, the look-ups, and start-up's saving
// and shutdown's writing back.
#include <gtest/gtest.h>

#include "media/mixer_line.h"
#include "platform/mixer_device.h"
#include "tests/support/debug_capture.h"

namespace {

// Runs CMixerLine against the test mixer device: percentages of volume and balance over a
// control's own bounds, look-ups that fail, a disabled control, and the saving and restoring of
// the game's lines. A test opens the mixer, finds a destination line, then finds sources through
// it, and after that reads or writes values. The open mixer and the device's settings are shared
// state, so the fixture closes and resets them on both sides of a test.
class MixerLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        MixerTestReset();
        Mixer_Close();
    }
    void TearDown() override {
        Mixer_Close();
        MixerTestReset();
    }
};

TEST_F(MixerLineTest, VolumeAndBalanceArithmeticOnTwoBounds) {
    // The second pair has a minimum above 0, so arithmetic that forgets to subtract it fails: 50 %
    // of 10..110 is 60, not 50 or 55.
    for (auto [mn, mx] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 65535}, {10, 110}}) {
        MixerTestReset();
        MixerTestSetBounds(MIXERDEV_CD, mn, mx);
        ASSERT_EQ(Mixer_Open(0), 1);
        CMixerLine dst, cd;
        ASSERT_EQ(dst.FindDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS), 1);
        ASSERT_EQ(cd.FindSource(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, &dst), 1);
        const uint32_t range = mx - mn;
        auto pct = [&](uint32_t v) { return (v - mn) * 100.0 / range; };
        uint32_t l = 0, r = 0;
        // 50 % on a line at 80 % / 40 %.
        ASSERT_EQ(cd.SetValues(mn + range * 80 / 100, mn + range * 40 / 100), 1);
        // Both sides are scaled by one factor: the louder goes from 80 to 50, the other from 40 to
        // 40 * 50 / 80 = 25.
        ASSERT_EQ(cd.SetVolume(50), 1);
        cd.GetValues(&l, &r);
        EXPECT_NEAR(pct(l), 50, 0.01) << mx;
        EXPECT_NEAR(pct(r), 25, 0.01) << mx;
        EXPECT_EQ(cd.GetVolume(), 50);
        EXPECT_EQ(cd.GetBalance(), -50);  // the left side louder
        // Balance 0 lifts the quieter side to the louder one, so the volume stays at 50.
        ASSERT_EQ(cd.SetBalance(0), 1);
        cd.GetValues(&l, &r);
        EXPECT_EQ(l, r);
        EXPECT_NEAR(pct(l), 50, 0.01);
        cd.SetBalance(100);
        cd.GetValues(&l, &r);
        EXPECT_EQ(l, mn);
        cd.SetBalance(0);
        cd.SetBalance(-100);
        cd.GetValues(&l, &r);
        EXPECT_EQ(r, mn);
        EXPECT_EQ(cd.GetBalance(), -100);
        cd.SetValues(mn, mn);
        EXPECT_EQ(cd.GetVolume(), 0);
        EXPECT_EQ(cd.GetBalance(), 0);
        // Values beyond the bounds are clamped.
        cd.SetValues(mx + 5, 0);
        // With bounds 10..110 the written 115 reads back as 110 and the 0 as 10.
        cd.GetValues(&l, &r);
        EXPECT_EQ(l, mx);
        EXPECT_EQ(r, mn);
        // The next round opens the mixer again, and a second open without a close answers 0.
        Mixer_Close();
    }
}

TEST_F(MixerLineTest, LookUpsAndADisabledControl) {
    CMixerLine none;
    EXPECT_EQ(none.FindDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS), 0);  // not open
    ASSERT_EQ(Mixer_Open(0), 1);
    EXPECT_EQ(Mixer_Open(0), 0);
    CMixerLine dst, synth, cd;
    EXPECT_EQ(synth.FindSource(MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, nullptr), 0);
    EXPECT_EQ(dst.FindDestination(0x1234), 0);
    ASSERT_EQ(dst.FindDestination(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS), 1);
    MixerTestDisableControl(MIXERDEV_SYNTH, 1);
    DebugCapture cap;
    EXPECT_EQ(synth.FindSource(MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, &dst), 1);
    EXPECT_NE(cap.Text().find("is disabled.\n"), std::string::npos) << cap.Text();
    uint32_t l = 1, r = 1;
    EXPECT_EQ(synth.GetValues(&l, &r), 0);
    EXPECT_EQ(synth.SetVolume(50), 0);
    EXPECT_EQ(synth.GetVolume(), 0);
    EXPECT_EQ(synth.GetBalance(), 0);
    Mixer_Close();
    MixerTestRemoveDevice(1);
    EXPECT_EQ(Mixer_Open(0), 0);
}

TEST_F(MixerLineTest, StartUpSavesInOrderAndShutdownWritesBack) {
    ASSERT_EQ(Mixer_Open(0), 1);
    DebugCapture cap;
    FindAndSaveMixerLines();
    const std::string t = cap.Text();
    const size_t dst = t.find("Found it... we use dest\n"), src = t.find("Found it... we use src\n");
    EXPECT_NE(dst, std::string::npos);
    EXPECT_LT(dst, src);
    // Searching from src + 1 finds the second source line. Had the first been missing, src would
    // be npos and the comparison above would still hold, but this search would fail.
    EXPECT_NE(t.find("Found it... we use src\n", src + 1), std::string::npos);
    EXPECT_EQ(g_MixerSaved[MIXERSAVE_CD].dwLeft, 65535u);
    EXPECT_EQ(g_MixerSaved[MIXERSAVE_SYNTH].nVolume, 100);
    g_MixerCD.SetVolume(20);
    g_MixerSynth.SetBalance(-100);
    g_MixerSpeakers.SetVolume(10);
    RestoreMixerLines();
    for (CMixerLine* line : {&g_MixerSpeakers, &g_MixerCD, &g_MixerSynth}) {
        uint32_t l = 0, r = 0;
        line->GetValues(&l, &r);
        EXPECT_EQ(l, 65535u);
        EXPECT_EQ(r, 65535u);
    }
    Mixer_Close();
}

}  // namespace
