// The typist: its controls, the per-frame reveal over stand-in elements, events, sounds (played on
// the runner's test audio device), the per-character function, its state and the typewriter
// uniforms it sends.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/scripts/util/controller.h"
#include "runner/Code/GC.h"
#include "runner/Object/Instance.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/Audio_Voice.h"
#include "tests/Sound/WavImage.h"
#include "tests/game/text/ElementGame.h"
#include "tests/ksl/KslTestUtil.h"
#include "tools/datawriter/SoundWriter.h"

using ksl::Value;

KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)
KSL_DECLARE_CONSTRUCTOR(__lettering_class_event)
KSL_VAR(__get_model)
KSL_VAR(__get_page_array)
KSL_VAR(__character_count)
KSL_VAR(get_events)
KSL_VAR(position)
KSL_VAR(typisttest_model)
KSL_VAR(typisttest_pages)
KSL_VAR(typisttest_events)
KSL_VAR(typisttest_typist)
KSL_VAR(typisttest_element)

namespace {

// What the handlers and the per-character function saw, in order.
std::vector<std::string> g_seen;

}  // namespace

// Reads the member anew on each call, so a test that sets typisttest_model to undefined gives the
// typist an element without a model.
KSL_SCRIPT(typisttest_get_model) { return c.self()[v::typisttest_model]; }
// The page structs returned are the ones Shorten changes, so a new character count shows the next
// time the typist asks for the pages.
KSL_SCRIPT(typisttest_get_page_array) { return c.self()[v::typisttest_pages]; }
// (position): the records stored under the position, else none.
KSL_SCRIPT(typisttest_get_events)
{
    const Value events = c.self()[v::typisttest_events];
    // The key is the position turned into a string, the same conversion Put uses; if the two
    // differed, the stored records would not be found here.
    const Value key = ksl::string(c, c.arg(0));
    if (bool(ksl::variable_struct_exists(c, events, key))) return ksl::variable_struct_get(c, events, key);
    // A position without records yields an empty array rather than undefined, so the caller can
    // always take its length.
    return ksl::array_create(c, 0);
}
// (element, data, position); a handler running in an instance names it.
KSL_SCRIPT(typisttest_handler)
{
    const Value data = c.arg(1);
    // Self is the element struct when Tick passes the element as the scope, and an instance once
    // an execution scope is set. Only the second case gets " in <id>" added to its entry.
    const bool instance = c.self().get()->kind == OBJECT_KIND_INSTANCE;
    // The first argument serves as a label: a record put with "p1" at position 1 gives "event p1
    // at 1". The length is checked first because a record may have been put with no argument.
    g_seen.push_back("event " + (ksl::array_length(c, data) > 0 ? Value(data[0]).str() : std::string()) + " at " +
                     c.arg(2).str() + (instance ? " in " + std::to_string(c.selfInstance()->id) : std::string()));
    return {};
}
// (element, position, typist)
KSL_SCRIPT(typisttest_per_char)
{
    // Compares self with the typist passed as third argument, so the log proves which scope the
    // function ran in: "char 2 self" means that the typist was self.
    g_seen.push_back("char " + c.arg(1).str() + (c.self().get() == c.arg(2).object() ? " self" : " other"));
    return {};
}

namespace {

// Base for tests that drive a typist without a real text element. Stand builds the element, Put
// attaches events to its positions and Tick advances the typist over it; Win and Head then read
// how far the reveal has come.
class LetteringTypist : public elementtest::ElementGame {
protected:
    void SetUp() override
    {
        ElementGame::SetUp();
        // About a 60th of a second in microseconds, so a speed of 1 moves the head one character a
        // tick and the expected heads come out as whole numbers.
        frameMicros = 16666;
        // The log is shared by all tests in the process, so entries left by an earlier one must go
        // before the next compares it.
        g_seen.clear();
    }

