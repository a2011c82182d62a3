// HMAC-SHA1 of texts through the script path, against published and independently computed
// digests, and the signing key taken from the environment.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/TestSupport/CaptureConsole.h"
#include "tests/game/save/SaveGame.h"

using ksl::Value;

namespace savetest {
namespace {

// n printable ASCII characters, a different run for each seed.
std::string Text(int n, int seed)
{
    std::string out;
    // The characters run from 33 to 126, leaving out the space. As 7 and 94 share no factor, a run
    // repeats only after 94 characters. Text(3, 0) has the codes 33, 40 and 47, "!(/", while seed
    // 5 starts at 38, "&".
    for (int i = 0; i < n; ++i) out += char(33 + (i * 7 + seed) % 94);
    return out;
}

const char kNonAscii[] = "Grüße, 世界 ☃";  // 19 bytes
// The lengths sit around SHA-1's block of 64 bytes. Padding takes at least 9 bytes, so 55 is the
// longest message that still fits one block, 56 needs a second, and 64 fills one exactly.
const int kMessageLengths[] = {0, 1, 55, 56, 64, -1};  // -1: the non-ASCII text

// HMAC-SHA1 from Python's hmac module of key Text(k, 0) and each message: Text(m, 5), or the
// non-ASCII text last.
const struct {
    // The key lengths go around the same block size: HMAC fills a shorter key up to 64 bytes with
    // zeros, uses one of 64 as it is and hashes a longer one first. So 63, 64 and 65 each take a
    // different way.
    int keyLength;
    // In the order of kMessageLengths; a length added there needs a digest in each row here.
    const char* digests[6];
} kDigests[] = {
    {0, {"fbdb1d1b18aa6c08324b7d64b71fb76370690e1d", "dfade2be136b8ef127c18d4b751fac03d185e0bb",
         "76df4c6872f35826df94bc0f2ee9fc3f980c9140", "ca73483fb169b9a4ae415323a15c6ace09ba1dd6",
         "68625f34ca0becf804ea5a31a83fe2392a956295", "7a1a6326bdbd7535772003965ce34c4e32d1ae77"}},
    {1, {"9fff754d04110c5c3c4ab69346b6bf294ed90bd1", "fe718e8c2cb946f2b8c1cb04aee58450e7b20f74",
         "a3a068c451a75d0f0377f489ef2807f14e82b194", "ab1c8d138938c613e70aeaf3ff69b0fbb3d7482a",
         "a58e0b357f019fa05891179b03e684e700c5bf6f", "74bcad11d2f4e5fa1d0fe180812f3a2c7104860b"}},
    {63, {"2092ba24a84c8785992a2f36e47541901f7d95c6", "bdef04fe8ddfbef7655963bb65b8bae70aac993b",
          "a9d1764c58a25b16a7c0a86d2843bb2cb7d16bab", "83760ceacca6f0dfcc755b698ec40803c8f1983e",
          "7898c02fecd3f68e1576bc75ff7243fe6a79cd30", "010b7eb50c6fab8d6799ee136704f4f6b93247b4"}},
    {64, {"c8e20925002a2b2dc3b64608ff91ee1686bb156b", "c82c84967a5b90c520a5396efa48208153300408",
          "f5284afe03d35c5ba2d20f611615ca20b0795329", "d777076428478ac9dd2db2147dbac2dc7ff54664",
          "e6fc6e3b2ac7b783668f42048fb38a7cb898cb97", "79f0995341dde524345d21ba41f1687b11f9f740"}},
    {65, {"a16945c47028721a97bead190494ed52447d1aae", "2ec8650501fa232dc4c93e6b819ba352382b278a",
          "16c1b007a5a68a0f7ed75c5aae6a87b46b385965", "d02ee4a3c6e90ee0365f6f4620ead9252e14e3df",
          "e7edf905a13be46965d5b4c0e7c774b5dc7b42bb", "6a9c8c7c6e37f4564bf9d917a1a537b0899fe1cd"}},
    {100, {"35213fe38100f197b9967a87e63f1c3fd7bea12f", "3ce21058728fca57f8e795d155aad46b39ca1d5e",
           "9e5a1634c884631d2ffe60f06546a6331b8bf333", "560098cc585c0c3df5a98615c317847cf2446764",
           "d1ca145e3bad0fdb5262f99b886999f37456b9cc", "1a545c54e01b1d00a0918a41d1ca014648e8f88d"}},
};

using SigningTest = SaveTest;

TEST_F(SigningTest, HmacSha1MatchesPublishedAndIndependentDigests)
{
    std::string published;
    // Collected rather than asserted one by one, so a failing run lists every wrong pair of key
    // and message, and the pattern shows which case is broken.
    std::vector<std::string> mismatches;
    RunOnce([&](ksl::Frame& c) {
        // A fixed vector that doesn't depend on Text, so a mistake in that function can't be the
        // cause if this one fails.
        published = Call(c, "sha1_string_utf8_hmac", "Jefe", "what do ya want for nothing?").str();
        for (const auto& row : kDigests) {
            for (int m = 0; m < 6; ++m) {
                const int length = kMessageLengths[m];
                // The seeds here and in the next line, 5 for messages and 0 for keys, are the ones
                // the table was computed with; changing either makes its digests useless.
                const std::string message = length < 0 ? kNonAscii : Text(length, 5);
                const std::string got = Call(c, "sha1_string_utf8_hmac", Text(row.keyLength, 0), message).str();
                if (got != row.digests[m])
                    mismatches.push_back("key " + std::to_string(row.keyLength) + " message " + std::to_string(length) +
                                         ": " + got);
            }
        }
    });
    EXPECT_EQ(published, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

// The key global as start-up leaves it for each value of the variable, and what the log says.
TEST_F(SigningTest, KeyComesFromTheEnvironmentOnlyWhenItIs32LettersAndDigits)
{
    // 26 letters and 6 digits, 32 characters in all.
    const std::string good = "AbCdEfGhIjKlMnOpQrStUvWxYz012345";
    // The unset row has to stay first: it supplies the built-in key that the later rows compare
    // with. The last two values are 32 bytes long, the final one with 30 ASCII characters and a
    // two-byte letter, so they pass on length and must fail on their characters.
    const struct {
        const char* value;  // null: unset
        bool taken;
        bool logged;
    } cases[] = {
        {nullptr, false, false},
        {good.c_str(), true, false},
        {"AbCdEfGhIjKlMnOpQrStUvWxYz01234", false, true},     // 31
        {"AbCdEfGhIjKlMnOpQrStUvWxYz012345!", false, true},   // 33
        {"AbCdEfGhIjKlMnOpQrStUvWxYz01234_", false, true},    // not a letter or digit
        {"AbCdEfGhIjKlMnOpQrStUvWxYz0123\xc3\xa9", false, true},  // non-ASCII
    };
    std::string builtIn;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        // Set before the run, since the variable is read at start-up.
        if (row.value) setenv("PRISMVALE_SAVE_SIGNING_KEY", row.value, 1);
        else unsetenv("PRISMVALE_SAVE_SIGNING_KEY");
        std::string key;
        CaptureConsole console;
        // The console lives only for this row, so the global log pointer is put back before it
        // goes out of scope.
        tagIConsole* const saved = g_ReleaseLog;
        g_ReleaseLog = &console;
        // Run is called directly, because RunOnce would overwrite the key with the tests' own
        // before it could be read.
        Run(1, [&](ksl::Frame& c, int) { key = Value(c.global()[v::SaveSigningKey]).str(); });
        g_ReleaseLog = saved;
        const std::string log = console.text;
        // Cleared again so that no later row or test starts with this row's value.
        unsetenv("PRISMVALE_SAVE_SIGNING_KEY");
        if (!row.value) builtIn = key;
        // Holds for every row, whether the key was taken from the variable or not.
        EXPECT_EQ(key.size(), 32u);
        if (row.taken) EXPECT_EQ(key, row.value);
        else EXPECT_EQ(key, builtIn) << "the built-in key stands";
        const bool logged = log.find("PRISMVALE_SAVE_SIGNING_KEY is not 32 ASCII letters and digits") != std::string::npos;
        EXPECT_EQ(logged, row.logged) << log;
        // Only a refused value is looked for: the unset row has none, and searching for a null
        // text would be invalid.
        if (row.value && !row.taken) {
            EXPECT_EQ(log.find(row.value), std::string::npos) << "the value is never logged";
        }
        EXPECT_EQ(log.find(builtIn), std::string::npos) << "the key is never logged";
    }
}

}  // namespace
}  // namespace savetest
