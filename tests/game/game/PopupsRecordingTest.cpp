// The combo and perfect-clear pop-ups on the board's list, through the event bus while a game
// has them registered, and the byte record of a game.
#include <string>
#include <vector>

#include "game/scripts/game/clearing.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/game/game/ClearingGame.h"

using ksl::Value;
using Lines = std::vector<std::string>;

// Field names for the small struct that stands in for the localized texts; only the two that the
// pop-ups read are given.
KSL_VAR(board_combo)
KSL_VAR(board_perfect_clear)
KSL_STRUCT(cleartest_texts, v::board_combo, v::board_perfect_clear)

namespace gametest {
namespace {

// Gives the pop-up tests known texts, the means to register both listeners, and a readable form of
// the board's list.
class PopupsTest : public ClearingGame {
protected:
    void SetUp() override
    {
        ClearingGame::SetUp();
        logEvents = false;
    }
    // Fixed texts keep the expected strings independent of the game's language. Both tests call
    // this after Prepare and before the first pop-up.
    void Texts(ksl::Frame& c) { Set(game(), "localized", cleartest_texts(c, "Combo!", "All clear!")); }
    // add_listener or remove_listener for both pop-ups, as the gameplay start and end do.
    void Listeners(ksl::Frame& c, const char* how)
    {
        const Value id = Get(game(), "id");
        for (const auto& [event, script] : {std::pair{"combo", "display_combo"}, {"perfect_clear", "display_perfect_clear"}}) {
            // The script is looked up by name among the globals, and its index is taken from the
            // method found there. Adding and removing thus pass the same event, id and function,
            // so the removal names exactly what was registered.
            const Value function = ksl::MemberRef(c.global().get(), Variable_GetSlotForName(script));
            Call(c, how, event, id, ksl::method_get_index(c, function));
        }
    }
    // The board's pop-ups as "first line | second line".
    Lines Popups()
    {
        Lines out;
        const Value combos = Get(board(), "combos");
        for (int i = 0; i < combos.length(); ++i) {
            const Value record = combos[i];
            // These are the values of a pop-up just made, so the list has to be read in the frame
            // that added it, before the board animates it.
            EXPECT_EQ(Get(record, "life").real(), 1);
            for (const char* zero : {"a", "y_0", "y_1"}) EXPECT_EQ(Get(record, zero).real(), 0) << zero;
            out.push_back(Get(record, "txt_0").str() + " | " + Get(record, "txt_1").str());
        }
        return out;
    }
};

// Calls the display functions directly, without the event bus. Pop-ups are appended in call order,
// and points get a comma after every third digit from the right: 1234567 becomes 1,234,567.
TEST_F(PopupsTest, ComboAndPerfectClearCompose)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        Texts(c);
        Call(c, "display_combo", 3, 12500);
        Call(c, "display_perfect_clear", 40000);
        Call(c, "display_combo", 12, 1234567);
        EXPECT_EQ(Popups(), (Lines{"[superfont_small]3x Combo! | [superfont_small]+12,500",
                                   "[superfont_small]All clear! | [superfont_small]+40,000",
                                   "[superfont_small]12x Combo! | [superfont_small]+1,234,567"}));
    });
}

TEST_F(PopupsTest, ATurnWithBothAddsTwoUntilTheListenersGo)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        Texts(c);
        Listeners(c, "add_listener");
        // Two clearing passes that emptied the board: 800 points, then the bonus.
        ksl::ds_grid_set(c, Get(board(), "grid_copy"), 3, 0, 0);
        // The combo and the turn's score feed the first pop-up, 2x and +800; the bonus has a
        // pop-up of its own and is not added to the 800.
        Set(game(), "combo", 2);
        Set(game(), "turn_scored", 800);
        // EndTurn works on the current self, so the controller has to be made self around the
        // call.
        for (auto _ : ksl::With(c, game())) clearing::EndTurn(c);
        EXPECT_EQ(Popups(), (Lines{"[superfont_small]2x Combo! | [superfont_small]+800",
                                   "[superfont_small]All clear! | [superfont_small]+20,000"}));
        // As the gameplay end leaves the game.
        Listeners(c, "remove_listener");
        Call(c, "notify", "combo", 3, 100);
        Call(c, "notify", "perfect_clear", 10000);
        // Still the two from the turn: with the listeners removed, both notifications go by
        // without adding a third or fourth.
        EXPECT_EQ(Popups().size(), 2u);
    });
}

