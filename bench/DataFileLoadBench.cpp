// Load time of a writer-built data file with 1000 objects of two events each, 1000 scripts, the
// code entries of both and 100 rooms (10 instances, 4 tiles and 2 views each, every room with
// creation code), for the bytecode layouts before and from version 15; and load and free times
// as the objects grow tenfold, which should grow tenfold too; each load with and without the
// bytecode check; the time per room as the rooms (and their cameras) grow eightfold; and a load of
// rooms holding 100 000 instances with and without their cameras.
#include <chrono>
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "bench/BenchLoad.h"
#include "bench/ThreadClock.h"
#include "runner/Code/Code_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Variable/Variable_Names.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/RoomWriter.h"

namespace {

using namespace datawriter;

constexpr int kObjects = 1000;
constexpr int kScripts = 1000;
constexpr int kVariables = 100;
constexpr int kRooms = 100;

struct NullConsole final : tagIConsole {
    void Output(const char*, ...) override {}
};

// Silences the loader's logs while it lives and leaves the globals a load changes as a fresh
// program has them.
class QuietLoads {
public:
    QuietLoads() : m_release(g_ReleaseLog), m_debug(g_DebugLog)
    {
        g_ReleaseLog = &m_quiet;
        g_DebugLog = &m_quiet;
    }
    ~QuietLoads()
    {
        Variable_MakeNameTables();
        g_VariableLegacyNames = false;
        Console_SetNewFormatGame(false);
        g_ReleaseLog = m_release;
        g_DebugLog = m_debug;
    }
    QuietLoads(const QuietLoads&) = delete;
    QuietLoads& operator=(const QuietLoads&) = delete;

private:
    NullConsole m_quiet;
    tagIConsole* m_release;
    tagIConsole* m_debug;
};

// Each entry reads two variables and calls one script with the second: 7 words, 3
// reference-chain links. The words of conv and call differ before version 15 (the loader
// rewrites those).
// Without layers (a format-1 game) the rooms make no cameras for their views.
std::vector<uint8_t> BuildFile(int32_t version, int objectCount = kObjects, int roomCount = kRooms, bool layers = true)
{
    const bool old = version < 15;
    const uint32_t kPushVariable = 0xC0050000u;
    const uint32_t kConvert = old ? 0x03550000u : 0x07550000u;
    const uint32_t kCall = old ? 0xDA020001u : 0xD9020001u;
    CodeChunksDesc code;
    code.globalCount = 0;
    code.instanceCount = kVariables;
    code.maxLocals = 2;
    code.variables.resize(kVariables);
    for (int v = 0; v < kVariables; ++v) code.variables[size_t(v)].name = "var_" + std::to_string(v);
    code.functions.resize(kScripts);
    for (int s = 0; s < kScripts; ++s) code.functions[size_t(s)].name = "scr_" + std::to_string(s);
    auto addEntry = [&](const std::string& name) {
        const uint32_t index = uint32_t(code.code.size());
        code.code.push_back({name, {kPushVariable, 0xA0000000u, kConvert, kPushVariable, 0xA0000000u, kCall, 0}, 1, 0});
        code.variables[index % kVariables].refs.push_back({index, 0});
        code.variables[(index * 7 + 3) % kVariables].refs.push_back({index, 3});
        code.functions[index % kScripts].refs.push_back({index, 5});
        return int32_t(index);
    };

    std::vector<ObjectDesc> objects(static_cast<size_t>(objectCount));
    for (int i = 0; i < objectCount; ++i) {
        ObjectDesc& o = objects[size_t(i)];
        o.name = "obj_" + std::to_string(i);
        o.parent = i > 0 ? (i - 1) / 2 : -1;
        o.events.push_back({0, 0, addEntry("gml_Object_" + o.name + "_Create_0")});
        o.events.push_back({3, 0, addEntry("gml_Object_" + o.name + "_Step_0")});
    }
    std::vector<ScriptDesc> scripts(kScripts);
    for (int s = 0; s < kScripts; ++s) {
        scripts[size_t(s)].name = "scr_" + std::to_string(s);
        scripts[size_t(s)].codeIndex = uint32_t(addEntry("gml_Script_scr_" + std::to_string(s)));
    }

    std::vector<RoomDesc> rooms(static_cast<size_t>(roomCount));
    for (int r = 0; r < roomCount; ++r) {
        RoomDesc& room = rooms[size_t(r)];
        room.name = "rm_" + std::to_string(r);
        room.creationCode = addEntry("gml_Room_" + room.name + "_Create");
        room.views.resize(2);
        for (int i = 0; i < 10; ++i) {
            RoomInstanceDesc instance;
            instance.x = 32 * i;
            instance.y = 16 * r;
            instance.object = (r * 10 + i) % objectCount;
            instance.id = 100001 + r * 10 + i;
            room.instances.push_back(instance);
        }
        for (int t = 0; t < 4; ++t) {
            RoomTileDesc tile;
            tile.x = 16 * t;
            tile.id = 10000001 + r * 4 + t;
            room.tiles.push_back(tile);
        }
    }

    DataWriter w;
    GameHeaderDesc header;
    header.bytecodeVersion = uint8_t(version);
    header.major = layers ? 2 : 1;
    for (int r = 0; r < roomCount; ++r) header.roomOrder.push_back(r);
    WriteGen8(w, header);
    WriteObjt(w, objects, version);
    WriteScpt(w, scripts);
    WriteCodeIndexList(w, "GLOB", {0});
    WriteCodeIndexList(w, "CLEN", {1});
    WriteRoom(w, rooms, version);
    WriteCodeChunks(w, code, version);
    return w.Finish();
}

// Argument 1: whether the load checks the bytecode (its cost is the difference).
void BM_DataFileLoad(benchmark::State& state)
{
    const int32_t version = int32_t(state.range(0));
    const std::vector<uint8_t> file = BuildFile(version);
    QuietLoads quiet;
    Code_SetBytecodeCheck(state.range(1) != 0);
    bool ok = true;
    for (auto _ : state) {
        ok = LoadGame_FromMemory(file.data(), file.size()) && ok;
        state.PauseTiming();
        RunnerFreeGame();
        state.ResumeTiming();
    }
    Code_SetBytecodeCheck(true);
    if (!ok) state.SkipWithError("the data file did not load");
    state.counters["file_KiB"] = double(file.size()) / 1024.0;
    state.counters["rooms"] = kRooms;
}
BENCHMARK(BM_DataFileLoad)
    ->ArgsProduct({{14, 17}, {0, 1}})
    ->ArgNames({"version", "checked"})
    ->Unit(benchmark::kMillisecond);

// One load and one free per iteration, each timed; their per-object cost should stay flat.
void BM_DataFileLoadAndFree(benchmark::State& state)
{
    const int objects = int(state.range(0));
    const std::vector<uint8_t> file = BuildFile(17, objects);
    QuietLoads quiet;
    // The first load after building the file pays for the heap the writer left behind and for
    // first touches of fresh pages; a game loads once, into a fresh process, so that is not
    // what grows with the game.
    bool ok = LoadGame_FromMemory(file.data(), file.size());
    RunnerFreeGame();
    double loadSeconds = 0, freeSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        ok = LoadGame_FromMemory(file.data(), file.size()) && ok;
        const auto loaded = Clock::now();
        RunnerFreeGame();
        const auto freed = Clock::now();
        loadSeconds += std::chrono::duration<double>(loaded - start).count();
        freeSeconds += std::chrono::duration<double>(freed - loaded).count();
    }
    if (!ok) state.SkipWithError("the data file did not load");
    const double runs = double(state.iterations());
    state.counters["load_ms"] = loadSeconds * 1e3 / runs;
    state.counters["free_ms"] = freeSeconds * 1e3 / runs;
    state.counters["free_us_per_object"] = freeSeconds * 1e6 / runs / objects;
    state.counters["load_us_per_object"] = loadSeconds * 1e6 / runs / objects;
}
BENCHMARK(BM_DataFileLoadAndFree)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

