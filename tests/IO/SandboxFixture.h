#pragma once
// A temporary tree for the file sandbox: <root>/program holds the data file and is the
// current folder, <root>/save is the save area (PRISMVALE_SAVE_DIR), <root>/outside lies
// outside every root. The release log is captured; everything is put back on tear-down.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runner/Function/Function_File.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Support/LoadSave.h"
#include "runner/Support/Whitelist.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/CaptureConsole.h"

class SandboxFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "sandbox_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = fs::canonical(pattern).string();
        program = root + "/program";
        save = root + "/save";
        outside = root + "/outside";
        fs::create_directories(program);
        fs::create_directories(outside);
        Write(program + "/data.win", "FORM");

        if (const char* v = std::getenv("PRISMVALE_SAVE_DIR")) savedSaveDir = v;
        setenv("PRISMVALE_SAVE_DIR", save.c_str(), 1);
        savedCwd = fs::current_path().string();
        fs::current_path(program);
        Runner_SetGameFile((program + "/data.win").c_str());
        savedLog = g_ReleaseLog;
        g_ReleaseLog = &log;
    }

    void TearDown() override
    {
        g_ReleaseLog = savedLog;
        Runner_SetGameFile(nullptr);
        Runner_SetParentWorkingDirectory(nullptr);
        LoadSave_SetSandboxDisabled(false);
        Whitelist_Clear(&g_ReadAllowList);
        Whitelist_Clear(&g_WriteAllowList);
        std::filesystem::current_path(savedCwd);
        if (savedSaveDir) setenv("PRISMVALE_SAVE_DIR", savedSaveDir->c_str(), 1);
        else unsetenv("PRISMVALE_SAVE_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    static void Write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::optional<std::string> Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    std::string root, program, save, outside;
    CaptureConsole log;

private:
    std::optional<std::string> savedSaveDir;
    std::string savedCwd;
    tagIConsole* savedLog = nullptr;
};

// The file library's group is registered for the scope and the table cleared after, so its
// built-ins can be called by name.
class FileRowsScope {
public:
    FileRowsScope()
    {
        Function_Clear();
        InitFileFunctions();
    }
    ~FileRowsScope() { Function_Clear(); }
    FileRowsScope(const FileRowsScope&) = delete;
    FileRowsScope& operator=(const FileRowsScope&) = delete;
};

// Calls a registered file built-in by name with owned arguments and answers its result.
inline Value CallFileBuiltin(const char* name, std::initializer_list<Value> arguments)
{
    std::vector<Value> args(arguments);
    Value result;
    CallBuiltinByName(name, &result.v, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : &args[0].v);
    return result;
}
