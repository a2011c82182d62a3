// The tutorial object on the event bus, 0.1 s a step: the seven boxes it builds, a whole run with
// the verbs pressed and a flagged clear, its end (setting, listeners, streams, the last frame
// drawn), a game ending half-way, a second object, a pause, missing sound files; and its two
// listeners, "tutorial_box_stop" and "clear", called as the bus calls them.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/tutorial/TutorialGame.h"

using ksl::Value;

// The two texts that the tutorial's last two boxes take from the game's localized struct.
KSL_VAR(tutorial_match)
KSL_VAR(tutorial_you_got_this)
KSL_STRUCT(tuttest_words, v::tutorial_match, v::tutorial_you_got_this)

namespace {
// Counts the calls of the test's own "clear" listener, to show that other listeners are still
// served when the tutorial's goes.
int g_clearsHeard = 0;
}  // namespace
KSL_SCRIPT(tuttest_clear_heard)
{
    ++g_clearsHeard;
    return {};
}

namespace gametest {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Values of the game object's state: the tutorial's clock runs in the second and stands still in
// the first.
constexpr int kPaused = 11, kPlaying = 6;

// Start() makes the tutorial, Drive() acts as the player once a frame, and the recorders are read
// through NoteSounds(), PanelsDrawn() and SettingChanges(). NoteSounds() has to run before
// Played() or the played list is looked at, as it is what moves the recorded sounds there.
class TutorialObjectTest : public TutorialGame {
protected:
    void SetUp() override
    {
        TutorialGame::SetUp();
        // Steps of 0.1 s keep a whole tutorial within a few hundred frames.
        frameMicros = 100000;
        settings = &Rebind("get_set_setting");
        freed = &ReplaceBuiltin("audio_destroy_stream");
        g_clearsHeard = 0;
    }
    // The game's tutorial sounds in the data folder.
    void WithSounds()
    {
        // The sounds are copied into the test's own program folder and must be there before
        // Start(), since the streams are made when the tutorial object is created.
        const std::string built = shipped::BuildDir() + "/data/audio/";
        fs::create_directories(programDir + "/data/audio");
        for (const char* file : {"tutorial_sfx_start.ogg", "tutorial_sfx_trigger.ogg", "tutorial_sfx_off.ogg"}) {
            // A failure here leaves only this helper, not the test that called it.
            ASSERT_TRUE(fs::exists(built + file)) << "the game's audio is not built";
            fs::copy_file(built + file, programDir + "/data/audio/" + file);
        }
    }
    // A game in play with the tutorial's texts, and the tutorial object made as the intro pause
    // makes it; answers its id and notes its streams.
    Value Start(ksl::Frame& c)
    {
        // The order matters: creating the object builds all the boxes, which read the control
        // names and the localized texts right then, so the stubs and texts have to be in place
        // first.
        Prepare(c);
        Set(game(), "state", kPlaying);
        Set(game(), "localized", tuttest_words(c, "Match four", "Well done"));
        const Value id = ksl::instance_create_layer(c, 0, 0, "UI", obj::tutorial_obj);
        const Value sound = Get(id, "sound");
        // Without sound files each role maps to "-1", and the roles can then no longer be told
        // apart by their stream.
        for (const char* name : {"start", "trigger", "off"}) stream[name] = Get(sound, name).str();
        return id;
    }
    Value game() const { return Value(obj::game_obj); }
    // The box in play is always entry 0, because a finished box leaves the array. Needs a living
    // tutorial with at least one box.
    Value Front() const { return Value(Get(Value(obj::tutorial_obj), "tutorials"))[0]; }
    bool TutorialExists(ksl::Frame& c) const { return bool(ksl::instance_exists(c, obj::tutorial_obj)); }
    // Plays the part of the player for the box in front: releases the verbs, and presses the
    // box's verb, or notifies a flagged clear, while it waits.
    void Drive(ksl::Frame& c)
    {
        // Releasing everything first makes a press last one step, so it cannot carry over into the
        // next box.
        for (int verb = 0; verb < 12; ++verb) Press(verb, false);
        if (!TutorialExists(c)) return;
        const Value box = Front();
        // A press during the opening would be ignored and a second trigger is not wanted, so this
        // acts only on an open box that still waits.
        if (Phase(box) != "on" || bool(Get(box, "__triggered"))) return;
        // Tested for undefined rather than for truth, since verb 0 is a valid trigger. A box with
        // neither trigger gets no input and closes by its own clock.
        const Value verb = Get(box, "__verb_trigger");
        if (!verb.isUndefined())
            Press(verb.i32(), true);
        else if (bool(Get(box, "__clear_trigger")))
            Call(c, "notify", "clear", 4, 100, true);
    }
    // Asks for the event's key in the bus's map, which is stricter than a count of 0: an empty
    // list left behind would still be found.
    bool HasEvent(ksl::Frame& c, const char* event) const
    {
        return bool(ksl::ds_map_exists(c, Get(Value(obj::event_manager_obj), "event_map"), event));
    }
    int Listeners(ksl::Frame& c, const char* event) const
    {
        // An event without a key has no list to measure, so it counts as 0 listeners.
        if (!HasEvent(c, event)) return 0;
        return ksl::ds_list_size(c, ksl::ds_map_find_value(c, Get(Value(obj::event_manager_obj), "event_map"), event)).i32();
    }
    // The streams played, by role.
    int Played(const char* role) { return int(std::count(played.begin(), played.end(), stream[role])); }
    void NoteSounds()
    {
        // Keeps the first argument only, the stream, and adds to what earlier calls collected.
        for (const std::string& call : Take(*sounds)) played.push_back(call.substr(0, call.find(' ')));
    }
    Lines SettingChanges() const
    {
        Lines out;
        // A call with two arguments writes a setting and the second is the new value; calls that
        // only read are passed over. The recorder is not emptied, so each call answers the whole
        // history.
        for (const RecordedCall& call : settings->calls)
            if (call.args.size() == 2 && call.args[0] == "20") out.push_back(call.args[1]);
        return out;
    }
    // The panels drawn since the last call.
    int PanelsDrawn()
    {
        int n = 0;
        // The comparison adds 1 for each call that draws the panel sprite; the calls are cleared
        // so that a call per frame gives a count per frame.
        for (const RecordedCall& call : sprites->calls) n += call.args[0] == std::to_string(spr::tutorial_panel_spr);
        sprites->calls.clear();
        return n;
    }

