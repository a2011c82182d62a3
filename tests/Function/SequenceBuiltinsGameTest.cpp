// The sequence built-ins on a sequence of a writer-built game's data file: found by its name as
// an asset of the sequence kind, refused by destruction.
#include <string>

#include "runner/Sequence/Sequence.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/RaisedMessage.h"
#include "tools/datawriter/SequenceWriter.h"

namespace maingame {
namespace {

class SequenceBuiltinsGame : public MainGameTest {
protected:
    void SetUp() override
    {
        SequencePrototypes_Forget();
        MainGameTest::SetUp();
    }

    std::string WriteSequenceGame()
    {
        extraChunks = [](datawriter::DataWriter& w) {
            datawriter::SequenceDesc s;
            s.name = "seq_loaded";
            s.length = 60;
            std::vector<datawriter::SequenceDesc> sequences = {s};
            datawriter::NumberTracks(sequences);
            datawriter::WriteSeqn(w, sequences);
        };
        return WriteGame("game.win", "SequenceBuiltinsGame", 2);
    }

    // The built-in's numeric result for one argument.
    static double Number(const char* builtin, ksl::Value argument)
    {
        ksl::Value result;
        CallBuiltinByName(builtin, &result.v, nullptr, nullptr, 1, &argument.v);
        return result.real();
    }
};

TEST_F(SequenceBuiltinsGame, ALoadedSequenceIsAnAssetThatScriptsCannotDestroy)
{
    const std::string path = WriteSequenceGame();
    double type = -2, index = -2, exists = -2;
    std::string destroyError;
    game->hook = [&](ksl::Frame&, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Create") return;
        type = Number("asset_get_type", ksl::Value("seq_loaded"));
        index = Number("asset_get_index", ksl::Value("seq_loaded"));
        destroyError = RaisedMessage([] { Number("sequence_destroy", ksl::Value("seq_loaded")); });
        exists = Number("sequence_exists", ksl::Value(0));
    };
    ASSERT_EQ(Run({"-game", path, "-headless"}), 0);
    EXPECT_EQ(type, 11.0);
    EXPECT_EQ(index, 0.0);
    EXPECT_EQ(destroyError, "sequence_destroy() - can't delete a sequence created in the IDE");
    EXPECT_EQ(exists, 1.0);
}

}  // namespace
}  // namespace maingame
