#pragma once
// A small game for the start-up, frame-loop and step tests: a data file built with the writer
// plus event code written with the C++ game layer. Every event appends "<frame>:<object>:<event>"
// to the log and then hands the running frame to the test's hook, which may call the commands
// through the game layer's built-in slots.
//
// Entries are numbered by frame: ctrl's Begin Step (ctrl is first in the list, at depth 0)
// opens the next frame; events before the first frame carry 0.
//
// Objects: 0 ctrl (persistent; PreCreate, Create, Begin Step, Step, End Step, Alarm 0,
// Destroy, Room Start, Room End, Game Start, Game End, Draw, Other 69 "Steam", Other 75
// "SystemEvent" only when systemEvent is set, Other 76 "Broadcast" only when broadcastEvent is;
// Other 72 "AudioGroupLoad", 73 "AudioRecording" and 74 "AudioPlayback" only when audioEvents is
// set; Other 62 "Http" only when httpEvent is; Gesture 64 "GlobalTap" only when gestureEvent is), 1 mover (Create,
// Begin Step, Step, End Step, Destroy, Draw, Other 8 "EndOfPath"; depth 10), 2 child (Create, Step,
// End Step; depth 5).
// 3 painter (every draw pass; depth -5; in no room: tests make it).
// Rooms: 0 "rm_first" holds ctrl (id 100001) and a mover (100002); 1 "rm_second" holds a
// mover (100003).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/ksl/ksl.h"
#include "platform/os/Clock.h"
#include "platform/window/Window.h"
#include "platform/window/WindowTesting.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Code/ScriptError.h"
#include "tests/TestSupport/InProcessRunner.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/RoomWriter.h"