    Recorder* settings = nullptr;
    Recorder* freed = nullptr;
    // Role ("start", "trigger", "off") to the stream's number as text, filled by Start().
    std::map<std::string, std::string> stream;
    Lines played;
};

TEST_F(TutorialObjectTest, CreateBuildsTheSevenBoxesInOrder)
{
    Run(1, [&](ksl::Frame& c, int) {
        Start(c);
        SetMode(0);
        const Value boxes = Get(Value(obj::tutorial_obj), "tutorials");
        // Stops the test before the loop below indexes seven boxes.
        ASSERT_EQ(boxes.length(), 7);
        // trigger, resting x, image (sprite, place, colour, x scale), second element.
        const struct {
            const char* trigger;
            int x;
            int sprite;
            const char* image;
            const char* second;
        } rows[] = {
            {"verb 4", 61, spr::tutorial_move_spr, "36 26 3 1", "prompt [superfont_small]key4"},
            {"verb 5", 186, spr::tutorial_move_spr, "37 26 3 -1", "prompt [superfont_small]key5"},
            {"verb 8", 61, spr::tutorial_spin_spr, "36 28 3 1", "prompt [superfont_small]key8"},
            {"verb 7", 186, spr::tutorial_spin_spr, "37 28 3 -1", "prompt [superfont_small]key7"},
            {"verb 6", 61, spr::tutorial_drop_spr, "36 28 3 1", "prompt [superfont_small]key6"},
            {"clear", 186, spr::tutorial_match_spr, "36 30 3 1", "text [superfont_small]Match four"},
            {"none", 61, spr::tutorial_done_spr, "36 30 4 1", "text [superfont_small]Well done"},
        };
        // Boxes 1 and 3 show the sprites of boxes 0 and 2 mirrored, with x scale -1 and the image
        // one pixel further right, at 37 instead of 36.
        for (int i = 0; i < 7; ++i) {
            const Value box = boxes[i];
            const Value verb = Get(box, "__verb_trigger");
            // The verb is asked first, then the clear flag; a box with neither is the closing one,
            // which times out by itself.
            const std::string trigger = !verb.isUndefined()                ? "verb " + verb.str()
                                        : bool(Get(box, "__clear_trigger")) ? "clear"
                                                                            : "none";
            EXPECT_EQ(trigger, rows[i].trigger) << "box " << i;
            EXPECT_EQ(Get(box, "__target_x").real(), rows[i].x) << "box " << i;
            EXPECT_EQ(Get(box, "__target_y").real(), 53) << "box " << i;
            const Value elements = Get(box, "__elements");
            ASSERT_EQ(elements.length(), 2) << "box " << i;
            const Value image = elements[0], second = elements[1];
            EXPECT_EQ(Get(image, "__sprite").real(), rows[i].sprite) << "box " << i;
            EXPECT_EQ(Get(image, "__relative_x").str() + " " + Get(image, "__relative_y").str() + " " +
                          Get(image, "__color_num").str() + " " + Get(image, "__xscale").str(),
                      rows[i].image)
                << "box " << i;
            // Prompts and texts are told apart by their fields: only a prompt has "__verb", and
            // its string is in "__str" instead of "__text".
            const bool prompt = bool(ksl::variable_struct_exists(c, second, "__verb"));
            EXPECT_EQ(std::string(prompt ? "prompt " : "text ") + Get(second, prompt ? "__str" : "__text").str(), rows[i].second)
                << "box " << i;
            EXPECT_EQ(Get(second, "__relative_x").str() + " " + Get(second, "__relative_y").str(), "36 40") << "box " << i;
        }
        // The texts as they read when the object was made.
        Set(game(), "localized", tuttest_words(c, "Changed", "Changed"));
        EXPECT_EQ(Get(Value(Get(Value(boxes[6]), "__elements"))[1], "__text").str(), "[superfont_small]Well done");
    });
}

TEST_F(TutorialObjectTest, AWholeRunPlaysEachBoxAndEndsTheTutorialInTheStepOfTheLastNotice)
{
    WithSounds();
    int goneFrame = -1, drawnAfter = -1;
    // Vectors rather than numbers, so that a moment never noted (empty) differs from a count of 0.
    std::vector<size_t> freedAt, settingAt;
    // A box takes about 5 to 6 s: one to open, two or three open and two to close. Seven of them
    // need roughly 350 to 420 steps of 0.1 s, well within 700.
    Run(700, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Start(c);
            EXPECT_NE(stream["start"], "-1");
            return;
        }
        NoteSounds();
        const int drawn = PanelsDrawn();
        // The count covers the time since the previous call, so the one read a frame after the
        // tutorial was found gone tells what was drawn in its last frame. The starting -1 would
        // fail the check if that frame never came.
        if (goneFrame >= 0 && frame == goneFrame + 1) drawnAfter = drawn;
        if (goneFrame < 0 && !TutorialExists(c)) {
            goneFrame = frame;
            // Taken when the end is first seen. Together with the checks below, which demand empty
            // records while the tutorial lives, this ties the setting and the streams to the very
            // step of the end.
            freedAt = {freed->calls.size()};
            settingAt = {SettingChanges().size()};
        }
        if (goneFrame < 0) {
            EXPECT_TRUE(freed->calls.empty()) << frame;
            EXPECT_TRUE(SettingChanges().empty()) << frame;
        }
        // Comes last, so that the checks above see the frame before this one's input changes
        // anything.
        Drive(c);
    });
    ASSERT_GT(goneFrame, 0) << "the tutorial never ended";
    // Seven boxes open and close, but only six have a trigger: the last one just times out.
    EXPECT_EQ(Played("start"), 7);
    EXPECT_EQ(Played("off"), 7);
    EXPECT_EQ(Played("trigger"), 6);
    EXPECT_EQ(settingAt, std::vector<size_t>{1}) << "switched off in the step the last box finished";
    EXPECT_EQ(SettingChanges(), Lines{"0"});
    EXPECT_EQ(freedAt, std::vector<size_t>{3});
    // Each stream freed once; the order follows the runtime's listing of the struct's names,
    // which depends on every name the game registered, so it is not pinned here.
    Lines freedStreams = Take(*freed);
    Lines made{stream["start"], stream["trigger"], stream["off"]};
    std::sort(freedStreams.begin(), freedStreams.end());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(freedStreams, made);
    EXPECT_EQ(drawnAfter, 0) << "nothing of the tutorial drawn in its last frame";
}

