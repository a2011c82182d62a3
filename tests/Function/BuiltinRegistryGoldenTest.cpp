// The whole built-in registry after a real start-up, against the checked-in list of every row.
// Compiled code is bound by index, so a row out of place renumbers every built-in after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "runner/Function/Function_Registry.h"
#include "runner/Base/Crc32.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

// One line of the list, kept as text throughout: argc is compared with std::to_string of the
// registry's count, and an empty when means the row is expected in both formats.
struct Row {
    std::string group, name, argc, when;
};

std::vector<Row> ReadList()
{
    std::string path = "tests/Function/builtin_registry.tsv";
    if (const char* dir = std::getenv("PRISMVALE_TEST_DATA")) path = std::string(dir) + "/Function/builtin_registry.tsv";
    std::ifstream in(path);
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value. An
    // unreadable file yields an empty list, and the total of a filled registry then fails to
    // match.
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Row row;
        std::getline(fields, row.group, '\t');
        std::getline(fields, row.name, '\t');
        std::getline(fields, row.argc, '\t');
        std::getline(fields, row.when, '\t');
        rows.push_back(row);
    }
    return rows;
}

// A group's summary: count, first and last name, CRC-32 of "name argc\n" in order.
struct Summary {
    size_t count = 0;
    std::string first, last;
    uint32_t crc = 0;
    bool operator==(const Summary&) const = default;
};

// Lets a failed comparison print both summaries. The switch to hex would stay on the stream, so
// dec is set again at the end.
std::ostream& operator<<(std::ostream& out, const Summary& s)
{
    return out << s.count << " rows, " << s.first << " .. " << s.last << ", crc " << std::hex << s.crc << std::dec;
}

Summary Summarise(const std::vector<std::pair<std::string, std::string>>& rows)
{
    Summary s;
    std::string text;
    // The text is built in registration order, so two swapped rows change the CRC even when count,
    // first and last agree.
    for (const auto& [name, argc] : rows) text += name + " " + argc + "\n";
    s.count = rows.size();
    if (!rows.empty()) {
        s.first = rows.front().first;
        s.last = rows.back().first;
    }
    s.crc = Crc32_Buffer(text.data(), text.size());
    return s;
}

class BuiltinRegistryGolden : public MainGameTest {
protected:
    // Names and counts of the registry as a game of this header sees it from its Create event.
    std::vector<std::pair<std::string, std::string>> RegistryOfAGame(uint32_t major)
    {
        const std::string path = WriteGame("game" + std::to_string(major) + ".win", "Golden", major);
        std::vector<std::pair<std::string, std::string>> seen;
        // Only the Create event of ctrl is wanted. The entries are copied as text while the game
        // is running, so the tests can compare them after Run has returned.
        game->hook = [&seen](ksl::Frame&, const std::string& object, const std::string& event) {
            if (object != "ctrl" || event != "Create") return;
            for (int32_t i = 0; i < Function_Count(); ++i)
                seen.emplace_back(Function_Entries()[i].Name(), std::to_string(Function_Entries()[i].argc));
        };
        EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
        return seen;
    }

    // Groups are laid end to end: at is the registry index where a group begins and moves on by
    // the size of each group, so a group's rows must fill exactly its own stretch.
    void ExpectGroups(const std::vector<std::pair<std::string, std::string>>& registry, bool newFormat)
    {
        std::vector<std::string> order;
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected;
        size_t total = 0;
        for (const Row& row : ReadList()) {
            if (row.when == "new-format" && !newFormat) continue;
            // order keeps the groups as they first appear in the list, since the map sorts by name
            // and would lose the registration order.
            if (expected.find(row.group) == expected.end()) order.push_back(row.group);
            expected[row.group].emplace_back(row.name, row.argc);
            ++total;
        }
        // An equal total also keeps the slices below inside the registry, as the group sizes add
        // up to it. ASSERT leaves this function before any slice is taken.
        ASSERT_EQ(registry.size(), total) << "total rows";
        size_t at = 0;
        for (const std::string& group : order) {
            const auto& want = expected[group];
            const std::vector<std::pair<std::string, std::string>> got(registry.begin() + long(at),
                                                                       registry.begin() + long(at + want.size()));
            EXPECT_EQ(Summarise(got), Summarise(want)) << group << " from index " << at;
            // The summaries only tell that a group differs; this finds the row. One missing row
            // shifts everything after it, so only the first difference is reported.
            if (got != want) {
                for (size_t i = 0; i < want.size(); ++i) {
                    if (got[i] == want[i]) continue;
                    ADD_FAILURE() << group << ": first difference at index " << at + i << ": " << got[i].first << " "
                                  << got[i].second << " instead of " << want[i].first << " " << want[i].second;
                    break;
                }
            }
            at += want.size();
        }
    }
};

TEST_F(BuiltinRegistryGolden, ANewerFormatGameGetsEveryRowInItsFixedPlace)
{
    const auto registry = RegistryOfAGame(2);
    ExpectGroups(registry, true);
    ASSERT_FALSE(registry.empty());
    EXPECT_EQ(registry.front().first, "camera_create") << "cameras register before the data file is read";
}

TEST_F(BuiltinRegistryGolden, AnOlderFormatGameLacksTheNewerFormatRows)
{
    const auto registry = RegistryOfAGame(1);
    ExpectGroups(registry, false);
    for (const char* name : {"gif_open", "gc_collect", "keyboard_virtual_show", "sequence_create", "animcurve_get"}) {
        const bool present = std::any_of(registry.begin(), registry.end(), [&](const auto& r) { return r.first == name; });
        EXPECT_FALSE(present) << name;
    }
}

}  // namespace
}  // namespace maingame
