#include "tests/game/GameHarness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>

#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Room/Room_Main.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/TestSupport/InProcessRunner.h"
#include "tests/TestSupport/Xvfb.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/EventTypes.h"
#include "tools/datawriter/RoomWriter.h"

namespace gametest {

// The harness's own object and code reach the running fixture through here.
struct HarnessAccess {
    static GameHarness* running;
    static void EndOfFrame(ksl::Frame& c);
    static void GameEnded() { running->RestoreReplacements(); }
    static void GameRegistered();
};
GameHarness* HarnessAccess::running = nullptr;

namespace {
constexpr char kHarnessObject[] = "harness_obj";
constexpr int32_t kFirstInstanceId = 100001;

// The layers of the game's rooms, back to front.
const struct {
    const char* name;
    int32_t depth;
} kLayers[] = {
    {"Background", 800},  {"BackgroundParticles", 700}, {"Blocks", 600},        {"ForegroundParticles", 500},
    {"Instances", 400},   {"UI", 300},                  {"Notifications", 200}, {"Transitions", 100},
};

int32_t InstanceId(CInstance* instance)
{
    auto* object = reinterpret_cast<QBObjectBase*>(instance);
    return object && object->kind == OBJECT_KIND_INSTANCE ? instance->id : -1;
}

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
Recorder* s_scriptStubs[kStubCount] = {};
Recorder* s_builtinStubs[kStubCount] = {};

ksl::Value RecordScriptCall(size_t stub, ksl::Frame& c)
{
    s_scriptStubs[stub]->calls.push_back(Recorded(c.selfInstance(), c.otherInstance(), c.argc(), c.args()));
    return s_scriptStubs[stub]->answer;
}

template <size_t N>
void BuiltinStub(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::vector<RValue*> pointers;
    for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
    s_builtinStubs[N]->calls.push_back(Recorded(self, other, argc, pointers.data()));
    RValue_Free(result);
    *result = ksl::Value(s_builtinStubs[N]->answer).Release();
}

template <size_t... N>
constexpr std::array<BuiltinRoutine, sizeof...(N)> BuiltinStubs(std::index_sequence<N...>)
{
    return {&BuiltinStub<N>...};
}
constexpr auto kBuiltinStubs = BuiltinStubs(std::make_index_sequence<kStubCount>());

CompiledCodeDescriptor* s_descriptor = nullptr;
CompiledCodeDescriptor* ProvideCompiled() { return s_descriptor; }

// The layers go into the first room's resource, so the room starts with them as a room of the
// data file would.
void GlobalInit(CInstance*, CInstance*)
{
    for (const auto& layer : kLayers) Layer_Create(Room_Get(0), layer.depth, layer.name);
    HarnessAccess::GameRegistered();
}
ksl::CodeDef s_globalInit{"ksl_GlobalInit_harness", reinterpret_cast<void (*)()>(&GlobalInit), nullptr,
                          KSL_LIBRARY_TEXT};

// "ksl_Object_<object>_<event>_<number>": the object's name, event type and number.
bool ParseEventName(const std::string& code, std::string* object, int32_t* type, int32_t* number)
{
    static const std::string prefix = "ksl_Object_";
    if (code.compare(0, prefix.size(), prefix) != 0) return false;
    const size_t last = code.rfind('_');
    const size_t event = code.rfind('_', last - 1);
    if (last == std::string::npos || event == std::string::npos || event < prefix.size()) return false;
    *type = datawriter::EventTypeByName(code.substr(event + 1, last - event - 1));
    *number = std::atoi(code.c_str() + last + 1);
    *object = code.substr(prefix.size(), event - prefix.size());
    return *type >= 0;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }
}  // namespace

std::vector<std::vector<datawriter::EventDesc>> BindObjectEvents(const std::vector<std::string>& objects,
                                                                 const std::vector<const char*>& codeNames)
{
    static const std::string standin = "standin_";
    std::map<std::string, size_t> byName;
    for (size_t o = 0; o < objects.size(); ++o) byName[objects[o]] = o;
    std::vector<std::vector<datawriter::EventDesc>> events(objects.size());
    std::vector<std::pair<size_t, datawriter::EventDesc>> standins;
    for (size_t i = 0; i < codeNames.size(); ++i) {
        std::string object;
        datawriter::EventDesc event;
        if (!ParseEventName(codeNames[i], &object, &event.type, &event.number)) continue;
        event.codeIndex = int32_t(i);
        const bool isStandin = object.compare(0, standin.size(), standin) == 0;
        const auto found = byName.find(isStandin ? object.substr(standin.size()) : object);
        if (found == byName.end()) continue;
        if (isStandin) standins.emplace_back(found->second, event);
        else events[found->second].push_back(event);
    }
    for (const auto& [object, event] : standins) {
        bool own = false;
        for (const datawriter::EventDesc& e : events[object]) own = own || (e.type == event.type && e.number == event.number);
        if (!own) events[object].push_back(event);
    }
    return events;
}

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
const ScriptRoutine kScriptStubs[kStubCount] = {
    HARNESS_STUB_ROUTINES(0, 1, 2, 3) HARNESS_STUB_ROUTINES(4, 5, 6, 7) HARNESS_STUB_ROUTINES(8, 9, 10, 11)
    HARNESS_STUB_ROUTINES(12, 13, 14, 15) HARNESS_STUB_ROUTINES(16, 17, 18, 19) HARNESS_STUB_ROUTINES(20, 21, 22, 23)
};
#undef HARNESS_STUB_ROUTINES
}  // namespace

