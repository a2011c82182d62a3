// The sound chunks of a writer-built data file: sound records and names, audio groups, the
// binding of audio data, and damaged chunks; and the audio group files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/Option/Option_Main.h"
#include "runner/Sound/Audio_Load.h"
#include "runner/Sound/Audio_Sound.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/SoundWriter.h"

using namespace datawriter;

namespace {

// Builds small data files in memory, loads them and checks the resulting sound table, group list
// and audio pointers. SoundGame describes the content and Build serialises it; a test edits the
// description first, or patches the finished bytes to imitate damage. AudioLoadTest::Load feeds
// the bytes to the loader, and the tests then inspect globals such as g_Sounds and g_AudioGroups
// or the captured log. Tests that load in a loop call RunnerFreeGame after each pass, so that the
// next one starts fresh. Audio group files have their own header and are checked apart from the
// data file.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Sound 0 a WAV in the data file, sound 1 an Ogg of group 1, slot 2 empty, sound 3 an Ogg
// decoded on load in group 0 whose audio index lies past the table.
struct SoundGame {
    bool audio = true;
    std::vector<SoundDesc> sounds = {
        {"snd_click", 101, "click.wav", 0.5f, 0, 0},
        {"snd_theme", 102, "theme.ogg", 1.0f, 1, 0},
        {"", 0, "", 1.0f, 0, 0, false},
        {"snd_far", 103, "", 1.0f, 0, 9},
    };

    std::vector<uint8_t> Build() const
    {
        DataWriter w;
        WriteGen8(w, GameHeaderDesc{});
        w.RawChunk("OPTN", OptionsChunk(audio ? OPTION_AUDIO : 0));
        WriteSond(w, sounds);
        WriteAgrp(w, {"audiogroup_default", "audiogroup_music"});
        // Two table entries, the WAV-like text at index 0 and an empty one at index 1, so the
        // audio index 9 of sound 3 lies beyond both.
        WriteAudo(w, {{Bytes("RIFF0000WAVE")}, {{}, false}});
        return w.Finish();
    }
};

class AudioLoadTest : public LoadLogFixture {
protected:
    LoadSandbox sandbox;

    // The loads switch the audio option on; later suites expect the defaults.
    void TearDown() override
    {
        LoadLogFixture::TearDown();
        Options_Reset();
    }

    bool Load(const std::vector<uint8_t>& bytes)
    {
        // The argument is often a temporary. The member copy keeps the bytes alive after the call,
        // so whatever the load leaves pointing into them stays valid while the test reads it.
        m_file = bytes;
        return LoadGame_FromMemory(m_file.data(), m_file.size());
    }

    std::vector<uint8_t> m_file;
};

TEST_F(AudioLoadTest, SoundRecordsNamesAndKinds)
{
    SoundGame game;
    ASSERT_TRUE(Load(game.Build())) << g_LoadFatal;
    ASSERT_EQ(4u, g_Sounds.size());
    EXPECT_STREQ("snd_click", Audio_GetName(0));
    EXPECT_STREQ("snd_theme", Audio_GetName(1));
    EXPECT_EQ(nullptr, Audio_GetSound(2));
    // An empty slot, the first index past the four sounds, a negative id and one far out of range
    // all get the same placeholder name.
    for (int32_t id : {2, 4, -1, 100000}) EXPECT_STREQ("<undefined>", Audio_GetName(id)) << id;
    const CSound* click = Audio_GetSound(0);
    ASSERT_NE(nullptr, click);
    EXPECT_EQ("click.wav", click->fileName);
    EXPECT_FLOAT_EQ(0.5f, click->gain);
    EXPECT_FLOAT_EQ(1.0f, click->pitch);
    EXPECT_FLOAT_EQ(-1.0f, click->length);
    EXPECT_EQ(0u, click->alBuffer);
    EXPECT_EQ("", Audio_GetSound(3)->fileName);
    EXPECT_EQ(-1, Audio_FindSoundByName("snd_none"));
    EXPECT_EQ(-1, Audio_FindSoundByName("SND_CLICK"));
    EXPECT_EQ(3, Audio_FindSoundByName("snd_far"));
    EXPECT_NE(std::string::npos, debug.text.find("Audio_Load()"));
}

TEST_F(AudioLoadTest, KindsMapToPlaybackForms)
{
    struct Case {
        int32_t kind;
        bool streamed, compressed, decoded;
    };
    // Kinds 50 and 100 are streamed and compressed, 102 is compressed without streaming, and 103
    // is decoded on load; -3, 0, 101 and 104 set none of the flags.
    const Case cases[] = {{-3, false, false, false},  {0, false, false, false},   {50, true, true, false},
                          {100, true, true, false},   {101, false, false, false}, {102, false, true, false},
                          {103, false, false, true},  {104, false, false, false}};
    SoundGame game;
    // With the default sounds gone, sound i carries the kind of cases[i], which the checking loop
    // relies on.
    game.sounds.clear();
    for (const Case& c : cases) game.sounds.push_back({"k" + std::to_string(c.kind), c.kind, "", 1.0f, 0, 0});
    ASSERT_TRUE(Load(game.Build())) << g_LoadFatal;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].kind);
        const CSound* s = Audio_GetSound(int32_t(i));
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(cases[i].streamed, s->streamed);
        EXPECT_EQ(cases[i].compressed, s->compressed);
        EXPECT_EQ(cases[i].decoded, s->decompressOnLoad);
    }
}

