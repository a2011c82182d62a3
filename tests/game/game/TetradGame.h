#pragma once
// What the tetrad states' tests share: the controller as its Create leaves it but without its
// state machine (the tests run one state script per simulated frame), a board, the neighbours'
// functions rebound to recorders, the input verbs, and boards written as 29 text rows, top row
// first ("." empty, "#" wall, "1"-"4" colours).
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runner/Variable/Variable_Names.h"
#include "tests/game/game/ControllerGame.h"

KSL_DECLARE_SCRIPT(tetradtest_pause_now)

namespace gametest {

// The calls each neighbour's function took, by name: each call's arguments as texts.
using TetradCalls = std::map<std::string, std::vector<std::vector<std::string>>>;
// Binds the neighbours' globals to functions that record into calls.
void RecordNeighbours(ksl::Frame& c, TetradCalls* calls);

class TetradGame : public ControllerGame {
protected:
    using Body = std::function<void(ksl::Frame& c)>;

    void SetUp() override
    {
        ControllerGame::SetUp();
        Substitute(obj::game_obj, "tetradtest_game_obj");
        // The tests set the verb states themselves.
        Substitute(obj::input_obj, "verbs_by_test_input_obj");
        Place(obj::game_obj);
        Place(obj::board_obj);
    }

    // Runs body in the first frame with the controller as self, the neighbours' functions
    // recording their calls.
    void Play(const Body& body)
    {
        Run(1, [&](ksl::Frame& c, int frame) {
            if (frame != 1) return;
            RecordNeighbours(c, &calls);
            for (auto _ : ksl::With(c, ksl::Value(obj::game_obj))) body(c);
        });
    }

    // The calls a neighbour's function took, and their first arguments joined by " ".
    size_t Count(const char* name) const { return calls.at(name).size(); }
    std::string Args(const char* name, size_t call = 0) const { return Joined(calls.at(name).at(call)); }
    std::vector<std::string> Events() const
    {
        std::vector<std::string> events;
        for (const std::vector<std::string>& call : calls.at("notify")) events.push_back(Joined(call));
        return events;
    }
    void ForgetCalls()
    {
        for (auto& [name, list] : calls) list.clear();
    }

    // From now on the pause check answers pause.
    void PauseNow(ksl::Frame& c) const
    {
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName("check_for_pause_gameplay")) =
            c.method(ksl_Script_tetradtest_pause_now);
    }

    ksl::Value Game(const char* name) const { return Get(ksl::Value(obj::game_obj), name); }
    void SetGame(const char* name, const ksl::Value& value) const { Set(ksl::Value(obj::game_obj), name, value); }
    ksl::Value Grid(const char* name) const { return Get(ksl::Value(obj::board_obj), name); }

    // Only the given verbs pressed this frame.
    void Press(ksl::Frame& c, std::initializer_list<int> verbs) const
    {
        ksl::Value pressed = ksl::array_create(c, kVerbCount, false);
        for (int verb : verbs) pressed[verb] = true;
        Set(ksl::Value(obj::input_obj), "pressed", pressed);
    }
    void SetHold(int verb, double seconds) const
    {
        ksl::Value hold = Get(ksl::Value(obj::input_obj), "hold");
        hold[verb] = seconds;
        Set(ksl::Value(obj::input_obj), "hold", hold);
    }
    double Hold(int verb) const { return ksl::Value(Get(ksl::Value(obj::input_obj), "hold")[verb]).real(); }