KSL_OBJECT_EVENT(harness_obj, Step, 2) { HarnessAccess::EndOfFrame(c); }
KSL_OBJECT_EVENT(harness_obj, Other, 3) { HarnessAccess::GameEnded(); }

void HarnessAccess::EndOfFrame(ksl::Frame& c)
{
    GameHarness& h = *running;
    ++h.m_frame;
    bool failed = false;
    if (h.m_hook) {
        ksl::Try(
            c, [&] { h.m_hook(c, h.m_frame); },
            [&](const ksl::Value& error) {
                ADD_FAILURE() << "frame " << h.m_frame << ": " << error.str();
                failed = true;
            });
    }
    h.m_clock.Advance(h.frameMicros);
    if (failed || h.m_frame >= h.m_frames) ksl::game_end(c);
}

void HarnessAccess::GameRegistered()
{
    running->m_started = true;
    running->ApplyReplacements();
}

GameHarness::GameHarness() = default;
GameHarness::~GameHarness() = default;

void GameHarness::SetUp()
{
    char pattern[] = "/tmp/prismvale_game_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    programDir = dir + "/program";
    saveDir = dir + "/save/";
    ASSERT_EQ(mkdir(programDir.c_str(), 0700), 0);
    setenv("PRISMVALE_SAVE_DIR", saveDir.c_str(), 1);
    m_nullDevice = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_GFX_BACKEND", "null");
    m_provider = std::make_unique<ksl::LibraryProvider>(std::vector<std::string>{"game", KSL_LIBRARY_TEXT});
    m_runner = std::make_unique<InProcessRunner>(&m_clock, programDir + "/Prismvale", ProvideCompiled);
}

void GameHarness::TearDown()
{
    RestoreReplacements();
    for (Recorder*& stub : s_scriptStubs) stub = nullptr;
    for (Recorder*& stub : s_builtinStubs) stub = nullptr;
    HarnessAccess::running = nullptr;
    m_runner.reset();
    s_descriptor = nullptr;
    const std::string dir = programDir.substr(0, programDir.rfind('/'));
    std::system(("rm -rf '" + dir + "'").c_str());
    unsetenv("PRISMVALE_SAVE_DIR");
    m_nullDevice.reset();
}

int32_t GameHarness::AddObject(const std::string& name, int32_t depth)
{
    m_objects.push_back({name, depth});
    return game::kObjectCount + int32_t(m_objects.size()) - 1;
}

int32_t GameHarness::Place(int32_t object)
{
    m_placed.push_back(object);
    return kFirstInstanceId + int32_t(m_placed.size());
}

void GameHarness::Substitute(int32_t object, const std::string& stand) { m_substitutes.emplace_back(object, stand); }

int32_t GameHarness::PlaceLightController()
{
    Substitute(obj::game_obj, "light_game_obj");
    return Place(obj::game_obj);
}

