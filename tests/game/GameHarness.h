#pragma once
// The game inside the test program: a small data file from the data-file writer (the game's
// object table and animation curves, the tests' own objects, one room with the game's layers)
// played by the runner in process over the null platform and a manual clock, with the game
// library's compiled code and the game tests' own. Every game object's events are bound by code
// name ("ksl_Object_<object>_<event>_<number>").
//
// A test may give the program's arguments, write assets of its own into the small file, rebind
// or set globals before the first room, add objects whose draw events run its hooks, and take
// frames back as pixels on the headless device (compared with goldens by
// tests/TestSupport/GoldenImage.h).
//
// Three modes widen it. UseShippedGame() plays the game's own project (its header, first room
// with game_obj, assets and data folder beside data.win) with the harness's and the test's
// objects joined to it. gameAssets, gameView and steamAppId give the small file the game's
// sprites, fonts, shader slots and curves at their pinned indices, the game room's view 0 and a
// Steam app id. headlessDevice runs the frames on the headless Mesa device instead of the null
// one.
// Every test has its own save area and Steam folder.
//
// A test describes the first room, then runs the game for some frames; its hook runs at the end
// of every frame (inside the harness object's End Step, with that event's frame) and may call
// global functions, read and write variables, rebind globals and replace built-ins.
//
//   Place(obj::game_obj);
//   Run(3, [&](ksl::Frame& c, int frame) { if (frame == 1) Call(c, "notify", "game_end"); });
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "platform/os/Clock.h"
#include "runner/Object/ScriptRef.h"
#include "tests/TestSupport/InProcessRunner.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/ObjectEvents.h"
#include "tools/datawriter/ShaderWriter.h"

namespace xvfbtest {
class EnvValue;
}

namespace gametest {

// One call a recording stub took: its arguments as script printing shows them, and the ids of
// self and other (-1 when either is not an instance).
struct RecordedCall {
    std::vector<std::string> args;
    int32_t self = -1;
    int32_t other = -1;
};

// The calls of one stub, in order, and what the stub answers (a number or truth value the
// test may change between frames).
struct Recorder {
    std::vector<RecordedCall> calls;
    ksl::Value answer;
};

// The events of each object by code name: the data file's rule (tools/datawriter/ObjectEvents.h).
using datawriter::BindObjectEvents;

class GameHarness : public ::testing::Test {
public:
    using FrameHook = std::function<void(ksl::Frame& c, int frame)>;

    GameHarness();
    ~GameHarness() override;
    void SetUp() override;
    void TearDown() override;

    // An object of the test, after the game's objects; answers its index. Its events are the
    // code entries named after it.
    int32_t AddObject(const std::string& name, int32_t depth = 0);
    // An instance of the object in the first room, after those placed before; answers its id.
    int32_t Place(int32_t object);
    // The object's events are those of the code entries named after stand
    // ("ksl_Object_<stand>_<event>_<number>") instead of its own.
    void Substitute(int32_t object, const std::string& stand);
    // The game controller without its start-up: only the variables its neighbours read
    // (LightController.cpp); answers the instance's id.
    int32_t PlaceLightController();
    // An object of the test whose Draw GUI and Post-Draw events run these hooks (with the frame
    // being drawn); answers its index.
    struct DrawHooks {
        FrameHook gui = {};
        FrameHook postDraw = {};
    };
    int32_t AddDrawObject(const std::string& name, DrawHooks hooks, int32_t depth = 0);

    // Writes the data file, plays frames frames and ends the game; hook (when given) runs at the
    // end of each frame. A runtime error the hook raises fails the test and ends the run.
    // Answers the runner's exit code.
    int Run(int frames, FrameHook hook = nullptr);

    // The global function of the name (the global variable a global-script body set, else the
    // script of that name) called with args, with the frame's self and other.
    template <class... A>
    ksl::Value Call(ksl::Frame& c, const char* name, const A&... args)
    {
        return ksl::call(c, Function(c, name), args...);
    }
    // A variable of an object's first instance, an instance (by id or value) or a struct.
    ksl::Value Get(const ksl::Value& target, const char* name) const;
    void Set(const ksl::Value& target, const char* name, const ksl::Value& value) const;
    // The global variable set to a method value whose calls the recorder takes (answering the
    // recorder's answer, undefined unless set), for the rest of the run.
    Recorder& Rebind(ksl::Frame& c, const char* global);
    // Before Run: the global set to a recording stub, or to the value, for the next run, once
    // every global script has run and before the first room's creation events (built-ins are
    // replaced there too).
    Recorder& Rebind(const char* global);
    void SetGlobal(const char* global, const ksl::Value& value);
    // The built-in's routine replaced by one whose calls the recorder takes (answering the
    // recorder's answer); restored when the game ends or the test tears down. Before Run, the
    // routine is replaced as soon as the game has registered its built-ins.
    Recorder& ReplaceBuiltin(const char* name);

