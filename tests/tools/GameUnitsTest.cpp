// The game library's compile units in a small project of their own (no compiler: the units are
// only written): an edit to a game file or to a game header it reads reaches its unit at the next
// build, without running cmake again by hand.
#include "tests/TestSupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class GameUnits : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tests = std::getenv("PRISMVALE_TEST_DATA");
        ASSERT_NE(tests, nullptr);
        char dir[] = "/tmp/prismvale_units_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
        const std::string units = fs::path(tests).parent_path() / "cmake" / "GameUnits.cmake";
        WriteText(root / "CMakeLists.txt",
                  "cmake_minimum_required(VERSION 3.25)\n"
                  "project(Units NONE)\n"
                  "set(PRISMVALE_ROOT ${CMAKE_CURRENT_SOURCE_DIR})\n"
                  "include(" + units + ")\n"
                  "file(GLOB sources ${PRISMVALE_ROOT}/game/scripts/probe/*.cpp)\n"
                  "game_units(units \"${sources}\" 8 ${CMAKE_CURRENT_BINARY_DIR}/units)\n"
                  "add_custom_target(all_units ALL DEPENDS ${units})\n");
        WriteText(Source("a.cpp"), "KSL_VAR(alpha)\n");
        WriteText(Source("b.cpp"), "#include \"game/scripts/probe/probe.h\"\nKSL_VAR(beta)\n");
        WriteText(Source("probe.h"), "#pragma once\n");
        const ChildResult configured =
            Run({"cmake", "-S", root.string(), "-B", (root / "build").string(), "-G", "Ninja"});
        ASSERT_EQ(configured.exitCode, 0) << configured.out << configured.err;
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path Source(const std::string& name) const { return root / "game" / "scripts" / "probe" / name; }
    static ChildResult Run(const std::vector<std::string>& args) { return RunProgram("/usr/bin/env", args); }

    // The unit's text after an ordinary build.
    std::string Built()
    {
        const ChildResult built = Run({"cmake", "--build", (root / "build").string()});
        EXPECT_EQ(built.exitCode, 0) << built.out << built.err;
        return ReadText(root / "build" / "units" / "game_scripts_probe_0.cpp");
    }

    fs::path root;
};

TEST_F(GameUnits, AnEditedFileOrHeaderReachesItsUnitAtTheNextBuild)
{
    // The unit's own lines come before the files, which it reads with these macros set aside.
    auto own = [](const std::string& unit) { return unit.substr(0, unit.find("#pragma push_macro")); };
    const std::string first = own(Built());
    EXPECT_NE(first.find("KSL_VAR(alpha)\n"), std::string::npos) << first;
    EXPECT_NE(first.find("KSL_VAR(beta)\n"), std::string::npos) << first;
    struct Edit {
        const char* file;
        const char* text;
        const char* line;
        bool present;
    };
    const Edit edits[] = {
        {"a.cpp", "KSL_VAR(alpha)\nKSL_VAR(gamma)\n", "KSL_VAR(gamma)\n", true},
        {"a.cpp", "#include <vector>\nKSL_VAR(alpha)\nKSL_VAR(gamma)\n", "#include <vector>\n", true},
        {"b.cpp", "#include \"game/scripts/probe/probe.h\"\nKSL_VAR(beta)\nKSL_DECLARE_SCRIPT(scr_other)\n",
         "KSL_DECLARE_SCRIPT(scr_other)\n", true},
        // Named by the header now, the variable is the header's.
        {"probe.h", "#pragma once\nKSL_VAR(beta)\n", "KSL_VAR(beta)\n", false},
        {"a.cpp", "KSL_VAR(alpha)\n", "KSL_VAR(gamma)\n", false},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.text);
        WriteText(Source(e.file), e.text);
        const std::string unit = own(Built());
        EXPECT_EQ(unit.find(e.line) != std::string::npos, e.present) << unit;
    }
}

}  // namespace
