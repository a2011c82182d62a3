// The audio built-ins' answers in a running game: audio off by "-noaudio" or by the game's
// options, and the existence test over every kind of id.
#include <cmath>
#include <string>
#include <vector>

#include "tests/Sound/AudioGameFixture.h"

namespace audiogame {
namespace {

// Runs real games through the inherited RunSteps and compares what the audio built-ins answer with
// expected values. The tests hand over lambdas that run one per frame, gather answers in locals
// captured by reference, and check them once the game has ended. A result that is neither number
// nor bool reaches the lists as NaN, because Call turns it into that.
class AudioBuiltinsGameTest : public AudioGameRun {};

TEST_F(AudioBuiltinsGameTest, AudioOffAnswersAsTheFlagAndTheOptionSay)
{
    struct Case {
        bool option;
        const char* arg;
        std::vector<double> want;  // audio_play_sound, audio_system, audio_system_is_available
    };
    const Case cases[] = {
        {true, "-noaudio", {NAN, NAN, 1}},
        {false, nullptr, {-1, 0, 1}},
        {true, nullptr, {0, 1, 1}},  // sound 7 does not exist: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg ? c.arg : (c.option ? "on" : "option off"));
        audioOption = c.option;
        std::vector<double> got;
        std::vector<std::string> args;
        if (c.arg) args.push_back(c.arg);
        EXPECT_EQ(0, RunSteps({[&] {
                                   got.push_back(Call("audio_play_sound", {7, 1, 0}));
                                   got.push_back(Call("audio_system"));
                                   got.push_back(Call("audio_system_is_available"));
                               }},
                              args));
        ASSERT_EQ(3u, got.size());
        for (size_t i = 0; i < 3; ++i) {
            // NaN never compares equal, not even to itself, so an undefined answer needs its own
            // check: with "-noaudio" the first two slots take this branch and the third compares 1
            // with 1.
            if (std::isnan(c.want[i])) EXPECT_TRUE(std::isnan(got[i])) << i;
            else EXPECT_EQ(c.want[i], got[i]) << i;
        }
    }
}

TEST_F(AudioBuiltinsGameTest, ExistenceOverEveryKindOfId)
{
    std::vector<double> got;
    // Lives outside the steps because the voice started in frame 1 is asked about again in frame
    // 3, after an empty frame has followed the stop.
    double voice = -1;
    EXPECT_EQ(0, RunSteps({
        [&] {
            const double b = Call("buffer_create", {1000, 0, 1});
            Call("buffer_set_used_size", {b, 1000});
            const double sound = Call("audio_create_buffer_sound", {b, 1, 44100, 0, 0, 0});
            got.push_back(sound >= 100000);
            got.push_back(Call("audio_exists", {sound}));
            got.push_back(Call("audio_exists", {250000}));
            got.push_back(Call("audio_exists", {0}));
            got.push_back(Call("audio_exists", {1}));
            got.push_back(Call("audio_exists", {2}));
            got.push_back(Call("audio_exists", {300000}));
            voice = Call("audio_play_sound", {0, 1, 0});
            got.push_back(Call("audio_exists", {voice}));
            got.push_back(Call("audio_sound_is_playable", {voice}));
            Call("audio_stop_sound", {voice});
        },
        [&] {},
        [&] { got.push_back(Call("audio_exists", {voice})); },
    }));
    // In order: the buffer sound's id is at least 100000 but does not count as existing; 250000, 0
    // and 1 do; 2 and 300000 do not; the voice exists and is playable until stopped, then is gone.
    EXPECT_EQ((std::vector<double>{1, 0, 1, 1, 1, 0, 0, 1, 1, 0}), got);
}

TEST_F(AudioBuiltinsGameTest, TheMediaControlCommandIsNeverRunAndAnswersEmpty)
{
    const std::string marker = dir + "/ran";
    std::string text;
    std::vector<std::string> answers;
    EXPECT_EQ(0, RunSteps({[&] {
        LogCapture log;
        // A shell would expand the second command and create the marker file, so running it would
        // leave a trace.
        for (const std::string& command : {std::string("play cd"), "$(touch " + marker + ")"}) {
            RValue r = CallRaw("MCI_command", {command.c_str()});
            answers.push_back(RValue_GetKind(&r) == KIND_STRING ? RValue_GetStringOrEmpty(&r) : "not a string");
            RValue_Free(&r);
        }
        text = log.text();
    }}));
    EXPECT_EQ((std::vector<std::string>{"", ""}), answers);
    // Two calls are made but a single line is expected: the notice appears once.
    EXPECT_EQ("MCI_command is not supported on this platform\n", text);
    EXPECT_NE(0, access(marker.c_str(), F_OK));
}

}  // namespace
}  // namespace audiogame
