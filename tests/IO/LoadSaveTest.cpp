/*
 * Checks how a file name used by a game becomes a full path, and what reading, writing, finding
 * and deleting then do with it. Relative names are read from the program folder and written to the
 * save area, and names that end up outside these roots are refused unless a list, a parent working
 * folder or the switched-off sandbox lets them through. Most tests go through Bundle for the read
 * side and Saved for the write side, which expand folder tokens and return the resolved path. The
 * sandbox switch, allow lists, game file, save variable and current folder are process-wide, so
 * tests change them freely and rely on the fixture to restore them.
 */
#include "runner/Support/LoadSave.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runner/Platform/MemoryManager.h"
#include "runner/Support/Whitelist.h"
#include "tests/IO/SandboxFixture.h"

namespace {

class LoadSaveTest : public SandboxFixture {
protected:
    // "{P}" the program folder, "{S}" the save area, "{O}" the outside folder, "{R}" the root.
    std::string Expand(std::string text) const
    {
        // Every token is three characters long, which is the length replaced below. The search
        // restarts from the beginning after each replacement, so a folder path must not contain
        // its own token or the loop would never end.
        const std::pair<const char*, const std::string*> tokens[] = {
            {"{P}", &program}, {"{S}", &save}, {"{O}", &outside}, {"{R}", &root}};
        for (const auto& [token, value] : tokens) {
            for (size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, 3, *value);
        }
        return text;
    }

    // The buffer starts uninitialised, so this relies on the resolver writing a terminated string
    // even when it refuses. An empty answer means refused; the optional result tells the kinds of
    // refusal apart.
    std::string Bundle(const std::string& name, int* result = nullptr)
    {
        char path[2048];
        const int r = LoadSave_ResolveBundlePath(path, sizeof path, Expand(name).c_str());
        if (result) *result = r;
        return path;
    }

    // Works as Bundle does, but for writes, where a refusal also leaves a message in the log.
    std::string Saved(const std::string& name, int* result = nullptr)
    {
        char path[2048];
        const int r = LoadSave_ResolveSavePath(path, sizeof path, Expand(name).c_str());
        if (result) *result = r;
        return path;
    }
};

// One name sent through both sides, with the path expected from each.
struct ResolveCase {
    const char* name;
    const char* read;   // "" refused
    const char* write;  // "" refused, with the message
};

// An absolute name below the program folder moves to the same place in the save area when written,
// so {P}/profiles/x becomes {S}/profiles/x, while a name already in the save area stays put on
// both sides. Dots are resolved before the roots are compared: a/../../outside/x.txt climbs out of
// the program folder and is refused. Roots match by exact case and whole folder names, so neither
// PROGRAM nor programOld counts as program.
const ResolveCase kSandboxOn[] = {
    {"save.txt", "{P}/save.txt", "{S}/save.txt"},
    {"sub/dir/file.txt", "{P}/sub/dir/file.txt", "{S}/sub/dir/file.txt"},
    {"sub\\dir\\file.txt", "{P}/sub/dir/file.txt", "{S}/sub/dir/file.txt"},
    {"./a/./b.txt", "{P}/a/b.txt", "{S}/a/b.txt"},
    {"{P}/profiles/x", "{P}/profiles/x", "{S}/profiles/x"},
    {"{P}//profiles/x", "{P}/profiles/x", "{S}/profiles/x"},
    {"{S}/slot1.sav", "{S}/slot1.sav", "{S}/slot1.sav"},
    {"a/../../outside/x.txt", "", ""},
    {"../outside/x.txt", "", ""},
    {"{R}/PROGRAM/x.txt", "", ""},
    {"{R}/SAVE/x.txt", "", ""},
    {"{R}/programOld/x.txt", "", ""},
    {"{R}/saveOld/x.txt", "", ""},
    {"/etc/passwd", "", ""},
};

TEST_F(LoadSaveTest, ResolvesIntoTheRootsAndRefusesTheRest)
{
    for (const ResolveCase& c : kSandboxOn) {
        SCOPED_TRACE(c.name);
        // Messages from the row before would otherwise spoil both log checks below.
        log.text.clear();
        EXPECT_EQ(Bundle(c.name), Expand(c.read));
        EXPECT_EQ(log.text, "") << "a refused read is silent";
        EXPECT_EQ(Saved(c.name), Expand(c.write));
        const bool logged = log.text.find("Error! not allowing file operation with filename '") != std::string::npos;
        // Compares in both directions: a refused write must log, and an accepted one must not.
        EXPECT_EQ(logged, *c.write == '\0');
    }
}

TEST_F(LoadSaveTest, RefusedWriteNamesTheCanonicalPath)
{
    // The message shows the path after the dots are resolved against the program folder, not the
    // name that was passed in.
    Saved("../outside/x.txt");
    EXPECT_EQ(log.text, "Error! not allowing file operation with filename '" + outside + "/x.txt'.\n");
}

TEST_F(LoadSaveTest, SandboxOffUsesTheFullPathOutsideTheRoots)
{
    // With the sandbox off, names outside the roots resolve to their own full path on both sides,
    // but a plain save.txt is still written to the save area.
    LoadSave_SetSandboxDisabled(true);
    const std::pair<const char*, const char*> kRows[] = {
        {"../outside/x.txt", "{O}/x.txt"}, {"{R}/PROGRAM/x.txt", "{R}/PROGRAM/x.txt"}, {"/etc/passwd", "/etc/passwd"}};
    for (const auto& [name, full] : kRows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Bundle(name), Expand(full));
        EXPECT_EQ(Saved(name), Expand(full));
    }
    EXPECT_EQ(Saved("save.txt"), save + "/save.txt") << "roots still map";
    EXPECT_EQ(log.text, "");
}