TEST_F(AudioLoadTest, TwoSoundsOfOneNameGiveTheLaterIndex)
{
    SoundGame game;
    game.sounds = {{"snd_a", 101, "", 1.0f, 0, 0}, {"snd_b", 101, "", 1.0f, 0, 0}, {"snd_a", 101, "", 1.0f, 0, 0}};
    ASSERT_TRUE(Load(game.Build())) << g_LoadFatal;
    // A repeated name resolves to the last sound that has it: index 2 hides index 0.
    EXPECT_EQ(2, Audio_FindSoundByName("snd_a"));
    EXPECT_EQ(1, Audio_FindSoundByName("snd_b"));
}

TEST_F(AudioLoadTest, AudioDataBindsToTheSoundsOfTheDefaultGroup)
{
    for (bool audio : {true, false}) {
        SCOPED_TRACE(audio);
        SoundGame game;
        game.audio = audio;
        ASSERT_TRUE(Load(game.Build())) << g_LoadFatal;
        const uint8_t* click = Audio_GetSound(0)->audioData;
        ASSERT_NE(nullptr, click);
        uint32_t length;
        // An entry starts with its 32-bit length, 12 for this text, and the bytes follow at offset
        // 4.
        std::memcpy(&length, click, 4);
        EXPECT_EQ(12u, length);
        EXPECT_EQ(0, std::memcmp(click + 4, "RIFF0000WAVE", 12));
        EXPECT_EQ(nullptr, Audio_GetSound(3)->audioData);
        // Without the audio option no group is read and every sound belongs to group 0.
        EXPECT_EQ(audio ? 2u : 0u, g_AudioGroups.size());
        EXPECT_EQ(audio ? 1 : 0, Audio_GetSound(1)->audioGroup);
        // With audio on, sound 1 belongs to group 1 and gets no data from this file. With it off,
        // the sound falls into group 0 and its audio index 0 binds to the entry snd_click uses.
        EXPECT_EQ(audio, Audio_GetSound(1)->audioData == nullptr);
        if (audio) {
            EXPECT_EQ("audiogroup_music", g_AudioGroups[1]->name);
        }
        RunnerFreeGame();
    }
}