std::vector<uint8_t> GameHarness::WriteGame()
{
    using namespace datawriter;
    std::string error;
    if (!ksl::BuildCompiledGame(*m_provider, &m_compiled, &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    // The name entries are the program's statics and keep the ids of an earlier game; this one
    // binds them afresh, as a new process would.
    for (VariableNameEntry** v = m_compiled.descriptor.variables; *v; ++v) (*v)->id = -1;
    DataWriter w;
    GameHeaderDesc header;
    header.projectName = header.displayName = "GameHarness";
    header.roomOrder = {0};
    header.lastInstanceId = uint32_t(kFirstInstanceId + int32_t(m_placed.size()));
    WriteGen8(w, header);

    std::vector<ObjectDesc> objects(size_t(game::kObjectCount));
    for (const game::ObjectResource& o : game::kObjects) objects[size_t(o.index)].name = o.name;
    for (const TestObject& o : m_objects) {
        objects.push_back(ObjectDesc{});
        objects.back().name = o.name;
        objects.back().depth = o.depth;
    }
    const size_t harness = objects.size();
    objects.push_back(ObjectDesc{});
    objects.back().name = kHarnessObject;
    objects.back().persistent = true;

    std::vector<ScriptDesc> scripts;
    std::vector<const char*> codeNames;
    std::vector<int32_t> globalInit;
    int32_t harnessInit = -1;
    for (size_t i = 0; i < m_compiled.code.size(); ++i) {
        const ksl::CodeDef* code = m_compiled.code[i];
        codeNames.push_back(code->name);
        const bool global = StartsWith(code->name, "ksl_GlobalScript_");
        if (global || StartsWith(code->name, "ksl_Script_"))
            scripts.push_back({code->name, uint32_t(i) | (code->constructor ? SCRIPT_CONSTRUCTOR_BIT : 0)});
        if (global) globalInit.push_back(int32_t(i));
        if (code == &s_globalInit) harnessInit = int32_t(i);
    }
    globalInit.push_back(harnessInit);
    std::vector<std::string> names;
    for (const ObjectDesc& o : objects) names.push_back(o.name);
    const std::vector<std::vector<EventDesc>> events = BindObjectEvents(names, codeNames);
    for (size_t o = 0; o < objects.size(); ++o) objects[o].events = events[o];
    for (const auto& [object, stand] : m_substitutes) objects[size_t(object)].events = BindObjectEvents({stand}, codeNames)[0];
    WriteObjt(w, objects, header.bytecodeVersion);
    WriteScpt(w, scripts);
    WriteCodeIndexList(w, "GLOB", globalInit);

    std::vector<RoomDesc> rooms(1);
    rooms[0].name = "rm_game";
    rooms[0].speed = 60;
    RoomInstanceDesc first;
    first.object = int32_t(harness);
    first.id = kFirstInstanceId;
    rooms[0].instances.push_back(first);
    for (size_t k = 0; k < m_placed.size(); ++k) {
        RoomInstanceDesc instance;
        instance.object = m_placed[k];
        instance.id = kFirstInstanceId + int32_t(k) + 1;
        rooms[0].instances.push_back(instance);
    }
    WriteRoom(w, rooms, header.bytecodeVersion);
    return w.Finish();
}

int GameHarness::Run(int frames, FrameHook hook)
{
    const std::vector<uint8_t> bytes = WriteGame();
    if (bytes.empty()) return -1;
    std::ofstream(programDir + "/data.win", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    m_frames = frames;
    m_frame = 0;
    m_hook = std::move(hook);
    HarnessAccess::running = this;
    s_descriptor = &m_compiled.descriptor;
    std::string program = programDir + "/Prismvale";
    char* argv[] = {program.data(), nullptr};
    const int exitCode = Runner_Main(1, argv);
    m_started = false;
    m_hook = nullptr;
    return exitCode;
}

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
    member = value;
}

namespace {
// A new recorder of the pool, taking the next stub; null when every stub is taken.
Recorder* NewRecorder(std::vector<std::unique_ptr<Recorder>>& pool, Recorder* (&stubs)[kStubCount], const char* what)
{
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
    if (NewRecorder(m_rebound, s_scriptStubs, "globals are rebound"))
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName(global)) = c.method(kScriptStubs[m_rebound.size() - 1]);
    return *m_rebound.back();
}

Recorder& GameHarness::ReplaceBuiltin(const char* name)
{
    if (NewRecorder(m_replaced, s_builtinStubs, "built-ins are replaced")) {
        m_replacements.push_back({name});
        if (m_started) ApplyReplacements();
    }
    return *m_replaced.back();
}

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

void GameHarness::RestoreReplacements()
{
    for (Replacement& r : m_replacements) {
        if (r.applied) Function_Replace(r.name.c_str(), r.saved);
        r.applied = false;
    }
}

}  // namespace gametest