TEST_F(LoadSaveTest, NullAndEmptyNames)
{
    // The results differ by side: an empty name gives 0 when reading but -1 when writing, and a
    // null name gives -1 for both.
    int result = 0;
    EXPECT_EQ(Bundle("", &result), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Saved("", &result), "");
    EXPECT_EQ(result, -1);
    // The old text shows that the buffer is emptied on failure, so a caller can't mistake leftover
    // content for a path.
    char path[16] = "junk";
    EXPECT_EQ(LoadSave_ResolveBundlePath(path, sizeof path, nullptr), -1);
    EXPECT_STREQ(path, "");
    std::strcpy(path, "junk");
    EXPECT_EQ(LoadSave_ResolveSavePath(path, sizeof path, nullptr), -1);
    EXPECT_STREQ(path, "");
}

TEST_F(LoadSaveTest, PathLongerThanTheDestinationIsRefusedNotCut)
{
    // Eight bytes can't hold the full path. A cut path could name some other file, so the answer
    // is 0 and an empty string.
    char path[8] = "junk";
    EXPECT_EQ(LoadSave_ResolveBundlePath(path, sizeof path, "save.txt"), 0);
    EXPECT_STREQ(path, "");
    std::strcpy(path, "junk");
    EXPECT_EQ(LoadSave_ResolveSavePath(path, sizeof path, "save.txt"), 0);
    EXPECT_STREQ(path, "");
}

TEST_F(LoadSaveTest, AllowListedFilesOutsideTheRoots)
{
    // The last argument tells a single file (false) from a folder with everything below it (true),
    // which is why shipped/a/b.png can be read further down.
    Whitelist_Add(&g_WriteAllowList, (outside + "/chosen.txt").c_str(), false);
    Whitelist_Add(&g_ReadAllowList, (outside + "/shipped").c_str(), true);
    EXPECT_EQ(Saved("{O}/chosen.txt"), outside + "/chosen.txt");
    EXPECT_EQ(Saved("{O}/CHOSEN.TXT"), outside + "/CHOSEN.TXT") << "file entries ignore case";
    EXPECT_EQ(Saved("{O}/other.txt"), "");
    EXPECT_EQ(Bundle("{O}/shipped/a/b.png"), outside + "/shipped/a/b.png");
    EXPECT_EQ(Bundle("{O}/shipped/../chosen.txt"), "") << "canonical before the allow-list test";
    EXPECT_EQ(Bundle("{O}/chosen.txt"), "") << "the write list does not open reads";

    // The refused write of other.txt above left a message, which must go before the log is checked
    // again.
    log.text.clear();
    ASSERT_TRUE(LoadSave_WriteSaveFile((outside + "/chosen.txt").c_str(), "picked", 6));
    EXPECT_EQ(Read(outside + "/chosen.txt"), "picked");
    EXPECT_EQ(log.text, "");
}

TEST_F(LoadSaveTest, ListedPathInsideARootIsRedirectedWithAWarning)
{
    // Being listed does not open the program folder for writing: x.txt is still sent to the save
    // area, and the listing only adds the warning.
    Whitelist_Add(&g_WriteAllowList, program.c_str(), true);
    EXPECT_EQ(Saved("x.txt"), save + "/x.txt");
    EXPECT_EQ(log.text, "Warning! Save location - redirected to: '" + save + "/x.txt'\n");
}

