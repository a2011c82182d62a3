// Fonts in a running game: a super-font built from two fonts in an object's Create, made the
// default and read back, and a retired function caught in a later frame.
#include <string>
#include <vector>

#include "game/scripts/text/fonts/font_record.h"
#include "tests/game/GameHarness.h"
#include "tests/game/text/SyntheticFont.h"

using ksl::Value;

// The Create event builds two synthetic fonts, merges both into one super-font and stores what it
// reads back in s_fontRun. The test checks that shared record after Run has returned, and resets
// it before and after so that nothing carries over. The callback of the same run calls the retired
// function on frame 2, and the test compares the thrown text with the logged one.
KSL_DECLARE_SCRIPT(lettering_super_create)
KSL_DECLARE_SCRIPT(lettering_super_glyph_copy_all)
KSL_DECLARE_SCRIPT(lettering_font_set_default)
KSL_DECLARE_SCRIPT(lettering_font_get_glyph_ranges)
KSL_VAR(message)

namespace {

struct Seen {
    std::string ranges;
    std::string defaultFont;
    bool startedOnce = false;
};
Seen s_fontRun;

}  // namespace

KSL_OBJECT_EVENT(fontruntest_obj, Create, 0)
{
    // Read before the first library call here. The event compares both at its end, and a changed
    // number counts as a second start of the library.
    const Value seed = c.global()[v::__lettering_lcg];
    const Value fonts = c.global()[v::__lettering_font_data];
    texttest::MakeFont(c, {"latin", texttest::GlyphRun(32, 126)});
    texttest::MakeFont(c, {"kana", texttest::GlyphRun(0x3041, 0x3096), 16, false, Value()});
    lettering_super_create(c, "super");
    // The sources cover 32 to 126 and 12353 to 12438. No code is in both, so the order of the two
    // copies cannot change the result.
    lettering_super_glyph_copy_all(c, "super", "latin", false);
    lettering_super_glyph_copy_all(c, "super", "kana", false);
    lettering_font_set_default(c, "super");
    const Value ranges = lettering_font_get_glyph_ranges(c, "super");
    // Flattening the pairs into one string lets a single comparison check their number, order and
    // limits.
    for (int i = 0; i < ranges.length(); ++i)
        s_fontRun.ranges += "[" + ranges[i][0].str() + "," + ranges[i][1].str() + "]";
    s_fontRun.defaultFont = Value(c.global()[v::__lettering_default_font]).str();
    s_fontRun.startedOnce = Value(c.global()[v::__lettering_lcg]).real() == seed.real() &&
                            Value(c.global()[v::__lettering_font_data]).real() == fonts.real();
}

namespace {

using LetteringFontsInTheGame = gametest::GameHarness;

TEST_F(LetteringFontsInTheGame, ASuperFontBuiltInCreateBecomesTheDefault)
{
    // Create appends to ranges, so text left from an earlier run would precede the new pairs.
    s_fontRun = {};
    gametest::Recorder& log = ReplaceBuiltin("show_debug_message");
    Place(AddObject("fontruntest_obj"));
    std::string caught;
    size_t loggedBefore = 0;
    EXPECT_EQ(Run(2,
                  [&](ksl::Frame& c, int frame) {
                      if (frame != 2) return;
                      // Counted right before the call, so that lines logged during the start or
                      // frame 1 do not matter.
                      loggedBefore = log.calls.size();
                      ksl::Try(
                          c, [&] { Call(c, "lettering_font_combine"); },
                          [&](const Value& error) { caught = Value(ksl::at(error, v::message)).str(); });
                  }),
              0);
    EXPECT_EQ(s_fontRun.ranges, "[32,126][12353,12438]");
    EXPECT_EQ(s_fontRun.defaultFont, "super");
    EXPECT_TRUE(s_fontRun.startedOnce) << "setting the default did not start the library again";
    const std::string message = "lettering_font_combine() has been removed. Please use the font collaging functions "
                                "instead:\nlettering_super_create()\nlettering_super_copy_all()\netc.";
    EXPECT_EQ(caught, "Lettering:\n" + message + "\n ");
    // An assertion, because back() below needs a list that is not empty.
    ASSERT_EQ(log.calls.size(), loggedBefore + 1);
    EXPECT_EQ(log.calls.back().args.at(0),
              "Lettering: lettering_font_combine() has been removed. Please use the font collaging functions "
              "instead:\n          lettering_super_create()\n          lettering_super_copy_all()\n          etc.");
    s_fontRun = {};
}

}  // namespace
