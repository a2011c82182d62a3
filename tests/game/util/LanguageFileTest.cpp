// The shipped English language file, read by the game's own csv_to_grid: its byte-order mark
// and CR LF line ends, its identifier, and a text for every key the screens show.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/scripts/util/localized_keys.h"
#include "tests/game/GameHarness.h"

using ksl::Value;

namespace gametest {
namespace {

std::string ReadEnglishFile()
{
    // Without the variable the path starts at "tests" in the working directory. A file that can't
    // be opened gives an empty string, which the test's size check catches.
    const char* tests = std::getenv("PRISMVALE_TEST_DATA");
    std::ifstream in(std::string(tests ? tests : "tests") + "/../game/data/folder/localization/en_us.csv",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A text csv_to_grid would have turned into a number, had it not been quoted.
bool NumberLike(const std::string& text)
{
    // An empty text passes as number-like too, so the caller tests for empty first.
    return text.find_first_not_of("0123456789-.") == std::string::npos;
}

class LanguageFileTest : public GameHarness {};

TEST_F(LanguageFileTest, TheEnglishFileHoldsATextForEveryScreenKey)
{
    const std::string bytes = ReadEnglishFile();
    ASSERT_GT(bytes.size(), 3u) << "the file is missing or empty";
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "the byte-order mark";
    int bareEnds = 0;
    // Counts a line feed with no carriage return before it and a carriage return with no line feed
    // after it, including at the two ends of the file.
    for (size_t i = 0; i < bytes.size(); ++i)
        if ((bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) ||
            (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++bareEnds;
    EXPECT_EQ(bareEnds, 0) << "every line ends in CR LF";
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the last row ends too";
    // The temporary stream closes at the end of this statement, so the copy is fully written
    // before csv_to_grid opens it.
    std::ofstream(programDir + "/en_us.csv", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    Recorder& debug = ReplaceBuiltin("show_debug_message");
    std::map<std::string, std::string> texts;
    std::vector<std::string> notTexts;
    int rows = 0;
    Run(1, [&](ksl::Frame& c, int) {
        const Value grid = Call(c, "csv_to_grid", "en_us.csv");
        rows = ksl::ds_grid_height(c, grid).i32();
        // Column 0 holds the key and column 1 its text. Rows where either was read as a number are
        // listed by row and stay out of the map.
        for (int32_t y = 0; y < rows; ++y) {
            const Value key = ksl::ds_grid_get(c, grid, 0, y), text = ksl::ds_grid_get(c, grid, 1, y);
            if (!key.isString() || !text.isString()) notTexts.push_back("row " + std::to_string(y));
            else texts[key.str()] = text.str();
        }
        // A grid lives until it is destroyed, so this must follow the last read of it.
        ksl::ds_grid_destroy(c, grid);
    });
    // The message after << is evaluated on failure alone, so front() is not called on an empty
    // list. The checks below rely on this too.
    EXPECT_TRUE(debug.calls.empty()) << "csv_to_grid found no mark: " << debug.calls.front().args.at(0);
    EXPECT_TRUE(notTexts.empty()) << "a key or text read as a number: " << notTexts.front();
    EXPECT_EQ(texts["language_id"], "en_us");
    std::vector<std::string> missing, empty, numberLike;
    for (const char* key : localization::kLocalizedKeys) {
        const auto found = texts.find(key);
        if (found == texts.end()) missing.push_back(key);
        else if (found->second.empty()) empty.push_back(key);
        else if (NumberLike(found->second)) numberLike.push_back(key);
    }
    EXPECT_EQ(std::size(localization::kLocalizedKeys), 249u);
    EXPECT_TRUE(missing.empty()) << missing.size() << " keys missing, first " << missing.front();
    EXPECT_TRUE(empty.empty()) << empty.size() << " empty texts, first " << empty.front();
    EXPECT_TRUE(numberLike.empty()) << numberLike.size() << " texts of digits, '-' and '.', first " << numberLike.front();
    EXPECT_EQ(rows, int(std::size(localization::kLocalizedKeys)) + 1) << "language_id and the keys, each once";
    // The map folds repeated keys together: 250 rows with one key twice would leave 249 entries.
    EXPECT_EQ(texts.size(), size_t(rows)) << "no key twice";
}

}  // namespace
}  // namespace gametest
