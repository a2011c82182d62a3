// csv_to_grid over small files in the program folder: byte-order mark, line ends, numbers, quotes,
// escapes, padding, files cut short, and the argument errors.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/GameHarness.h"

using ksl::Value;

namespace gametest {
namespace {

// The three bytes of the UTF-8 byte-order mark. A case without them in front also draws a caution
// through show_debug_message, so it has to appear in the list of cautions at the end of the first
// test.
const std::string kBom = "\xEF\xBB\xBF";

// A grid row by row: cells joined by "|", texts in single quotes with CR and LF spelt out,
// numbers in their shortest form.
std::vector<std::string> Render(ksl::Frame& c, const Value& grid)
{
    // The grid is read through the frame's built-ins, so this can only run inside a Run callback
    // and before the grid is destroyed.
    std::vector<std::string> rows;
    const int32_t width = ksl::ds_grid_width(c, grid).i32(), height = ksl::ds_grid_height(c, grid).i32();
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x) {
            const Value cell = ksl::ds_grid_get(c, grid, x, y);
            std::string text;
            // The kind of the cell decides the form, which keeps a padding 0 apart from the text
            // '0' and from the empty text ''.
            if (!cell.isString()) {
                char number[32];
                // %g keeps six significant digits: 2.5 gives 2.5, but 1234567 would give
                // 1.23457e+06, so longer numbers in a case could not be told apart.
                std::snprintf(number, sizeof number, "%g", cell.real());
                text = number;
            } else {
                text = cell.str();
                std::string spelt;
                // Bytes other than CR and LF are copied one at a time, so multi-byte characters
                // come through unchanged. Quotes and "|" inside a text are not escaped.
                for (char ch : text) spelt += ch == '\r' ? "<CR>" : ch == '\n' ? "<LF>" : std::string(1, ch);
                text = "'" + spelt + "'";
            }
            row += (x ? "|" : "") + text;
        }
        rows.push_back(row);
    }
    return rows;
}

// One file and the grid expected from it. The position in the table matters: it becomes the number
// in the file name, which the expected cautions repeat.
struct CsvCase {
    const char* what;
    std::string bytes;
    // Arguments after the path; undefined ones take their defaults. Empty: the path alone.
    std::vector<Value> options;
    // Expected rows in the form Render gives. Each case has at least one, so the empty list stored
    // after a runtime error never matches.
    std::vector<std::string> grid;
};

class CsvToGridTest : public GameHarness {
protected:
    // Puts the file in the program folder but returns the bare name, which is what csv_to_grid is
    // given and what its cautions show.
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps CR LF and lone LF exactly as the case spells them. The temporary
        // stream closes at the end of the statement, so the bytes are written out before the file
        // is read.
        std::ofstream(programDir + "/" + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return name;
    }
};