    // The board grid as text rows, top first; grid_copy is made equal to it.
    void WriteBoard(ksl::Frame& c, const std::string& text) const
    {
        const std::vector<std::string> rows = Rows(text);
        const ksl::Value grid = Grid("grid");
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const char cell = rows.at(kHeight - 1 - y).at(x);
                ksl::ds_grid_set(c, grid, x, y, cell == '.' ? 0 : cell == '#' ? 5 : cell - '0');
            }
        ksl::ds_grid_copy(c, Grid("grid_copy"), grid);
    }
    // A grid of the board as text rows, top first, one per line.
    std::string ReadBoard(ksl::Frame& c, const char* name = "grid") const
    {
        const ksl::Value grid = Grid(name);
        std::string text;
        for (int y = kHeight - 1; y >= 0; --y) {
            for (int x = 0; x < kWidth; ++x) {
                const int cell = ksl::ds_grid_get(c, grid, x, y).i32();
                text += cell == 0 ? '.' : cell == 5 ? '#' : char('0' + cell);
            }
            text += '\n';
        }
        return text;
    }
    // Text rows as the board reads them: blank lines and indentation dropped.
    static std::string Board(const std::string& text)
    {
        std::string out;
        for (const std::string& row : Rows(text)) out += row + '\n';
        return out;
    }
    // The four blocks of the tetrad (or of the record named), "(x, y)" each.
    std::string Blocks(const char* name = "tetrad") const
    {
        const ksl::Value record = Game(name);
        std::string text;
        for (int i = 0; i < 4; ++i) {
            const ksl::Value b = record[i];
            text += (i ? " (" : "(") + std::to_string(b[0].i32()) + ", " + std::to_string(b[1].i32()) + ")";
        }
        return text;
    }
    void SetBlocks(ksl::Frame& c, std::initializer_list<std::pair<int, int>> cells) const
    {
        ksl::Value record = ksl::array_create(c, 0, 0);
        int i = 0;
        for (const auto& [x, y] : cells) {
            ksl::Value pair = ksl::array_create(c, 2, 0);
            pair[0] = x;
            pair[1] = y;
            record[i++] = pair;
        }
        SetGame("tetrad", record);
    }
    void SetQueue(ksl::Frame& c, std::initializer_list<int> colours) const
    {
        const ksl::Value queue = Game("block_queue");
        ksl::ds_list_clear(c, queue);
        for (int colour : colours) ksl::ds_list_add(c, queue, colour);
    }
    void SetSetting(int index, const ksl::Value& value) const
    {
        ksl::Value settings = Game("user_settings");
        settings[index] = value;
        SetGame("user_settings", settings);
    }

    // The diamond with its bottom block at (x, y), painted in grid and grid_copy, the timers of
    // a fresh tetrad (no gravity step due this frame).
    void PutTetrad(ksl::Frame& c, int x, int y, std::initializer_list<int> colours) const
    {
        const int left = y % 2 == 0 ? x : x - 1;
        const std::pair<int, int> cells[] = {{x, y}, {left, y + 1}, {left + 1, y + 1}, {x, y + 2}};
        SetBlocks(c, {cells[0], cells[1], cells[2], cells[3]});
        const ksl::Value grid = Grid("grid");
        int i = 0;
        for (int colour : colours) ksl::ds_grid_set(c, grid, cells[i].first, cells[i].second, colour), ++i;
        ksl::ds_grid_copy(c, Grid("grid_copy"), grid);
        SetGame("drop_timer", 1);
        SetGame("slack", false);
        SetGame("slack_t", 12);
        SetGame("slack_count", 10);
        SetGame("dropping", false);
        SetGame("state", 7);
    }
    // The tetrad's colours, blocks 0 to 3.
    std::string Colours(ksl::Frame& c) const
    {
        const ksl::Value record = Game("tetrad");
        std::string text;
        for (int i = 0; i < 4; ++i) {
            const ksl::Value b = record[i];
            text += char('0' + ksl::ds_grid_get(c, Grid("grid"), b[0], b[1]).i32());
        }
        return text;
    }
    int Row() const { return ksl::Value(ksl::Value(Game("tetrad"))[0])[1].i32(); }
    double Cell(ksl::Frame& c, const char* grid, int x, int y) const { return ksl::ds_grid_get(c, Grid(grid), x, y).real(); }

    static constexpr int kWidth = 8, kHeight = 29, kVerbCount = 14;
    static constexpr const char* kEmptyBoard = R"(
        ###.####
        ###..###
        ##...###
        ##....##
        #.....##
        #......#
        .......#
        ........
        .......#
        ........
        .......#
        ........
        .......#
        ........
        .......#
        ........
        .......#
        ........
        .......#
        ........
        .......#
        ........
        .......#
        #......#
        #.....##
        ##....##
        ##...###
        ###..###
        ###.####
    )";
    TetradCalls calls;

private:
    static std::string Joined(const std::vector<std::string>& args)
    {
        std::string joined;
        for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + a;
        return joined;
    }
    static std::vector<std::string> Rows(const std::string& text)
    {
        std::vector<std::string> rows;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos) continue;
            rows.push_back(line.substr(start, line.find_last_not_of(" \t") - start + 1));
        }
        return rows;
    }
};

}  // namespace gametest