namespace maingame {

constexpr int32_t kCtrl = 0, kMover = 1, kChild = 2, kPainter = 3, kObjectCount = 4;
constexpr int32_t kCtrlId = 100001, kFirstMoverId = 100002, kSecondMoverId = 100003;

struct EventSpec {
    int32_t object;
    int32_t type;
    int32_t number;
    const char* label;
};

inline const std::vector<EventSpec>& Events()
{
    static const std::vector<EventSpec> events = {
        {kCtrl, 14, 0, "PreCreate"},   {kCtrl, 0, 0, "Create"},     {kCtrl, 3, 1, "BeginStep"},
        {kCtrl, 3, 0, "Step"},         {kCtrl, 3, 2, "EndStep"},    {kCtrl, 2, 0, "Alarm0"},
        {kCtrl, 1, 0, "Destroy"},      {kCtrl, 7, 4, "RoomStart"},  {kCtrl, 7, 5, "RoomEnd"},
        {kCtrl, 7, 2, "GameStart"},    {kCtrl, 7, 3, "GameEnd"},    {kCtrl, 8, 0, "Draw"},
        {kMover, 0, 0, "Create"},      {kMover, 3, 1, "BeginStep"}, {kMover, 3, 0, "Step"},
        {kMover, 3, 2, "EndStep"},     {kMover, 1, 0, "Destroy"},   {kMover, 8, 0, "Draw"},
        {kChild, 0, 0, "Create"},      {kChild, 3, 0, "Step"},      {kChild, 3, 2, "EndStep"},
        {kPainter, 8, 76, "PreDraw"},  {kPainter, 8, 72, "DrawBegin"}, {kPainter, 8, 0, "Draw"},
        {kPainter, 8, 73, "DrawEnd"},  {kPainter, 8, 77, "PostDraw"},  {kPainter, 8, 74, "DrawGUIBegin"},
        {kPainter, 8, 64, "DrawGUI"},  {kPainter, 8, 75, "DrawGUIEnd"},
        {kCtrl, 7, 69, "Steam"},       {kCtrl, 7, 75, "SystemEvent"}, {kCtrl, 7, 76, "Broadcast"},
        {kMover, 7, 8, "EndOfPath"},
        {kCtrl, 7, 73, "AudioRecording"}, {kCtrl, 7, 74, "AudioPlayback"}, {kCtrl, 7, 72, "AudioGroupLoad"},
        {kCtrl, 7, 62, "Http"},
        {kCtrl, 13, 64, "GlobalTap"},
    };
    return events;
}

inline const char* ObjectName(int32_t object)
{
    static const char* const names[] = {"ctrl", "mover", "child", "painter"};
    return names[object];
}

// The running game's state the hooks see.
struct Game;
inline Game* g_game = nullptr;

using Hook = std::function<void(ksl::Frame& c, const std::string& object, const std::string& event)>;

// The game-end code of the data file's CLEN list.
inline void GameEndCode(CInstance* self, CInstance* other);
// The global initialisation code a data file's GLOB list may name.
inline void GlobalInitCode(CInstance* self, CInstance* other);
// Code a time line's moment may name.
inline void MomentCode(CInstance* self, CInstance* other);

struct Game {
    std::vector<std::unique_ptr<ksl::CodeDef>> code;
    std::vector<std::string> names;
    ksl::BuiltinSlot instanceCreateDepth{"instance_create_depth"};
    ksl::BuiltinSlot instanceDestroy{"instance_destroy"};
    ksl::BuiltinSlot roomGoto{"room_goto"};
    ksl::BuiltinSlot gameEnd{"game_end"};
    ksl::BuiltinSlot gameRestart{"game_restart"};
    ksl::BuiltinSlot alarmSet{"alarm_set"};
    ksl::BuiltinSlot schedulerResolutionGet{"scheduler_resolution_get"};
    ksl::BuiltinSlot fileTextOpenWrite{"file_text_open_write"};
    ksl::BuiltinSlot fileTextWriteString{"file_text_write_string"};
    ksl::BuiltinSlot fileTextClose{"file_text_close"};
    ksl::BuiltinSlot pathStart{"path_start"};
    ksl::CodeDef gameEndCode{"ksl_GameEndCode", reinterpret_cast<void (*)()>(&GameEndCode)};
    ksl::CodeDef globalInitCode{"ksl_GlobalInitCode", reinterpret_cast<void (*)()>(&GlobalInitCode)};
    ksl::CodeDef momentCode{"ksl_MomentCode", reinterpret_cast<void (*)()>(&MomentCode)};
    // Code the test adds (scripts for sequences, say), made and owned by the test.
    std::vector<ksl::CodeDef*> extraCode;
    // Variable names the test adds (globals, say), owned by the test.
    std::vector<ksl::Var*> extraVariables;
    std::vector<std::string> log;
    int frame = 0;
    Hook hook;
    ksl::CompiledGame compiled;

    // Appends an entry of the running event.
    void Record(ksl::Frame& c, size_t event)
    {
        const EventSpec& e = Events()[event];
        if (e.object == kCtrl && e.type == 3 && e.number == 1) ++frame;
        log.push_back(std::to_string(frame) + ":" + ObjectName(e.object) + ":" + e.label);
        if (hook) hook(c, ObjectName(e.object), e.label);
    }
};

template <size_t N>
void EventRoutine(CInstance* self, CInstance* other)
{
    ksl::Frame c(*g_game->code[N], self, other, 0, nullptr, 1);
    g_game->Record(c, N);
}

template <size_t... I>
void MakeCode(Game& game, std::index_sequence<I...>)
{
    (game.code.push_back(std::make_unique<ksl::CodeDef>(game.names[I].c_str(),
                                                        reinterpret_cast<void (*)()>(&EventRoutine<I>))),
     ...);
}

inline void GameEndCode(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_game->gameEndCode, self, other, 0, nullptr, 1);
    g_game->log.push_back(std::to_string(g_game->frame) + (self == reinterpret_cast<CInstance*>(g_GlobalObject)
                                                               ? ":global:GameEndCode"
                                                               : ":?:GameEndCode"));
    if (g_game->hook) g_game->hook(c, "global", "GameEndCode");
}

