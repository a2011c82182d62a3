// The audio built-ins with audio off: "-noaudio" leaves results undefined, a game without the
// audio option gets the nothing answers, and availability is always reported.
#include <gtest/gtest.h>

#include "runner/Code/RValue.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Sound.h"
#include "runner/Option/Option_Main.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sound/Audio_Main.h"
#include "tests/TestSupport/CallBuiltin.h"

namespace {

// Calls the sound built-ins by name with no game running and checks the kind and number they
// leave. Each test starts from a function table emptied and refilled by InitSoundFunctions, so it
// holds the sound rows alone, and with the audio option cleared. That option and the no-audio
// switch are global state, so TearDown puts them back for later suites.
class AudioBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Function_Clear();
        InitSoundFunctions();
        m_flags = g_Options.flags;
        g_Options.flags &= ~OPTION_AUDIO;
    }
    void TearDown() override
    {
        Audio_SetNoAudio(false);
        g_Options.flags = m_flags;
        Function_Clear();
    }
    // The kind and number of what the built-in left in its result.
    RValue Call(const char* name, std::vector<double> numbers = {})
    {
        std::vector<RValue> args;
        for (double n : numbers) args.push_back(RValue_Real(n));
        RValue result{};
        // Starts undefined so that a routine that writes nothing can be told from one that answers
        // 0.
        result.kind = KIND_UNDEFINED;
        CallBuiltinByName(name, &result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
        return result;
    }

private:
    uint64_t m_flags = 0;
};

TEST_F(AudioBuiltinsTest, AnswersWithAudioOff)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        // True where the switch must leave the result undefined; false where the number in answer
        // is expected in both passes.
        bool undefinedWithNoAudio;
        double answer;  // with the audio option off
    };
    const Case cases[] = {
        {"audio_system", {}, true, 0},
        {"audio_play_sound", {0, 1, 0}, true, -1},
        {"audio_system_is_available", {}, false, 1},
        {"audio_sound_is_playable", {0}, false, 0},
        {"audio_is_playing", {0}, true, 0},
        {"audio_sound_length", {0}, true, -1},
        {"audio_sound_get_pitch", {0}, true, 1},
        {"audio_group_load_progress", {0}, true, 100},
        {"audio_music_is_playing", {}, true, 0},
    };
    // The option stays off in both passes and only the switch changes: audio_play_sound must give
    // -1 in the first pass and undefined in the second.
    for (bool noAudio : {false, true}) {
        Audio_SetNoAudio(noAudio);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (noAudio ? " -noaudio" : ""));
            const RValue r = Call(c.name, c.args);
            if (noAudio && c.undefinedWithNoAudio) {
                EXPECT_EQ(uint32_t(KIND_UNDEFINED), r.kind & KIND_MASK);
            } else {
                // Ends the test on a wrong kind, since the number is only worth comparing once the
                // kind is right.
                ASSERT_EQ(uint32_t(KIND_NUMBER), r.kind & KIND_MASK);
                EXPECT_EQ(c.answer, r.val);
            }
        }
    }
}

TEST_F(AudioBuiltinsTest, EveryRowOfTheGroupHasItsRoutine)
{
    const BuiltinFunctionEntry* entries = Function_Entries();
    int rows = 0;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = entries[i].Name();
        // Taking the routine out with null and then putting it back yields what the table holds in
        // its absence; a row that never had a routine would give the same value twice.
        const BuiltinRoutine routine = Function_Replace(name, nullptr);
        const BuiltinRoutine placeholder = Function_Replace(name, routine);
        EXPECT_NE(routine, placeholder) << name;
        ++rows;
    }
    EXPECT_EQ(96, rows);
}

// Registered with no arguments, they still read one: called without it they report the
// getter's type error instead of reading past the arguments.
TEST_F(AudioBuiltinsTest, RowsRegisteredWithoutArgumentsReadAMissingOneAsUndefined)
{
    for (const char* name : {"audio_free_play_queue", "audio_get_listener_info"}) {
        SCOPED_TRACE(name);
        RValue result{};
        result.kind = KIND_UNDEFINED;
        // Stays empty if nothing is thrown, and the search below then fails the test.
        std::string message;
        try {
            CallBuiltinByName(name, &result, nullptr, nullptr, 0, nullptr);
        } catch (const QBKSLException& e) {
            message = QBKSLException_Message(e);
        }
        EXPECT_NE(std::string::npos, message.find("undefined")) << message;
    }
}

}  // namespace
