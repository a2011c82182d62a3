/*
 * Checks the built-ins and engine helpers that take file names apart, manage folders, and report
 * program arguments, environment variables and the temporary folder. Built-ins are called by name
 * through Call, which works only while a FileRowsScope keeps them registered. The name tests
 * mostly treat paths as plain text, while the folder tests use the temporary tree of
 * SandboxFixture. Helpers that return a char pointer hand over a copy, which the tests release
 * with MEM_FREE.
 */
#include "runner/Support/Support_FileM.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "runner/Function/ArgGetters.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/IO/SandboxFixture.h"

namespace {

using Builtin = const char*;

Value Call(Builtin f, std::initializer_list<Value> arguments) { return CallFileBuiltin(f, arguments); }

std::string Text(const Value& v) { return RValue_GetStringOrEmpty(&v.v); }
bool Truth(const Value& v) { return RValue_ToBool(&v.v); }

struct NameCase {
    Builtin builtin;
    const char* path;
    const char* answer;
};

// Both slashes separate folders, but the extension starts at the last point anywhere, so
// dir.v1/file gives .v1/file. A drive needs a letter before the colon, so 1:x has none.
// filename_path keeps the final separator and filename_dir drops it, except for /x.ini, where the
// separator is the whole folder.
const NameCase kNameCases[] = {
    {"filename_ext", "archive.tar.gz", ".gz"},
    {"filename_ext", "README", ""},
    {"filename_ext", "dir.v1/file", ".v1/file"},
    {"filename_name", "C:\\games\\x.ini", "x.ini"},
    {"filename_name", "a/b\\c.txt", "c.txt"},
    {"filename_name", "plain", "plain"},
    {"filename_name", "dir/", ""},
    {"filename_drive", "C:\\games\\x.ini", "C:"},
    {"filename_drive", "/games/x.ini", ""},
    {"filename_drive", "1:x", ""},
    {"filename_path", "C:\\games\\x.ini", "C:\\games\\"},
    {"filename_path", "/games/sub/x.ini", "/games/sub/"},
    {"filename_path", "", ""},
    {"filename_dir", "C:\\games\\x.ini", "C:\\games"},
    {"filename_dir", "/games/sub/x.ini", "/games/sub"},
    {"filename_dir", "/x.ini", "/"},
};

TEST(FilenameTest, TakesPathsApartAsText)
{
    FileRowsScope rows;
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Text(Call(c.builtin, {Value(c.path)})), c.answer);
    }
}

struct ChangeExtCase {
    const char* path;
    const char* ext;
    const char* answer;
};

// Everything from the last point on is replaced by the new extension as given, so file.old with
// txt becomes filetxt. Only a name without any point gets one added, and an empty extension adds
// nothing.
const ChangeExtCase kChangeExt[] = {
    {"dir.v1/file", ".txt", "dir.txt"},  // the last point may lie in a folder name
    {"dir.v1\\file", ".txt", "dir.txt"},
    {"file", "txt", "file.txt"},
    {"file", ".txt", "file.txt"},
    {"file", "", "file"},
    {"file.old", "txt", "filetxt"},  // the extension is taken unchanged after a point
    {"file.old", "", "file"},
    {"a.b.c", ".d", "a.b.d"},
};

TEST(FilenameTest, ChangeExtension)
{
    FileRowsScope rows;
    for (const ChangeExtCase& c : kChangeExt) {
        SCOPED_TRACE(std::string(c.path) + " + " + c.ext);
        EXPECT_EQ(Text(Call("filename_change_ext", {Value(c.path), Value(c.ext)})), c.answer);
    }
    // A null string gives an empty answer here, whereas filename_dir and filename_path raise an
    // error for it.
    Value nullText;
    RValue_InitString(&nullText.v, nullptr);
    EXPECT_EQ(Text(Call("filename_change_ext", {nullText, Value(".txt")})), "");
}

TEST(FilenameTest, NullTextIsReportedByName)
{
    FileRowsScope rows;
    Value nullText;
    RValue_InitString(&nullText.v, nullptr);
    // The second call must report filename_path although the global was set to filename_dir, so
    // the message follows the built-in that is called.
    g_CurrentBuiltinName = "filename_dir";
    EXPECT_EQ(ErrorOf([&] { Call("filename_dir", {nullText}); }), "null string passed to filename_dir");
    EXPECT_EQ(ErrorOf([&] { Call("filename_path", {nullText}); }), "null string passed to filename_path");
    g_CurrentBuiltinName = nullptr;
}