TEST_F(TutorialObjectTest, TheListenersGoWithTheTutorial)
{
    Run(700, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Start(c);
            EXPECT_EQ(Listeners(c, "tutorial_box_stop"), 1);
            EXPECT_EQ(Listeners(c, "game_end"), 1);
            return;
        }
        Drive(c);
        // Checked in each frame after the end, not just the first, so a listener added back later
        // would be noticed as well.
        if (!TutorialExists(c)) {
            EXPECT_FALSE(HasEvent(c, "tutorial_box_stop")) << frame;
            EXPECT_FALSE(HasEvent(c, "game_end")) << frame;
            EXPECT_FALSE(HasEvent(c, "clear")) << frame;
        }
    });
}

TEST_F(TutorialObjectTest, AGameEndingWhileBoxThreeWaitsKeepsTheSettingAndTheNextStartsAgain)
{
    int ended = -1;
    Run(300, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Start(c);
            return;
        }
        // Verb 7 belongs to the box at index 3, the fourth of the order 4, 5, 8, 7; it is caught
        // while open and before Drive() presses its verb.
        if (ended < 0 && TutorialExists(c) && Get(Front(), "__verb_trigger").str() == "7" && Phase(Front()) == "on") {
            // The bus calls the listener within notify, so the object and its streams are already
            // gone on the next line.
            Call(c, "notify", "game_end");
            ended = frame;
            EXPECT_FALSE(TutorialExists(c));
            EXPECT_EQ(freed->calls.size(), 3u);
            EXPECT_TRUE(SettingChanges().empty()) << "the tutorial stays on";
            // Made in the same frame to show that the first one left nothing that would stop it:
            // it has all seven boxes and begins with verb 4 again.
            ksl::instance_create_layer(c, 0, 0, "UI", obj::tutorial_obj);
            EXPECT_EQ(Value(Get(Value(obj::tutorial_obj), "tutorials")).length(), 7);
            EXPECT_EQ(Get(Front(), "__verb_trigger").str(), "4");
            NoteSounds();
            // Forgets the first tutorial's sounds. Drive() is not called after this, so the new
            // box 0 waits for its verb and its opening stays the only sound.
            played.clear();
            return;
        }
        if (ended < 0) Drive(c);
    });
    ASSERT_GT(ended, 0) << "box 3 never waited";
    NoteSounds();
    // No sound files were copied, so the streams are all -1 here and it is the single entry that
    // counts.
    EXPECT_EQ(played, Lines{stream["start"]}) << "the new box 0 opened";
}