    // The program's arguments after its name, as the shipped program takes them
    // ({"-playback", file}).
    std::vector<std::string> arguments;
    // Chunks of the test's own after the harness's in the small file: texture pages, sprites,
    // fonts, tags, shaders, sounds and audio groups through the data-file writer. Files the game
    // reads beside data.win (an audio group's file) go into programDir.
    std::function<void(datawriter::DataWriter& w)> assets;
    // A shader of GLSL 330 sources, reflected on the headless device as the data tool does.
    static datawriter::ShaderDesc GlslShader(const std::string& name, const std::string& vertex,
                                             const std::string& pixel);

    // Frames read back on the headless device: the screen once the frame's GUI passes have drawn
    // (the application surface, Post-Draw and GUI over it) or the frame's application surface.
    // Pixels 0xAABBGGRR, rows top first.
    enum class Source { Screen, ApplicationSurface };
    struct Image {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
    };
    // Before Run: the frame is taken in the next run (the last frame too).
    void Capture(int frame, Source source = Source::Screen);
    // Empty when it was not taken.
    const Image& Captured(int frame, Source source = Source::Screen) const;

    // The fake clock moves on by this many microseconds at the end of every frame, so that
    // the next frame's delta_time and current_time see it; 0 keeps time still.
    int64_t frameMicros = 0;

    // The shipped game's project and data folder in place of the small file; call before Place
    // (the placed instances are numbered after the project's own).
    void UseShippedGame();
    // The game's sprites, fonts and shader slots at their pinned indices, and its curves.
    bool gameAssets = false;
    // The first room as the game's: 320 x 180 with views on and view 0 (the game's camera).
    bool gameView = false;
    // The header's Steam app id; 0 for none.
    uint32_t steamAppId = 0;
    // The headless Mesa device (pixels can be read back) instead of the null one.
    bool headlessDevice = false;
    // The window's own device (on Mesa's software renderer) instead of the null one, for a test
    // that gives the game a real window shell and display.
    bool windowDevice = false;

    // The folders of this test: the program folder (holding data.win), the save area and the
    // local Steam service's folder.
    std::string programDir;
    std::string saveDir;
    std::string steamDir;

private:
    friend struct HarnessAccess;
    ksl::Value Function(ksl::Frame& c, const char* name) const;
    void ApplyReplacements();
    void ApplyEarlyGlobals(ksl::Frame& c);
    void TakeCaptures();
    void RestoreReplacements();
    bool BuildCompiled();
    // The game's objects, the test's, then the harness's own.
    std::vector<std::string> ObjectNames() const;
    std::vector<uint8_t> WriteGame();
    // The data file through the data tool from a project (the shipped one or a small one with
    // the game's assets); false after a failure.
    bool WriteProjectGame();
    bool ProjectMode() const { return m_shipped || gameAssets || gameView || steamAppId != 0; }

    struct TestObject {
        std::string name;
        int32_t depth;
    };
    struct Replacement {
        std::string name;
        BuiltinRoutine saved = nullptr;
        bool applied = false;
    };
    std::vector<TestObject> m_objects;
    std::vector<int32_t> m_placed;
    std::vector<std::pair<int32_t, std::string>> m_substitutes;
    std::vector<std::unique_ptr<Recorder>> m_rebound;
    // Rebound (by the recorder of the same position) or set before Run.
    std::vector<std::string> m_earlyRebinds;
    std::vector<std::unique_ptr<Recorder>> m_earlyRecorders;
    std::vector<std::pair<std::string, ksl::Value>> m_earlySets;
    std::map<int32_t, DrawHooks> m_drawHooks;
    std::map<std::pair<int, Source>, Image> m_captures;
    std::vector<Replacement> m_replacements;
    std::vector<std::unique_ptr<Recorder>> m_replaced;
    FrameHook m_hook;
    int m_frames = 0;
    int m_frame = 0;
    bool m_started = false;
    bool m_shipped = false;
    int32_t m_firstInstanceId;
    os::ManualClock m_clock{1000000};
    std::unique_ptr<InProcessRunner> m_runner;
    std::unique_ptr<ksl::LibraryProvider> m_provider;
    ksl::CompiledGame m_compiled;
    // The null device whatever an earlier suite left in the environment: a headless suite's
    // EGL settings would put the game on the Mesa display, which a forked run cannot use.
    std::unique_ptr<xvfbtest::EnvValue> m_nullDevice;
    std::vector<std::unique_ptr<xvfbtest::EnvValue>> m_environment;
};

// The shipped game on the headless device; skipped while the program (which writes data.win) is
// not built.
class ShippedHeadlessGame : public GameHarness {
protected:
    void SetUp() override;
};

}  // namespace gametest