    // A stand-in element on page 0 of pages with the character counts.
    static Value Stand(ksl::Frame& c, std::vector<int> counts)
    {
        const Value pages = ksl::array_create(c, 0);
        for (int count : counts) {
            const Value page = lettering_empty_struct(c);
            ksl::at(page, v::__character_count) = count;
            ksl::array_push(c, pages, page);
        }
        const Value model = lettering_empty_struct(c);
        ksl::at(model, v::typisttest_pages) = pages;
        ksl::at(model, v::__get_page_array) = c.method(ksl_Script_typisttest_get_page_array);
        const Value element = lettering_empty_struct(c);
        ksl::at(element, v::__page) = 0;
        ksl::at(element, v::typisttest_model) = model;
        // The events hang on the element and not on a page, so the same records are found again
        // after a page change.
        ksl::at(element, v::typisttest_events) = lettering_empty_struct(c);
        ksl::at(element, v::__get_model) = c.method(ksl_Script_typisttest_get_model);
        ksl::at(element, v::get_events) = c.method(ksl_Script_typisttest_get_events);
        return element;
    }
    // An event record at the position of the element's page; data is its one argument or none.
    static void Put(ksl::Frame& c, const Value& element, int position, const char* name, const Value& data = Value())
    {
        const Value args = ksl::array_create(c, 0);
        // Leaving data out gives an empty argument list, which is how the tests write an event
        // such as a delay without a length.
        if (!data.isUndefined()) ksl::array_push(c, args, data);
        const Value record = __lettering_class_event(c, name, args);
        ksl::at(record, v::position) = position;
        const Value events = ksl::at(element, v::typisttest_events);
        const Value key = ksl::string(c, position);
        if (!bool(ksl::variable_struct_exists(c, events, key)))
            ksl::variable_struct_set(c, events, key, ksl::array_create(c, 0));
        // Records at one position keep the order of the Put calls. The pause test depends on this:
        // "a", pause and "b" at position 2 must be met in that order.
        ksl::array_push(c, ksl::variable_struct_get(c, events, key), record);
    }
    static void Register(ksl::Frame& c, const char* name)
    {
        // All names get the same handler, and the map is global rather than the typist's, so what
        // tells events apart in the log is their argument and not their name.
        ksl::ds_map_set(c, c.global()[v::__lettering_typewriter_events], name, c.method(ksl_Script_typisttest_handler));
    }
    static Value Tick(ksl::Frame& c, const Value& typist, const Value& element)
    {
        // The element stands in for the scope the handlers run in.
        return Method(c, typist, "__tick", element, element);
    }
    // Copies the six window values as three pairs: a head at an even index and its tail at the
    // index after it. Typing in with smoothness 3 starts as 0,-3 in the first pair and -3 in the
    // other four values.
    static std::vector<double> Win(const Value& typist)
    {
        const Value windows = Member(typist, "__window_array");
        std::vector<double> out;
        for (int i = 0; i < windows.length(); ++i) out.push_back(Value(windows[i]).real());
        return out;
    }
    static double Head(ksl::Frame& c, const Value& typist) { return Method(c, typist, "get_position").real(); }
    static Value Now(ksl::Frame& c) { return game::BuiltinVariable(c, "current_time"); }
};

using Windows = std::vector<double>;

// Setting the same direction again must keep the window values, while changing direction must
// start them over. The test writes heads into the window array by hand to have some progress to
// keep or lose.
TEST_F(LetteringTypist, ConfigurationKeepsOrRestartsProgress)
{
    Run(1, [&](ksl::Frame& c, int) {
        // One typist made without arguments and one with two must start out the same: state 0,
        // head 0, nothing bound and all six window values 0.
        const Value made[] = {Call(c, "lettering_typist"), Call(c, "lettering_typist", 1, 2)};
        for (const Value& typist : made) {
            EXPECT_EQ(Method(c, typist, "get_state").real(), 0);
            EXPECT_EQ(Head(c, typist), 0);
            EXPECT_FALSE(bool(Method(c, typist, "get_paused")));
            EXPECT_FALSE(bool(Method(c, typist, "get_ignore_delay")));
            EXPECT_FALSE(bool(Method(c, typist, "get_skip")));
            EXPECT_TRUE(Method(c, typist, "get_text_element").isUndefined());
            EXPECT_TRUE(Method(c, typist, "get_execution_scope").isUndefined());
            EXPECT_EQ(Win(typist), Windows(6, 0));
        }
        const Value typist = made[0];
        EXPECT_EQ(Method(c, typist, "in", 1, 3).object(), typist.object()) << "setters chain";
        EXPECT_EQ(Win(typist), (Windows{0, -3, -3, -3, -3, -3}));
        // Stands for two characters already typed. The next call sets smoothness 5, but the tails
        // stay at -3: the new value is stored and the existing windows are not rebuilt.
        ksl::array_set(c, Member(typist, "__window_array"), 0, 2);
        Method(c, typist, "in", 2, 5);
        EXPECT_EQ(Win(typist), (Windows{2, -3, -3, -3, -3, -3})) << "typing on keeps the progress";
        EXPECT_EQ(Member(typist, "__speed").real(), 2);
        EXPECT_EQ(Member(typist, "__smoothness").real(), 5);

        // The direction changes from in to out, so the head goes from 2 back to 0 and the other
        // values take the new smoothness, here -1.
        Method(c, typist, "out", 1, 1);
        EXPECT_EQ(Win(typist), (Windows{0, -1, -1, -1, -1, -1})) << "switching direction restarts";
        EXPECT_FALSE(bool(Member(typist, "__backwards")));
        ksl::array_set(c, Member(typist, "__window_array"), 0, 4);
        // The third argument turns on backwards. Since the typist is already fading out, head 4
        // stays; the call to "in" below clears the flag again.
        Method(c, typist, "out", 1, 1, true);
        EXPECT_EQ(Win(typist)[0], 4) << "fading out again keeps the progress";
        EXPECT_TRUE(bool(Member(typist, "__backwards")));
        Method(c, typist, "in", 1, 0);
        EXPECT_FALSE(bool(Member(typist, "__backwards")));

        Method(c, typist, "skip");
        EXPECT_TRUE(bool(Method(c, typist, "get_skip")));
        Method(c, typist, "skip", false);
        EXPECT_FALSE(bool(Method(c, typist, "get_skip")));
    });
}

// A skip asked for before anything is bound must act on the first element, so tick one goes
// straight to 10. Binding a second element clears the skip, and its tick moves the head from 0 to
// 1 instead of 10.
TEST_F(LetteringTypist, SkipOutlivesTheFirstBindingOnly)
{
    Run(2, [&](ksl::Frame& c, int frame) {
        if (frame != 2) return;
        const Value typist = Call(c, "lettering_typist");
        const Value a = Stand(c, {10}), b = Stand(c, {10});
        Method(c, typist, "in", 1, 0);
        Method(c, typist, "skip");
        Tick(c, typist, a);
        EXPECT_TRUE(bool(Method(c, typist, "get_skip")));
        EXPECT_EQ(Head(c, typist), 10) << "skipped to the end";
        // The typist hands out a weak reference, so the element has to be read from its "ref"
        // member before the two objects can be compared.
        EXPECT_EQ(Member(Method(c, typist, "get_text_element"), "ref").object(), a.object());
        Tick(c, typist, b);
        EXPECT_FALSE(bool(Method(c, typist, "get_skip")));
        EXPECT_EQ(Head(c, typist), 1) << "a new element restarts, and the restarted tick advances";
    });
}

// The window index moves two places at each unpause and wraps after the third pair: 0, 2, 4, then
// 0 again. The new pair starts with its head where the old one stopped and its tail behind it by
// the smoothness.
TEST_F(LetteringTypist, EachUnpauseOpensTheNextWindowAtTheHead)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value typist = Call(c, "lettering_typist");
        Method(c, typist, "in", 1, 2);
        Method(c, typist, "unpause");
        EXPECT_EQ(Member(typist, "__window_index").real(), 0) << "not paused: nothing opens";
        const double heads[] = {3, 5, 8};
        const int indices[] = {2, 4, 0};
        for (int round = 0; round < 3; ++round) {
            // Moves the head of the window now in use, so the unpause below has a known place to
            // carry over. In round 0 index 0 gets 3, and afterwards index 2 must hold 3 and index
            // 3 must hold 3 - 2 = 1.
            ksl::array_set(c, Member(typist, "__window_array"), Member(typist, "__window_index").i32(), heads[round]);
            Method(c, typist, "pause");
            EXPECT_TRUE(bool(Method(c, typist, "get_paused")));
            Method(c, typist, "unpause");
            EXPECT_FALSE(bool(Method(c, typist, "get_paused")));
            const int i = indices[round];
            EXPECT_EQ(Member(typist, "__window_index").real(), i) << round;
            EXPECT_EQ(Win(typist)[i], heads[round]) << round;
            EXPECT_EQ(Win(typist)[i + 1], heads[round] - 2) << round;
        }
    });
}