TEST_F(AudioLoadTest, DamagedSoundChunksFailTheLoad)
{
    struct Case {
        const char* what;
        const char* tag;
        // Patches the built file at its chunk's body.
        std::function<void(std::vector<uint8_t>&, size_t)> damage;
        const char* message;
    };
    // Entry offsets follow the count, so at + 4 is entry 0 and at + 8 entry 1; WordAt follows an
    // offset to the entry's own first word. A count of 0x40000000 times four bytes is 2^32, which
    // wraps to 0 in 32 bits. The offset size - 8 is inside the file but leaves too little for a
    // sound record, and size - 2 has no room for a length word.
    const Case cases[] = {
        {"SOND count", "SOND", [](std::vector<uint8_t>& b, size_t at) { SetWordAt(b, at, 1000); },
         "SOND chunk: 1000 entries do not fit"},
        {"SOND entry", "SOND", [](std::vector<uint8_t>& b, size_t at) { SetWordAt(b, at + 4, uint32_t(b.size() - 8)); },
         "SOND chunk: sound 0 lies outside"},
        {"SOND name", "SOND",
         [](std::vector<uint8_t>& b, size_t at) { SetWordAt(b, WordAt(b, at + 4), uint32_t(b.size())); },
         "SOND chunk: sound 0 lies outside"},
        {"AGRP count", "AGRP", [](std::vector<uint8_t>& b, size_t at) { SetWordAt(b, at, 0x40000000); },
         "AGRP chunk: 1073741824 entries"},
        {"AGRP entry", "AGRP", [](std::vector<uint8_t>& b, size_t at) { SetWordAt(b, at + 8, 0xFFFFFFF0u); },
         "AGRP chunk: group 1 lies outside"},
        {"AUDO entry length", "AUDO",
         [](std::vector<uint8_t>& b, size_t at) { SetWordAt(b, WordAt(b, at + 4), uint32_t(b.size())); },
         "AUDO chunk: audio entry 0 lies outside"},
        {"AUDO entry offset", "AUDO", [](std::vector<uint8_t>& b, size_t at) { SetWordAt(b, at + 4, uint32_t(b.size() - 2)); },
         "AUDO chunk: audio entry 0 lies outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.text.clear();
        std::vector<uint8_t> bytes = SoundGame{}.Build();
        const size_t chunk = FindChunk(bytes, c.tag);
        ASSERT_NE(0u, chunk);
        // Skips the chunk's tag and size, four bytes each, to reach its body.
        c.damage(bytes, chunk + 8);
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(std::string::npos, log.text.find(c.message)) << log.text;
        EXPECT_NE(std::string::npos, log.text.find(std::string("Failed to load chunk ") + c.tag)) << log.text;
        RunnerFreeGame();
    }
}

TEST_F(AudioLoadTest, AGroupFileBindsItsGroupsSounds)
{
    ASSERT_TRUE(Load(SoundGame{}.Build())) << g_LoadFatal;
    const std::vector<uint8_t> file = AudioGroupFile({{Bytes("OggS-music")}});
    ASSERT_TRUE(AudioGroup_FileIsValid(file.data(), file.size()));
    uint32_t chunkSize;
    // The chunk size sits at byte 12 and the body starts at 16. Audio_WAVs gets both the body and
    // the whole file, plus the number of the group to bind.
    std::memcpy(&chunkSize, &file[12], 4);
    ASSERT_TRUE(Audio_WAVs(file.data() + 16, chunkSize, file.data(), file.size(), 1));
    const uint8_t* theme = Audio_GetSound(1)->audioData;
    ASSERT_NE(nullptr, theme);
    EXPECT_EQ(0, std::memcmp(theme + 4, "OggS-music", 10));
    // The default group's sounds keep their data-file entries.
    EXPECT_EQ(0, std::memcmp(Audio_GetSound(0)->audioData + 4, "RIFF", 4));
}

TEST(AudioGroupFileTest, DamagedFilesAreRefused)
{
    const std::vector<uint8_t> good = AudioGroupFile({{Bytes("OggS")}});
    struct Case {
        const char* what;
        size_t at;
        uint32_t word;
        size_t cut;
    };
    // Since the body starts at 16, a chunk size equal to the whole file must run past its end. The
    // last row removes all but 10 bytes, less than the 16-byte header; a cut of 0 means a word is
    // patched instead.
    const Case cases[] = {
        {"tag", 8, 0x58585858, 0},
        {"zero size", 12, 0, 0},
        {"size past the end", 12, uint32_t(good.size()), 0},
        {"cut header", 0, 0, good.size() - 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        if (c.cut) bytes.resize(bytes.size() - c.cut);
        else SetWordAt(bytes, c.at, c.word);
        EXPECT_FALSE(AudioGroup_FileIsValid(bytes.data(), bytes.size()));
    }
    // The untouched file passes, so the refusals above come from the damage alone.
    EXPECT_TRUE(AudioGroup_FileIsValid(good.data(), good.size()));
}

}  // namespace
