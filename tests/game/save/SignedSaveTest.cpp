// Signed profile saves: what verifies and what does not, recovery from the backup with the
// failing files kept aside, the empty save, the upgrade of older data and the Base64 form.
#include <string>
#include <vector>

#include "tests/game/save/SaveGame.h"

using ksl::Value;

namespace savetest {
namespace {

// Signed builds save texts by hand, so a test can damage one part and leave the rest correct.
// Entries turns a map into one line of text inside the frame, so that it can be compared after the
// run.
class SignedSaveTest : public SaveTest {
protected:
    // The signed text of a JSON text under a key, with the hexadecimal digits as given.
    std::string Signed(ksl::Frame& c, const std::string& json, const char* key, bool upper = false)
    {
        // The key comes first and the message second; swapped, the digest would be a different
        // one.
        const Value signature = Call(c, "sha1_string_utf8_hmac", key, json);
        // The layout is the JSON, "#", 40 hexadecimal digits and "#", so a signed text is 42
        // characters longer than its JSON.
        return json + "#" + (upper ? ksl::string_upper(c, signature) : signature).str() + "#";
    }
    // The map's entries of the keys, as script printing shows them; "undefined" for no map.
    std::string Entries(ksl::Frame& c, const Value& map, std::initializer_list<const char*> keys)
    {
        // An answer without a map is what a failed check gives. It has to be told apart from an
        // empty map, which reads "size 0".
        if (map.isUndefined()) return "undefined";
        // The size comes first so that an entry too many or too few shows even when its key isn't
        // asked for.
        std::string out = "size " + ksl::ds_map_size(c, map).str();
        for (const char* key : keys) out += std::string(", ") + key + " " + ksl::ds_map_find_value(c, map, key).str();
        return out;
    }
};

TEST_F(SignedSaveTest, SaveRoundTripsAndOnlyTheExactSignatureVerifies)
{
    std::vector<std::string> read;
    RunOnce([&](ksl::Frame& c) {
        Profile(c, R"({"games_played":3,"high_scores":{"marathon":[5,0]}})");
        Call(c, "save_score");
        const Value loaded = Call(c, "file_get_verified", Path(c, kSave));
        // The scores are nested: the loaded map holds the map high_scores, which holds the list
        // marathon. Both have to come back as structures that can be looked into.
        const Value list = ksl::ds_map_find_value(c, ksl::ds_map_find_value(c, loaded, "high_scores"), "marathon");
        read.push_back(Entries(c, loaded, {"games_played", "v"}) + ", marathon " + ksl::ds_list_size(c, list).str() +
                       ": " + ksl::ds_list_find_value(c, list, 0).str());
        const std::string json = R"({"a":1})";
        // Each file differs from the first in one respect. In "edited" the character at index 5 of
        // {"a":1} is the 1, which becomes 2 under the old signature. In "separators" the 40 digits
        // are cut out after the 7 characters of JSON and the first "#", then set between X and Y.
        // The order of the rows is that of read[1] to read[6].
        const struct {
            const char* name;
            std::string text;
        } files[] = {
            {"plain.sav", Signed(c, json, kTestKey)},
            {"upper.sav", Signed(c, json, kTestKey, true)},
            {"edited.sav", Signed(c, json, kTestKey).replace(5, 1, "2")},
            {"separators.sav", "{\"a\":1}X" + Signed(c, json, kTestKey).substr(json.size() + 1, 40) + "Y"},
            {"otherkey.sav", Signed(c, json, "OtherKey0123456789abcdefghijKLMN")},
            {"short.sav", "#"},
        };
        for (const auto& f : files) {
            Call(c, "save_file_buffer", Path(c, f.name), f.text);
            read.push_back(Entries(c, Call(c, "file_get_verified", Path(c, f.name)), {"a"}));
        }
        read.push_back(Entries(c, Call(c, "file_get_verified", Path(c, "missing.sav")), {}));
    });
    // One result for the saved profile, six for the files and one for the missing file. An
    // assertion, because the lines below index up to 7.
    ASSERT_EQ(read.size(), 8u);
    // The three entries are the two given ones and v, which the profile's JSON did not have.
    EXPECT_EQ(read[0], "size 3, games_played 3, v 1, marathon 2: 5") << "save_score sets the version";
    EXPECT_EQ(read[1], "size 1, a 1");
    EXPECT_EQ(read[2], "undefined") << "upper-case digits";
    EXPECT_EQ(read[3], "undefined") << "a one-character edit";
    EXPECT_EQ(read[4], "size 1, a 1") << "the separators are not examined";
    EXPECT_EQ(read[5], "undefined") << "another key";
    EXPECT_EQ(read[6], "undefined") << "too short to hold a signature";
    EXPECT_EQ(read[7], "undefined") << "missing";
    const std::string onDisk = ReadFile(File(kSave)).value_or("");
    // The signature part and the zero byte take 43 bytes, so a shorter file would make the
    // positions below wrap around.
    ASSERT_GT(onDisk.size(), 43u);
    EXPECT_EQ(onDisk.substr(onDisk.size() - 2), std::string("#") + '\0');
    // Counted from the end: the zero byte, "#", 40 digits, then the first "#" at size - 43. With 7
    // bytes of JSON the file has 50 bytes and this "#" is at index 7.
    EXPECT_EQ(onDisk[onDisk.size() - 43], '#');
}

// Two saves leave games_played 2 in the file and 1 in the backup, so the number loaded after the
// damage tells which of them was used.
TEST_F(SignedSaveTest, DamagedSaveFallsBackToItsBackupAndIsKeptAsInvalid)
{
    std::string loaded, edited;
    gametest::Recorder& log = ReplaceBuiltin("show_debug_message");
    Run(2, [&](ksl::Frame& c, int frame) {
        // The test needs two frames and so calls Run itself; the key that RunOnce would set is set
        // here.
        c.global()[v::SaveSigningKey] = kTestKey;
        if (frame == 1) {
            Profile(c, R"({"games_played":1})");
            Call(c, "save_score");
            Profile(c, R"({"games_played":2})");
            Call(c, "save_score");
            return;
        }
        edited = ReadFile(File(kSave)).value();
        // This turns the key into "hames_played". The text is still well-formed JSON of the same
        // length, so only the signature can show the change.
        edited[edited.find("games_played")] = 'h';
        WriteFile(File(kSave), edited);
        loaded = Entries(c, Call(c, "verify_savefile"), {"games_played"});
    });
    // The two entries are games_played from the first save and the v that save_score adds.
    EXPECT_EQ(loaded, "size 2, games_played 1");
    EXPECT_EQ(ReadFile(File(kSave)), ReadFile(File(std::string(kSave) + ".backup")))
        << "a copy of the backup is the save";
    // The failing file is kept byte for byte, with the edit in it.
    EXPECT_EQ(ReadFile(File(std::string(kSave) + ".invalid")), edited);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_NE(log.calls[0].args[0].find("annRmarie.sav"), std::string::npos) << log.calls[0].args[0];
}

// A changed key must not cost the player the profile: both failing files stay on disk.
TEST_F(SignedSaveTest, SaveAndBackupUnderAnotherKeyCountAsMissingButAreKept)
{
    std::string first, second, third;
    gametest::Recorder& log = ReplaceBuiltin("show_debug_message");
    RunOnce([&](ksl::Frame& c) {
        Profile(c, R"({"games_played":1})");
        Call(c, "save_score");
        // Saving the same data twice makes the file and its backup equal, so the one text in first
        // serves for both comparisons below.
        Call(c, "save_score");
        first = ReadFile(File(kSave)).value();
        // Only the key changes; the files on disk stay as they were signed, and neither verifies
        // any more.
        c.global()[v::SaveSigningKey] = "OtherKey0123456789abcdefghijKLMN";
        second = Entries(c, Call(c, "verify_savefile"), {});
        // The first call has already moved both files aside, so this one finds nothing. It has to
        // answer the same and add no line to the log.
        third = Entries(c, Call(c, "verify_savefile"), {});
    });
    EXPECT_EQ(second, "undefined");
    EXPECT_EQ(third, "undefined");
    EXPECT_FALSE(Exists(File(kSave)));
    EXPECT_FALSE(Exists(File(std::string(kSave) + ".backup")));
    EXPECT_EQ(ReadFile(File(std::string(kSave) + ".invalid")), first);
    EXPECT_EQ(ReadFile(File(std::string(kSave) + ".backup.invalid")), first);
    ASSERT_EQ(log.calls.size(), 2u) << "one line for each file set aside, none for a missing one";
    EXPECT_NE(log.calls[0].args[0].find("annRmarie.sav.invalid"), std::string::npos);
    EXPECT_NE(log.calls[1].args[0].find("annRmarie.sav.backup.invalid"), std::string::npos);
    for (const auto& call : log.calls) EXPECT_EQ(call.args[0].find(kTestKey), std::string::npos);
}

// The two files hold different numbers, 7 and 5, so each answer shows which file was read. The
// name "Other" leads to "other.sav", and without a name the current player decides. Both are
// written directly and not through save_score, so they have no v and their size is 1.
TEST_F(SignedSaveTest, VerifyChecksTheNamedProfileOrTheCurrentOne)
{
    std::string other, current;
    RunOnce([&](ksl::Frame& c) {
        const std::string json = R"({"games_played":7})";
        Call(c, "save_file_buffer", Path(c, "profiles/other.sav"), Signed(c, json, kTestKey));
        Call(c, "save_file_buffer", Path(c, kSave), Signed(c, R"({"games_played":5})", kTestKey));
        Set(Value(obj::game_obj), "current_player", "Ann-Marie");
        other = Entries(c, Call(c, "verify_savefile", "Other"), {"games_played"});
        current = Entries(c, Call(c, "verify_savefile"), {"games_played"});
    });
    EXPECT_EQ(other, "size 1, games_played 7");
    EXPECT_EQ(current, "size 1, games_played 5");
}

TEST_F(SignedSaveTest, EmptySaveLoadsAsAnEmptyMapAndOlderDataIsUpgraded)
{
    std::string empty, upgraded, saved;
    bool backupOfEmpty = true;
    RunOnce([&](ksl::Frame& c) {
        Call(c, "create_savefile", Path(c, kSave));
        empty = Entries(c, Call(c, "file_get_verified", Path(c, kSave)), {});
        // Looked up before the upgrade below writes to the same file.
        backupOfEmpty = Exists(File(std::string(kSave) + ".backup"));
        // No v marks this data as older. The upgrade sets v to 1, puts combos back to 0 and makes
        // cleared the sum of the two modes, 100 + 50 = 150, whatever it held before (3 here). The
        // four given entries and v make the size 5.
        Profile(c, R"({"cleared":3,"cleared_marathon":100,"cleared_rush":50,"combos":4})");
        Call(c, "update_save_version");
        upgraded = Entries(c, Get(Value(obj::game_obj), "player_data"), {"v", "combos", "cleared"});
        // Read back from disk through the signature check, so this also shows that the upgraded
        // file was signed.
        saved = Entries(c, Call(c, "file_get_verified", Path(c, kSave)), {"v", "combos", "cleared"});
    });
    EXPECT_EQ(empty, "size 0");
    EXPECT_FALSE(backupOfEmpty) << "written directly";
    EXPECT_EQ(upgraded, "size 5, v 1, combos 0, cleared 150");
    EXPECT_EQ(saved, upgraded) << "the upgrade is saved";
}

// With v already 1, combos keeps its 4. Nothing else in this test saves, so a file on disk could
// only come from the upgrade.
TEST_F(SignedSaveTest, CurrentDataIsNeitherUpgradedNorWritten)
{
    std::string data;
    RunOnce([&](ksl::Frame& c) {
        Profile(c, R"({"v":1,"combos":4})");
        Call(c, "update_save_version");
        data = Entries(c, Get(Value(obj::game_obj), "player_data"), {"v", "combos"});
    });
    EXPECT_EQ(data, "size 2, v 1, combos 4");
    EXPECT_FALSE(Exists(File(kSave)));
}

TEST_F(SignedSaveTest, EncodedFormVerifiesLikeThePlainOne)
{
    std::vector<std::string> read;
    RunOnce([&](ksl::Frame& c) {
        // Just text.size() bytes from the start are encoded, so nothing the write may put after
        // the text gets into the Base64 form. The buffer can be deleted before returning because
        // the result is already in out.
        auto encoded = [&](const std::string& text) {
            const Value buffer = ksl::buffer_create(c, int(text.size()), save::kBufferGrow, 1);
            ksl::buffer_write(c, buffer, save::kBufferText, text);
            const Value out = ksl::buffer_base64_encode(c, buffer, 0, int(text.size()));
            ksl::buffer_delete(c, buffer);
            return out;
        };
        const std::string json = R"({"score":1234})";
        // The edit is made before encoding, so the Base64 itself is well-formed and the check must
        // fail on the signature: index 10 is the 2 of 9234, which becomes 9134 under the signature
        // of 9234. The last row is a file with an empty text, which answers like a missing one.
        const struct {
            const char* name;
            Value text;
        } files[] = {
            {"pending.dat", encoded(Signed(c, json, kTestKey))},
            {"edited.dat", encoded(Signed(c, R"({"score":9234})", kTestKey).replace(10, 1, "1"))},
            {"nothing.dat", Value("")},
        };
        for (const auto& f : files) {
            Call(c, "save_file_buffer", Path(c, f.name), f.text);
            read.push_back(Entries(c, Call(c, "file_get_verified_encoded", Path(c, f.name)), {"score"}));
        }
        read.push_back(Entries(c, Call(c, "file_get_verified_encoded", Path(c, "missing.dat")), {}));
    });
    EXPECT_EQ(read, (std::vector<std::string>{"size 1, score 1234", "undefined", "undefined", "undefined"}));
}

}  // namespace
}  // namespace savetest