TEST(FilenameTest, EngineNameHelpersAnswerNewCopies)
{
    const std::pair<char* (*)(const char*), const char*> kHelpers[] = {
        {Filename_GetExt, ""}, {Filename_GetName, ""}, {Filename_GetDrive, ""}};
    for (const auto& [helper, answer] : kHelpers) {
        // Even for null the helper returns an allocated empty string, so callers can free the
        // answer without checking.
        char* text = helper(nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, answer);
        MEM_FREE(text);
    }
}

class SupportFileTest : public SandboxFixture {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the built-ins stay
    // registered for the whole test.
    FileRowsScope rows;
};

TEST_F(SupportFileTest, DirectoryCreateMakesTheWholePathInTheSaveArea)
{
    EXPECT_EQ(Call("directory_create", {Value("a/b/c")}).v.val, 1.0);
    EXPECT_TRUE(std::filesystem::is_directory(save + "/a/b/c"));
    // The backslash spelling names the folder that already exists, which counts as success.
    EXPECT_EQ(Call("directory_create", {Value("a\\b\\c")}).v.val, 1.0) << "a second call answers 1 too";
    EXPECT_FALSE(Exists(program + "/a"));
    EXPECT_TRUE(Truth(Call("directory_exists", {Value("a/b")})));
    EXPECT_FALSE(Truth(Call("directory_exists", {Value("a/x")})));

    EXPECT_EQ(Call("directory_create", {Value("../outside/new")}).v.val, 0.0);
    EXPECT_FALSE(Exists(outside + "/new"));
    // A regular file can't hold a subfolder, so creation fails with 0 even though the path is
    // allowed.
    Write(save + "/file", "x");
    EXPECT_EQ(Call("directory_create", {Value("file/sub")}).v.val, 0.0) << "a file is in the way";
}

TEST_F(SupportFileTest, DirectoryExistsLooksInTheProgramFolderToo)
{
    std::filesystem::create_directories(program + "/levels");
    EXPECT_TRUE(Truth(Call("directory_exists", {Value("levels")})));
    // The name exists in the program folder but is a file, so it doesn't count as a directory.
    EXPECT_FALSE(Truth(Call("directory_exists", {Value("data.win")})));
}

TEST_F(SupportFileTest, DirectoryDestroyRemovesTheTreeButNotWhatLinksPointAt)
{
    Write(save + "/tree/a/b/file.txt", "x");
    Write(save + "/tree/top.txt", "x");
    Write(outside + "/keep/precious.txt", "x");
    std::filesystem::create_directory_symlink(outside + "/keep", save + "/tree/a/link");
    // With the sandbox off, paths through the link would not be refused, and the test would no
    // longer cover this case.
    ASSERT_FALSE(LoadSave_IsSandboxDisabled());
    // The link leads outside, so the save side refuses paths through it; the tree itself is
    // inside and goes, the link with it, while the folder it points at stays.
    Call("directory_destroy", {Value("tree")});
    EXPECT_FALSE(Exists(save + "/tree"));
    EXPECT_TRUE(Exists(outside + "/keep/precious.txt"));

    Write(outside + "/victim/x.txt", "x");
    Call("directory_destroy", {Value("../outside/victim")});
    EXPECT_TRUE(Exists(outside + "/victim/x.txt")) << "refused paths are left alone";
}

TEST_F(SupportFileTest, BareNamesAreLookedUpForTheirFolder)
{
    // A name without a folder part is looked up on disk: found in the save area or the program
    // folder, it answers that folder, and found in neither it answers an empty string.
    Write(save + "/saved.ini", "x");
    Write(program + "/shipped.ini", "x");
    EXPECT_EQ(Text(Call("filename_dir", {Value("saved.ini")})), save);
    EXPECT_EQ(Text(Call("filename_path", {Value("saved.ini")})), save + "/");
    EXPECT_EQ(Text(Call("filename_dir", {Value("shipped.ini")})), program);
    EXPECT_EQ(Text(Call("filename_path", {Value("shipped.ini")})), program + "/");
    EXPECT_EQ(Text(Call("filename_dir", {Value("nowhere.ini")})), "");
    EXPECT_EQ(Text(Call("filename_path", {Value("nowhere.ini")})), "");
}