// Helpers to read a game's record while it is still being written, and to notice a buffer that is
// never released.
class RecordingTest : public ClearingGame {
protected:
    int LiveBuffers(ksl::Frame& c)
    {
        int live = 0;
        // Only indices 0 to 63 are looked at, so the result is good for comparing two moments, not
        // as a full count.
        for (int index = 0; index < 64; ++index) live += ksl::buffer_exists(c, index).real() > 0.5;
        return live;
    }
    Value Buffer() { return Get(game(), "recording_buffer"); }
    std::vector<int> Bytes(ksl::Frame& c)
    {
        std::vector<int> out;
        const Value buffer = Buffer();
        // The write position marks the end of the record. Peeking does not move it, so a test can
        // read the bytes and then go on recording hits.
        for (int at = 0, end = ksl::buffer_tell(c, buffer).i32(); at < end; ++at)
            out.push_back(ksl::buffer_peek(c, buffer, at, 1).i32());
        return out;
    }
};

// The expected bytes pack a hit tightly. For the first one: x + 8 * y = 3 + 8 * 26 = 211; the
// colours less one, two bits each with v1 highest, 0 1 2 3, make 16 + 8 + 3 = 27; and b1 + 2 * b2
// = 1. This leaves room for x up to 7, y up to 31 and colours 1 to 4.
TEST_F(RecordingTest, HeaderThenThreeBytesAHit)
{
    const struct {
        double x, y, v1, v2, v3, v4, b1, b2;
        std::vector<int> bytes;
    } hits[] = {
        {3, 26, 1, 2, 3, 4, 1, 0, {211, 27, 1}},
        {0, 0, 1, 1, 1, 1, 0, 0, {0, 0, 0}},
        {7, 28, 4, 4, 4, 4, 1, 1, {231, 255, 3}},
        {5, 1, 2, 1, 1, 3, 0, 1, {13, 66, 2}},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        // Undefined means there is no earlier record to release, so the test starts from a clean
        // slate.
        Set(game(), "recording_buffer", Value());
        Set(game(), "game_mode", 4);
        Set(game(), "start_level", 0);
        Call(c, "start_recording");
        EXPECT_EQ(Bytes(c), (std::vector<int>{4, 0}));
        std::vector<int> expected = {4, 0};
        for (const auto& h : hits) {
            Call(c, "record_hit", h.x, h.y, h.v1, h.v2, h.v3, h.v4, h.b1, h.b2);
            expected.insert(expected.end(), h.bytes.begin(), h.bytes.end());
        }
        // Compared as a whole after the last hit: 2 header bytes and 4 * 3 more, which also shows
        // that later hits leave earlier bytes alone.
        EXPECT_EQ(Bytes(c), expected);
    });
}

TEST_F(RecordingTest, ANewRecordReleasesTheOld)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        Set(game(), "recording_buffer", Value());
        Set(game(), "start_level", 15);
        Set(game(), "game_mode", 2);
        Call(c, "start_recording");
        Call(c, "record_hit", 3, 26, 1, 2, 3, 4, 1, 0);
        // Counted while the first record is live. An equal count after the second start means that
        // one buffer was released for the one created.
        const int live = LiveBuffers(c);
        Set(game(), "game_mode", 5);
        Set(game(), "start_level", 3);
        Call(c, "start_recording");
        EXPECT_EQ(LiveBuffers(c), live);
        // Only the new header, mode 5 and level 3: the hit recorded before has not been carried
        // over.
        EXPECT_EQ(Bytes(c), (std::vector<int>{5, 3}));
    });
}

}  // namespace
}  // namespace gametest
