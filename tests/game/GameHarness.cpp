/*
 * Builds a game around a test's objects and runs it inside the test process. The test first
 * describes objects, placements, stubs and captures; Run then writes data.win, directly or through
 * a JSON project and the data tool, picks the graphics device and enters Runner_Main. From there
 * control returns through the events of a persistent harness object and through
 * HarnessAccess::running: registration installs stubs and early globals, the end step counts
 * frames and calls the hook, and the after-GUI hook takes captures. Stubs find their recorders in
 * static tables, so one fixture runs at a time.
 */
#include "tests/game/GameHarness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/gfx/GfxReflect.h"
#include "platform/window/Window.h"
#include "platform/window/WindowTesting.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Object/Instance.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/TestSupport/InProcessRunner.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/TestSupport/Xvfb.h"
#include "tests/gfx/GfxTestUtil.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/ObjectEvents.h"
#include "tools/datawriter/RoomWriter.h"
#include "tools/gameproject/GameProject.h"

namespace gametest {

// The harness's own object and code reach the running fixture through here.
struct HarnessAccess {
    // Set by Run and cleared by TearDown. The events below use it without a check, so they may
    // fire only between the two.
    static GameHarness* running;
    static void EndOfFrame(ksl::Frame& c);
    // Runs in the harness object's Other 3 event, before the runtime is taken down. The built-ins
    // get their own routines back, and the recorders keep their calls, whose arguments were turned
    // into text when they were logged.
    static void GameEnded()
    {
        running->RestoreReplacements();
        // Shutdown frees every runtime value: a stub's answer holding one (an array, a string)
        // must let go first; plain numbers stay for the test to read.
        for (auto* recorders : {&running->m_rebound, &running->m_earlyRecorders, &running->m_replaced})
            for (auto& recorder : *recorders)
                if (!ksl::HoldsPlain(recorder->answer.v)) recorder->answer = ksl::Value();
    }
    static void GameRegistered(ksl::Frame& c);
    static void Draw(ksl::Frame& c, bool gui);
    static void AfterGUI() { running->TakeCaptures(); }
};
GameHarness* HarnessAccess::running = nullptr;

namespace {
// Must equal the name in the KSL_OBJECT_EVENT lines of the harness object, because events are
// bound to objects by name.
constexpr char kHarnessObject[] = "harness_obj";
std::vector<datawriter::AnimCurveDesc> GameCurves();
// The harness object takes this id itself, so the first object a test places gets 100002.
constexpr int32_t kFirstInstanceId = 100001;

// The layers of the game's rooms, back to front.
const struct {
    const char* name;
    int32_t depth;
} kLayers[] = {
    {"Background", 800},  {"BackgroundParticles", 700}, {"Blocks", 600},        {"ForegroundParticles", 500},
    {"Instances", 400},   {"UI", 300},                  {"Notifications", 200}, {"Transitions", 100},
};

// Self and other may be the global object or another non-instance passed under the same pointer
// type, so the kind is checked before the id is read. Null and non-instances give -1.
int32_t InstanceId(CInstance* instance)
{
    auto* object = reinterpret_cast<QBObjectBase*>(instance);
    return object && object->kind == OBJECT_KIND_INSTANCE ? instance->id : -1;
}

// Arguments are stored as text at the moment of the call. Later changes by the game cannot alter
// the record, and no runtime value outlives the game through it.
RecordedCall Recorded(CInstance* self, CInstance* other, int argc, RValue* const* args)
{
    RecordedCall call;
    call.self = InstanceId(self);
    call.other = InstanceId(other);
    for (int i = 0; i < argc; ++i) call.args.push_back(ksl::Value::Copy(*args[i]).str());
    return call;
}

// Recording stubs: scripts for rebound globals, routines for replaced built-ins.
constexpr size_t kStubCount = 24;
// A stub function knows nothing but its own number. Entry k of these tables leads stub k to its
// recorder, and null marks a stub that is free.
Recorder* s_scriptStubs[kStubCount] = {};
Recorder* s_builtinStubs[kStubCount] = {};

ksl::Value RecordScriptCall(size_t stub, ksl::Frame& c)
{
    s_scriptStubs[stub]->calls.push_back(Recorded(c.selfInstance(), c.otherInstance(), c.argc(), c.args()));
    return s_scriptStubs[stub]->answer;
}

// A built-in is a plain function pointer with no room for a context, so each recorder needs a
// function of its own; N is its slot in s_builtinStubs. Arguments arrive as an array of values and
// are turned into the array of pointers that Recorded takes.
template <size_t N>
void BuiltinStub(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::vector<RValue*> pointers;
    for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
    s_builtinStubs[N]->calls.push_back(Recorded(self, other, argc, pointers.data()));
    // The result may already hold something, which is freed before it is overwritten. The caller
    // is then given a released copy of the answer, so the recorder can answer the next call as
    // well.
    RValue_Free(result);
    *result = ksl::Value(s_builtinStubs[N]->answer).Release();
}

// Expands to the list &BuiltinStub<0>, &BuiltinStub<1> and so on up to 23, so entry k holds the
// stub with number k.
template <size_t... N>
constexpr std::array<BuiltinRoutine, sizeof...(N)> BuiltinStubs(std::index_sequence<N...>)
{
    return {&BuiltinStub<N>...};
}
constexpr auto kBuiltinStubs = BuiltinStubs(std::make_index_sequence<kStubCount>());

CompiledCodeDescriptor* s_descriptor = nullptr;
CompiledCodeDescriptor* ProvideCompiled() { return s_descriptor; }

void GlobalInit(CInstance* self, CInstance* other);
// A code entry of the test library, found among the compiled code by its address or name and added
// to the global initialisers, which is how the harness gets control before the first room starts.
ksl::CodeDef s_globalInit{"ksl_GlobalInit_harness", reinterpret_cast<void (*)()>(&GlobalInit), nullptr,
                          KSL_LIBRARY_TEXT};
void GlobalInit(CInstance* self, CInstance* other)
{
    ksl::Frame c(s_globalInit, self, other, 0, nullptr, KSL_LINE);
    HarnessAccess::GameRegistered(c);
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }
}  // namespace

// Defines script n, which records through slot n. The numbers used must run from 0 to kStubCount -
// 1, like the table of routines below.
#define HARNESS_SCRIPT_STUB(n) \
    KSL_SCRIPT(harness_stub_##n) { return RecordScriptCall(n, c); }
HARNESS_SCRIPT_STUB(0) HARNESS_SCRIPT_STUB(1) HARNESS_SCRIPT_STUB(2) HARNESS_SCRIPT_STUB(3)
HARNESS_SCRIPT_STUB(4) HARNESS_SCRIPT_STUB(5) HARNESS_SCRIPT_STUB(6) HARNESS_SCRIPT_STUB(7)
HARNESS_SCRIPT_STUB(8) HARNESS_SCRIPT_STUB(9) HARNESS_SCRIPT_STUB(10) HARNESS_SCRIPT_STUB(11)
HARNESS_SCRIPT_STUB(12) HARNESS_SCRIPT_STUB(13) HARNESS_SCRIPT_STUB(14) HARNESS_SCRIPT_STUB(15)
HARNESS_SCRIPT_STUB(16) HARNESS_SCRIPT_STUB(17) HARNESS_SCRIPT_STUB(18) HARNESS_SCRIPT_STUB(19)
HARNESS_SCRIPT_STUB(20) HARNESS_SCRIPT_STUB(21) HARNESS_SCRIPT_STUB(22) HARNESS_SCRIPT_STUB(23)
#undef HARNESS_SCRIPT_STUB

namespace {
#define HARNESS_STUB_ROUTINES(a, b, c, d) ksl_Script_harness_stub_##a, ksl_Script_harness_stub_##b, \
    ksl_Script_harness_stub_##c, ksl_Script_harness_stub_##d,
// The order is binding: Rebind installs entry k while the recorder sits in slot k of
// s_scriptStubs. With two entries swapped, calls would land in the wrong recorder.
const ScriptRoutine kScriptStubs[kStubCount] = {
    HARNESS_STUB_ROUTINES(0, 1, 2, 3) HARNESS_STUB_ROUTINES(4, 5, 6, 7) HARNESS_STUB_ROUTINES(8, 9, 10, 11)
    HARNESS_STUB_ROUTINES(12, 13, 14, 15) HARNESS_STUB_ROUTINES(16, 17, 18, 19) HARNESS_STUB_ROUTINES(20, 21, 22, 23)
};
#undef HARNESS_STUB_ROUTINES
}  // namespace

// Step 2 is the end step, so the test's hook sees a frame after the ordinary Step events have run.
KSL_OBJECT_EVENT(harness_obj, Step, 2) { HarnessAccess::EndOfFrame(c); }
KSL_OBJECT_EVENT(harness_obj, Other, 3) { HarnessAccess::GameEnded(); }
// The events of the test's draw objects (AddDrawObject).
KSL_OBJECT_EVENT(harness_draw_obj, Draw, 64) { HarnessAccess::Draw(c, true); }
// Draw 77 is the post-draw event and 64 the GUI one; the flag selects the matching hook of the
// object.
KSL_OBJECT_EVENT(harness_draw_obj, Draw, 77) { HarnessAccess::Draw(c, false); }

namespace {
// A hook's runtime error fails the test and ends the run; so does an exception of the test's own
// code, which would otherwise unwind through the runner and leave it mid-frame for the next test.
bool RunHook(ksl::Frame& c, const GameHarness::FrameHook& hook, int frame)
{
    bool failed = false;
    // These three marks are for the C++ exception path. A script error is handled by ksl::Try, but
    // a foreign exception skips the unwinding of script frames, write targets and array owner,
    // which RestoreAfterCatch then puts back.
    ScriptFrame* const head = g_ScriptFrameHead;
    const int depth = GC_PopWriteTargets(0);
    const int64_t owner = g_CurrentArrayOwner;
    try {
        ksl::Try(
            c, [&] { hook(c, frame); },
            [&](const ksl::Value& error) {
                ADD_FAILURE() << "frame " << frame << ": " << error.str();
                failed = true;
            });
    } catch (const std::exception& e) {
        ksl::RestoreAfterCatch(head, depth, owner);
        ADD_FAILURE() << "frame " << frame << ": " << e.what();
        failed = true;
    }
    return !failed;
}
}  // namespace

// With Run(3) and no captures the hook is called in frames 1, 2 and 3, and the third call's end
// step ends the game. When frame 3 is to be captured, the game goes on to draw it and TakeCaptures
// ends it.
void HarnessAccess::EndOfFrame(ksl::Frame& c)
{
    GameHarness& h = *running;
    ++h.m_frame;
    // The frame after the last, when the last was not drawn to be taken.
    if (h.m_frame > h.m_frames) {
        ksl::game_end(c);
        return;
    }
    const bool failed = h.m_hook && !RunHook(c, h.m_hook, h.m_frame);
    // The runner was given this clock, so game time moves by a set amount per frame whatever the
    // speed of the machine. It advances after the hook, which still sees the time of its own
    // frame.
    h.m_clock.Advance(h.frameMicros);
    // A frame to be taken is drawn first; the capture ends the game then.
    const bool capture = h.m_captures.count({h.m_frame, GameHarness::Source::Screen}) ||
                         h.m_captures.count({h.m_frame, GameHarness::Source::ApplicationSurface});
    // A failed hook ends the game at once, even if a capture of this frame was asked for.
    if (failed || (h.m_frame >= h.m_frames && !capture)) ksl::game_end(c);
}

void HarnessAccess::Draw(ksl::Frame& c, bool gui)
{
    GameHarness& h = *running;
    // All draw objects share the same event code, so the object index of self tells which test
    // hooks are meant. An object with no entry draws nothing.
    const auto hooks = h.m_drawHooks.find(c.selfInstance()->objectIndex);
    if (hooks == h.m_drawHooks.end()) return;
    const GameHarness::FrameHook& hook = gui ? hooks->second.gui : hooks->second.postDraw;
    if (hook && !RunHook(c, hook, h.m_frame)) ksl::game_end(c);
}

void HarnessAccess::GameRegistered(ksl::Frame& c)
{
    // The small file's layers go into the first room's resource, so the room starts with them as
    // a room of the data file would; a project's room has its own.
    if (!running->ProjectMode())
        for (const auto& layer : kLayers) Layer_Create(Room_Get(0), layer.depth, layer.name);
    // From here on ReplaceBuiltin takes effect at once, and the calls that belong before Run
    // report a failure.
    running->m_started = true;
    running->ApplyReplacements();
    running->ApplyEarlyGlobals(c);
}

GameHarness::GameHarness() : m_firstInstanceId(kFirstInstanceId) {}
GameHarness::~GameHarness() = default;

void GameHarness::SetUp()
{
    char pattern[] = "/tmp/prismvale_game_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    programDir = dir + "/program";
    saveDir = dir + "/save/";
    steamDir = dir + "/steam/";
    // Only the program directory is created here; the save directory is just named.
    ASSERT_EQ(mkdir(programDir.c_str(), 0700), 0);
    setenv("PRISMVALE_SAVE_DIR", saveDir.c_str(), 1);
    m_environment.push_back(std::make_unique<xvfbtest::EnvValue>("PRISMVALE_STEAM_DIR", steamDir));
    // Held apart from m_environment, because Run has to drop this one setting alone when a test
    // wants another device.
    m_nullDevice = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_GFX_BACKEND", "null");
    // The first library is the game's code; the second brings in the scripts and events compiled
    // into the tests, the harness's own among them.
    m_provider = std::make_unique<ksl::LibraryProvider>(std::vector<std::string>{"game", KSL_LIBRARY_TEXT});
    m_runner = std::make_unique<InProcessRunner>(&m_clock, programDir + "/Prismvale", ProvideCompiled);
}

void GameHarness::TearDown()
{
    // Needed for a game that never reached its end event. After a normal end nothing is marked as
    // applied and this does nothing.
    RestoreReplacements();
    // The tables are static while the recorders belong to the fixture, so pointers left here would
    // dangle in the next test.
    for (Recorder*& stub : s_scriptStubs) stub = nullptr;
    for (Recorder*& stub : s_builtinStubs) stub = nullptr;
    HarnessAccess::running = nullptr;
    m_runner.reset();
    s_descriptor = nullptr;
    // Takes off the last path component: "/tmp/x/program" gives "/tmp/x", which holds the program,
    // save and other directories of the test.
    const std::string dir = programDir.substr(0, programDir.rfind('/'));
    std::system(("rm -rf '" + dir + "'").c_str());
    unsetenv("PRISMVALE_SAVE_DIR");
    window::testing::ResetHeadlessWorld();
    // A null device set again after a headless run is newer than that run's entries, so it goes
    // first. The loop below then undoes the others, newest first.
    m_nullDevice.reset();
    while (!m_environment.empty()) m_environment.pop_back();
}

void ShippedHeadlessGame::SetUp()
{
    GameHarness::SetUp();
    // The skip returns from SetUp, so the project is not selected and the test body does not run.
    if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
    UseShippedGame();
    headlessDevice = true;
}

void GameHarness::UseShippedGame()
{
    // Place returns ids counted from m_firstInstanceId. Changing that number afterwards would
    // leave the test holding ids that no instance gets.
    EXPECT_TRUE(m_placed.empty()) << "UseShippedGame goes before Place";
    m_shipped = true;
    // Above the ids of the project's own instances.
    m_firstInstanceId = 200001;
}

// Returns the object's index in the file to be written: the test's objects follow the game's own,
// so with kObjectCount at 50 the first is 50 and the second 51. ObjectNames and both writers keep
// to this order.
int32_t GameHarness::AddObject(const std::string& name, int32_t depth)
{
    m_objects.push_back({name, depth});
    return game::kObjectCount + int32_t(m_objects.size()) - 1;
}

// Returns the id the instance will have once the game runs. The harness object holds the first id,
// so the k-th placed instance gets m_firstInstanceId + k.
int32_t GameHarness::Place(int32_t object)
{
    m_placed.push_back(object);
    return m_firstInstanceId + int32_t(m_placed.size());
}

// The object keeps its index and name, so game code that refers to it still finds it. Its whole
// event list is replaced by that of the other name.
void GameHarness::Substitute(int32_t object, const std::string& stand) { m_substitutes.emplace_back(object, stand); }

// Such objects have no event code of their own. They borrow the events of harness_draw_obj, and
// Draw picks the hooks by object index.
int32_t GameHarness::AddDrawObject(const std::string& name, DrawHooks hooks, int32_t depth)
{
    const int32_t object = AddObject(name, depth);
    Substitute(object, "harness_draw_obj");
    m_drawHooks[object] = std::move(hooks);
    return object;
}

int32_t GameHarness::PlaceLightController()
{
    Substitute(obj::game_obj, "light_game_obj");
    return Place(obj::game_obj);
}

bool GameHarness::BuildCompiled()
{
    std::string error;
    // Fills m_compiled, whose descriptor and code list both writers and Run use afterwards; on
    // failure nothing may be written from it.
    if (!ksl::BuildCompiledGame(*m_provider, &m_compiled, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    // The name entries are the program's statics and keep the ids of an earlier game; this one
    // binds them afresh, as a new process would.
    for (VariableNameEntry** v = m_compiled.descriptor.variables; *v; ++v) (*v)->id = -1;
    return true;
}

// The position of a name is its object index: the game's objects at their own indices, then the
// test's in the order added, and the harness object last. WriteProjectGame relies on the last
// place to find it.
std::vector<std::string> GameHarness::ObjectNames() const
{
    std::vector<std::string> names(size_t(game::kObjectCount));
    for (const game::Resource& o : game::kObjects) names[size_t(o.index)] = o.name;
    for (const TestObject& o : m_objects) names.push_back(o.name);
    names.push_back(kHarnessObject);
    return names;
}

// Writes a small data file without the data tool: the game's objects as names and events, the
// harness object, the scripts, one room, the curves and whatever the test's assets callback adds.
// An empty result means the code could not be compiled.
std::vector<uint8_t> GameHarness::WriteGame()
{
    using namespace datawriter;
    if (!BuildCompiled()) return {};
    DataWriter w;
    GameHeaderDesc header;
    header.projectName = header.displayName = "GameHarness";
    header.roomOrder = {0};
    // The highest id in use: with two placed instances 100003, so instances made at run time are
    // numbered from 100004.
    header.lastInstanceId = uint32_t(m_firstInstanceId + int32_t(m_placed.size()));
    WriteGen8(w, header);
    // The audio switch on, as the game's own file has it.
    OptionsDesc options;
    options.flags = OptionsBlock{}.flags | OPTION_AUDIO;
    WriteOptn(w, options);

    std::vector<ObjectDesc> objects(size_t(game::kObjectCount));
    for (const game::Resource& o : game::kObjects) objects[size_t(o.index)].name = o.name;
    for (const TestObject& o : m_objects) {
        objects.push_back(ObjectDesc{});
        objects.back().name = o.name;
        objects.back().depth = o.depth;
    }
    const size_t harness = objects.size();
    objects.push_back(ObjectDesc{});
    objects.back().name = kHarnessObject;
    // It has to survive a change of room, or frames would no longer be counted and the game would
    // not end.
    objects.back().persistent = true;

    std::vector<ScriptDesc> scripts;
    std::vector<const char*> codeNames;
    std::vector<int32_t> globalInit;
    int32_t harnessInit = -1;
    // Scripts, initialisers and events all refer to code by its position in this list, so
    // codeNames has to keep exactly the same order.
    for (size_t i = 0; i < m_compiled.code.size(); ++i) {
        const ksl::CodeDef* code = m_compiled.code[i];
        codeNames.push_back(code->name);
        const bool global = StartsWith(code->name, "ksl_GlobalScript_");
        // A global script is listed as a script and also as an initialiser. The constructor flag
        // shares the number with the code index, as a separate bit.
        if (global || StartsWith(code->name, "ksl_Script_"))
            scripts.push_back({code->name, uint32_t(i) | (code->constructor ? SCRIPT_CONSTRUCTOR_BIT : 0)});
        if (global) globalInit.push_back(int32_t(i));
        if (code == &s_globalInit) harnessInit = int32_t(i);
    }
    // Goes last, after the global scripts have set up their functions and variables. Earlier in
    // the list, their own assignments could overwrite the test's rebinds and sets.
    globalInit.push_back(harnessInit);
    const std::vector<std::vector<EventDesc>> events = BindObjectEvents(ObjectNames(), codeNames);
    for (size_t o = 0; o < objects.size(); ++o) objects[o].events = events[o];
    // Done after the binding by name, so it replaces the events the object had and does not add to
    // them.
    for (const auto& [object, stand] : m_substitutes) objects[size_t(object)].events = BindObjectEvents({stand}, codeNames)[0];
    WriteObjt(w, objects, header.bytecodeVersion);
    WriteScpt(w, scripts);
    WriteCodeIndexList(w, "GLOB", globalInit);

    std::vector<RoomDesc> rooms(1);
    rooms[0].name = "rm_game";
    rooms[0].speed = 60;
    RoomInstanceDesc first;
    first.object = int32_t(harness);
    first.id = m_firstInstanceId;
    rooms[0].instances.push_back(first);
    for (size_t k = 0; k < m_placed.size(); ++k) {
        RoomInstanceDesc instance;
        instance.object = m_placed[k];
        // The same sum as in Place, shifted by one because k starts at 0; the two must agree.
        instance.id = m_firstInstanceId + int32_t(k) + 1;
        rooms[0].instances.push_back(instance);
    }
    // The game's curves, which its code names by index (the board's polygons fade by curve 0).
    const std::vector<AnimCurveDesc> curves = GameCurves();
    // GameCurves is empty when the project file cannot be read, and the chunk is then left out.
    if (!curves.empty()) WriteAcrv(w, curves);
    WriteRoom(w, rooms, header.bytecodeVersion);
    // Called last, so a test can add chunks of its own before the file is closed.
    if (assets) assets(w);
    return w.Finish();
}

namespace {
// The result is borrowed from o and must not be released. A missing key and a JSON null both give
// null.
json_object* Member(json_object* o, const char* key)
{
    json_object* v = nullptr;
    return json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

// The object, made when missing.
json_object* Child(json_object* o, const char* key)
{
    json_object* v = Member(o, key);
    if (!v) {
        v = json_object_new_object();
        // The parent takes over the new object's reference, so the caller borrows the result in
        // this case too.
        json_object_object_add(o, key, v);
    }
    return v;
}

// The animation curves of the game's project: channels of [x, value] points, each point with
// its Bezier handles when it has six numbers.
std::vector<datawriter::AnimCurveDesc> GameCurves()
{
    std::vector<datawriter::AnimCurveDesc> curves;
    json_object* game = json_object_from_file((shipped::BuildDir() + "/game/prismvale.json").c_str());
    json_object* list = game ? Member(game, "curves") : nullptr;
    // Without a project file or a curve list the loop does not start, and the result is empty.
    for (size_t i = 0; list && i < json_object_array_length(list); ++i) {
        json_object* curve = json_object_array_get_idx(list, i);
        datawriter::AnimCurveDesc& desc = curves.emplace_back();
        if (json_object* name = Member(curve, "name")) desc.name = json_object_get_string(name);
        json_object* channels = Member(curve, "channels");
        for (size_t k = 0; channels && k < json_object_array_length(channels); ++k) {
            json_object* channel = json_object_array_get_idx(channels, k);
            datawriter::CurveChannelDesc& c = desc.channels.emplace_back();
            if (json_object* name = Member(channel, "name")) c.name = json_object_get_string(name);
            if (json_object* type = Member(channel, "type")) {
                const std::string t = json_object_get_string(type);
                // Type names other than these two fall back to 0.
                c.type = t == "catmull_rom" ? 1 : t == "bezier" ? 2 : 0;
            }
            if (json_object* iterations = Member(channel, "iterations")) c.iterations = json_object_get_int(iterations);
            json_object* points = Member(channel, "points");
            for (size_t p = 0; points && p < json_object_array_length(points); ++p) {
                json_object* point = json_object_array_get_idx(points, p);
                // Numbers the point does not give stay 0, so [0.5, 1] becomes 0.5, 1 and four
                // zeros.
                float f[6] = {};
                for (size_t n = 0; n < 6 && n < json_object_array_length(point); ++n)
                    f[n] = float(json_object_get_double(json_object_array_get_idx(point, n)));
                c.points.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
            }
        }
    }
    if (game) json_object_put(game);
    return curves;
}

// The copy is independent of the original and belongs to the caller, so it can be edited without
// touching the shipped project.
json_object* Copy(json_object* v)
{
    json_object* copy = nullptr;
    json_object_deep_copy(v, &copy, nullptr);
    return copy;
}

json_object* Instance(int32_t object, int32_t id)
{
    json_object* instance = json_object_new_object();
    json_object_object_add(instance, "object", json_object_new_int(object));
    json_object_object_add(instance, "id", json_object_new_int(id));
    return instance;
}
}  // namespace

// Puts together a JSON project, merges in objects and code generated from the compiled library,
// places the instances and has the data tool build data.win. Each failure is reported here, and
// false tells Run not to start.
bool GameHarness::WriteProjectGame()
{
    EXPECT_FALSE(assets) << "a test's own assets go into the small file only";
    if (!BuildCompiled()) return false;
    const std::string build = shipped::BuildDir();
    const std::string shippedPath = build + "/game/prismvale.json";
    json_object* game = json_object_from_file(shippedPath.c_str());
    if (!game) {
        ADD_FAILURE() << "the game's project is not built: " << shippedPath;
        return false;
    }
    json_object* project = json_object_new_object();
    json_object* shippedRoom = json_object_array_get_idx(Member(game, "rooms"), 0);
    if (m_shipped) {
        // The four keys left out are the generated ones, which are made again below with the
        // test's objects included. Adding to an object takes over a reference, hence
        // json_object_get on values that the shipped tree still holds.
        json_object_object_foreach(game, key, value)
        {
            const std::string k = key;
            if (k != "code" && k != "scripts" && k != "global_init" && k != "objects")
                json_object_object_add(project, key, json_object_get(value));
        }
    } else {
        json_object_object_add(project, "options", json_object_get(Member(game, "options")));
        json_object* header = Child(project, "header");
        json_object_object_add(header, "project_name", json_object_new_string("GameHarness"));
        json_object_object_add(header, "display_name", json_object_new_string("GameHarness"));
        if (gameAssets)
            for (const char* key : {"sprites", "fonts", "shaders", "curves"})
                if (json_object* v = Member(game, key)) json_object_object_add(project, key, json_object_get(v));
        json_object* room = nullptr;
        if (gameView) {
            // Keeps the shipped room's settings and layers but drops its instances, both from the
            // room and from the id lists of the layers. This needs a deep copy, as it edits what
            // it keeps.
            room = Copy(shippedRoom);
            json_object_object_add(room, "instances", json_object_new_array());
            for (size_t i = 0; i < json_object_array_length(Member(room, "layers")); ++i)
                json_object_object_del(json_object_array_get_idx(Member(room, "layers"), i), "instances");
        } else {
            room = json_object_new_object();
            json_object_object_add(room, "speed", json_object_new_int(60));
            json_object* layers = json_object_new_array();
            for (const auto& layer : kLayers) {
                json_object* l = json_object_new_object();
                json_object_object_add(l, "name", json_object_new_string(layer.name));
                json_object_object_add(l, "type", json_object_new_string("instances"));
                json_object_object_add(l, "depth", json_object_new_int(layer.depth));
                json_object_array_add(layers, l);
            }
            json_object_object_add(room, "layers", layers);
        }
        json_object_object_add(room, "name", json_object_new_string("rm_game"));
        json_object* rooms = json_object_new_array();
        json_object_array_add(rooms, room);
        json_object_object_add(project, "rooms", rooms);
    }
    if (steamAppId) json_object_object_add(Child(project, "header"), "steam_app_id", json_object_new_int64(steamAppId));

    // The objects and code as the game's project has them, with the test's and the harness's.
    const std::vector<std::string> names = ObjectNames();
    // Objects come out in the order of names, so an object index is also a position in this array.
    // The edits below depend on that.
    json_object* generated = gameproject::GeneratedPart(m_compiled, names);
    json_object* objects = Member(generated, "objects");
    for (size_t k = 0; k < m_objects.size(); ++k)
        json_object_object_add(json_object_array_get_idx(objects, size_t(game::kObjectCount) + k), "depth",
                               json_object_new_int(m_objects[k].depth));
    json_object_object_add(json_object_array_get_idx(objects, names.size() - 1), "persistent", json_object_new_boolean(true));
    for (const auto& [object, stand] : m_substitutes) {
        // Generated for the one name, so its events are those of entry 0. They take an extra
        // reference to outlive this temporary tree.
        json_object* standing = gameproject::GeneratedPart(m_compiled, {stand});
        json_object* events = Member(json_object_array_get_idx(Member(standing, "objects"), 0), "events");
        json_object_object_add(json_object_array_get_idx(objects, size_t(object)), "events", json_object_get(events));
        json_object_put(standing);
    }
    // Last for the same reason as in WriteGame: the early globals must be applied after the game's
    // initialisers.
    json_object_array_add(Member(generated, "global_init"), json_object_new_string(s_globalInit.name));
    std::string error;
    // A failure is reported but not returned yet, so that the trees are still released; the check
    // after writing turns it into false.
    const bool added = gameproject::AddFragment(project, generated, ".", &error);
    json_object_put(generated);
    json_object_put(game);
    EXPECT_TRUE(added) << error;

    // The harness's object first, then the placed ones, on the room's "Instances" layer.
    json_object* room = json_object_array_get_idx(Member(project, "rooms"), 0);
    // A shipped room brings its own instances, and the harness and the placed objects are appended
    // to them.
    json_object* instances = Member(room, "instances");
    if (!instances) {
        instances = json_object_new_array();
        json_object_object_add(room, "instances", instances);
    }
    json_object* layer = nullptr;
    for (size_t i = 0; i < json_object_array_length(Member(room, "layers")); ++i) {
        json_object* l = json_object_array_get_idx(Member(room, "layers"), i);
        if (std::strcmp(json_object_get_string(Member(l, "name")), "Instances") == 0) layer = l;
    }
    // A layer lists its instances by id, beside the room's list of the instances themselves. A
    // room without an "Instances" layer gets the room entries alone.
    json_object* layerIds = layer ? Member(layer, "instances") : nullptr;
    if (layer && !layerIds) {
        layerIds = json_object_new_array();
        json_object_object_add(layer, "instances", layerIds);
    }
    // Entry 0 is the harness object, last in names, and entry k is the k-th placed one, so the ids
    // agree with those Place returned.
    for (size_t k = 0; k <= m_placed.size(); ++k) {
        const int32_t object = k == 0 ? int32_t(names.size() - 1) : m_placed[k - 1];
        const int32_t id = m_firstInstanceId + int32_t(k);
        json_object_array_add(instances, Instance(object, id));
        if (layerIds) json_object_array_add(layerIds, json_object_new_int(id));
    }

    const std::string projectPath = programDir + "/game.json";
    // Returns 0 when the file was written. The result is kept until the tree has been released.
    const int written = json_object_to_file_ext(projectPath.c_str(), project, JSON_C_TO_STRING_PLAIN);
    json_object_put(project);
    if (!added || written != 0) {
        ADD_FAILURE() << "the project cannot be written: " << projectPath;
        return false;
    }
    const ChildResult built = RunProgram(PRISMVALE_DATATOOL, {"build", projectPath, programDir + "/data.win"});
    if (built.exitCode != 0) {
        ADD_FAILURE() << "the data tool: " << built.err;
        return false;
    }
    // The shipped game's loose data files go beside data.win, where the runner is started.
    if (m_shipped) std::system(("cp -r '" + build + "/data' '" + programDir + "/data'").c_str());
    return true;
}

// Returns the runner's exit code, or -1 if the game could not be written. It can be called again
// in the same test: objects, placements, captures and replaced built-ins carry over, while early
// rebinds and sets hold for one run.
int GameHarness::Run(int frames, FrameHook hook)
{
    if (ProjectMode()) {
        if (!WriteProjectGame()) return -1;
    } else {
        const std::vector<uint8_t> bytes = WriteGame();
        if (bytes.empty()) return -1;
        // The stream is a temporary, so the file is closed at the end of this statement, before
        // the runner opens it.
        std::ofstream(programDir + "/data.win", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    if (headlessDevice) {
        // The shipped game goes full screen: on the shell's default 1920 x 1080 display Mesa
        // would fill 36 times its application surface every frame, most of a run's time. At
        // its own resolution the application surface is drawn the same; a run that reads the
        // screen keeps the default display.
        bool readsScreen = false;
        for (const auto& [key, image] : m_captures) readsScreen = readsScreen || key.second == Source::Screen;
        if (m_shipped && !readsScreen) window::testing::SetHeadlessDisplays({{0, 0, 320, 180}});
        // Dropped before the new value is set, since both concern the same variable and undoing
        // the old one later would undo the new one too.
        m_nullDevice.reset();
        for (const auto& [name, value] : {std::pair{"PRISMVALE_GFX_BACKEND", "headless"}, {"EGL_PLATFORM", "surfaceless"},
                                          {"LIBGL_ALWAYS_SOFTWARE", "1"}, {"GALLIUM_DRIVER", "llvmpipe"}})
            m_environment.push_back(std::make_unique<xvfbtest::EnvValue>(name, value));
    } else if (windowDevice) {
        m_nullDevice.reset();
        for (const auto& [name, value] : {std::pair{"PRISMVALE_GFX_BACKEND", "window"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}})
            m_environment.push_back(std::make_unique<xvfbtest::EnvValue>(name, value));
    } else if (!m_nullDevice) {
        // An earlier run of the test was headless: this one asks for the null device again.
        m_nullDevice = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_GFX_BACKEND", "null");
    }
    // A run rebinds afresh: the stubs of an earlier run are free again, the first ones for the
    // globals rebound before it.
    m_rebound = std::move(m_earlyRecorders);
    m_earlyRecorders.clear();
    // After two early rebinds slots 0 and 1 are taken, the others are null, and a Rebind inside a
    // frame gets slot 2.
    for (size_t k = 0; k < kStubCount; ++k) s_scriptStubs[k] = k < m_rebound.size() ? m_rebound[k].get() : nullptr;
    // The requests stay and the pictures go, so a second run captures the same frames again and
    // cannot show the old result.
    for (auto& [key, image] : m_captures) image = Image{};
    m_frames = frames;
    m_frame = 0;
    m_hook = std::move(hook);
    HarnessAccess::running = this;
    s_descriptor = &m_compiled.descriptor;
    // Installed only when there is something to capture, and removed again as soon as the runner
    // returns.
    Room_SetAfterGUIHook(m_captures.empty() ? nullptr : &HarnessAccess::AfterGUI);
    std::vector<std::string> args = {programDir + "/Prismvale"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of args, which must therefore not change or go away until
    // Runner_Main returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int exitCode = Runner_Main(int(args.size()), argv.data());
    Room_SetAfterGUIHook(nullptr);
    // Input a hook made that no frame took.
    while (window::PollEvent(nullptr)) {}
    // The names are done with, but their recorders now live in m_rebound, so the test can still
    // read the calls.
    m_earlyRebinds.clear();
    m_earlySets.clear();
    m_started = false;
    m_hook = nullptr;
    return exitCode;
}

// The global variable is tried first, so a function the test has rebound is the one called.
// Otherwise the script is looked up under its compiled name, "ksl_Script_" and the name. If
// neither exists the test fails and undefined is returned.
ksl::Value GameHarness::Function(ksl::Frame& c, const char* name) const
{
    const ksl::MemberRef global(c.global().get(), Variable_GetSlotForName(name));
    if (global.exists()) return global;
    int32_t id = -1;
    if (Function_FindByName(("ksl_Script_" + std::string(name)).c_str(), &id)) return ksl::Value(id);
    ADD_FAILURE() << "no global function " << name;
    return {};
}

namespace {
// A target may be an object or a number. An object is addressed directly, and anything else is
// read as an instance id.
ksl::MemberRef Member(const ksl::Value& target, const char* name)
{
    const int32_t id = Variable_GetSlotForName(name);
    if (QBObjectBase* object = target.object()) return ksl::MemberRef(object, id);
    return ksl::MemberRef(target.i32(), id);
}
}  // namespace

ksl::Value GameHarness::Get(const ksl::Value& target, const char* name) const { return Member(target, name); }

void GameHarness::Set(const ksl::Value& target, const char* name, const ksl::Value& value) const
{
    ksl::MemberRef member = Member(target, name);
    // Assigning to a MemberRef writes to the game's variable, not to this local.
    member = value;
}

namespace {
// A new recorder of the pool, taking the next stub; null when every stub is taken.
Recorder* NewRecorder(std::vector<std::unique_ptr<Recorder>>& pool, Recorder* (&stubs)[kStubCount], const char* what)
{
    // Added even when no stub is left, because the callers return a reference to the last recorder
    // in the pool and need one to exist. The 25th request therefore fails the test but still gives
    // a recorder, which no call will reach.
    pool.push_back(std::make_unique<Recorder>());
    if (pool.size() > kStubCount) {
        ADD_FAILURE() << "at most " << kStubCount << " " << what;
        return nullptr;
    }
    stubs[pool.size() - 1] = pool.back().get();
    return pool.back().get();
}
}  // namespace

Recorder& GameHarness::Rebind(ksl::Frame& c, const char* global)
{
    // NewRecorder has just filled slot size - 1, and the routine with the same number is installed
    // in the global.
    if (NewRecorder(m_rebound, s_scriptStubs, "globals are rebound"))
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName(global)) = c.method(kScriptStubs[m_rebound.size() - 1]);
    return *m_rebound.back();
}

// For a global that must be rebound before the first room starts. The name waits until the game
// registers, while the recorder is on the heap, so the returned reference stays good when Run
// moves the pool.
Recorder& GameHarness::Rebind(const char* global)
{
    EXPECT_FALSE(m_started) << "Rebind(global) goes before Run; in a frame, Rebind(c, global)";
    if (m_earlyRecorders.size() >= kStubCount) ADD_FAILURE() << "at most " << kStubCount << " globals are rebound";
    m_earlyRebinds.emplace_back(global);
    m_earlyRecorders.push_back(std::make_unique<Recorder>());
    return *m_earlyRecorders.back();
}

void GameHarness::SetGlobal(const char* global, const ksl::Value& value)
{
    EXPECT_FALSE(m_started) << "SetGlobal goes before Run";
    m_earlySets.emplace_back(global, value);
}

void GameHarness::ApplyEarlyGlobals(ksl::Frame& c)
{
    // Names beyond the stubs were already reported by Rebind and are left as the game set them.
    for (size_t k = 0; k < m_earlyRebinds.size() && k < kStubCount; ++k)
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName(m_earlyRebinds[k].c_str())) = c.method(kScriptStubs[k]);
    // Comes after the rebinds, so a value set for the same name wins.
    for (const auto& [name, value] : m_earlySets)
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName(name.c_str())) = value;
}

void GameHarness::Capture(int frame, Source source)
{
    EXPECT_FALSE(m_started) << "Capture goes before Run";
    m_captures[{frame, source}] = Image{};
}

// An empty image is returned for a frame nobody asked for. A requested one is empty as well until
// its frame has been read.
const GameHarness::Image& GameHarness::Captured(int frame, Source source) const
{
    static const Image kNone;
    const auto found = m_captures.find({frame, source});
    return found == m_captures.end() ? kNone : found->second;
}

// Runs once the frame's GUI is drawn and reads back what was asked for in this frame, which may be
// the screen, the application surface or both.
void GameHarness::TakeCaptures()
{
    bool last = false;
    for (auto& [key, image] : m_captures) {
        if (key.first != m_frame) continue;
        // Noted before the read, so the game still ends if the last frame's pixels cannot be read.
        last = last || m_frame >= m_frames;
        uint32_t* texels = nullptr;
        int32_t width = 0, height = 0;
        if (key.second == Source::Screen) {
            if (GPUTexture* screen = Texture_Screen()) {
                width = screen->width;
                height = screen->height;
                texels = ReadScreenPixels(0, 0, width, height);
            }
        } else if (Surface_ReadPixels(Surface_GetApplicationId(), &width, &height, &texels) != 1) {
            texels = nullptr;
        }
        if (!texels) {
            ADD_FAILURE() << "frame " << m_frame << " cannot be read back (the headless device reads pixels)";
            continue;
        }
        image.width = width;
        image.height = height;
        image.pixels.assign(texels, texels + size_t(width) * size_t(height));
        // The read functions hand over a buffer that the caller must free; the image has its own
        // copy by now.
        MemoryManager::Free(texels);
    }
    // EndOfFrame left the game running so that its last frame could be drawn, and the end is
    // requested here. Without a capture in that frame this is not reached with last set.
    if (last) Game_End(0, nullptr);
}

// The data file needs reflected information beside the shader text, so both stages are compiled
// here on a short-lived headless device. A shader that does not compile fails the test with the
// compiler's messages.
datawriter::ShaderDesc GameHarness::GlslShader(const std::string& name, const std::string& vertex,
                                               const std::string& pixel)
{
    datawriter::ShaderDesc shader;
    shader.name = name;
    shader.texts[0] = vertex;
    shader.texts[1] = pixel;
    // The device's settings stay with this reflection; the game picks its own when it starts.
    const GfxBackend backend = GfxGetBackend();
    {
        const xvfbtest::EnvValue platform("EGL_PLATFORM", "surfaceless"), software("LIBGL_ALWAYS_SOFTWARE", "1"),
            driver("GALLIUM_DRIVER", "llvmpipe");
        // Declared after the environment values, so the device is destroyed before they are put
        // back.
        GfxRef<GfxDevice> device = gfxtest::CreateDevice(GfxBackend::Headless);
        GfxShaderInfo vi, pi;
        std::string errors;
        if (!device || GfxFailed(GfxReflectProgram(device.Get(), vertex, pixel, &vi, &pi, &errors)))
            ADD_FAILURE() << name << " cannot be reflected: " << errors;
        shader.vertexBlob = GfxShaderInfo_Write(vi);
        shader.pixelBlob = GfxShaderInfo_Write(pi);
    }
    // Creating the device may change the backend the whole process uses, so the earlier one is set
    // again.
    GfxSetBackend(backend);
    return shader;
}

// Works before Run and inside a frame; before Run the name just waits for the game to register.
// The name is stored only if a stub was free, which keeps names, recorders and stubs at the same
// index.
Recorder& GameHarness::ReplaceBuiltin(const char* name)
{
    if (NewRecorder(m_replaced, s_builtinStubs, "built-ins are replaced")) {
        m_replacements.push_back({name});
        if (m_started) ApplyReplacements();
    }
    return *m_replaced.back();
}

// Can be called repeatedly: entries already in place are passed over, so a call during a frame
// installs the new one alone. A second replacement would save the stub as the original routine.
// Null from Function_Replace means there is no such built-in.
void GameHarness::ApplyReplacements()
{
    for (size_t k = 0; k < m_replacements.size(); ++k) {
        Replacement& r = m_replacements[k];
        if (r.applied) continue;
        r.saved = Function_Replace(r.name.c_str(), kBuiltinStubs[k]);
        r.applied = r.saved != nullptr;
        if (!r.applied) ADD_FAILURE() << "no built-in " << r.name << " to replace";
    }
}

// The flag makes a second call harmless, as both the end of the game and TearDown come here. The
// names stay, so the next run replaces the same built-ins again.
void GameHarness::RestoreReplacements()
{
    for (Replacement& r : m_replacements) {
        if (r.applied) Function_Replace(r.name.c_str(), r.saved);
        r.applied = false;
    }
}

}  // namespace gametest
