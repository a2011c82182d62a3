// Whole-file texts on disk: the zero byte, loading, the replacement's rotation through
// ".temp" and ".backup", and the repair of every moment a replacement can be cut at.
#include <optional>
#include <string>
#include <vector>

#include "tests/game/save/SaveGame.h"

using ksl::Value;

namespace savetest {
namespace {

using SafeWriteTest = SaveTest;

// Files as save_file_buffer leaves them: the text and a zero byte. Absent: nullopt.
std::optional<std::string> Saved(const char* text)
{
    // A null text stands for a file that must not exist; nullopt is also what ReadFile gives for a
    // file it can't open, so absence compares like contents.
    if (!text) return std::nullopt;
    return std::string(text) + '\0';
}

// Each row lays out by hand the three files as a cut at that moment would leave them, runs
// file_restore once and compares all three afterwards. The wanted states follow one rule: while a
// temp copy exists, it becomes the file and the file that was there becomes the backup. So "old",
// "new", "older" ends as "new", none, "old", and a cut after the file was written ends with "new"
// in both file and backup.
TEST_F(SafeWriteTest, RestoreRepairsEveryMomentOfAnInterruptedReplacement)
{
    const struct {
        const char* moment;
        const char *file, *temp, *backup;                  // on disk before
        const char *wantFile, *wantTemp, *wantBackup;      // after file_restore
        bool answer;
    } cases[] = {
        {"after writing the temp copy", "old", "new", "older", "new", nullptr, "old", true},
        {"after deleting the backup", "old", "new", nullptr, "new", nullptr, "old", true},
        {"after renaming the file to the backup", nullptr, "new", "old", "new", nullptr, "old", true},
        {"after writing the file", "new", "new", "old", "new", nullptr, "new", true},
        {"after deleting the temp copy", "new", nullptr, "old", "new", nullptr, "old", true},
        {"only a backup: copied, the backup kept", nullptr, nullptr, "old", "old", nullptr, "old", true},
        {"nothing at all", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
    };
    const std::string name = "data.txt";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.moment);
        // The rows share one save area, so what the previous row left has to go first. The second
        // row ends with a file "new", and the third needs the file to be missing. Removing a name
        // that isn't there fails without harm.
        for (const char* suffix : {"", ".temp", ".backup"}) std::remove(File(name + suffix).c_str());
        if (row.file) WriteFile(File(name), *Saved(row.file));
        if (row.temp) WriteFile(File(name + ".temp"), *Saved(row.temp));
        if (row.backup) WriteFile(File(name + ".backup"), *Saved(row.backup));
        Value answer;
        RunOnce([&](ksl::Frame& c) { answer = Call(c, "file_restore", Path(c, name)); });
        EXPECT_EQ(answer.str(), row.answer ? "1" : "0");
        // These comparisons check bytes and presence together. A null in the table demands that
        // the file is gone; an empty file or a lone zero byte would not match.
        EXPECT_EQ(ReadFile(File(name)), Saved(row.wantFile));
        EXPECT_EQ(ReadFile(File(name + ".temp")), Saved(row.wantTemp));
        EXPECT_EQ(ReadFile(File(name + ".backup")), Saved(row.wantBackup));
    }
}

TEST_F(SafeWriteTest, TextsGoToDiskWithOneZeroByteAndComeBackUpToIt)
{
    WriteFile(File("plain.txt"), "no terminator here");
    // The length is given because a plain C string would end at the inner zero: 5 bytes, the zero
    // and 6 more make 12.
    WriteFile(File("two.txt"), std::string("first\0second", 12));
    std::vector<std::string> loaded;
    RunOnce([&](ksl::Frame& c) {
        Call(c, "save_file_buffer", Path(c, "empty.txt"), "");
        Call(c, "save_file_buffer", Path(c, "text.txt"), "Grüße");
        // The order of these names is the order of the expected list below.
        for (const char* name : {"empty.txt", "text.txt", "plain.txt", "two.txt", "missing.txt"})
            loaded.push_back(Call(c, "load_file_buffer", Path(c, name)).str());
    });
    EXPECT_EQ(ReadFile(File("empty.txt")), std::string(1, '\0'));
    // The text is kept as UTF-8: 7 bytes for the five letters, then the zero.
    EXPECT_EQ(ReadFile(File("text.txt")), std::string("Grüße") + '\0');
    // A missing file answers -1, which keeps it apart from a saved empty text, which answers "".
    EXPECT_EQ(loaded, (std::vector<std::string>{"", "Grüße", "no terminator here", "first", "-1"}));
}

// The settings build "profiles/" after the working directory, the saves "/profiles/".
TEST_F(SafeWriteTest, BothSpellingsOfTheProfilesFolderNameOneFolder)
{
    std::string read;
    RunOnce([&](ksl::Frame& c) {
        // The folder is made here because this test puts no file down through WriteFile, which
        // would create it on the way.
        ksl::directory_create(c, Path(c, "profiles"));
        Call(c, "save_file_buffer", Path(c, "profiles/x.txt"), "written");
        read = Call(c, "load_file_buffer", Path(c, "/profiles/x.txt")).str();
    });
    EXPECT_EQ(read, "written");
    EXPECT_EQ(ReadFile(File("profiles/x.txt")), Saved("written"));
}

TEST_F(SafeWriteTest, ReplacementKeepsThePreviousTextAsBackupAndCallsTheCommitHook)
{
    size_t alone = 0, replacing = 0;
    std::optional<std::string> firstBackup;
    RunOnce([&](ksl::Frame& c) {
        gametest::Recorder& hook = Rebind(c, "nintendo_save");
        Call(c, "save_file_buffer", Path(c, "single.txt"), "x");
        // Counted before the replacements begin, so that the single write's call can be taken off
        // the total.
        alone = hook.calls.size();
        Call(c, "file_save_and_backup", Path(c, "data.txt"), "first");
        // Read between the two saves, since the second one creates the backup.
        firstBackup = ReadFile(File("data.txt.backup"));
        Call(c, "file_save_and_backup", Path(c, "data.txt"), "second");
        // Two replacements at three calls each: 7 calls in all, less the 1 of the single write,
        // leaves 6.
        replacing = hook.calls.size() - alone;
    });
    EXPECT_EQ(alone, 1u);
    EXPECT_EQ(replacing, 6u) << "three calls for each replacement";
    EXPECT_EQ(firstBackup, std::nullopt) << "the first save of a new file makes no backup";
    EXPECT_EQ(ReadFile(File("data.txt")), Saved("second"));
    EXPECT_EQ(ReadFile(File("data.txt.backup")), Saved("first"));
    EXPECT_FALSE(Exists(File("data.txt.temp")));
}

}  // namespace
}  // namespace savetest