// Logs "<frame>:global:GlobalInit" and hands the frame to the hook as object "global".
inline void GlobalInitCode(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_game->globalInitCode, self, other, 0, nullptr, 1);
    const bool global = self == reinterpret_cast<CInstance*>(g_GlobalObject) && other == self;
    g_game->log.push_back(std::to_string(g_game->frame) + (global ? ":global:GlobalInit" : ":?:GlobalInit"));
    if (g_game->hook) g_game->hook(c, "global", "GlobalInit");
}

// Logs "<frame>:moment:Moment" and hands the frame to the hook as object "moment".
inline void MomentCode(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_game->momentCode, self, other, 0, nullptr, 1);
    g_game->log.push_back(std::to_string(g_game->frame) + ":moment:Moment");
    if (g_game->hook) g_game->hook(c, "moment", "Moment");
}

class Provider : public ksl::DescriptorProvider {
public:
    explicit Provider(Game& game) : m_game(game) {}
    void Collect(ksl::GameNames* out) const override
    {
        for (auto& c : m_game.code) out->code.push_back(c.get());
        out->code.push_back(&m_game.gameEndCode);
        out->code.push_back(&m_game.globalInitCode);
        out->code.push_back(&m_game.momentCode);
        for (ksl::CodeDef* c : m_game.extraCode) out->code.push_back(c);
        out->variables = m_game.extraVariables;
        out->builtins = {&m_game.instanceCreateDepth, &m_game.instanceDestroy, &m_game.roomGoto,
                         &m_game.gameEnd, &m_game.gameRestart, &m_game.alarmSet,
                         &m_game.schedulerResolutionGet, &m_game.fileTextOpenWrite, &m_game.fileTextWriteString,
                         &m_game.fileTextClose, &m_game.pathStart};
    }

private:
    Game& m_game;
};

constexpr size_t kEventCount = 38;

inline CompiledCodeDescriptor* ProvideCompiled() { return &g_game->compiled.descriptor; }

// Commands the hooks call.
inline void RoomGoto(ksl::Frame& c, int room) { ksl::CallBuiltin(c, g_game->roomGoto, room); }
inline void GameEnd(ksl::Frame& c) { ksl::CallBuiltin(c, g_game->gameEnd); }
inline void GameEnd(ksl::Frame& c, int code) { ksl::CallBuiltin(c, g_game->gameEnd, code); }
inline void GameRestart(ksl::Frame& c) { ksl::CallBuiltin(c, g_game->gameRestart); }
inline double CreateChild(ksl::Frame& c) { return ksl::CallBuiltin(c, g_game->instanceCreateDepth, 0, 0, 5, kChild).real(); }
inline double CreatePainter(ksl::Frame& c) { return ksl::CallBuiltin(c, g_game->instanceCreateDepth, 0, 0, -5, kPainter).real(); }
inline void Destroy(ksl::Frame& c, int target) { ksl::CallBuiltin(c, g_game->instanceDestroy, target); }
inline void AlarmSet(ksl::Frame& c, int alarm, int steps) { ksl::CallBuiltin(c, g_game->alarmSet, alarm, steps); }
inline void PathStart(ksl::Frame& c, int path, double speed, int endAction, bool absolute)
{
    ksl::CallBuiltin(c, g_game->pathStart, path, speed, endAction, absolute ? 1 : 0);
}

// A built-in by name, as event code calls it.
inline ksl::Value CallByName(ksl::Frame& c, const char* name, std::vector<ksl::Value> args)
{
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    std::vector<RValue*> pointers;
    for (ksl::Value& a : args) pointers.push_back(&a.v);
    return ksl::CallBuiltinIndex(c, id, int(args.size()), pointers.data());
}

// A built-in by name, with number arguments.
template <class... A>
ksl::Value Do(ksl::Frame& c, const char* name, A... a)
{
    return CallByName(c, name, {ksl::Value(double(a))...});
}

// A window event as the platform's window delivers it (mouse events press the left button).
inline void Inject(window::EventType type, int vk = 0, int x = 0, int y = 0)
{
    window::Event e;
    e.type = type;
    e.vk = e.sidedVk = vk;
    e.x = x;
    e.y = y;
    e.button = 1;
    window::InjectEvent(e);
}

// A getter's number.
inline double Get(ksl::Frame& c, const char* name) { return Do(c, name).real(); }

class MainGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/prismvale_main_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        setenv("PRISMVALE_SAVE_DIR", (dir + "/save/").c_str(), 1);
        game = std::make_unique<Game>();
        for (const EventSpec& e : Events())
            game->names.push_back(std::string("ksl_Object_") + ObjectName(e.object) + "_" + e.label + "_0");
        MakeCode(*game, std::make_index_sequence<kEventCount>());
        game->extraCode = extraCode;
        game->extraVariables = extraVariables;
        g_game = game.get();
        provider = std::make_unique<Provider>(*game);
        std::string error;
        ASSERT_TRUE(ksl::BuildCompiledGame(*provider, &game->compiled, &error)) << error;
        runner = std::make_unique<InProcessRunner>(&clock, dir + "/Prismvale", ProvideCompiled);
    }
    void TearDown() override
    {
        runner.reset();
        g_game = nullptr;
        game.reset();
        std::system(("rm -rf '" + dir + "'").c_str());
        unsetenv("PRISMVALE_SAVE_DIR");
    }

    int32_t CodeIndex(int32_t object, const char* label) const
    {
        return CodeIndex(std::string("ksl_Object_") + ObjectName(object) + "_" + label + "_0");
    }
    int32_t CodeIndex(const std::string& name) const
    {
        for (size_t i = 0; i < game->compiled.codeTable.size(); ++i)
            if (name == game->compiled.codeTable[i].name) return int32_t(i);
        return -1;
    }

    // Writes the game's data file; project names the game (the header's project name). Major
    // version 2 makes it a game of the newer format (instances on layers, the game-speed
    // clock); visibleViews turns views on in the first room with those slots visible.
    std::string WriteGame(const std::string& file, const std::string& project = "MainTest", uint32_t major = 1,
                          const std::vector<int>& visibleViews = {})
    {
        using namespace datawriter;
        DataWriter w;
        GameHeaderDesc header;
        header.projectName = project;
        header.displayName = project;
        header.major = major;
        header.roomOrder = {0, 1};
        header.lastInstanceId = 100010;
        header.gameSpeed = gameSpeed;
        header.steamAppId = steamAppId;
        if (adjustHeader) adjustHeader(header);
        WriteGen8(w, header);
        std::vector<ObjectDesc> objects(kObjectCount);
        const int32_t depths[] = {0, 10, 5, -5};
        for (int32_t o = 0; o < kObjectCount; ++o) {
            objects[size_t(o)].name = std::string("obj_") + ObjectName(o);
            objects[size_t(o)].depth = depths[o];
        }
        objects[kCtrl].persistent = true;
        for (const EventSpec& e : Events())
            if ((systemEvent || std::string(e.label) != "SystemEvent") &&
                (broadcastEvent || std::string(e.label) != "Broadcast") &&
                (audioEvents || (std::string(e.label) != "AudioRecording" && std::string(e.label) != "AudioPlayback" &&
                                 std::string(e.label) != "AudioGroupLoad")) &&
                (httpEvent || std::string(e.label) != "Http") &&
                (gestureEvent || std::string(e.label) != "GlobalTap"))
                objects[size_t(e.object)].events.push_back({e.type, e.number, CodeIndex(e.object, e.label)});
        if (adjustObjects) adjustObjects(objects);
        WriteObjt(w, objects, header.bytecodeVersion);
        std::vector<RoomDesc> rooms(2);
        rooms[0].name = "rm_first";
        rooms[0].instances = {RoomInstanceDesc{}, RoomInstanceDesc{}};
        rooms[0].instances[0].object = kCtrl;
        rooms[0].instances[0].id = kCtrlId;
        rooms[0].instances[1].object = kMover;
        rooms[0].instances[1].id = kFirstMoverId;
        if (!visibleViews.empty()) {
            rooms[0].flags = ROOM_FLAG_VIEWS_ENABLED;
            rooms[0].views.resize(8);
            for (int v : visibleViews) rooms[0].views[size_t(v)].visible = 1;
        }
        if (globalInitIsRoomCreationCode) rooms[0].creationCode = CodeIndex("ksl_GlobalInitCode");
        rooms[1].name = "rm_second";
        rooms[1].instances = {RoomInstanceDesc{}};
        rooms[1].instances[0].object = kMover;
        rooms[1].instances[0].id = kSecondMoverId;
        if (adjustRooms) adjustRooms(rooms);
        WriteRoom(w, rooms, header.bytecodeVersion);
        WriteCodeIndexList(w, "CLEN", {CodeIndex("ksl_GameEndCode")});
        if (globalInitRuns > 0)
            WriteCodeIndexList(w, "GLOB", std::vector<int32_t>(size_t(globalInitRuns), CodeIndex("ksl_GlobalInitCode")));
        if (extraChunks) extraChunks(w);
        const std::vector<uint8_t> bytes = w.Finish();
        const std::string path = dir + "/" + file;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), dir + "/Prismvale");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return Runner_Main(int(args.size()), argv.data());
    }

    // The log entries of one frame.
    std::vector<std::string> Frame(int frame) const
    {
        std::vector<std::string> out;
        const std::string prefix = std::to_string(frame) + ":";
        for (const std::string& entry : game->log)
            if (entry.compare(0, prefix.size(), prefix) == 0) out.push_back(entry.substr(prefix.size()));
        return out;
    }

    std::string dir;
    // How many times the data file's GLOB list names the global initialisation code.
    int globalInitRuns = 0;
    // The first room's creation code is the global initialisation code (it then logs
    // "<frame>:?:GlobalInit", as its self is not the global object).
    bool globalInitIsRoomCreationCode = false;
    // The header's game speed (the game-speed clock of games of the newer format).
    float gameSpeed = 60.0f;
    // ctrl has the Other 75 event (the system event).
    bool systemEvent = false;
    // ctrl has the Other 76 event (Broadcast Message).
    bool broadcastEvent = false;
    // Code added to the game's compiled code, set before SetUp (a derived fixture's
    // constructor).
    std::vector<ksl::CodeDef*> extraCode;
    // Variable names added to the game's compiled code, set before SetUp.
    std::vector<ksl::Var*> extraVariables;
    // ctrl has the Other 72, 73 and 74 events (audio group loads, recording and playback).
    bool audioEvents = false;
    // ctrl has the Other 62 event (HTTP).
    bool httpEvent = false;
    // ctrl gets the global tap Gesture event.
    bool gestureEvent = false;
    // The header's Steam application id (0: the game does without Steam).
    uint32_t steamAppId = 0;
    // Changes the header before it is written.
    std::function<void(datawriter::GameHeaderDesc&)> adjustHeader;
    // Changes the four objects before they are written (events of code the test adds, say).
    std::function<void(std::vector<datawriter::ObjectDesc>&)> adjustObjects;
    // Changes the two rooms before they are written.
    std::function<void(std::vector<datawriter::RoomDesc>&)> adjustRooms;
    // Writes further chunks after the game's own (time lines, sequences).
    std::function<void(datawriter::DataWriter&)> extraChunks;
    os::ManualClock clock{1000000};
    std::unique_ptr<InProcessRunner> runner;
    std::unique_ptr<Game> game;
    std::unique_ptr<Provider> provider;
};

// The game on the headless device, so that pixels can be read back.
class MainHeadlessGameTest : public MainGameTest {
protected:
    void SetUp() override
    {
        setenv("PRISMVALE_GFX_BACKEND", "headless", 1);
        MainGameTest::SetUp();
    }
    void TearDown() override
    {
        MainGameTest::TearDown();
        unsetenv("PRISMVALE_GFX_BACKEND");
    }
};

// The game on the null device, whose call log records what the frame sent.
class MainNullGameTest : public MainGameTest {
protected:
    void SetUp() override
    {
        setenv("PRISMVALE_GFX_BACKEND", "null", 1);
        MainGameTest::SetUp();
    }
    void TearDown() override
    {
        MainGameTest::TearDown();
        unsetenv("PRISMVALE_GFX_BACKEND");
    }
};

}  // namespace maingame