TEST_F(LetteringTypist, SoundSettersAndRefusedPerCharacterData)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value typist = Call(c, "lettering_typist");
        Method(c, typist, "sound", "snd_a", 200, 0.5, 1.5);
        // A single sound is wrapped in an array of one, while an array passed in is stored as the
        // same object, not as a copy.
        EXPECT_EQ(Member(typist, "__sound_array").str(), "[ \"snd_a\" ]");
        EXPECT_FALSE(bool(Member(typist, "__sound_per_char")));
        const Value list = ksl::array_create(c, 2, 7);
        Method(c, typist, "sound", list, 100, 1, 1);
        EXPECT_EQ(Member(typist, "__sound_array").object(), list.object()) << "an array is kept as it is";
        Method(c, typist, "sound_per_char", "snd_b", 0.8, 1.2);
        EXPECT_TRUE(bool(Member(typist, "__sound_per_char")));
        // The per-character setter takes no overlap and leaves the stored one alone, so the 100
        // from the call before it is still there.
        EXPECT_EQ(Member(typist, "__sound_overlap").real(), 100);
        EXPECT_EQ(ksltest::ErrorOf([&] { Method(c, typist, "sound_per_char", "snd_c", 0.7, 1.3, "ab"); }),
                  "Lettering:\nLETTERING_ALLOW_GLYPH_DATA_GETTER must be set to <true> to use sound-per-character "
                  "exceptions\n ");
        EXPECT_EQ(Member(typist, "__sound_array").str(), "[ \"snd_c\" ]") << "stored before the refusal";
        EXPECT_EQ(Member(typist, "__sound_pitch_max").real(), 1.3);
        // The delay setter is refused for the same setting as the sound exceptions, which is why
        // the next test writes its delay entries straight into the dictionary.
        EXPECT_EQ(ksltest::ErrorOf([&] { Method(c, typist, "character_delay_add", "a", 100); }),
                  "Lettering:\nLETTERING_ALLOW_GLYPH_DATA_GETTER must be set to <true> to use per-character "
                  "delay\n ");
    });
}

TEST_F(LetteringTypist, CharacterDelayKeysJoinTwoCodes)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value typist = Call(c, "lettering_typist");
        // The first code sits in the low 32 bits and the second above them: "ab" gives 97 + 98 *
        // 4294967296 = 420906795105. The 64-bit cast is needed because the shift does not fit in
        // 32 bits.
        const std::string pair = std::to_string(97 + (int64_t(98) << 32));
        const struct {
            Value argument;
            const char* removed;
        } cases[] = {{"ab", pair.c_str()}, {97, "97"}, {"a", "97"}};
        for (const auto& k : cases) {
            const Value dict = Member(typist, "__character_delay_dict");
            // Both keys are put back for each case because the case before removed one. Exactly
            // one must remain afterwards, which shows that removing "ab" leaves "a" alone and the
            // other way round.
            ksl::variable_struct_set(c, dict, "97", 1);
            ksl::variable_struct_set(c, dict, pair.c_str(), 2);
            Method(c, typist, "character_delay_remove", k.argument);
            EXPECT_FALSE(bool(ksl::variable_struct_exists(c, dict, k.removed))) << k.argument.str();
            EXPECT_EQ(ksl::variable_struct_names_count(c, dict).real(), 1) << k.argument.str();
        }
        // After the last case the pair's key is still in the dictionary, so the clear has
        // something to remove.
        Method(c, typist, "character_delay_clear");
        EXPECT_EQ(ksl::variable_struct_names_count(c, Member(typist, "__character_delay_dict")).real(), 0);
    });
}

// Two sounds of the test's own in the data file, 441 Hz tones of 1 s and 0.2 s.
void WriteTones(datawriter::DataWriter& w)
{
    using namespace datawriter;
    // 44100 samples at 44100 Hz make one second. At 441 Hz a period is 100 samples long, and the
    // peak of 24000 is far above the 1000 that Listen takes as loud.
    std::vector<int16_t> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lround(24000 * std::sin(2 * M_PI * 441 * double(i) / 44100)));
    SoundDesc longer, shorter;
    longer.name = "typisttest_long";
    shorter.name = "typisttest_short";
    // Points at the second entry written by WriteAudo below, so the order of the two images there
    // must stay as it is. The short one takes the first 8820 samples, which is 0.2 s.
    shorter.audioIndex = 1;
    WriteSond(w, {longer, shorter});
    WriteAgrp(w, {"audiogroup_default"});
    WriteAudo(w, {{audiogame::WavImage(tone, 44100, 1)},
                  {audiogame::WavImage(std::vector<int16_t>(tone.begin(), tone.begin() + 8820), 44100, 1)}});
}

