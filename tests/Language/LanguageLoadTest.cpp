// The LANG chunk through the runner's load, and what a damaged LANG or TAGS chunk does to it:
// logged, its store left empty, and the game loads all the same.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/Language/Language_Manager.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Tags/TagManager.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/tools/WrittenFile.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

using namespace datawriter;

namespace {

using Chunks = std::function<void(DataWriter&)>;

// Builds a whole data file in memory: a default game header first, then whatever chunks the
// callback writes, so a case states only the chunks it is about.
std::vector<uint8_t> Game(const Chunks& chunks)
{
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    chunks(w);
    return w.Finish();
}

// A null becomes the visible word "<null>", which keeps it apart from an empty string in
// comparisons and avoids building a std::string from a null pointer.
std::string Text(const char* text) { return text ? text : "<null>"; }

class LanguageLoadTest : public LoadLogFixture {
protected:
    // The bytes are copied into the fixture so that they outlive the call; callers pass
    // temporaries such as Load(Game(...)). A second Load overwrites that buffer, so the looping
    // tests call RunnerFreeGame before loading again.
    bool Load(const std::vector<uint8_t>& bytes)
    {
        m_bytes = bytes;
        return LoadGame_FromMemory(m_bytes.data(), m_bytes.size());
    }
    LoadSandbox sandbox;
    std::vector<uint8_t> m_bytes;
};

TEST_F(LanguageLoadTest, TextsAreKeptPerLanguageAndZeroReferencesStayNull)
{
    ASSERT_TRUE(Load(Game([](DataWriter& w) {
        WriteLang(w, {"greeting", "farewell"}, {{"English", "GB", {"Hello", ""}}, {"Deutsch", "", {"Hallo", "Tschüss"}}});
    }))) << g_LoadFatal;
    const LanguageTable& t = Language_Table();
    EXPECT_EQ(t.current, 0);
    ASSERT_EQ(t.entryCount, 2);
    ASSERT_EQ(t.languageCount, 2);
    EXPECT_EQ(Text(t.entryNames[0]) + "," + Text(t.entryNames[1]), "greeting,farewell");
    // The two strings written as "", the English farewell and the German region, are expected back
    // as null pointers, not as empty strings.
    const std::string want[2] = {"English/GB: Hello,<null>", "Deutsch/<null>: Hallo,Tschüss"};
    for (int l = 0; l < 2; ++l) {
        const LanguageRecord& r = t.languages[size_t(l)];
        EXPECT_EQ(Text(r.name) + "/" + Text(r.region) + ": " + Text(r.texts[0]) + "," + Text(r.texts[1]), want[l]);
    }
    RunnerFreeGame();
    EXPECT_EQ(Language_Table().languageCount, 0) << "the texts went with the data file";
}

TEST_F(LanguageLoadTest, ATableWithoutLanguagesOrWithoutEntriesKeepsNothing)
{
    const Chunks cases[] = {
        [](DataWriter& w) { WriteLang(w, {}, {{"English", "GB", {}}}); },
        [](DataWriter& w) { WriteLang(w, {"greeting"}, {}); },
    };
    for (const Chunks& chunks : cases) {
        ASSERT_TRUE(Load(Game(chunks))) << g_LoadFatal;
        const LanguageTable& t = Language_Table();
        EXPECT_EQ(t.current, -1);
        EXPECT_EQ(t.entryCount, 0);
        EXPECT_EQ(t.languageCount, 0);
        EXPECT_TRUE(t.entryNames.empty() && t.languages.empty());
        // A table that is empty by design ends up like a damaged one, with counts of 0, so the
        // missing log line is what tells the two apart.
        EXPECT_EQ(log.text.find("damaged"), std::string::npos) << log.text;
        RunnerFreeGame();
    }
}

// Body words: LANG {0 unread, 4 languages, 8 entries, 12 entry names..., then per language
// name, region, texts}; TAGS {0 version, 4 tag count, 8 tags..., asset count, asset records}.
TEST_F(LanguageLoadTest, ADamagedChunkIsLoggedLeavesItsStoreEmptyAndTheGameStillLoads)
{
    // Each file carries both chunks, so that damage to one can be shown to leave the other loaded.
    const Chunks bothChunks = [](DataWriter& w) {
        WriteTags(w, {{ASSET_SPRITE, 0, {"ui"}}});
        WriteLang(w, {"greeting"}, {{"English", "GB", {"Hello"}}});
    };
    const struct {
        const char* chunk;
        // Byte offset into the chunk's body. With one entry, its name is at 12, the language's
        // name at 16, its region at 20 and its only text at 24.
        size_t word;
        uint32_t value;  // 0xFFFFFFFF: the file's size, just past its end
        const char* line;
    } cases[] = {
        {"LANG", 4, 2, "LANG chunk: damaged, no languages loaded\n"},            // a language past the body
        {"LANG", 8, 0x40000000, "LANG chunk: damaged, no languages loaded\n"},   // entries past the body
        {"LANG", 4, 0x7FFFFFFF, "LANG chunk: damaged, no languages loaded\n"},
        {"LANG", 12, 0xFFFFFFFF, "LANG chunk: damaged, no languages loaded\n"},  // a name past the file
        {"LANG", 24, 0xFFFFFFFF, "LANG chunk: damaged, no languages loaded\n"},  // a text past the file
        {"TAGS", 0, 2, "unknown TAGS_VERSION:2 expected:1\n"},
        {"TAGS", 4, 1000, "TAGS chunk: damaged, no tags loaded\n"},
        {"TAGS", 8, 0xFFFFFFFF, "TAGS chunk: damaged, no tags loaded\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chunk) + " word " + std::to_string(c.word));
        WrittenFile f{Game(bothChunks)};
        const size_t at = f.Chunk(c.chunk) + c.word;
        // The file's size is known only once the file is built, so the table holds a marker that
        // is replaced here.
        const uint32_t value = c.value == 0xFFFFFFFF ? uint32_t(f.bytes.size()) : c.value;
        std::memcpy(&f.bytes[at], &value, 4);
        // Without this, a line logged by an earlier case could satisfy the search below.
        log.text.clear();
        ASSERT_TRUE(Load(f.bytes)) << g_LoadFatal;
        EXPECT_EQ(g_LoadFatal, "");
        EXPECT_NE(log.text.find(c.line), std::string::npos) << log.text;
        const bool langDamaged = std::string(c.chunk) == "LANG";
        EXPECT_EQ(Language_Table().languageCount, langDamaged ? 0 : 1);
        // Compares two truth values: with LANG damaged the sprite's tags must be found, with TAGS
        // damaged the lookup must give null.
        EXPECT_EQ(Tags_FindAsset(0, ASSET_SPRITE) == nullptr, !langDamaged) << "the other chunk is read as usual";
        RunnerFreeGame();
    }
}

}  // namespace