TEST_F(LoadSaveTest, ParentWorkingFolderIsAWriteRoot)
{
    // The parent folder opens writes only; the same name is still refused for reading.
    Runner_SetParentWorkingDirectory(outside.c_str());
    EXPECT_EQ(Saved("{O}/host/x.txt"), outside + "/host/x.txt");
    EXPECT_EQ(Bundle("{O}/host/x.txt"), "");
    // Listing the folder as well leaves the path as it is, but the write now logs a warning.
    Whitelist_Add(&g_WriteAllowList, outside.c_str(), true);
    log.text.clear();
    Saved("{O}/y.txt");
    EXPECT_EQ(log.text, "Warning! Save location - redirected to  parent app working dir: '" + outside + "/y.txt'\n");
}

TEST_F(LoadSaveTest, WritingCreatesTheFoldersInTheSaveArea)
{
    // The fixture doesn't create the save area, so the write has to make it along with both
    // subfolders.
    ASSERT_FALSE(Exists(save));
    ASSERT_TRUE(LoadSave_WriteSaveFile("sub/dir/file.txt", "abc", 3));
    EXPECT_EQ(Read(save + "/sub/dir/file.txt"), "abc");
    EXPECT_FALSE(Exists(program + "/sub"));
    EXPECT_TRUE(LoadSave_SaveFileExists("sub\\dir\\file.txt"));
    EXPECT_FALSE(LoadSave_FileExists("sub/dir/file.txt")) << "the program folder has no such file";
}

TEST_F(LoadSaveTest, RefusedWriteWritesNothing)
{
    EXPECT_FALSE(LoadSave_WriteSaveFile("../outside/x.txt", "abc", 3));
    // The false result alone would not prove that nothing reached the disk.
    EXPECT_FALSE(Exists(outside + "/x.txt"));
}

TEST_F(LoadSaveTest, LinkInTheSaveAreaMustNotLeadOutside)
{
    // Three kinds of link: escape leads to a folder outside, alias to a folder inside, and
    // dangling.txt to an outside file that doesn't exist yet.
    std::filesystem::create_directories(save + "/inner");
    std::filesystem::create_directory_symlink(outside, save + "/escape");
    std::filesystem::create_directory_symlink(save + "/inner", save + "/alias");
    std::filesystem::create_symlink(outside + "/target.txt", save + "/dangling.txt");

    // As text this path lies in the save area; only following the link shows that it ends up
    // outside.
    EXPECT_FALSE(LoadSave_WriteSaveFile("escape/x.txt", "abc", 3));
    EXPECT_FALSE(Exists(outside + "/x.txt"));
    // The message names the full path below the program folder, from before it was mapped to the
    // save area.
    EXPECT_NE(log.text.find("Error! not allowing file operation with filename '" + program + "/escape/x.txt'.\n"),
              std::string::npos);
    // The refusal must come before any folders are created, or deeper would appear outside through
    // the link.
    EXPECT_FALSE(LoadSave_WriteSaveFile("escape/deeper/x.txt", "abc", 3));
    EXPECT_FALSE(Exists(outside + "/deeper"));
    // Opening this for writing would create the target through the link, so a link counts even
    // when it points at nothing.
    EXPECT_FALSE(LoadSave_WriteSaveFile("dangling.txt", "abc", 3));
    EXPECT_FALSE(Exists(outside + "/target.txt"));

    EXPECT_TRUE(LoadSave_WriteSaveFile("alias/x.txt", "abc", 3)) << "a link that stays inside is fine";
    EXPECT_EQ(Read(save + "/inner/x.txt"), "abc");

    // Reads of files that exist, through absolute and relative links.
    std::filesystem::create_directory_symlink("../outside", save + "/up");
    // A relative link is followed from the folder that holds it, so inner means save/inner, and
    // ../outside leaves the save area.
    std::filesystem::create_directory_symlink("inner", save + "/near");
    Write(outside + "/secret.txt", "secret");
    const struct {
        const char* name;
        const char* text;  // nullptr refused
    } reads[] = {{"escape/secret.txt", nullptr}, {"up/secret.txt", nullptr}, {"near/x.txt", "abc"},
                 {"alias/x.txt", "abc"}};
    // The rows expecting "abc" read the file written through alias above.
    for (const auto& r : reads) {
        char* bytes = LoadSave_ReadSaveFile(r.name, nullptr);
        EXPECT_EQ(bytes != nullptr, r.text != nullptr) << r.name;
        if (bytes && r.text) {
            EXPECT_STREQ(bytes, r.text) << r.name;
        }
        // The buffer belongs to the caller and must be released with MEM_FREE.
        if (bytes) MEM_FREE(bytes);
    }

    // The write refused at the start now goes through the link, so the refusal came from the
    // sandbox and not from the file system.
    LoadSave_SetSandboxDisabled(true);
    EXPECT_TRUE(LoadSave_WriteSaveFile("escape/x.txt", "abc", 3));
}