// Ticks a typist over a stand-in element once a frame, after a set-up frame; what the handlers,
// the per-character function and the test log goes to g_seen, "tick n" before each tick. The
// sounds it starts play on the runner's test device, which mixes a frame's share after each tick.
class TypistRun : public LetteringTypist {
protected:
    void SetUp() override
    {
        LetteringTypist::SetUp();
        // Has to be set before the game is run, because the tests look these sounds up by name in
        // its set-up frame.
        assets = WriteTones;
    }
    using Setup = std::function<void(ksl::Frame& c, const Value& typist, const Value& element)>;
    using Step = std::function<void(ksl::Frame& c, const Value& typist, const Value& element, int tick)>;
    // before runs in the first frame on a typist fading in at the speed with smoothness 0 and a handler
    // registered as "mark"; after runs after each tick.
    void Ticks(std::vector<int> counts, double speed, int ticks, const Setup& before, const Step& after = nullptr)
    {
        // Kept in globals between frames, where the collector sees them. A last frame mixes
        // what the last tick started.
        Run(ticks + 2, [&](ksl::Frame& c, int frame) {
            // Frame 1 only prepares, so tick n falls in frame n + 1. With 9 ticks the game runs 11
            // frames: the set-up, ticks 1 to 9 and a last one that only mixes.
            if (frame == 1) {
                const Value typist = Call(c, "lettering_typist");
                const Value element = Stand(c, counts);
                c.global()[v::typisttest_typist] = typist;
                c.global()[v::typisttest_element] = element;
                Register(c, "mark");
                Method(c, typist, "in", speed, 0);
                Method(c, typist, "function_per_char", c.method(ksl_Script_typisttest_per_char));
                // Called after the defaults are in place, so a test can override the speed,
                // direction, smoothness or per-character function. The log is cleared afterwards
                // and starts empty at tick 1.
                if (before) before(c, typist, element);
                g_seen.clear();
                // Mixing once here puts an entry at index 0 of m_loud, so that later entries sit
                // at the index of their tick. It also marks voices already playing as seen.
                Listen(c, 0);
                return;
            }
            const int tick = frame - 1;
            // The extra look gives m_loud an entry at ticks + 1, which the check after the run may
            // read for a sound started in the last tick.
            if (tick > ticks) return Listen(c, tick);
            const Value typist = c.global()[v::typisttest_typist];
            const Value element = c.global()[v::typisttest_element];
            g_seen.push_back("tick " + std::to_string(tick));
            Tick(c, typist, element);
            // Runs before the test's own step, so a sound is counted for the tick that started it
            // and carries that tick's time. Whatever the step changes takes effect from the next
            // tick.
            Listen(c, tick);
            if (after) after(c, typist, element, tick);
        });
        // A sound started in a tick mixes from its start time: at the end of that tick's frame or
        // in the next.
        for (const Started& s : started)
            EXPECT_TRUE(m_loud.at(size_t(s.tick)) || m_loud.at(size_t(s.tick) + 1)) << s.Line() << " is not heard";
    }
    // The element's page now holds count characters, as after a new, shorter text.
    static void Shorten(const Value& element, int page, int count)
    {
        // Changes the page struct in place, without a new element or binding, so the typist sees
        // the same element with fewer characters.
        const Value pages = ksl::at(Value(ksl::at(element, v::typisttest_model)), v::typisttest_pages);
        ksl::at(Value(pages[page]), v::__character_count) = count;
    }

    // A sound started on the device: the voice the runner plays it on and its pitch as the
    // voice's source has it.
    struct Started {
        int tick = 0;
        double at = 0;
        std::string sound;
        double priority = 0;
        bool loops = false;
        double pitch = 0;
        std::string Line() const
        {
            return "tick " + std::to_string(tick) + ": " + sound + ", priority " + Value(priority).str() +
                   (loops ? ", looping" : "");
        }
    };
    std::vector<Started> started;
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const Started& s : started) lines.push_back(s.Line());
        return lines;
    }
    std::vector<int> StartTicks() const
    {
        std::vector<int> ticks;
        for (const Started& s : started) ticks.push_back(s.tick);
        return ticks;
    }

private:
    // Takes the voices started since the last look, then mixes a 60th of a second.
    void Listen(ksl::Frame& c, int tick)
    {
        // The mixing below needs the test device; a fatal assertion can be used because this
        // function returns nothing.
        ASSERT_NE(g_InProcessAudioDevice, nullptr);
        std::vector<const CVoice*> fresh;
        // Voice ids grow with each start, so an id above the last one seen marks a new sound. This
        // is done before mixing, as a short sound could finish during the mix and no longer be
        // active.
        for (const auto& voice : g_Voices)
            if (voice->active && voice->voiceId > m_lastVoice) fresh.push_back(voice.get());
        // The voices are put in id order so that started lists the sounds in the order they began,
        // whatever slots they occupy in g_Voices.
        std::sort(fresh.begin(), fresh.end(), [](const CVoice* a, const CVoice* b) { return a->voiceId < b->voiceId; });
        // 735 frames are a 60th of a second at 44100 Hz. The output has two channels, so the loop
        // below goes through 1470 samples.
        const int16_t* out = g_InProcessAudioDevice->Render16(735);
        int loudest = 0;
        for (int i = 0; i < 2 * 735; ++i) loudest = std::max(loudest, std::abs(int(out[i])));
        m_loud.push_back(loudest > 1000);
        for (const CVoice* voice : fresh) {
            // Updated during set-up too, before the tick 0 check leaves the loop, so a voice from
            // the set-up frame is not reported as new at tick 1.
            m_lastVoice = voice->voiceId;
            if (tick == 0) continue;
            Started s;
            s.tick = tick;
            s.at = Now(c).real();
            s.sound = ksl::audio_get_name(c, voice->soundId).str();
            s.priority = voice->priority;
            s.loops = voice->loops;
            float pitch = 0;
            // The pitch is read back from the source itself, so the tests check the value that
            // reached the device and not just the one stored in the typist.
            alGetSourcef(Audio_Source(voice->sourceIndex), AL_PITCH, &pitch);
            s.pitch = pitch;
            started.push_back(s);
        }
    }
    // The highest voice id handled so far. As it starts at 0, the first look takes in all active
    // voices with a positive id.
    int32_t m_lastVoice = 0;
    // By tick: whether the device's output was loud in the frame mixed after it.
    std::vector<bool> m_loud;
};

using Seen = std::vector<std::string>;

// At 0.5 a tick the head reaches 1 on tick 2 and 2 on tick 4, and only those ticks run the
// positions. At one position the per-character call comes before the event. Tick 9 finds the head
// at the end already and logs nothing.
TEST_F(TypistRun, HalfSpeedRunsAPositionOnTheTickThatReachesIt)
{
    std::vector<double> heads;
    Ticks({4}, 0.5, 9,
          [](ksl::Frame& c, const Value&, const Value& element) {
              Put(c, element, 1, "mark", "p1");
              Put(c, element, 2, "mark", "p2");
          },
          [&](ksl::Frame& c, const Value& typist, const Value&, int) { heads.push_back(Head(c, typist)); });
    EXPECT_EQ(heads, (std::vector<double>{0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4}));
    EXPECT_EQ(g_seen, (Seen{"tick 1", "tick 2", "char 1 self", "event p1 at 1", "tick 3", "tick 4", "char 2 self",
                            "event p2 at 2", "tick 5", "tick 6", "char 3 self", "tick 7", "tick 8", "char 4 self",
                            "tick 9"}));
}

