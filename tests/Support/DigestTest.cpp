/*
 * Checks the MD5 and SHA-1 code against published vectors and against the md5sum and sha1sum
 * commands, which must be on the PATH. Md5Of and Sha1Of run the usual sequence of init, update,
 * final and text, while SystemDigest gets an independent answer for the same bytes from a child
 * process. Further tests feed data in pieces, misuse a finished SHA-1 context, and call the script
 * functions for strings and files. Random input uses fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "runner/Support/Md5.h"
#include "runner/Support/Sha1.h"
#include "tests/Buffer/BufferTestUtil.h"

namespace {

// The first word the coreutils command prints for the bytes, which go through a temporary file;
// "" when the command cannot be run.
std::string SystemDigest(const char* program, const Bytes& bytes)
{
    // mkstemp replaces the X characters in place, so the path has to be a writable array, and it
    // then names the file for the command and for unlink.
    char path[] = "/tmp/prismvale_digest_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop carries on from done until all are
        // written or a call fails.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);

    std::string out;
    int pipeFds[2];
    if (pipe(pipeFds) == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, after which neither
        // original descriptor is needed there.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
        char* argv[] = {const_cast<char*>(program), path, nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
        // The parent must also close its own write end before it reads, because read reports the
        // end of the data only once no writer is left.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        char chunk[256];
        ssize_t n;
        while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        if (spawned == 0) waitpid(pid, &status, 0);
        // Output from a command that did not start or ended with an error is discarded, so the
        // caller gets "" instead of a partial digest.
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    }
    unlink(path);
    // The commands print the digest, then spaces and the file name, so everything before the first
    // space is the digest. If out is empty, find gives npos and the result stays empty.
    return out.substr(0, out.find(' '));
}

std::string Md5Of(const Bytes& bytes)
{
    Md5Context c;
    Md5_Init(&c);
    Md5_Update(&c, bytes.data(), bytes.size());
    Md5_Final(&c);
    // An MD5 digest is 16 bytes, or 32 hex digits plus the terminator. SHA-1 has 20 bytes and
    // needs 41 characters.
    char text[33];
    Md5_DigestText(&c, text);
    return text;
}

std::string Sha1Of(const Bytes& bytes)
{
    Sha1Context c;
    Sha1_Init(&c);
    Sha1_Update(&c, bytes.data(), bytes.size());
    EXPECT_EQ(Sha1_Final(&c), 1);
    char text[41];
    Sha1_DigestText(&c, text);
    return text;
}

Bytes Random(size_t n, uint32_t seed)
{
    // The standard fixes the sequence mt19937 produces for a seed, so the same seed gives the same
    // bytes on every run.
    std::mt19937 random(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(random());
    return out;
}

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(Digest, MatchesTheStandardVectorsAndTheSystemCommands)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const char* md5;  // the standards' vectors; null: only the commands know
        const char* sha1;
    };
    // Padding adds at least one byte and an eight-byte length. For 55 bytes that makes 55 + 1 + 8
    // = 64, exactly one block, while 56 bytes would need 65 and spill into a second.
    const Case cases[] = {
        {"empty", Bytes{}, "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", Of("abc"), "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"two blocks", Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"1 MB random", Random(1 << 20, 1), nullptr, nullptr},
        {"55 bytes", Bytes(55, 'x'), nullptr, nullptr},  // padding that just fits one block
        {"56 bytes", Bytes(56, 'x'), nullptr, nullptr},  // padding that needs a second block
    };
    for (const Case& c : cases) {
        const std::string md5 = Md5Of(c.bytes), sha1 = Sha1Of(c.bytes);
        if (c.md5) {
            EXPECT_EQ(md5, c.md5) << c.name;
        }
        if (c.sha1) {
            EXPECT_EQ(sha1, c.sha1) << c.name;
        }
        const std::string md5sum = SystemDigest("md5sum", c.bytes), sha1sum = SystemDigest("sha1sum", c.bytes);
        ASSERT_FALSE(md5sum.empty()) << "md5sum did not run";
        ASSERT_FALSE(sha1sum.empty()) << "sha1sum did not run";
        EXPECT_EQ(md5, md5sum) << c.name;
        EXPECT_EQ(sha1, sha1sum) << c.name;
    }
}

TEST(Digest, ChunksOfAnySizeGiveTheWholeDigest)
{
    const Bytes data = Random(300000, 2);
    const std::string md5 = Md5Of(data), sha1 = Sha1Of(data);
    // Sizes 63, 64 and 65 lie around the 64-byte block, so updates end just before, on and just
    // after a block boundary. The data is 4687 blocks and 32 bytes long, so a partial block is
    // left for the final step in every run.
    for (size_t chunk : {size_t(1), size_t(3), size_t(63), size_t(64), size_t(65), size_t(4097)}) {
        Md5Context m;
        Sha1Context s;
        Md5_Init(&m);
        Sha1_Init(&s);
        for (size_t at = 0; at < data.size(); at += chunk) {
            const size_t n = std::min(chunk, data.size() - at);
            Md5_Update(&m, data.data() + at, n);
            Sha1_Update(&s, data.data() + at, n);
        }
        Md5_Final(&m);
        Sha1_Final(&s);
        char md5Text[33], sha1Text[41];
        Md5_DigestText(&m, md5Text);
        Sha1_DigestText(&s, sha1Text);
        EXPECT_EQ(md5Text, md5) << chunk;
        EXPECT_EQ(sha1Text, sha1) << chunk;
    }
}

TEST(Digest, BytesAfterTheEndCorruptASha1Context)
{
    Sha1Context c;
    Sha1_Init(&c);
    Sha1_Update(&c, "abc", 3);
    EXPECT_EQ(Sha1_Final(&c), 1);
    EXPECT_EQ(Sha1_Final(&c), 1);  // finished already
    Sha1_Update(&c, "", 0);        // nothing added: still fine
    EXPECT_FALSE(c.corrupted);
    Sha1_Update(&c, "d", 1);
    EXPECT_TRUE(c.corrupted);
    EXPECT_EQ(Sha1_Final(&c), 0);
    char text[41];
    Sha1_DigestText(&c, text);
    // The extra byte marks the context as corrupted but does not disturb the finished digest,
    // which is still that of "abc".
    EXPECT_STREQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");

    // A message whose bit length would pass 2^64 keeps the bytes that fit.
    Sha1_Init(&c);
    // The bit count is set to 16 below 2^64. The first byte raises the low word to 0xFFFFFFF8, and
    // the second would wrap the whole count to zero, so the context is marked corrupted with a
    // single byte in the block.
    c.lengthHigh = 0xFFFFFFFF;
    c.lengthLow = 0xFFFFFFF0;
    Sha1_Update(&c, "abcd", 4);
    EXPECT_TRUE(c.corrupted);
    EXPECT_EQ(c.lengthLow, 0xFFFFFFF8u);
    EXPECT_EQ(c.messageBlockIndex, 1);
}

class DigestBuiltins : public BufferBuiltinFixture {};

TEST_F(DigestBuiltins, StringFormsHashTheirBytes)
{
    struct Case {
        const char* builtin;
        const char* text;
        Bytes hashed;
    };
    // The unicode forms hash two bytes per character, low byte first. U+1F600 becomes F600
    // followed by 0001, not the surrogate pair that UTF-16 would use, so these digests differ from
    // those of real UTF-16 text for such characters.
    const Case cases[] = {
        {"md5_string_utf8", "abc", Of("abc")},
        {"md5_string_unicode", "abc", Bytes{0x61, 0, 0x62, 0, 0x63, 0}},
        {"sha1_string_unicode", "abc", Bytes{0x61, 0, 0x62, 0, 0x63, 0}},
        {"sha1_string_utf8", "h\xC3\xA9", Of("h\xC3\xA9")},
        // Above U+FFFF: the low 16 bits, then the code point shifted right by 16.
        {"md5_string_unicode", "\xC3\xA9\xF0\x9F\x98\x80", Bytes{0xE9, 0, 0x00, 0xF6, 0x01, 0x00}},
        {"sha1_string_unicode", "", Bytes{}},
    };
    for (const Case& c : cases) {
        // rfind with position 0 can match only at the start, so this tests whether the name begins
        // with "md5".
        const bool md5 = std::string(c.builtin).rfind("md5", 0) == 0;
        EXPECT_EQ(Str(c.builtin, {Value(c.text)}), SystemDigest(md5 ? "md5sum" : "sha1sum", c.hashed)) << c.builtin;
    }
}

TEST_F(DigestBuiltins, FilesComeFromTheSaveAreaFirst)
{
    const Bytes large = Random(5000, 3);  // more than one read chunk
    // The same name exists in both places with different contents, so the digest reveals which
    // file was read.
    Write(program + "/both.bin", "program");
    Write(save + "/both.bin", std::string(large.begin(), large.end()));
    Write(program + "/only.bin", "program");
    EXPECT_EQ(Str("md5_file", {Value("both.bin")}), SystemDigest("md5sum", large));
    EXPECT_EQ(Str("sha1_file", {Value("both.bin")}), SystemDigest("sha1sum", large));
    EXPECT_EQ(Str("md5_file", {Value("only.bin")}), SystemDigest("md5sum", Of("program")));
    EXPECT_EQ(Str("sha1_file", {Value("only.bin")}), SystemDigest("sha1sum", Of("program")));
    EXPECT_EQ(Str("md5_file", {Value("none.bin")}), "");
    EXPECT_EQ(Str("sha1_file", {Value("none.bin")}), "");
}

TEST_F(DigestBuiltins, RegisteredAsAGroupOfTheirOwn)
{
    // Clearing the table first makes the count and the positions below refer to this group alone.
    Function_Clear();
    InitDigestFunctions();
    const char* names[] = {"md5_string_unicode", "md5_string_utf8",  "md5_file",
                           "sha1_string_unicode", "sha1_string_utf8", "sha1_file"};
    ASSERT_EQ(Function_Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(Function_Entries()[i].Name(), names[i]);
        EXPECT_EQ(Function_Entries()[i].argc, 1);
    }
}

}  // namespace
