// Templates applied to an element, the command-tag switch, and giving an element a new text in
// place: which templates run, and where the element cache finds the element afterwards.
#include <string>
#include <vector>

#include "tests/game/text/ElementSettings.h"

using elementtest::ElementSettings;
using ksl::Value;

namespace {
// The templates' calls: the template's letter and the text of its self.
std::vector<std::string> s_applied;
// The element is reached through self, so "f T" shows both which template ran and that it ran on
// the element whose text is T.
void Applied(ksl::Frame& c, const char* letter)
{
    s_applied.push_back(std::string(letter) + " " + Value(ksl::at(Value(c.self()), v::__text)).str());
}
}  // namespace

KSL_SCRIPT(elementtest_template_f)
{
    Applied(c, "f");
    return {};
}
KSL_SCRIPT(elementtest_template_g)
{
    Applied(c, "g");
    return {};
}
KSL_SCRIPT(elementtest_template_h)
{
    Applied(c, "h");
    return {};
}

namespace {

class Templates : public ElementSettings {
protected:
    void SetUp() override
    {
        ElementSettings::SetUp();
        // The list is static and would carry entries over from an earlier test.
        s_applied.clear();
    }
    static std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        // Swapping empties the shared list, so each Take covers the calls since the one before.
        taken.swap(s_applied);
        return taken;
    }
    using Lines = std::vector<std::string>;
};

TEST_F(Templates, RunOnlyWhenTheTemplateChangedUnlessAskedEveryTime)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value e = lettering_entry(c, "T");
        const Value f = c.method(ksl_Script_elementtest_template_f);
        const Value g = c.method(ksl_Script_elementtest_template_g);
        const Value h = c.method(ksl_Script_elementtest_template_h);

        Method(c, e, "template", f);
        Method(c, e, "template", f);
        EXPECT_EQ(Take(), (Lines{"f T"}));
        // False as the last argument asks for a run on every call, even though f is the template
        // already in place.
        Method(c, e, "template", f, false);
        Method(c, e, "template", f, false);
        EXPECT_EQ(Take(), (Lines{"f T", "f T"}));

        const Value pair = ksl::array_create(c, 0);
        ksl::array_push(c, pair, f);
        ksl::array_push(c, pair, g);
        Method(c, e, "template", pair);
        Method(c, e, "template", pair);
        EXPECT_EQ(Take(), (Lines{"f T", "g T"})) << "in order, then skipped";
        // The element has kept its own copy of the two-entry array, so this push makes the two
        // differ. All three templates then run, f and g once more included.
        ksl::array_push(c, pair, h);
        Method(c, e, "template", pair);
        EXPECT_EQ(Take(), (Lines{"f T", "g T", "h T"})) << "the caller's array changed";

        const Value empty = ksl::array_create(c, 0);
        // An empty array takes the place of the three templates, is stored with length 0 and runs
        // nothing.
        Method(c, e, "template", empty);
        EXPECT_EQ(Member(e, "__template").length(), 0);
        Method(c, e, "template", empty);
        EXPECT_TRUE(Take().empty());

        const Value held = ksl::array_create(c, 0);
        ksl::array_push(c, held, g);
        Method(c, e, "template", held, false);
        // With false the element stored the caller's array itself, so h is added to both sides of
        // the next comparison. They match, and h does not run.
        ksl::array_push(c, held, h);
        Method(c, e, "template", held, true);
        EXPECT_EQ(Take(), (Lines{"g T"})) << "kept without a copy, the same array is unchanged";
    });
}

TEST_F(Templates, CommandTagSwitchAndTheEmptyBoxMethod)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value e = lettering_entry(c, "tags");
        TakeFlags(e);
        // Turning the switch on raises the name flag; setting the same value again leaves all
        // three flags down.
        for (const char* flags : {"1 0 0", "0 0 0"}) {
            Method(c, e, "ignore_command_tags", true);
            EXPECT_EQ(TakeFlags(e), flags);
        }
        EXPECT_EQ(Method(c, e, "debug_draw_bbox", 1).object(), e.object());
        EXPECT_EQ(TakeFlags(e), "0 0 0");
    });
}

TEST_F(Templates, OverwriteMovesTheElementToItsNewCacheEntry)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value e = lettering_entry(c, "Hello");
        TakeFlags(e);
        EXPECT_EQ(Method(c, e, "overwrite", "Bye").object(), e.object());
        EXPECT_EQ(Member(e, "__cache_name").str(), "Bye:default");
        EXPECT_FALSE(bool(Member(e, "__flushed")));
        EXPECT_EQ(TakeFlags(e), "1 0 0");
        // The old name no longer leads to the element, so this look-up gives another one.
        EXPECT_NE(lettering_entry(c, "Hello").object(), e.object());
        EXPECT_EQ(lettering_entry(c, "Bye").object(), e.object());

        // The same joined name split at another colon: both stored, nothing else.
        const Value split = lettering_entry(c, "a:b", "c");
        TakeFlags(split);
        // "a:b" with "c" and "a" with "b:c" both join to a:b:c, so the cache name does not change
        // and no flag goes up.
        Method(c, split, "overwrite", "a", "b:c");
        EXPECT_EQ(Member(split, "__text").str() + " " + Member(split, "__unique_id").str(), "a b:c");
        EXPECT_EQ(TakeFlags(split), "0 0 0");

        // Onto a live element's name: that one is flushed.
        const Value live = lettering_entry(c, "Hello");
        // Cleared so that the collision is the one warning left to compare.
        log->calls.clear();
        Method(c, e, "overwrite", "Hello");
        EXPECT_EQ(Logged(), (Lines{"Lettering: Warning! Flushing element \"Hello:default\" due to cache name "
                                   "collision (try choosing a different unique ID)"}));
        EXPECT_TRUE(bool(Member(live, "__flushed")));
        EXPECT_EQ(lettering_entry(c, "Hello").object(), e.object());

        // A number cannot be joined to the name, but the text and the ID are stored before the
        // join is tried, so x and 5 stay in place after the error.
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, e, "overwrite", "x", 5); }), "unable to add a number to string");
        EXPECT_EQ(Member(e, "__text").str(), "x");
        EXPECT_EQ(Member(e, "__unique_id").real(), 5);
    });
}

}  // namespace