TEST_F(LoadSaveTest, ReadsFallBackToACaseInsensitiveMatchBelowARoot)
{
    Write(program + "/Data/Localization/EN_us.csv", "hello");
    Write(save + "/Profiles/Slot.ini", "[a]");
    EXPECT_EQ(Bundle("data/localization/en_us.csv"), program + "/Data/Localization/EN_us.csv");
    EXPECT_TRUE(LoadSave_FileExists("data/localization/en_us.csv"));
    EXPECT_TRUE(LoadSave_SaveFileExists("profiles/slot.ini"));
    // Each part that exists takes its spelling from the disk, and from the first part not found
    // the name is kept as asked: DATA becomes Data, then nothing/here.csv stays unchanged.
    EXPECT_EQ(Bundle("data/localization/missing.csv"), program + "/Data/Localization/missing.csv");
    EXPECT_EQ(Bundle("DATA/nothing/here.csv"), program + "/Data/nothing/here.csv");
    EXPECT_EQ(Bundle("{R}/PROGRAM/data/localization/en_us.csv"), "") << "roots themselves stay case-sensitive";

    // On a case-sensitive file system this makes a second tree beside Data, so both spellings
    // exist.
    Write(program + "/data/localization/en_us.csv", "exact");
    EXPECT_EQ(Bundle("data/localization/en_us.csv"), program + "/data/localization/en_us.csv")
        << "an exact match wins";
}

// A missing file, a refused path and a folder all give the same false answer, so callers can't
// tell them apart.
TEST_F(LoadSaveTest, FileExistsSeesTheGameFolderOnly)
{
    Write(program + "/shipped.txt", "x");
    Write(outside + "/secret.txt", "x");
    EXPECT_TRUE(LoadSave_FileExists("shipped.txt"));
    EXPECT_TRUE(LoadSave_FileExists((program + "/shipped.txt").c_str()));
    EXPECT_FALSE(LoadSave_FileExists((outside + "/secret.txt").c_str()));
    EXPECT_FALSE(LoadSave_FileExists("../outside/secret.txt"));
    EXPECT_FALSE(LoadSave_FileExists("missing.txt"));
    std::filesystem::create_directories(program + "/folder");
    EXPECT_FALSE(LoadSave_FileExists("folder")) << "a folder is not a readable file";
}

TEST_F(LoadSaveTest, WholeFileReads)
{
    Write(program + "/empty.bin", "");
    // The explicit length keeps the zero byte in the middle; without it the string would stop
    // after one character.
    Write(program + "/text.txt", std::string("a\0b", 3));
    Write(save + "/text.txt", "saved");

    size_t size = 99;
    char* bytes = LoadSave_ReadBundleFile("empty.bin", &size);
    // An empty file gives a real buffer with size 0, which sets it apart from a missing file,
    // where the answer is null.
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(bytes[0], '\0');
    MEM_FREE(bytes);

    bytes = LoadSave_ReadBundleFile("text.txt", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, size), std::string("a\0b", 3));
    // One zero byte follows the three bytes of content, so text can be used as a C string, but
    // only the size shows the true length.
    EXPECT_EQ(bytes[3], '\0');
    MEM_FREE(bytes);

    // The same name exists in both folders, and the save side must return its own copy. The size
    // pointer may be null.
    bytes = LoadSave_ReadSaveFile("text.txt", nullptr);
    ASSERT_NE(bytes, nullptr);
    EXPECT_STREQ(bytes, "saved");
    MEM_FREE(bytes);

    size = 99;
    EXPECT_EQ(LoadSave_ReadBundleFile("missing.txt", &size), nullptr);
    EXPECT_EQ(size, 99u) << "the size is left alone";
    EXPECT_EQ(LoadSave_ReadWholeFile(program.c_str(), &size), nullptr) << "a folder is not a file";
    EXPECT_EQ(LoadSave_ReadBundleFile("../outside/x", &size), nullptr);
}