TEST_F(SupportFileTest, FolderHelpers)
{
    const std::string tree = save + "/x/y/z";
    EXPECT_FALSE(Directory_Exists(tree.c_str()));
    // The final slash is accepted, and all missing levels, the save area included, are made in one
    // call.
    EXPECT_TRUE(Directory_CreateTree((tree + "/").c_str()));
    EXPECT_TRUE(Directory_Exists(tree.c_str()));
    EXPECT_FALSE(Directory_CreateTree(""));
    EXPECT_FALSE(Directory_CreateTree(nullptr));
    // The root already exists, and an existing folder counts as success.
    EXPECT_TRUE(Directory_CreateTree("/"));
    // Makes only the folders above the file, never the file itself; a name without a folder part
    // leaves nothing behind.
    Directory_CreateForFile((save + "/f/g/file.txt").c_str());
    EXPECT_TRUE(Directory_Exists((save + "/f/g").c_str()));
    Directory_CreateForFile("nofolder.txt");
    EXPECT_FALSE(Exists(program + "/nofolder.txt"));

    Write(save + "/file.txt", "x");
    EXPECT_TRUE(File_IsRegular((save + "/file.txt").c_str()));
    EXPECT_FALSE(File_IsRegular(save.c_str()));
    // This path exists but is a device, so existing is not enough to be regular.
    EXPECT_FALSE(File_IsRegular("/dev/null"));
    // Success is 0 here, unlike the folder helpers, which answer true.
    EXPECT_EQ(File_Rename((save + "/file.txt").c_str(), (save + "/moved.txt").c_str()), 0);
    EXPECT_TRUE(Exists(save + "/moved.txt"));
    EXPECT_FALSE(Directory_DeleteTree((save + "/moved.txt").c_str())) << "not a folder";
    EXPECT_TRUE(Directory_DeleteTree(save.c_str()));
    EXPECT_FALSE(Exists(save));

    char* current = Support_GetCurrentDirectory();
    EXPECT_STREQ(current, program.c_str());
    MEM_FREE(current);
}

TEST(SupportEnvironmentTest, ParametersAndVariables)
{
    FileRowsScope rows;
    const char* arguments[] = {"/usr/games/prismvale", "-game", "data.win"};
    // The program name counts as argument 0, so three entries give a count of 3 and -game is at
    // index 1. Indexes below zero or past the end answer an empty string.
    ArgumentList_Set(3, arguments);
    EXPECT_EQ(Call("parameter_count", {}).v.val, 3.0);
    EXPECT_EQ(Text(Call("parameter_string", {Value(RValue_Real(1))})), "-game");
    EXPECT_EQ(Text(Call("parameter_string", {Value(RValue_Real(3))})), "") << "past the end";
    EXPECT_EQ(Text(Call("parameter_string", {Value(RValue_Real(-1))})), "");
    // The list is global, so it is emptied again for later tests.
    ArgumentList_Set(0, nullptr);
    EXPECT_EQ(Call("parameter_count", {}).v.val, 0.0);

    setenv("PRISMVALE_TEST_VARIABLE", "value 1", 1);
    EXPECT_EQ(Text(Call("environment_get_variable", {Value("PRISMVALE_TEST_VARIABLE")})), "value 1");
    unsetenv("PRISMVALE_TEST_VARIABLE");
    EXPECT_EQ(Text(Call("environment_get_variable", {Value("PRISMVALE_TEST_VARIABLE")})), "");
}

// Restores one environment variable when it goes.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name) : m_name(name)
    {
        if (const char* v = std::getenv(name)) m_value = v;
    }
    ~EnvironmentGuard()
    {
        if (m_value) setenv(m_name, m_value->c_str(), 1);
        else unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_value;
};

TEST(SupportEnvironmentTest, TemporaryFolderFromTmpdir)
{
    EnvironmentGuard tmpdir("TMPDIR");
    // An empty TMPDIR is treated like an unset one, and both fall back to /tmp.
    const std::pair<const char*, const char*> kRows[] = {{"/var/scratch", "/var/scratch"}, {"", "/tmp"}, {nullptr, "/tmp"}};
    for (const auto& [value, folder] : kRows) {
        if (value) setenv("TMPDIR", value, 1);
        else unsetenv("TMPDIR");
        // Run again for each row, after the variable has changed and before the folder is asked
        // for.
        Support_InitTempDirectory();
        char* made = Support_GetTempDirectory();
        EXPECT_STREQ(made, folder);
        MEM_FREE(made);
    }
}

TEST(SupportEnvironmentTest, NoDisplayMeansNoGameFileDialog)
{
    // Both variables are removed, as either could point to a display, and each guard puts its own
    // back.
    EnvironmentGuard display("DISPLAY");
    EnvironmentGuard wayland("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    CaptureConsole log;
    tagIConsole* saved = g_ReleaseLog;
    g_ReleaseLog = &log;
    EXPECT_EQ(Support_ChooseGameFile(), nullptr);
    // Must happen before log goes out of scope, or the global would be left pointing at a
    // destroyed object.
    g_ReleaseLog = saved;
    EXPECT_EQ(log.text, "No game file found, and no display to choose one on\n");
}

}  // namespace
