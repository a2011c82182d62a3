// Sounds named by an alias: registration with its two refusals, removal and the existence test.
#include <optional>
#include <string>

#include "runner/Function/Function_Registry.h"
#include "tests/game/text/TextGame.h"

using ksl::Value;

// Binds aliases to audio assets and checks the binding, its refusals and its removal. The
// audio_exists builtin is replaced for the length of each test, so the assets that exist are fixed
// by the test and no sound data is needed. Results are read in two ways: through the existence
// script, and from the global alias map for the asset behind an alias.
KSL_DECLARE_SCRIPT(lettering_external_sound_add)
KSL_DECLARE_SCRIPT(lettering_external_sound_remove)
KSL_DECLARE_SCRIPT(lettering_external_sound_exists)

namespace {

// Audio assets 3 and 4 exist.
void FakeAudioExists(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double index = ksl::Value::Copy(args[0]).real();
    *result = ksl::Value(index == 3 || index == 4).v;
}

// Wraps the three scripts and holds the replaced builtin.
class LetteringExternalSounds : public texttest::TextGame {
protected:
    void SetUp() override
    {
        TextGame::SetUp();
        m_audio.emplace("audio_exists", FakeAudioExists);
    }
    void TearDown() override
    {
        // The replacement is ended before the base class tears down, in the reverse order of
        // SetUp.
        m_audio.reset();
        TextGame::TearDown();
    }
    void Add(const Value& sound, const Value& alias)
    {
        Run(ksl_Script_lettering_external_sound_add, nullptr, sound, alias);
    }
    std::string AddError(const Value& sound, const Value& alias)
    {
        return ksltest::ErrorOf([&] { Add(sound, alias); });
    }
    double Exists(const Value& alias)
    {
        return Run(ksl_Script_lettering_external_sound_exists, nullptr, alias).real();
    }
    // Reads the map itself, since the existence script answers 0 or 1 and cannot tell which asset
    // an alias holds.
    Value Bound(const Value& alias) const
    {
        return Builtin("ds_map_find_value", {Global("__lettering_external_sound_map"), alias});
    }

private:
    // Optional, so that the replacement can begin after the base SetUp and end before the base
    // TearDown instead of living as long as the fixture.
    std::optional<ScopedBuiltinReplace> m_audio;
};

TEST_F(LetteringExternalSounds, AnAliasIsBoundOnceToAnAssetThatExists)
{
    Add(3, "beep");
    EXPECT_EQ(Bound("beep").real(), 3);
    struct Case {
        const char* what;
        Value sound;
        const char* alias;
        const char* raised;
    };
    // Asset 4 exists, so the first row can fail on its alias alone. The last row is wrong in both
    // ways and shows that the alias is tested before the asset.
    const Case cases[] = {
        {"a taken alias", 4, "beep", "External sound alias \"beep\" already exists"},
        {"a missing asset", 99, "boop", "Audio asset 99 could not be found"},
        {"both wrong: the alias is reported", 99, "beep", "External sound alias \"beep\" already exists"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(AddError(k.sound, k.alias), std::string("Lettering:\n") + k.raised + "\n ");
    }
    EXPECT_EQ(Bound("beep").real(), 3) << "the first binding stays";
    EXPECT_EQ(Exists("boop"), 0) << "a refused alias is not stored";
}

TEST_F(LetteringExternalSounds, RemovingFreesTheAliasAndUnknownOnesAreIgnored)
{
    Add(3, "beep");
    EXPECT_EQ(Exists("beep"), 1);
    EXPECT_EQ(Exists("BEEP"), 0) << "aliases match case and all";
    // Cleared so that the empty log below speaks for the removal of the unknown alias.
    texttest::g_logged.clear();
    Run(ksl_Script_lettering_external_sound_remove, nullptr, "never added");
    EXPECT_TRUE(texttest::g_logged.empty());
    Run(ksl_Script_lettering_external_sound_remove, nullptr, "beep");
    EXPECT_EQ(Exists("beep"), 0);
    // Adding a taken alias raises an error, so this succeeds only if the removal really freed the
    // name.
    Add(4, "beep");
    EXPECT_EQ(Bound("beep").real(), 4);
}

}  // namespace
