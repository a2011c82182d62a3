/*
 * Checks the machine-bound map store, both through the ds_map_secure_* built-ins and by calling
 * DsSecure_Header, DsSecure_Encode and DsSecure_Decode directly. A stored text is an 80-character
 * hex header that depends on the machine identity, followed by the Base64 of the map's JSON, and
 * it decodes only while that header matches. The fixture keeps the save folder, the game file and
 * any identity file in one temporary folder. These are process-wide settings, so TearDown resets
 * them before the folder is removed.
 */
#include "runner/Support/DS_SecureStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Support/Support_Buffer.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/LoadSave.h"
#include "tests/Function/DsTestBuiltins.h"

namespace {
class DsSecureStore : public DsBuiltinFixture {
protected:
    void SetUp() override
    {
        DsBuiltinFixture::SetUp();
        namespace fs = std::filesystem;
        // mkdtemp replaces the six X characters in place, so it needs this writable string; root
        // takes the finished name afterwards.
        std::string pattern = (fs::temp_directory_path() / "secure_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        if (const char* v = std::getenv("PRISMVALE_SAVE_DIR")) savedSaveDir = v;
        setenv("PRISMVALE_SAVE_DIR", (root + "/save").c_str(), 1);
        fs::create_directories(root + "/save");
        std::ofstream(root + "/data.win") << "FORM";
        Runner_SetGameFile((root + "/data.win").c_str());
    }
    void TearDown() override
    {
        DsSecure_SetMachineIdPath(nullptr);
        Buffer_FreeAll();
        Runner_SetGameFile(nullptr);
        // An empty savedSaveDir stands for a variable that was not set, so it is removed again
        // rather than restored.
        if (!savedSaveDir.empty()) setenv("PRISMVALE_SAVE_DIR", savedSaveDir.c_str(), 1);
        else unsetenv("PRISMVALE_SAVE_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        DsBuiltinFixture::TearDown();
    }
    int32_t FilledMap()
    {
        int32_t m = static_cast<int32_t>(Create("ds_map_create"));
        Call("ds_map_add", {DsN(m), DsS("name"), DsS("ann")});
        Call("ds_map_add", {DsN(m), DsS("score"), DsN(12.5)});
        return m;
    }
    void ExpectSameEntries(int32_t loaded)
    {
        ASSERT_GE(loaded, 0);
        EXPECT_EQ(Str(Call("ds_map_find_value", {DsN(loaded), DsS("name")})), "ann");
        EXPECT_EQ(Real("ds_map_find_value", {DsN(loaded), DsS("score")}), 12.5);
        // Size 2 rules out extra entries, which the two lookups above would not notice.
        EXPECT_EQ(Real("ds_map_size", {DsN(loaded)}), 2);
    }
    std::string root;
    std::string savedSaveDir;
};

TEST_F(DsSecureStore, HeaderIsEightyHexDigitsAndHidesTheIdentity)
{
    std::ofstream(root + "/id") << "0123456789abcdef0123456789abcdef\n";
    DsSecure_SetMachineIdPath((root + "/id").c_str());
    std::string header = DsSecure_Header();
    ASSERT_EQ(header.size(), kDsSecureHeaderLength);
    EXPECT_EQ(header.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The identity is this 16-digit run twice over, so finding the run once would already show it
    // in the header.
    EXPECT_EQ(header.find("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(DsSecure_Header(), header);
    // A missing identity falls back to a fixed text rather than failing.
    DsSecure_SetMachineIdPath((root + "/missing").c_str());
    EXPECT_NE(DsSecure_Header(), header);
    EXPECT_EQ(DsSecure_Header().size(), kDsSecureHeaderLength);
}

TEST_F(DsSecureStore, FileRoundTripsOnOneMachineOnly)
{
    int32_t m = FilledMap();
    EXPECT_EQ(Real("ds_map_secure_save", {DsN(m), DsS("store.dat")}), 0);
    ExpectSameEntries(static_cast<int32_t>(Real("ds_map_secure_load", {DsS("store.dat")})));
    EXPECT_EQ(Real("ds_map_secure_load", {DsS("absent.dat")}), -1);

    // Another machine.
    std::ofstream(root + "/other") << "ffffffffffffffffffffffffffffffff\n";
    DsSecure_SetMachineIdPath((root + "/other").c_str());
    // The file is the one that loaded a moment ago and only the identity has changed, so -1 comes
    // from the header no longer matching.
    EXPECT_EQ(Real("ds_map_secure_load", {DsS("store.dat")}), -1);
    DsSecure_SetMachineIdPath(nullptr);

    // Any change inside the first 80 characters.
    std::string store = DsSecure_Encode(m);
    for (size_t at : {size_t(0), size_t(41), size_t(79)}) {
        std::string altered = store;
        // Swapping in '1' for '0', or '0' for anything else, always changes the character and
        // keeps it a hex digit, so the mismatch itself is what gets refused.
        altered[at] = altered[at] == '0' ? '1' : '0';
        EXPECT_EQ(DsSecure_Decode(altered.data(), altered.size()), -1) << at;
    }
    // 79 characters are one short of a header, so the length alone must lead to -1.
    EXPECT_EQ(DsSecure_Decode(store.data(), 79), -1);
    // The Base64 part decodes to the map's JSON text: not encryption.
    EXPECT_EQ(store.substr(80, 4), "eyAi");
}

TEST_F(DsSecureStore, NotAnObjectAndMissingMap)
{
    std::string header = DsSecure_Header();
    std::string array = header + "WzFd";  // [1]
    EXPECT_EQ(DsSecure_Decode(array.data(), array.size()), -1);
    // Index 9999 has no map, yet it encodes to a valid store that loads as a new, empty map
    // instead of answering -1.
    std::string empty = DsSecure_Encode(9999);  // "{ }"
    int32_t loaded = DsSecure_Decode(empty.data(), empty.size());
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Real("ds_map_size", {DsN(loaded)}), 0);
}

TEST_F(DsSecureStore, BufferRoundTrip)
{
    int32_t m = FilledMap();
    // Sixteen bytes cannot hold even the 80-character header, so the save relies on BUFFER_GROW.
    int32_t b = Buffer_Create(16, BUFFER_GROW, 1);
    ASSERT_GE(b, 0);
    EXPECT_GE(Real("ds_map_secure_save_buffer", {DsN(m), DsN(b)}), 0);
    Buffer_Get(b)->Seek(0, 0);
    ExpectSameEntries(static_cast<int32_t>(Real("ds_map_secure_load_buffer", {DsN(b)})));
    EXPECT_EQ(Real("ds_map_secure_load_buffer", {DsN(b + 5)}), -1);
}
}  // namespace