// The first tick goes from 0 to 3 and runs positions 0, 1 and 2, the first without a per-character
// call. Only one character is left for the second tick, which runs position 3. The sound count
// stays at one a tick however many positions were passed.
TEST_F(TypistRun, FastTicksCollectSeveralPositionsAndSoundOnce)
{
    Ticks({4}, 3, 3, [](ksl::Frame& c, const Value& typist, const Value& element) {
        Put(c, element, 1, "mark", "p1");
        Put(c, element, 2, "mark", "p2");
        // The overlap is the sound's length: each tick may start one.
        Method(c, typist, "sound", ksl::asset_get_index(c, "typisttest_short"), 200, 1, 1);
    });
    EXPECT_EQ(g_seen, (Seen{"tick 1", "char 1 self", "event p1 at 1", "char 2 self", "event p2 at 2", "tick 2",
                            "char 3 self", "tick 3"}));
    EXPECT_EQ(Lines(), (Seen{"tick 1: typisttest_short, priority 0", "tick 2: typisttest_short, priority 0"}))
        << "one sound a tick, none for the end of the page";
}

// At speed 3 the first tick could reach 3, but the pause at position 2 stops it there. Event "b",
// queued behind the pause, waits through tick 2; after the unpause it runs first, and then the
// head moves on from 2 to 5 in the same tick.
TEST_F(TypistRun, PauseHoldsTheHeadAndItsQueueRunsAfterUnpause)
{
    std::vector<double> heads;
    Ticks({8}, 3, 3,
          [](ksl::Frame& c, const Value&, const Value& element) {
              Put(c, element, 2, "mark", "a");
              Put(c, element, 2, "pause");
              Put(c, element, 2, "mark", "b");
          },
          [&](ksl::Frame& c, const Value& typist, const Value&, int tick) {
              heads.push_back(Head(c, typist));
              if (tick == 2) {
                  EXPECT_TRUE(bool(Method(c, typist, "get_paused")));
                  Method(c, typist, "unpause");
                  g_seen.push_back("unpause");
              }
          });
    EXPECT_EQ(heads, (std::vector<double>{2, 2, 5}));
    EXPECT_EQ(g_seen, (Seen{"tick 1", "char 1 self", "char 2 self", "event a at 2", "tick 2", "unpause", "tick 3",
                            "event b at 2", "char 3 self", "char 4 self", "char 5 self"}));
}

TEST_F(TypistRun, DelaysHoldUntilTheirEndThenTypeInANewWindow)
{
    // Two delays at one position (5) follow one another: each runs its own length from its start.
    std::vector<double> durations;
    // The head at the start of each delay. It is filled in the same tick the delay is first seen,
    // so the checks below can read its last entry while the typist waits.
    std::vector<double> heldAt;
    int resumed = 0, ended = 0;
    bool waiting = false;
    double lastEnd = -1, lastNow = 0;
    // The four delays add up to 1000 + 450 + 100 + 200 = 1750 ms, about 105 ticks, and ten
    // characters need ten more; 130 ticks leave room for both.
    Ticks({10}, 1, 130,
          [](ksl::Frame& c, const Value&, const Value& element) {
              Put(c, element, 1, "delay", "1000");
              // Without an argument the delay is expected to last 450 ms, the second value in
              // durations.
              Put(c, element, 3, "delay");
              Put(c, element, 5, "delay", "100");
              Put(c, element, 5, "delay", "200");
          },
          [&](ksl::Frame& c, const Value& typist, const Value&, int tick) {
              const double now = Now(c).real();
              const double end = Member(typist, "__delay_end").real();
              const bool paused = bool(Member(typist, "__delay_paused"));
              // A delay is over when the typist no longer waits or when the end time has changed.
              // The second condition is needed at position 5, where the next delay starts in the
              // tick that ends the first, so the typist never looks free in between.
              if (waiting && (!paused || end != lastEnd)) {
                  ++ended;
                  EXPECT_GT(now, lastEnd) << tick;
                  EXPECT_LE(lastNow, lastEnd) << "the first tick strictly after the end, " << tick;
              }
              // A changed end time during a wait means that a new delay has just begun. Its length
              // is the end less the present time, which is still the time of the tick that started
              // it.
              if (paused && end != lastEnd) {
                  durations.push_back(end - now);
                  heldAt.push_back(Head(c, typist));
              }
              if (paused) {
                  EXPECT_LE(now, end) << tick;
                  EXPECT_EQ(Head(c, typist), heldAt.back()) << tick;
              }
              // This happens three times for four delays, because the 100 ms delay is followed
              // directly by the 200 ms one without any typing between them.
              if (!paused && waiting) {
                  ++resumed;
                  EXPECT_EQ(Head(c, typist), heldAt.back() + 1) << "typing goes on in the resuming tick";
              }
              // An ended delay opens the next window just as an unpause does: the index goes 0, 2,
              // 4, 0 and, after the fourth, 2.
              EXPECT_EQ(Member(typist, "__window_index").real(), 2 * ended % 6) << "each end opens a window, " << tick;
              // The three values describe the previous tick for the checks above, so they may only
              // be updated after all of those have run.
              waiting = paused;
              lastEnd = end;
              lastNow = now;
          });
    EXPECT_EQ(durations, (std::vector<double>{1000, 450, 100, 200}));
    EXPECT_EQ(heldAt, (std::vector<double>{1, 3, 5, 5}));
    EXPECT_EQ(ended, 4);
    EXPECT_EQ(resumed, 3);
}

TEST_F(TypistRun, BuiltInEventsComeBeforeRegisteredOnes)
{
    std::vector<double> heads;
    Ticks({6}, 1, 6,
          [](ksl::Frame& c, const Value&, const Value& element) {
              // Registers a handler under a name the typist handles itself. The head stops at 3
              // and the log has no entry for "registered", so the built-in meaning wins.
              Register(c, "pause");
              // Met at position 0 when the first tick has already moved a whole character, so the
              // heads go 1, 1.5, 2. The "/speed" at position 2 restores the full step, giving 3.
              Put(c, element, 0, "speed", "0.5");
              Put(c, element, 1, "__lettering_audio_playback__", "typisttest_long");
              // Event names are case sensitive: with a capital this one is neither built in nor
              // registered, so it only leaves a warning and typing goes on.
              Put(c, element, 1, "Pause");
              Put(c, element, 2, "/speed");
              Put(c, element, 3, "pause", "registered");
          },
          [&](ksl::Frame& c, const Value& typist, const Value&, int) { heads.push_back(Head(c, typist)); });
    EXPECT_EQ(heads, (std::vector<double>{1, 1.5, 2, 3, 3, 3}));
    EXPECT_EQ(g_seen, (Seen{"tick 1", "tick 2", "char 1 self", "tick 3", "char 2 self", "tick 4", "char 3 self",
                            "tick 5", "tick 6"}))
        << "a registered pause is still the typist's own";
    // A sound started by an event has priority 1, while the typing sounds in the other tests have
    // priority 0.
    EXPECT_EQ(Lines(), (Seen{"tick 2: typisttest_long, priority 1"}));
    EXPECT_EQ(Logged(), (Seen{"Lettering: Warning! Event [Pause] not recognised"}));
}