TEST_F(LoadSaveTest, DeleteOnlyInTheSaveArea)
{
    Write(program + "/shipped.txt", "x");
    Write(save + "/mine.txt", "x");
    EXPECT_TRUE(LoadSave_DeleteSaveFile("mine.txt"));
    EXPECT_FALSE(Exists(save + "/mine.txt"));
    // The name resolves into the save area, where there is no such file, so the delete fails and
    // the shipped copy remains.
    EXPECT_FALSE(LoadSave_DeleteSaveFile("shipped.txt"));
    EXPECT_TRUE(Exists(program + "/shipped.txt"));
    Write(outside + "/x.txt", "x");
    EXPECT_FALSE(LoadSave_DeleteSaveFile("../outside/x.txt"));
    EXPECT_TRUE(Exists(outside + "/x.txt"));
}

TEST_F(LoadSaveTest, OpenFileTakesThePathAsGiven)
{
    // This open does no mapping and no sandbox check: a file outside the roots opens with the
    // sandbox still on.
    Write(outside + "/raw.txt", "raw");
    FILE* f = LoadSave_OpenFile((outside + "/raw.txt").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    char text[4] = {};
    EXPECT_EQ(std::fread(text, 1, 3, f), 3u);
    std::fclose(f);
    EXPECT_STREQ(text, "raw");
    EXPECT_EQ(LoadSave_OpenFile("", "rb"), nullptr);
    EXPECT_EQ(LoadSave_OpenFile((outside + "/raw.txt").c_str(), "x"), nullptr);
}

TEST_F(LoadSaveTest, ProgramFolderAndSaveAreaFollowTheirSources)
{
    EXPECT_EQ(Runner_GetGameDir(), program + "/");
    EXPECT_EQ(Runner_GetGameFile(), program + "/data.win");
    EXPECT_EQ(Runner_GetSavePrePend(), save + "/");
    // The relative name is completed from the current folder, and the backslash counts as a
    // separator.
    Runner_SetGameFile("../outside/game\\data.win");
    EXPECT_EQ(Runner_GetGameDir(), outside + "/game/");
    // The new value takes effect at the next call. The game folder is now outside/game, yet the
    // relative save area lands below program, so it is completed from the current folder.
    setenv("PRISMVALE_SAVE_DIR", "rel/./saves/", 1);
    EXPECT_EQ(Runner_GetSavePrePend(), program + "/rel/saves/") << "a relative save area is made full";
    Runner_SetGameFile(nullptr);
    EXPECT_EQ(Runner_GetGameDir(), "");
}

TEST_F(LoadSaveTest, SavePathsBelowTheProgramFolderDoNotDependOnTheCurrentFolder)
{
    // The game names its saves from working_directory, the program folder: started from the
    // folder above it they went to "<save area>/program/profiles/".
    for (const char* current : {"{P}", "{R}", "{O}", "/"}) {
        SCOPED_TRACE(current);
        // The absolute names must give the same save path from every one of these folders,
        // including one above the program folder and one unrelated to it.
        std::filesystem::current_path(Expand(current));
        EXPECT_EQ(Saved("{P}/profiles/x.sav"), Expand("{S}/profiles/x.sav"));
        EXPECT_EQ(Saved("{P}//game_settings.ini"), Expand("{S}/game_settings.ini"));
        EXPECT_EQ(Saved("{S}/slot1.sav"), Expand("{S}/slot1.sav"));
    }
    std::filesystem::current_path(program + "/..");
    EXPECT_EQ(Saved("notes.txt"), Expand("{S}/notes.txt")) << "a relative name below the current folder keeps its place";
}

TEST_F(LoadSaveTest, WithoutAGameFileTheCurrentFolderIsRead)
{
    // The game folder is now empty, and the expected path lies in program because the fixture made
    // that the current folder.
    Runner_SetGameFile(nullptr);
    EXPECT_EQ(Bundle("x.txt"), program + "/x.txt");
    EXPECT_EQ(Saved("x.txt"), save + "/x.txt");
}

TEST_F(LoadSaveTest, SaveAreaInsideTheCurrentFolderIsNotNested)
{
    // The save area now lies below the program folder, so a path in it matches both roots. The
    // save area must win, or slot.sav would be mapped into a second home/.local/share/Prismvale
    // inside the first.
    setenv("PRISMVALE_SAVE_DIR", (program + "/home/.local/share/Prismvale").c_str(), 1);
    const std::string area = program + "/home/.local/share/Prismvale";
    EXPECT_EQ(Saved(area + "/slot.sav"), area + "/slot.sav");
    EXPECT_EQ(Bundle(area + "/slot.sav"), area + "/slot.sav");
}

}  // namespace
