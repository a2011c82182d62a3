/*
 * Checks which folder is chosen for saves from three environment variables. For each row the test
 * sets or unsets all three and asks for the path, and afterwards it puts the earlier values back.
 */
#include "runner/Platform/SaveArea.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

const char* const kVariables[] = {"PRISMVALE_SAVE_DIR", "XDG_DATA_HOME", "HOME"};

struct SaveAreaCase {
    const char* values[3];  // null: unset
    const char* path;
};

// The first usable variable wins. An empty one counts as unset, a relative XDG_DATA_HOME is
// skipped, and the answer ends in exactly one slash.
const SaveAreaCase kCases[] = {
    {{"/tmp/saves", "/data", "/home/p"}, "/tmp/saves/"},
    {{"/tmp/saves/", nullptr, "/home/p"}, "/tmp/saves/"},
    {{"", "/data", "/home/p"}, "/data/Prismvale/"},
    {{nullptr, "/data/", "/home/p"}, "/data/Prismvale/"},
    {{nullptr, "relative/data", "/home/p"}, "/home/p/.local/share/Prismvale/"},
    {{nullptr, nullptr, "/home/p/"}, "/home/p/.local/share/Prismvale/"},
};

TEST(SaveAreaTest, PathFromEnvironment)
{
    // Keeps a variable that was unset apart from one that was empty.
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i) {
        if (const char* v = std::getenv(kVariables[i])) saved[i] = v;
    }
    for (const SaveAreaCase& c : kCases) {
        SCOPED_TRACE(c.path);
        for (int i = 0; i < 3; ++i) {
            if (c.values[i]) setenv(kVariables[i], c.values[i], 1);
            else unsetenv(kVariables[i]);
        }
        EXPECT_EQ(SaveArea_GetPath(), c.path);
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) setenv(kVariables[i], saved[i]->c_str(), 1);
        else unsetenv(kVariables[i]);
    }
}

}  // namespace
