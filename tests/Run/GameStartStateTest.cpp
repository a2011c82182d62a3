// What a game starts and restarts with from its data file: the draw colour of its options (white
// when they name none) and the texture filter of its start-up flags. The first run changes both,
// so the restart shows that they are set again, not carried over.
#include <functional>
#include <string>
#include <vector>

#include "runner/Option/Option_Main.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

// A new-layout options block whose only constant is "@@DrawColour".
void WriteDrawColourOption(datawriter::DataWriter& w, const std::string& colour)
{
    w.BeginChunk("OPTN");
    const uint32_t body = w.Here();
    w.Word(0xFFFFFFFFu);
    w.Word(2);
    const uint64_t flags = OptionsBlock{}.flags;
    w.Word(uint32_t(flags));
    w.Word(uint32_t(flags >> 32));
    // The other fields stay 0; the constant count ends the 64-byte head.
    while (w.Here() - body < 60) w.Word(0);
    w.Word(1);
    w.StringRef("@@DrawColour");
    w.StringRef(colour);
    w.EndChunk();
}

class GameStartState : public MainGameTest {
protected:
    // What the getter answers in ctrl's Create of the first run and of the restarted one; the
    // first run calls change (with its argument) after reading.
    std::vector<double> AtBothStarts(const char* getter, const char* change, double to)
    {
        const std::string path = WriteGame("game.win", "StartState", 2);
        std::vector<double> seen;
        game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object != "ctrl") return;
            if (event == "Create") {
                seen.push_back(Get(c, getter));
                if (seen.size() == 1) Do(c, change, to);
            }
            if (event == "Step") {
                if (seen.size() == 1) GameRestart(c);
                else GameEnd(c);
            }
        };
        EXPECT_EQ(Run({"-game", path}), 0);
        return seen;
    }
};

TEST_F(GameStartState, TheDrawColourComesFromTheOptionsAtStartAndRestart)
{
    const struct Case {
        const char* what;
        std::function<void(datawriter::DataWriter&)> chunks;
        double colour;
    } cases[] = {
        {"no options block", nullptr, 0xFFFFFF},
        {"an options block naming blue", [](datawriter::DataWriter& w) { WriteDrawColourOption(w, "0xFF0000"); },
         0xFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        extraChunks = c.chunks;
        EXPECT_EQ(AtBothStarts("draw_get_colour", "draw_set_colour", 0x00FF00), (std::vector<double>{c.colour, c.colour}));
        game->log.clear();
    }
}

TEST_F(GameStartState, TheTextureFilterFollowsTheStartUpFlagAtStartAndRestart)
{
    for (const uint32_t flags : {0u, 0x8u}) {
        SCOPED_TRACE(flags);
        adjustHeader = [flags](datawriter::GameHeaderDesc& h) { h.infoFlags = flags; };
        const double linear = flags ? 1 : 0;
        EXPECT_EQ(AtBothStarts("gpu_get_tex_filter", "gpu_set_tex_filter", 1 - linear),
                  (std::vector<double>{linear, linear}));
        game->log.clear();
    }
}

}  // namespace
}  // namespace maingame