TEST_F(TutorialObjectTest, ASecondTutorialGoesInItsCreateAndMakesNothing)
{
    Run(2, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Start(c);
            return;
        }
        // Replaced only after the first tutorial made its streams, so that any call recorded comes
        // from the second.
        Recorder& made = ReplaceBuiltin("audio_create_stream");
        const Value second = ksl::instance_create_layer(c, 0, 0, "UI", obj::tutorial_obj);
        EXPECT_FALSE(bool(ksl::instance_exists(c, second)));
        EXPECT_EQ(ksl::instance_number(c, obj::tutorial_obj).i32(), 1);
        EXPECT_TRUE(made.calls.empty());
        // The second object's removal must not run the cleanup of the first: its streams stay, and
        // each event keeps one listener, neither doubled nor taken away.
        EXPECT_TRUE(freed->calls.empty());
        EXPECT_EQ(Listeners(c, "tutorial_box_stop"), 1);
        EXPECT_EQ(Listeners(c, "game_end"), 1);
    });
}

TEST_F(TutorialObjectTest, APauseFreezesAndHidesTheBox)
{
    double frozen = -1;
    Run(30, [&](ksl::Frame& c, int frame) {
        if (frame == 1) Start(c);
        // Called in each frame, so that the number stands for one frame's drawing.
        const int drawn = PanelsDrawn();
        if (frame == 5) {
            Set(game(), "state", kPaused);
            // The box's clock at the moment of the pause; every later reading has to equal it.
            frozen = Get(Front(), "__t").real();
        }
        // Starts at frame 7, because the count read in frame 6 reaches back to the frame in which
        // the pause was set.
        if (frame > 6 && frame < 20) {
            EXPECT_EQ(Get(Front(), "__t").real(), frozen) << frame;
            EXPECT_EQ(drawn, 0) << frame;
        }
        if (frame == 20) Set(game(), "state", kPlaying);
        // The panel is back one frame after play resumes; the clock is checked a frame later, when
        // a step has surely passed.
        if (frame == 21) {
            EXPECT_EQ(drawn, 1);
        }
        if (frame == 22) {
            EXPECT_GT(Get(Front(), "__t").real(), frozen);
        }
    });
}