// Load time per room as the rooms grow eightfold, each with a camera for each of its eight views:
// both files load in every iteration (CPU time of this thread), and "vs_small" is the large
// file's time per room over the small one's, 1 when a room costs the same however many came
// before it.
void BM_RoomLoadPerRoom(benchmark::State& state)
{
    constexpr int kSmall = 1000, kLarge = 8000;
    const std::vector<uint8_t> small = BuildFile(17, kObjects, kSmall), large = BuildFile(17, kObjects, kLarge);
    QuietLoads quiet;
    bool ok = LoadGame_FromMemory(small.data(), small.size());
    RunnerFreeGame();
    double smallSeconds = 0, largeSeconds = 0;
    for (auto _ : state) {
        double start = ThreadSeconds();
        ok = LoadGame_FromMemory(small.data(), small.size()) && ok;
        smallSeconds += ThreadSeconds() - start;
        RunnerFreeGame();
        start = ThreadSeconds();
        ok = LoadGame_FromMemory(large.data(), large.size()) && ok;
        largeSeconds += ThreadSeconds() - start;
        RunnerFreeGame();
    }
    if (!ok) state.SkipWithError("the data file did not load");
    const double runs = double(state.iterations());
    state.counters["small_us_per_room"] = smallSeconds * 1e6 / runs / kSmall;
    state.counters["large_us_per_room"] = largeSeconds * 1e6 / runs / kLarge;
    state.counters["vs_small"] = (largeSeconds / kLarge) / (smallSeconds / kSmall);
    state.counters["load_average"] = LoadAverage();
}
BENCHMARK(BM_RoomLoadPerRoom)->Iterations(3)->Unit(benchmark::kMillisecond);

// 10 000 rooms of 10 instances, each room with a camera for each of its eight views (80 000
// cameras), beside the same rooms in a game without layers, which makes none. Both files load in
// every iteration, in turn first (CPU time of this thread); medians. "vs_without_cameras" is 1
// when the cameras cost nothing beside the rest of the load.
void BM_RoomLoadCameras(benchmark::State& state)
{
    constexpr int kRoomCount = 10000;
    const std::vector<uint8_t> with = BuildFile(17, kObjects, kRoomCount, true),
                               without = BuildFile(17, kObjects, kRoomCount, false);
    QuietLoads quiet;
    bool ok = LoadGame_FromMemory(with.data(), with.size());
    RunnerFreeGame();
    std::vector<double> withMs, withoutMs;
    auto timeLoad = [&ok](const std::vector<uint8_t>& file, std::vector<double>& into) {
        const double start = ThreadSeconds();
        ok = LoadGame_FromMemory(file.data(), file.size()) && ok;
        into.push_back((ThreadSeconds() - start) * 1e3);
        RunnerFreeGame();
    };
    for (auto _ : state) {
        const bool withFirst = withMs.size() % 2 == 0;
        timeLoad(withFirst ? with : without, withFirst ? withMs : withoutMs);
        timeLoad(withFirst ? without : with, withFirst ? withoutMs : withMs);
    }
    if (!ok) {
        state.SkipWithError("the data file did not load");
        return;
    }
    state.counters["with_cameras_ms"] = Median(withMs);
    state.counters["without_cameras_ms"] = Median(withoutMs);
    state.counters["vs_without_cameras"] = Median(withMs) / Median(withoutMs);
    state.counters["load_average"] = LoadAverage();
}
BENCHMARK(BM_RoomLoadCameras)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
