#pragma once
// A program folder holding the test extension and its dependency (copied from the build, so
// the dependency is found only through the extension's $ORIGIN), the extension module's hooks
// installed, and everything put back afterwards: hooks, definitions, game file, save area.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runner/VM/VM_Exec.h"
#include "runner/Extension/Extension_DLL.h"
#include "runner/Extension/Extension_Main.h"
#include "runner/Function/Function_Extension.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Option/OptionsIni.h"
#include "runner/Platform/Console.h"
#include "runner/Support/LoadSave.h"
#include "tests/TestSupport/BuiltPrograms.h"
#include "tests/TestSupport/CaptureConsole.h"

inline constexpr const char* kTestExtension = "libprismvale_test_ext.so";
inline constexpr const char* kTestExtensionDependency = "libprismvale_test_extdep.so";

class ProgramFolder {
public:
    ProgramFolder()
    {
        char pattern[] = "/tmp/prismvale_ext_XXXXXX";
        if (!mkdtemp(pattern)) ADD_FAILURE() << "no temporary folder";
        dir = pattern;
        m_gameFile = Runner_GetGameFile();
        if (const char* save = std::getenv("PRISMVALE_SAVE_DIR")) m_save = save;
        setenv("PRISMVALE_SAVE_DIR", (dir + "/save/").c_str(), 1);
        Runner_SetGameFile((dir + "/data.win").c_str());
        Copy(kTestExtension, kTestExtension);
        Copy(kTestExtensionDependency, kTestExtensionDependency);
    }
    ~ProgramFolder()
    {
        Runner_SetGameFile(m_gameFile.empty() ? nullptr : m_gameFile.c_str());
        if (m_save.empty())
            unsetenv("PRISMVALE_SAVE_DIR");
        else
            setenv("PRISMVALE_SAVE_DIR", m_save.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // A built library under another name, below the program folder ("sub/x.so" makes sub).
    void Copy(const char* built, const std::string& as) const
    {
        const std::filesystem::path target = std::filesystem::path(dir) / as;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(std::filesystem::path(PRISMVALE_TEST_EXTENSION_DIR) / built, target,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    std::string dir;

private:
    std::string m_gameFile;
    std::string m_save;
};

// The module's hooks in for the holder's lifetime; hooks, packages and definitions undone after.
struct ExtensionHooks {
    ExtensionHooks()
    {
        Extension_InstallHooks();
        Extension_SetNativeCalls({DLL_Define, DLL_Call, DLL_Free});
    }
    ~ExtensionHooks()
    {
        Function_SetExtensionLookup(nullptr);
        VM_SetExtensionCall(nullptr);
        OptionsIni_SetLibraryCall(nullptr);
        Extension_SetNativeCalls({});
        Extension_Free();
        DLL_Reset();
        DLL_SetLoader(nullptr);
        DLL_SetCallsDisabled(false);
    }
    ExtensionHooks(const ExtensionHooks&) = delete;
    ExtensionHooks& operator=(const ExtensionHooks&) = delete;
};

// The hooks in and the release log captured.
class ExtensionHooksFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_release = g_ReleaseLog;
        g_ReleaseLog = &log;
    }
    void TearDown() override { g_ReleaseLog = m_release; }

    CaptureConsole log;
    ExtensionHooks hooks;

private:
    tagIConsole* m_release = nullptr;
};
