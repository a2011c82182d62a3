// Cloud files over the local service: writes kept within the text, reads cut at a zero byte,
// the quota following writes and deletes, local files from the save area first, shares and
// their results, and cloud names that would leave the service's folder.
#include "tests/Steam/SteamRunningFixture.h"

namespace {

class SteamCloudTest : public SteamRunningFixture {
protected:
    std::string Read(const char* name) { return Text(CallValue("steam_file_read", {S(name)})); }
    // The stream is a temporary, so it is closed at the end of the statement and the bytes are on
    // disk before the next call. Binary mode keeps them unchanged.
    void WriteLocal(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TEST_F(SteamCloudTest, AWriteStaysWithinItsTextAndReadsBack)
{
    struct Case {
        const char* name;
        const char* text;
        int size;
        double answer;
        const char* stored;  // null: no FileWrite at all
    };
    // The stored length is the smaller of the requested size and the text length: 50 for "hello"
    // stores 5 bytes and 2 stores "he". A size of -1 is refused before the service is called.
    const Case cases[] = {
        {"a.txt", "hello", 5, 1, "hello"},
        {"b.txt", "hello", 50, 1, "hello"},
        {"c.txt", "hello", 2, 1, "he"},
        {"d.txt", "hello", -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call count runs on through the loop, so each case looks at the difference and not at
        // the total.
        const int writes = Calls("FileWrite");
        EXPECT_EQ(Call("steam_file_write", {S(c.name), S(c.text), N(c.size)}), c.answer);
        EXPECT_EQ(Calls("FileWrite") - writes, c.stored ? 1 : 0);
        std::string bytes;
        EXPECT_EQ(steam::testing::ReadCloudFile(c.name, &bytes), c.stored != nullptr);
        if (c.stored) {
            EXPECT_EQ(bytes, c.stored);
            EXPECT_EQ(Read(c.name), c.stored);
            EXPECT_EQ(Call("steam_file_size", {S(c.name)}), double(bytes.size()));
            const steam::testing::CloudState state = steam::testing::CloudFileState(c.name);
            EXPECT_TRUE(state.persisted);
            EXPECT_EQ(state.syncPlatforms, -1);
        }
    }
    EXPECT_EQ(Read("missing.txt"), "");
    EXPECT_TRUE(InOrder(debug.text, {"File read failed: file does not exist\n"}));
}

TEST_F(SteamCloudTest, TheQuotaFollowsWritesAndDeletes)
{
    const double total = Call("steam_get_quota_total", {});
    // The arithmetic below: 5 + 3 bytes use 8, rewriting q1 with 1 byte leaves 1 + 3 = 4, and
    // deleting q2 leaves 1.
    EXPECT_EQ(total, 1000000);
    EXPECT_EQ(Call("steam_get_quota_free", {}), total);
    Call("steam_file_write", {S("q1"), S("12345"), N(5)});
    Call("steam_file_write", {S("q2"), S("123"), N(3)});
    EXPECT_EQ(Call("steam_get_quota_free", {}), total - 8);
    Call("steam_file_write", {S("q1"), S("1"), N(1)});
    EXPECT_EQ(Call("steam_get_quota_free", {}), total - 4) << "a rewrite replaces the old bytes";
    EXPECT_EQ(Call("steam_file_delete", {S("q2")}), 1);
    // Deleting a name that is already gone answers 0, so the answer tells whether something was
    // removed.
    EXPECT_EQ(Call("steam_file_delete", {S("q2")}), 0);
    EXPECT_EQ(Call("steam_file_exists", {S("q2")}), 0);
    EXPECT_EQ(Call("steam_file_exists", {S("q1")}), 1);
    EXPECT_EQ(Call("steam_get_quota_free", {}), total - 1);
    EXPECT_EQ(Call("steam_file_persisted", {S("q1")}), 1);
    // Three writes give three entries, with q1 listed again for its rewrite. The two deletes add
    // none.
    EXPECT_EQ(Args("FileForget"), (std::vector<std::string>{"q1", "q2", "q1"})) << "each write forgets first";

    steam::testing::Account small;
    // The new text is 12 bytes against a quota of 10, so it cannot fit whatever is already stored.
    // Just the app's cloud flag is turned off, which shows that the account's flag is answered
    // separately.
    small.cloudQuota = 10;
    small.cloudEnabledForApp = false;
    steam::testing::UseAccount(small);
    EXPECT_EQ(Call("steam_file_write", {S("big"), S("0123456789ab"), N(12)}), 0) << "over the quota";
    EXPECT_EQ(Call("steam_is_cloud_enabled_for_app", {}), 0);
    EXPECT_EQ(Call("steam_is_cloud_enabled_for_account", {}), 1);
}

TEST_F(SteamCloudTest, ALocalFileIsTakenFromTheSaveAreaFirstAndABinaryOneReadsBackCutAtItsZeroByte)
{
    // The same name holds different text in both folders, so the text read back tells which copy
    // was taken.
    WriteLocal(world.dir + "/game/both.txt", "program copy");
    WriteLocal(world.dir + "/save/both.txt", "saved copy");
    // The explicit length is needed: built from the literal alone, the string would end at the
    // zero byte and hold 2 bytes, not 5.
    WriteLocal(world.dir + "/game/bin.dat", std::string("ab\0cd", 5));
    EXPECT_EQ(Call("steam_file_write_file", {S("both"), S("both.txt")}), 1);
    EXPECT_EQ(Read("both"), "saved copy");
    EXPECT_EQ(Call("steam_file_write_file", {S("bin"), S("bin.dat")}), 1);
    std::string stored;
    ASSERT_TRUE(steam::testing::ReadCloudFile("bin", &stored));
    // All 5 bytes reach the cloud, so the cut to "ab" happens when the file is read and not when
    // it is written.
    EXPECT_EQ(stored.size(), 5u);
    EXPECT_EQ(Read("bin"), "ab");
    EXPECT_EQ(Call("steam_file_write_file", {S("none"), S("nowhere.txt")}), 0);
    EXPECT_TRUE(InOrder(debug.text, {"Failed to find local file nowhere.txt\n"}));
}

TEST_F(SteamCloudTest, ASharedFileMustExistAndItsResultIsLogged)
{
    EXPECT_EQ(Call("steam_file_share", {S("never")}), 0);
    EXPECT_TRUE(InOrder(debug.text, {"File share failed: \"never\" does not exist, must write first\n"}));
    Call("steam_file_write", {S("s"), S("x"), N(1)});
    // The file exists by now, so this refusal can come only from being logged off. The state is
    // restored below, or no case in the loop could share.
    steam::testing::SetLoggedOn(false);
    EXPECT_EQ(Call("steam_file_share", {S("s")}), 0);
    EXPECT_TRUE(InOrder(debug.text, {"File share failed: must be logged on\n"}));
    steam::testing::SetLoggedOn(true);

    struct Case {
        int32_t code;
        bool ioFailure;
        const char* line;
    };
    // The I/O failure flag outranks the code: the second case carries code 1, which alone means
    // success, and still has to be logged as a failure.
    const Case cases[] = {
        {1, false, "File share success\n"},
        {1, true, "File share failed : IO Failure\n"},
        {8, false, "File share failed with error: 8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        steam::testing::Account account;
        account.fileShareResult = c.code;
        steam::testing::UseAccount(account);
        if (c.ioFailure) steam::testing::FailCalls("FileShare", 1);
        debug.text.clear();
        // The share answers 1 in all three cases because it reports just that the request was
        // started. The outcome shows up after the frames have run, and only in the log.
        EXPECT_EQ(Call("steam_file_share", {S("s")}), 1);
        Frames();
        EXPECT_TRUE(InOrder(debug.text, {"Uploading s to cloud...\n", c.line}));
        EXPECT_TRUE(SteamEvents().empty()) << "a share posts no event";
    }
}

TEST_F(SteamCloudTest, CloudNamesStayInsideTheServiceFolder)
{
    // These names are not refused. Each can be written and read back under its own name, so a game
    // using such names keeps working while the files stay in the service's folder.
    for (const char* name : {"../../escape.txt", "a/b/c.txt", "..", "/abs.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Call("steam_file_write", {S(name), S("in"), N(2)}), 1);
        EXPECT_EQ(Read(name), "in");
    }
    // These are places the names would reach if used as paths. From service/cloud/files,
    // "../../escape.txt" leads to service/escape.txt, and "a/b/c.txt" would need a folder "a".
    EXPECT_EQ(access((world.dir + "/escape.txt").c_str(), F_OK), -1);
    EXPECT_EQ(access((world.dir + "/service/escape.txt").c_str(), F_OK), -1);
    EXPECT_EQ(access((world.dir + "/service/cloud/files/a").c_str(), F_OK), -1);
    EXPECT_EQ(access("/abs.txt", F_OK), -1);
}

}  // namespace
