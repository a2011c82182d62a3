// The text shaders' animation settings: the defaults the start-up leaves, setters that store
// only a change, the reset, the drawing code's synchronisation of a shader family, and the blink
// rule.
#include <string>

#include "game/scripts/text/system/animation.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextGame.h"

using ksl::Value;
using lettering::ShaderFamily;
using texttest::InFrame;

// Exercises the shared animation state through the game's own scripts: 21 property slots, three
// blink globals and three flags per shader family. A setter compares and stores, then marks both
// families as out of step; synchronising a family sends the values once and records whether they
// were the defaults. The state carries over from one call to the next, so an expected flag string
// depends on the calls before it.
KSL_DECLARE_SCRIPT(lettering_anim_wave)
KSL_DECLARE_SCRIPT(lettering_anim_shake)
KSL_DECLARE_SCRIPT(lettering_anim_blink)
KSL_DECLARE_SCRIPT(lettering_anim_reset)

namespace {

// Indexed by slot: lettering_anim_wave fills 0 to 2 (4, 50, 0.2) and lettering_anim_shake fills 3
// and 4 (2, 0.4).
const double kDefaults[] = {4, 50, 0.2, 2, 0.4, 0.5, 0.01, 40, 0.15, 0.4, 0.1, 1, 0.5, 0.2, 0.5, 180, 255, 0.7, 1.2, 0.4, 0.25};

// Reads the globals afresh at each call, so a test can compare the state between steps. In the
// flag text, TTF means that values wait to be sent, that they are the defaults and that the shader
// lacks them; after sending it reads FTT.
class LetteringAnimation : public texttest::TextGame {
protected:
    // Each family's desync, desync-to-default and default flags, as "DTF MTF" (standard, MSDF).
    std::string Flags() const
    {
        std::string flags;
        for (const char* family : {"", "msdf_"}) {
            if (*family) flags += ' ';
            for (const char* flag : {"desync", "desync_to_default", "default"})
                flags += bool(Global(("__lettering_anim_shader_" + std::string(family) + flag).c_str())) ? 'T' : 'F';
        }
        return flags;
    }
    Value Slot(int slot) const { return Global("__lettering_anim_properties")[slot]; }
    static void SynchroniseBoth()
    {
        InFrame([](ksl::Frame& c) {
            for (ShaderFamily family : {ShaderFamily::Standard, ShaderFamily::Msdf}) lettering::SynchroniseAnimation(c, family);
        });
    }
};

TEST_F(LetteringAnimation, StartUpLeavesTheDefaultsForBothFamiliesToReceive)
{
    const Value slots = Global("__lettering_anim_properties");
    ASSERT_EQ(slots.length(), 21);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(slots[i].real(), kDefaults[i]) << "slot " << i;
    EXPECT_EQ(Global("__lettering_anim_blink_on_duration").real(), 50);
    EXPECT_EQ(Global("__lettering_anim_blink_off_duration").real(), 50);
    EXPECT_EQ(Global("__lettering_anim_blink_time_offset").real(), 0);
    EXPECT_EQ(Flags(), "TTF TTF");
}

TEST_F(LetteringAnimation, SynchronisingAFamilySendsOnceAndTakesWhetherItGotTheDefaults)
{
    InFrame([&](ksl::Frame& c) {
        EXPECT_TRUE(lettering::SynchroniseAnimation(c, ShaderFamily::Msdf));
        EXPECT_EQ(Flags(), "TTF FTT");
        EXPECT_FALSE(lettering::SynchroniseAnimation(c, ShaderFamily::Msdf)) << "nothing new to send";
        lettering_anim_wave(c, 5, 50, 0.2);
        EXPECT_TRUE(lettering::SynchroniseAnimation(c, ShaderFamily::Msdf));
        // The wave setter raised both families. MSDF then received values that are not the
        // defaults and lost its default flag, while the standard family still waits to be sent to.
        EXPECT_EQ(Flags(), "TFF FFF");
    });
}

TEST_F(LetteringAnimation, SettersStoreAndRaiseBothFamiliesOnlyForAChange)
{
    SynchroniseBoth();
    ASSERT_EQ(Flags(), "FTT FTT");
    const struct {
        double second;
        bool changes;
    } waves[] = {{50, false}, {50.000005, false}, {50.00002, true}};
    // A difference of 0.000005 is within the tolerance and leaves 50 stored, while 0.00002 counts
    // as a change. That row comes last because it alters the state the others rely on. The default
    // flag stays T until the next send, hence TFT.
    for (const auto& row : waves) {
        InFrame([&](ksl::Frame& c) { lettering_anim_wave(c, 4, row.second, 0.2); });
        EXPECT_EQ(Slot(1).real(), row.changes ? row.second : 50) << row.second;
        EXPECT_EQ(Flags(), row.changes ? "TFT TFT" : "FTT FTT") << row.second;
    }

    // A left-out argument is stored as undefined, which then equals itself.
    SynchroniseBoth();
    InFrame([](ksl::Frame& c) { lettering_anim_shake(c, 3); });
    EXPECT_EQ(Slot(3).real(), 3);
    EXPECT_TRUE(Slot(4).isUndefined());
    EXPECT_EQ(Flags(), "TFF TFF");
    SynchroniseBoth();
    InFrame([](ksl::Frame& c) { lettering_anim_shake(c, 3); });
    EXPECT_EQ(Flags(), "FFF FFF");

    // The blink timings are no slots, but count as a change.
    const std::string slots = Global("__lettering_anim_properties").str();
    InFrame([](ksl::Frame& c) { lettering_anim_blink(c, 30, 10, 0); });
    EXPECT_EQ(Global("__lettering_anim_blink_on_duration").real(), 30);
    EXPECT_EQ(Global("__lettering_anim_blink_off_duration").real(), 10);
    EXPECT_EQ(Global("__lettering_anim_properties").str(), slots);
    EXPECT_EQ(Flags(), "TFF TFF");
}

TEST_F(LetteringAnimation, ResetRewritesOnlyWhileAFamilyLacksTheDefaults)
{
    // Both families received the defaults: neither a plain reset nor one after a setter rewrites.
    SynchroniseBoth();
    InFrame([](ksl::Frame& c) { lettering_anim_reset(c); });
    EXPECT_EQ(Flags(), "FTT FTT");
    InFrame([](ksl::Frame& c) {
        lettering_anim_wave(c, 6, 50, 0.2);
        // The reset goes by the default flags, which tell what the shaders last received. Both are
        // still T after the setter, so the stored 6 stays.
        lettering_anim_reset(c);
    });
    EXPECT_EQ(Slot(0).real(), 6);
    EXPECT_EQ(Flags(), "TFT TFT");

    // Only the standard family received the change.
    InFrame([](ksl::Frame& c) {
        // Sending the 6 clears this family's default flag, and that is what lets the reset below
        // rewrite the values. The blink change is sent as well, so the family stands at FFF when
        // the reset runs.
        lettering::SynchroniseAnimation(c, ShaderFamily::Standard);
        lettering_anim_blink(c, 30, 10, 5);
        lettering::SynchroniseAnimation(c, ShaderFamily::Standard);
        lettering_anim_reset(c);
    });
    EXPECT_EQ(Slot(0).real(), 4);
    EXPECT_EQ(Slot(20).real(), 0.25);
    EXPECT_EQ(Global("__lettering_anim_blink_time_offset").real(), 0);
    // The standard family is marked to receive the defaults. MSDF, whose default flag never fell,
    // keeps the TFT it had from the setters.
    EXPECT_EQ(Flags(), "TTF TFT");
}

TEST_F(LetteringAnimation, BlinkingTextShowsForTheOnPartOfEachPeriod)
{
    const struct {
        double on, off, offset, time;
        int state;
    } rows[] = {
        {50, 50, 0, 10, 1}, {50, 50, 0, 60, 0}, {50, 50, 0, 49.999995, 0}, {50, 50, 60, 10, 0}, {0, 0, 0, 10, 1},
    };
    // With 50 on and 50 off, time 10 shows and 60 does not. 49.999995 already counts as 50 under
    // the tolerance, the offset moves time 10 out of the on part, and a period of zero shows the
    // text.
    for (const auto& row : rows)
        InFrame([&](ksl::Frame& c) {
            lettering_anim_blink(c, row.on, row.off, row.offset);
            EXPECT_EQ(lettering::BlinkState(c, row.time), row.state) << row.on << "/" << row.off << "+" << row.offset
                                                                     << " at " << row.time;
        });
}

}  // namespace
