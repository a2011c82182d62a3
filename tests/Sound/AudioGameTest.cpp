// Audio inside a whole game run: the game hears the audio system's status exactly once, on its
// first frame, also with "-noaudio".
#include "runner/Networking/Async_Requests.h"
#include "tests/Code/ValueTestUtil.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

// Plays the same game twice, with and without "-noaudio", and records from the ctrl hook each
// SystemEvent as frame, event type and status read out of the async_load map, which must give one
// identical entry in both runs.
std::string MapText(int32_t map, const char* key)
{
    Value k(key);
    CDS_Map* m = DsMap_Get(map);
    CDS_MapEntry* e = m ? m->Find(&k.v) : nullptr;
    return e && RValue_GetKind(&e->value) == KIND_STRING ? RValue_GetStringOrEmpty(&e->value) : "";
}

class AudioGameTest : public MainGameTest {};

TEST_F(AudioGameTest, TheGameHearsTheAudioStatusOnceOnItsFirstFrame)
{
    systemEvent = true;
    const std::string path = WriteGame("game.win");
    for (bool audio : {true, false}) {
        SCOPED_TRACE(audio);
        game->log.clear();
        // Both runs share one game object, and the expected entry begins with frame 1, so the
        // counter has to start again from 0.
        game->frame = 0;
        std::vector<std::string> heard;
        game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object != "ctrl") return;
            if (event == "SystemEvent")
                heard.push_back(std::to_string(g_game->frame) + ":" + MapText(async_load, "event_type") + ":" +
                                MapText(async_load, "status"));
            // Ending on frame 4 rather than at once leaves later frames in which a repeated event
            // would show up.
            if (event == "Step" && g_game->frame == 4) GameEnd(c);
        };
        std::vector<std::string> args = {"-game", path};
        if (!audio) args.push_back("-noaudio");
        EXPECT_EQ(0, Run(args));
        EXPECT_EQ(std::vector<std::string>{"1:audio_system_status:available"}, heard);
    }
}

}  // namespace
}  // namespace maingame