// Handlers and the per-character function given as methods or as script indices; handlers run in
// every target of the execution scope, the function with the typist as self.
TEST_F(TypistRun, HandlersRunInEachTargetOfTheScopeAsMethodsOrScriptIndices)
{
    const int32_t object = AddObject("typisttest_scope_obj");
    Place(object);
    Place(object);
    // The instances in the order a with-iteration visits them.
    std::vector<std::string> ids;
    Ticks({3}, 1, 3, [&](ksl::Frame& c, const Value& typist, const Value& element) {
        // Taken from a real iteration rather than from the order of placing, because the expected
        // log depends on the order in which the instances are visited.
        for (auto _ : ksl::With(c, object)) ids.push_back(std::to_string(c.selfInstance()->id));
        // Stores the bare script index in place of a method, so one position tests both forms of
        // handler side by side.
        ksl::ds_map_set(c, c.global()[v::__lettering_typewriter_events], "mark_index",
                        ksl::method_get_index(c, c.method(ksl_Script_typisttest_handler)));
        Method(c, typist, "function_per_char", ksl::method_get_index(c, c.method(ksl_Script_typisttest_per_char)));
        Method(c, typist, "execution_scope", object);
        Put(c, element, 1, "mark", "method");
        Put(c, element, 1, "mark_index", "index");
    });
    ASSERT_EQ(ids.size(), 2u);
    // One event runs in both instances before the next event starts. The per-character function
    // runs just once a position, with the typist as self and not the scope.
    EXPECT_EQ(g_seen, (Seen{"tick 1", "tick 2", "char 1 self", "event method at 1 in " + ids[0],
                            "event method at 1 in " + ids[1], "event index at 1 in " + ids[0],
                            "event index at 1 in " + ids[1], "tick 3", "char 2 self"}));
    EXPECT_EQ(Logged(), Seen{});
}

TEST_F(TypistRun, APauseAtTheLastPositionIsIgnored)
{
    // Starts as true so that the check after the run fails if the step was never called.
    bool paused = true;
    Ticks({3}, 1, 4, [](ksl::Frame& c, const Value&, const Value& element) { Put(c, element, 2, "pause"); },
          [&](ksl::Frame& c, const Value& typist, const Value&, int) {
              paused = bool(Method(c, typist, "get_paused"));
          });
    EXPECT_FALSE(paused);
    EXPECT_EQ(Logged(), (Seen{"Lettering: Warning! Ignoring [pause] command before the end of a page"}));
}