TEST_F(TutorialObjectTest, MissingSoundFilesGiveNoStreamsAndTheTutorialRunsOn)
{
    // WithSounds() is left out on purpose, so all streams come out as -1.
    Run(100, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Start(c);
            EXPECT_EQ(stream["start"], "-1");
            EXPECT_EQ(stream["off"], "-1");
            return;
        }
        Drive(c);
        // By now 9.8 s have passed, longer than the 5 s or so that box 0 needs from opening to
        // closing.
        if (frame == 99) {
            EXPECT_LT(Value(Get(Value(obj::tutorial_obj), "tutorials")).length(), 7) << "box 0 went its way";
        }
    });
    NoteSounds();
    // The plays still happen with -1 as the stream, at least one each for opening, trigger and
    // closing.
    EXPECT_GE(std::count(played.begin(), played.end(), "-1"), 3) << "opened, triggered and closed without sound";
}

// ---- The listeners ---------------------------------------------------------------------------

TEST_F(TutorialObjectTest, ProgressWithoutATutorialDoesNothingAndTheLastBoxEndsIt)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        // Called with no tutorial object about; it has to return without touching anything.
        Call(c, "progress_tutorial");
        Start(c);
        // Each call drops the front box whatever its phase: 7 - 6 leaves one, and the setting is
        // not written yet.
        for (int i = 0; i < 6; ++i) Call(c, "progress_tutorial");
        ASSERT_TRUE(TutorialExists(c));
        EXPECT_EQ(Value(Get(Value(obj::tutorial_obj), "tutorials")).length(), 1);
        EXPECT_TRUE(SettingChanges().empty());
        // With the last box gone the object ends within the call and writes 0 to the setting.
        Call(c, "progress_tutorial");
        EXPECT_FALSE(TutorialExists(c));
        EXPECT_EQ(SettingChanges(), Lines{"0"});
    });
}

TEST_F(TutorialObjectTest, OnlyTheFirstFlaggedClearTriggersTheClearBoxAtOnce)
{
    bool done = false;
    Run(40, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            SetParticles(c, true);
            ksl::instance_create_layer(c, 0, 0, "ForegroundParticles", obj::block_clear_particle_obj);
            // A listener of "clear" registered before the tutorial's.
            Call(c, "add_listener", "clear", ksl::instance_find(c, obj::game_obj, 0),
                 ksl::method_get_index(c, c.method(ksl_Script_tuttest_clear_heard)));
            Start(c);
            // Dropping five boxes brings the clear box, at index 5, to the front without playing
            // the others.
            for (int i = 0; i < 5; ++i) Call(c, "progress_tutorial");
            return;
        }
        const Value box = Front();
        // The opening lasts about 1 s, some 10 steps, so the 40 frames of the run are enough; the
        // block below runs once.
        if (done || Phase(box) != "on") return;
        done = true;
        ASSERT_EQ(Listeners(c, "clear"), 2);
        NoteSounds();
        // Drops the opening sound, so that played holds only what the clears cause.
        played.clear();
        Take(*bursts);
        const double t = Get(box, "__t").real();
        Call(c, "notify", "clear", 4, 100, false);
        // A clear without the third argument counts like one with false.
        Call(c, "notify", "clear", 4, 100);
        EXPECT_FALSE(bool(Get(box, "__triggered"))) << "no flag, no trigger";
        Call(c, "notify", "clear", 4, 100, true);
        EXPECT_TRUE(bool(Get(box, "__triggered")));
        NoteSounds();
        EXPECT_EQ(played, Lines{stream["trigger"]}) << "at once, in the step of the clear";
        EXPECT_EQ(Take(*bursts).size(), 4u);
        // An unchanged clock shows that the trigger ran inside notify and not in a step of the
        // box.
        EXPECT_EQ(Get(box, "__t").real(), t) << "before the box's next step";
        // Two unflagged clears and one flagged. The tutorial's listener goes with the flagged one,
        // and the other must still get its call for it.
        EXPECT_EQ(g_clearsHeard, 3) << "the other listener heard every clear";
        EXPECT_EQ(Listeners(c, "clear"), 1) << "the tutorial's went";
        // The tutorial no longer listens, so this clear only raises the other listener's count to
        // 4.
        Call(c, "notify", "clear", 4, 100, true);
        NoteSounds();
        EXPECT_EQ(played.size(), 1u) << "triggered once";
        EXPECT_EQ(g_clearsHeard, 4);
    });
    // The checks sit inside a condition, so without this the test would pass if the box never
    // opened.
    EXPECT_TRUE(done) << "the clear box never waited";
}

}  // namespace
}  // namespace gametest