TEST_F(CsvToGridTest, ReadsEveryEdgeOfTheFormat)
{
    // An undefined value that holds the place of an argument left at its default, so that a later
    // one can be set.
    const Value none;
    const Value force = true, lineFeeds = true;
    const std::vector<CsvCase> cases = {
        {"a mark, CR LF rows, the short row padded, the final row end's row removed",
         kBom + "a,b\r\nc\r\n", {}, {"'a'|'b'", "'c'|''"}},
        {"bare line feeds are dropped: one row", kBom + "a,b\nc\n", {}, {"'a'|'bc'"}},
        {"bare line feeds with line-feed line ends", kBom + "a,b\nc\n", {none, none, none, lineFeeds},
         {"'a'|'b'", "'c'|''"}},
        {"number texts become numbers", kBom + "12,-3,2.5", {}, {"12|-3|2.5"}},
        {"force strings keeps them texts", kBom + "12,-3,2.5", {force}, {"'12'|'-3'|'2.5'"}},
        {"a quoted number, an exponent and a leading space stay texts", kBom + "\"12\",1e5, 7", {},
         {"'12'|'1e5'|' 7'"}},
        {"two delimiters give 0", kBom + "a,,b", {}, {"'a'|0|'b'"}},
        {"two delimiters give \"\" with force strings", kBom + "a,,b", {force}, {"'a'|''|'b'"}},
        {"a quoted field keeps its delimiter", kBom + "\"a,b\",c", {}, {"'a,b'|'c'"}},
        {"doubled quotes give one", kBom + "\"say \"\"hi\"\"!\"", {}, {"'say \"hi\"!'"}},
        {"two quotes then ,x stay one open field", kBom + "\"\",x\r\ny", {}, {"'\",x<LF>y'"}},
        {"a quoted field ending in a doubled quote stays open", kBom + "\"a\"\"\",b", {}, {"'a\",b'"}},
        {"backslash-n becomes one LF, another backslash stays", kBom + "a\\nb,c\\td", {}, {"'a<LF>b'|'c\\td'"}},
        {"CR LF inside quotes leaves LF", kBom + "\"a\r\nb\"", {}, {"'a<LF>b'"}},
        {"CR LF inside quotes stays whole with line-feed line ends", kBom + "\"a\r\nb\"",
         {none, none, none, lineFeeds}, {"'a<CR><LF>b'"}},
        {"a lone LF inside quotes stays", kBom + "\"a\nb\"", {}, {"'a<LF>b'"}},
        {"a lone LF inside quotes stays with line-feed line ends", kBom + "\"a\nb\"", {none, none, none, lineFeeds},
         {"'a<LF>b'"}},
        {"only the mark: the 1 x 1 grid holding \"\"", kBom, {}, {"''"}},
        {"a short last row without row end keeps 0 cells", kBom + "a,b,c\r\nd", {}, {"'a'|'b'|'c'", "'d'|0|0"}},
        {"a CR as the last byte leaves the begun row of 0", kBom + "a\r\n\r", {}, {"'a'", "0"}},
        {"other delimiters", kBom + "'a;b';c", {none, ";", "'"}, {"'a;b'|'c'"}},
        {"multi-byte characters", kBom + "\xC3\xA9,\xE2\x82\xAC,\xF0\x9F\x99\x82", {},
         {"'\xC3\xA9'|'\xE2\x82\xAC'|'\xF0\x9F\x99\x82'"}},
        {"no mark: read from the first byte", "x,1", {}, {"'x'|1"}},
        {"a 2-byte file", "ab", {}, {"'ab'"}},
        {"a 2-byte file cut inside its first character", "\xEF\xBB", {}, {"''"}},
        {"a file ending inside a UTF-8 sequence drops the cut character", kBom + "a,b\xE2\x82", {}, {"'a'|'b'"}},
        {"number-like texts that are no number stay texts", kBom + "1.2.3,-,.,1-2", {},
         {"'1.2.3'|'-'|'.'|'1-2'"}},
        {"a lone CR inside quotes stays", kBom + "\"a\rb\"", {}, {"'a<CR>b'"}},
    };
    // Replaced before the run so that the cautions of all cases are recorded, in case order.
    Recorder& debug = ReplaceBuiltin("show_debug_message");
    std::vector<std::vector<std::string>> grids;
    std::vector<std::string> errors;
    // All cases share one frame; their results are gathered here and compared after the run.
    Run(1, [&](ksl::Frame& c, int) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string path = WriteFile("case" + std::to_string(i) + ".csv", cases[i].bytes);
            const std::vector<Value>& o = cases[i].options;
            // Fills up to four options with undefined: {force} is passed as force, undefined,
            // undefined, undefined.
            auto option = [&](size_t k) { return k < o.size() ? o[k] : Value(); };
            Value grid;
            // A runtime error is noted under its case and the loop goes on with the next one. The
            // grid then stays undefined.
            ksl::Try(
                c,
                [&] {
                    grid = o.empty() ? Call(c, "csv_to_grid", path)
                                     : Call(c, "csv_to_grid", path, option(0), option(1), option(2), option(3));
                },
                [&](const Value& error) { errors.push_back(cases[i].what + (": " + Get(error, "message").str())); });
            // A failed case still adds an entry, so grids[i] keeps belonging to cases[i].
            grids.push_back(grid.isUndefined() ? std::vector<std::string>{} : Render(c, grid));
            // A ds_grid lives until it is destroyed explicitly, so each is released once it is
            // rendered.
            if (!grid.isUndefined()) ksl::ds_grid_destroy(c, grid);
        }
    });
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Stops here if the callback did not get through the table, as the loop below indexes grids by
    // case.
    ASSERT_EQ(grids.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(grids[i], cases[i].grid) << cases[i].what;
    std::vector<std::string> cautions;
    for (const RecordedCall& call : debug.calls) cautions.push_back(call.args.at(0));
    // Cases 22 to 24, counted from 0, are the ones without kBom. Adding or removing a case before
    // them shifts these numbers.
    EXPECT_EQ(cautions, (std::vector<std::string>{"CAUTION: csv_to_grid: case22.csv: CSV file might not be UTF-8 "
                                                  "encoded (no BOM)",
                                                  "CAUTION: csv_to_grid: case23.csv: CSV file might not be UTF-8 "
                                                  "encoded (no BOM)",
                                                  "CAUTION: csv_to_grid: case24.csv: CSV file might not be UTF-8 "
                                                  "encoded (no BOM)"}))
        << "only the files without a mark";
}

// Calls csv_to_grid with bad argument lists and compares the messages in order. A call that raises
// nothing adds no message, so the lists then differ in length.
TEST_F(CsvToGridTest, RejectsArgumentsWithTheirRuntimeErrors)
{
    struct {
        // The whole argument list, path included: path, force strings, field delimiter, quote
        // character, line-feed line ends.
        std::vector<Value> args;
        const char* message;
    } const cases[] = {
        {{}, "Incorrect number of arguments (0)"},
        {{"f.csv", false, ",", "\"", false, 1}, "Incorrect number of arguments (6)"},
        {{"f.csv", false, ";;"}, "Delimiters must be one character"},
        {{"f.csv", false, ",", ""}, "Delimiters must be one character"},
        {{"f.csv", false, ",", "%s"}, "Delimiters must be one character"},
    };
    // Records any attempt to load a file. f.csv is never created, since the arguments must be
    // refused before reading starts.
    Recorder& load = ReplaceBuiltin("buffer_load");
    std::vector<std::string> messages;
    Run(1, [&](ksl::Frame& c, int) {
        // The function is fetched as a value because the number of arguments, from 0 to 6, is only
        // known at run time.
        const Value csv = ksl::variable_global_get(c, "csv_to_grid");
        for (const auto& k : cases) {
            std::vector<RValue*> pointers;
            // The pointers refer to the values inside the table, which outlives the call.
            for (const Value& a : k.args) pointers.push_back(const_cast<RValue*>(&a.v));
            ksl::Try(
                c, [&] { ksl::CallValue(c, csv, nullptr, int(pointers.size()), pointers.data()); },
                [&](const Value& error) { messages.push_back(Get(error, "message").str()); });
        }
    });
    std::vector<std::string> expected;
    for (const auto& k : cases) expected.push_back(k.message);
    EXPECT_EQ(messages, expected);
    EXPECT_TRUE(load.calls.empty()) << "nothing is read";
}

}  // namespace
}  // namespace gametest