// With skip set, one tick covers the whole page. The pause and the delay at position 3 do not stop
// it, yet the mark at the same position still runs, and the sound starts once instead of once a
// character.
TEST_F(TypistRun, SkippingReachesTheEndAtOnceAndDropsStops)
{
    Ticks({6}, 1, 1,
          [](ksl::Frame& c, const Value& typist, const Value& element) {
              Put(c, element, 3, "pause");
              Put(c, element, 3, "delay");
              Put(c, element, 3, "mark", "x");
              Method(c, typist, "sound", ksl::asset_get_index(c, "typisttest_short"), 200, 1, 1);
              Method(c, typist, "skip");
          },
          [&](ksl::Frame& c, const Value& typist, const Value&, int) {
              // Head and tail of the first window both stand at the count of 6, so nothing is left
              // half faded; the windows not in use keep their 0.
              EXPECT_EQ(Win(typist), (Windows{6, 6, 0, 0, 0, 0}));
              EXPECT_FALSE(bool(Method(c, typist, "get_paused")));
          });
    EXPECT_EQ(g_seen, (Seen{"tick 1", "char 1 self", "char 2 self", "char 3 self", "event x at 3", "char 4 self",
                            "char 5 self"}));
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(TypistRun, SkipWhilePausedMovesOnlyTheTails)
{
    Ticks({6}, 1, 4, [](ksl::Frame& c, const Value& typist, const Value&) {
              Method(c, typist, "in", 1, 3);
              // Ticks has already set typing in with smoothness 0, and setting "in" again keeps
              // the old windows. The reset is what gives the tails the new -3.
              Method(c, typist, "reset");
          },
          [&](ksl::Frame& c, const Value& typist, const Value&, int tick) {
              if (tick == 2) Method(c, typist, "pause");
              if (tick == 3) Method(c, typist, "skip");
              if (tick == 4) {
                  // The pause comes after tick 2 with the head at 2. The skip brings only the tail
                  // of that window up to 2 and does not carry the head to 6.
                  EXPECT_EQ(Win(typist), (Windows{2, 2, -3, -3, -3, -3}));
              }
          });
}

// Going from in to out starts the head at 0 again, and at speed 2 it reaches 4 on the second tick.
// The page then shrinks to 3 characters, which pulls the head back to 3.
TEST_F(TypistRun, FadingOutRunsNoEventsSoundsOrCalls)
{
    std::vector<double> heads;
    Ticks({5}, 1, 3,
          [](ksl::Frame& c, const Value& typist, const Value& element) {
              Put(c, element, 1, "mark", "p1");
              Method(c, typist, "sound", ksl::asset_get_index(c, "typisttest_short"), 200, 1, 1);
              Method(c, typist, "out", 2, 0);
          },
          [&](ksl::Frame& c, const Value& typist, const Value& element, int tick) {
              heads.push_back(Head(c, typist));
              if (tick == 2) Shorten(element, 0, 3);
          });
    EXPECT_EQ(heads, (std::vector<double>{2, 4, 3})) << "a shorter text takes the head back to its count";
    EXPECT_EQ(g_seen, (Seen{"tick 1", "tick 2", "tick 3"}));
    EXPECT_TRUE(started.empty());
}

// The page change after tick 2 starts the head over, and "p0" runs a second time because both
// pages share the element's events. When the page then shrinks to one character, a typist fading
// in keeps its head at 2, unlike one fading out.
TEST_F(TypistRun, PagesAndTextsChangingUnderTheTypist)
{
    std::vector<double> heads;
    Ticks({6, 6}, 2, 4, [](ksl::Frame& c, const Value&, const Value& element) { Put(c, element, 0, "mark", "p0"); },
          [&](ksl::Frame& c, const Value& typist, const Value& element, int tick) {
              heads.push_back(Head(c, typist));
              if (tick == 2) ksl::at(element, v::__page) = 1;
              if (tick == 3) Shorten(element, 1, 1);
          });
    EXPECT_EQ(heads, (std::vector<double>{2, 4, 2, 2})) << "the page change restarts; a shorter text scans nothing";
    EXPECT_EQ(g_seen, (Seen{"tick 1", "event p0 at 0", "char 1 self", "tick 2", "char 2 self", "char 3 self",
                            "tick 3", "event p0 at 0", "char 1 self", "tick 4"}));
}

TEST_F(TypistRun, SoundsPerCharacterAndAfterTheOverlap)
{
    // Per character at 0.25 a tick: a sound on the ticks that reach 1, 2 and 3, none at 4.
    Ticks({4}, 0.25, 17, [](ksl::Frame& c, const Value& typist, const Value&) {
        Method(c, typist, "sound_per_char", ksl::asset_get_index(c, "typisttest_short"), 0.5, 1.5);
    });
    // Four ticks make one character, so whole positions are reached on ticks 4, 8, 12 and 16. Tick
    // 16 is the end of the page and stays silent.
    EXPECT_EQ(StartTicks(), (std::vector<int>{4, 8, 12}));
}

// The long tone lasts 1000 ms, so with an overlap of 200 the next may start after 800. The 70
// ticks cover about 1167 ms, enough for a second start but not a third, and 200 characters keep
// the typist busy throughout.
TEST_F(TypistRun, SoundModeWaitsForTheSoundLessTheOverlap)
{
    Ticks({200}, 1, 70, [](ksl::Frame& c, const Value& typist, const Value&) {
        Method(c, typist, "sound", ksl::asset_get_index(c, "typisttest_long"), 200, 1, 1);
    });
    ASSERT_EQ(started.size(), 2u);
    EXPECT_GE(started[1].at - started[0].at, 800);
    EXPECT_LT(started[1].at - started[0].at, 800 + 17) << "on the first tick allowed";
}

TEST_F(TypistRun, PickedSoundsDrawTheGeneratorForIndexAndPitch)
{
    double saved = 0, expectedPitch = 0;
    // The generator's state after the draws from the saved state; the last draw is kept.
    auto drawn = [&](ksl::Frame& c, int draws, double& last) {
        // Puts the generator back to the saved state, repeats the draws and then restores the
        // present state, so that checking does not shift the typist's own random sequence.
        const double now = Value(c.global()[v::__lettering_lcg]).real();
        c.global()[v::__lettering_lcg] = saved;
        for (int i = 0; i < draws; ++i) last = __lettering_random(c).real();
        const double expected = Value(c.global()[v::__lettering_lcg]).real();
        c.global()[v::__lettering_lcg] = now;
        return expected;
    };
    Ticks({4}, 1, 2,
          [&](ksl::Frame& c, const Value& typist, const Value&) {
              Method(c, typist, "sound_per_char", "missing", 0.5, 1.5);
              // Read last in the set-up, so the replay starts from exactly the state the first
              // tick finds.
              saved = Value(c.global()[v::__lettering_lcg]).real();
          },
          [&](ksl::Frame& c, const Value& typist, const Value&, int tick) {
              double last = 0;
              const double now = Value(c.global()[v::__lettering_lcg]).real();
              if (tick == 1) {
                  EXPECT_TRUE(started.empty()) << "a name the map lacks plays nothing";
                  // The index is drawn although there is just one name to pick from; the pitch is
                  // not drawn when no sound can be played.
                  EXPECT_EQ(now, drawn(c, 1, last)) << "one draw";
                  Method(c, typist, "sound_per_char", ksl::asset_get_index(c, "typisttest_short"), 0.5, 1.5);
                  // The second tick's draws start from here, so this becomes the base of the next
                  // replay.
                  saved = now;
              } else {
                  EXPECT_EQ(now, drawn(c, 2, last)) << "index, then pitch";
                  // The pitch range is 0.5 to 1.5, one unit wide, so the second draw is simply
                  // added to the lower bound. A draw of 0.25, for instance, would give 0.75.
                  expectedPitch = 0.5 + last;
              }
          });
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].tick, 2);
    // The source keeps its pitch in single precision.
    EXPECT_NEAR(started[0].pitch, expectedPitch, 1e-6);
}

// The state runs from 0 to 1 while typing in and from 1 to 2 while fading out. Five of ten
// characters faded out give 1 + 5 / 10 = 1.5, and an event still queued keeps a finished reveal
// just below 1.
TEST_F(LetteringTypist, StateFollowsTheRevealOfTheBoundPage)
{
    Run(1, [&](ksl::Frame& c, int) {
        struct Case {
            const char* what;
            int count;
            Value in;
            double head;
            bool queued;
            double state;
        };
        const Case cases[] = {
            {"not configured", 10, Value(), 0, false, 1},
            {"typed in", 10, true, 10, false, 1},
            {"typed in, an event left", 10, true, 10, true, 0.99998},
            {"empty page, in", 0, true, 0, false, 1},
            {"empty page, out", 0, false, 0, false, 1},
            {"half faded out", 10, false, 5, false, 1.5},
        };
        for (const Case& k : cases) {
            const Value typist = Call(c, "lettering_typist");
            const Value element = Stand(c, {k.count});
            // Binds without ticking, so nothing moves the head. The windows are written afterwards
            // because a new binding starts them over.
            Method(c, typist, "__associate", element);
            SetMember(typist, "__in", k.in);
            ksl::array_set(c, Member(typist, "__window_array"), 0, k.head);
            ksl::array_set(c, Member(typist, "__window_array"), 1, k.head);
            if (k.queued) ksl::array_push(c, Member(typist, "__event_stack"), __lettering_class_event(c, "x"));
            EXPECT_NEAR(Method(c, typist, "get_state").real(), k.state, 1e-9) << k.what;
        }
        const Value typist = Call(c, "lettering_typist");
        const Value element = Stand(c, {10});
        Method(c, typist, "in", 1, 0);
        Method(c, typist, "__associate", element);
        SetMember(element, "typisttest_model", Value());
        EXPECT_EQ(Method(c, typist, "get_state").real(), 2) << "no model";
    });
}

// The bound element collected: not an error; the next binding takes the element drawn, silently.
TEST_F(LetteringTypist, ACollectedElementReadsAsFadedOutUntilTheNextBinding)
{
    bool checked = false;
    Run(10, [&](ksl::Frame& c, int frame) {
        if (checked) return;
        if (frame == 1) {
            const Value typist = Call(c, "lettering_typist");
            c.global()[v::typisttest_typist] = typist;
            Method(c, typist, "in", 1, 0);
            // The element is held in no variable or global, so only the typist's weak reference is
            // left and the collector is free to take it.
            Method(c, typist, "__associate", Stand(c, {10}));
            EXPECT_EQ(Method(c, typist, "get_state").real(), 0);
            // The constructor keeps the struct it made last until it makes another.
            ksl::weak_ref_create(c, lettering_empty_struct(c));
            GC_RequestCollection();
            return;
        }
        const Value typist = c.global()[v::typisttest_typist];
        // A requested collection need not be over by the next frame, so the test asks again and
        // returns until the element is gone, up to the 10 frames of the run.
        if (bool(ksl::weak_ref_alive(c, Method(c, typist, "get_text_element")))) {
            GC_RequestCollection();
            return;
        }
        checked = true;
        EXPECT_EQ(Method(c, typist, "get_state").real(), 2);
        const Value next = Stand(c, {4});
        // Gives the typist a head other than 0, since otherwise the restart by the next binding
        // could not be told from no change.
        ksl::array_set(c, Member(typist, "__window_array"), 0, 4);
        Method(c, typist, "__associate", next);
        EXPECT_EQ(Member(Method(c, typist, "get_text_element"), "ref").object(), next.object());
        EXPECT_EQ(Win(typist)[0], 0) << "the new binding restarts";
        EXPECT_EQ(Method(c, typist, "get_state").real(), 0);
    });
    ASSERT_TRUE(checked) << "not collected within 10 frames";
    EXPECT_EQ(Logged(), std::vector<std::string>{});
}

// The typewriter uniforms, by name, as the standard shader receives them.
TEST_F(LetteringTypist, UniformsFollowTheDirectionEasingAndPage)
{
    Run(2, [&](ksl::Frame& c, int frame) {
        if (frame != 2) return;
        Record();
        const Value element = Stand(c, {10});
        const Value typist = Call(c, "lettering_typist");
        // A typist that was never told to go in or out sends just method 0, with none of the other
        // uniforms.
        Method(c, typist, "__set_shader_uniforms");
        EXPECT_EQ(ShaderLog(), (Seen{"u_iTypewriterMethod 0"})) << "never started";

        Method(c, typist, "in", 1, 2);
        Method(c, typist, "ease", 3, 4, 5, 6, 7, 8, 9);
        Tick(c, typist, element);
        // The log keeps growing through the test, so its length is noted here and only the entries
        // added after it are compared.
        const size_t before = ShaderLog().size();
        Method(c, typist, "__set_shader_uniforms");
        const Seen all = ShaderLog();
        const Seen sent(all.begin() + long(before), all.end());
        // One tick at speed 1 with smoothness 2 gives head 1 and tail 1 - 2 = -1, and the unused
        // windows stay at -2. The remaining values are the easing arguments 3 to 9 in the order
        // they were passed.
        EXPECT_EQ(sent, (Seen{"u_iTypewriterMethod 3", "u_iTypewriterCharMax 0", "u_fTypewriterSmoothness 2",
                              "u_vTypewriterStartPos 4 5", "u_vTypewriterStartScale 6 7",
                              "u_fTypewriterStartRotation 8", "u_fTypewriterAlphaDuration 9",
                              "u_fTypewriterWindowArray [ 1,-1,-2,-2,-2,-2 ]"}));

        // Method and char maximum of other directions, from either shader.
        struct Case {
            const char* what;
            int count;
            int page;
            bool backwards;
            const char* setter;
            Seen first;
        };
        // Easing method 3 is sent as 3 when typing in and as 18 when fading out. The character
        // maximum is the page's count only when fading backwards, and 0 when the page is past the
        // last one.
        const Case cases[] = {
            {"out", 40, 0, false, "__set_shader_uniforms", {"u_iTypewriterMethod 18", "u_iTypewriterCharMax 0"}},
            {"out backwards", 40, 0, true, "__set_msdf_shader_uniforms",
             {"u_iTypewriterMethod 18", "u_iTypewriterCharMax 40"}},
            {"past the pages", 40, 3, true, "__set_shader_uniforms",
             {"u_iTypewriterMethod 18", "u_iTypewriterCharMax 0"}},
        };
        for (const Case& k : cases) {
            const Value fading = Call(c, "lettering_typist");
            const Value two = Stand(c, {k.count, k.count});
            Method(c, fading, "ease", 3, 0, 0, 1, 1, 0, 1);
            Method(c, fading, "out", 1, 0, k.backwards);
            Method(c, fading, "__associate", two);
            // Set by hand after the binding, so that the typist can point at page 3 of an element
            // that has two.
            SetMember(fading, "__last_page", k.page);
            // Clears the messages of the case before, so the warning check below sees only what
            // this case logs.
            log->calls.clear();
            const size_t at = ShaderLog().size();
            Method(c, fading, k.setter);
            const Seen now = ShaderLog();
            ASSERT_EQ(now.size(), at + 8) << k.what;
            EXPECT_EQ(Seen(now.begin() + long(at), now.begin() + long(at) + 2), k.first) << k.what;
            EXPECT_EQ(Logged(), k.page < 2 ? Seen{}
                                           : Seen{"Lettering: Warning! Typist page (3.0000) exceeds text element "
                                                  "page count (2.0000)"})
                << k.what;
        }

        // The backwards direction needs the page's character count, which cannot be had without a
        // model, so the call must leave the shader log as it was.
        SetMember(element, "typisttest_model", Value());
        Method(c, typist, "out", 1, 0, true);
        const size_t none = ShaderLog().size();
        Method(c, typist, "__set_shader_uniforms");
        EXPECT_EQ(ShaderLog().size(), none) << "backwards without a model writes nothing";
    });
}

}  // namespace
