// json_parse and json_stringify over a 5 MB document, and Python's json module on the same
// document in the same run (spawned python3; its figures are reported as counters). Both sides
// are measured in CPU time, which a loaded machine tilts less than wall time, after one untimed
// run; stringify figures count the bytes each side writes. Last, json_parse and json_decode
// inside a game of their own, in a fresh process, beside Python.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchLoad.h"
#include "bench/ChildGame.h"
#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Support/Json_Codec.h"

namespace {

const std::string& Document()
{
    static const std::string doc = [] {
        std::string s = "{ \"rooms\": [";
        for (int i = 0; s.size() < 5 * 1000 * 1000; ++i) {
            if (i) s += ", ";
            s += "{ \"id\": " + std::to_string(i) + ", \"name\": \"room_" + std::to_string(i) +
                 "\", \"x\": " + std::to_string(i * 0.37) + ", \"solved\": " + (i % 3 ? "true" : "false") +
                 ", \"tiles\": [1, 2, 3, 4, 5, 6, 7, 8], \"note\": \"a line with \\\"quotes\\\" and \\n\" }";
        }
        return s + "] }";
    }();
    return doc;
}

// The collector is not running here: objects made since the snapshot are deleted directly.
void DeleteObjectsSince(const std::vector<QBObjectBase*>& before)
{
    std::vector<QBObjectBase*> arrays, others;
    for (uint32_t s = 0; s < g_ObjectTable.capacity; ++s) {
        QBObjectBase* o = g_ObjectTable.slots[s];
        if (!o || (s < before.size() && before[s] == o)) continue;
        if (o->kind == OBJECT_KIND_ARRAY) {
            auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
            for (int32_t i = 0; i < a->length; ++i)
                if (RValue_GetKind(&a->items[i]) == KIND_ARRAY) a->items[i] = RValue_Undefined();
        }
        (o->kind == OBJECT_KIND_ARRAY ? arrays : others).push_back(o);
    }
    for (QBObjectBase* o : arrays) ObjectTable_FreeSlot(o);
    for (QBObjectBase* o : others) ObjectTable_FreeSlot(o);
    for (QBObjectBase* o : others) delete o;
    for (QBObjectBase* o : arrays) delete o;
}

void BM_JsonParse(benchmark::State& state)
{
    const std::string& doc = Document();
    // One untimed run first, as for Python: the first touch of fresh heap pages is not the
    // parser's cost.
    {
        std::vector<QBObjectBase*> before(g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity);
        RValue value = RValue_Undefined();
        JSON_ParseValue(doc.c_str(), &value);
        RValue_Free(&value);
        DeleteObjectsSince(before);
    }
    for (auto _ : state) {
        std::vector<QBObjectBase*> before(g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity);
        RValue value = RValue_Undefined();
        JSON_ParseValue(doc.c_str(), &value);
        state.PauseTiming();
        RValue_Free(&value);
        DeleteObjectsSince(before);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);

void BM_JsonStringify(benchmark::State& state)
{
    const std::string& doc = Document();
    std::vector<QBObjectBase*> before(g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity);
    RValue value = RValue_Undefined();
    JSON_ParseValue(doc.c_str(), &value);
    RValue text = RValue_Undefined();
    size_t bytes = 0;
    for (auto _ : state) {
        JSON_StringifyValue(&value, &text);
        bytes += static_cast<size_t>(text.pString->length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    RValue_Free(&text);
    RValue_Free(&value);
    DeleteObjectsSince(before);
}
BENCHMARK(BM_JsonStringify)->Unit(benchmark::kMillisecond);

// Python's json.loads and json.dumps on the same document: MB/s as counters.
void BM_PythonJsonReference(benchmark::State& state)
{
    char path[] = "/tmp/json_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    std::ofstream(path, std::ios::binary) << Document();
    const char* script =
        "import json,sys,time\n"
        "d=open(sys.argv[1],'rb').read().decode()\n"
        "n=5\n"
        "v=json.loads(d)\n"
        "json.dumps(v)\n"
        "t=time.process_time()\n"
        "for _ in range(n): v=json.loads(d)\n"
        "p=time.process_time()-t\n"
        "t=time.process_time()\n"
        "for _ in range(n): s=json.dumps(v)\n"
        "q=time.process_time()-t\n"
        "mb=len(d)/1e6\n"
        "print(mb*n/p, mb*n/q)\n";
    char outPath[] = "/tmp/json_bench_out_XXXXXX";
    int outFd = mkstemp(outPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(script), path, nullptr};
    double loads = 0, dumps = 0;
    for (auto _ : state) {
        pid_t pid;
        int status = 0;
        if (posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) < 0 ||
            status != 0) {
            state.SkipWithError("python3 did not run");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    std::ifstream(outPath) >> loads >> dumps;
    state.counters["python_loads_MB/s"] = loads;
    state.counters["python_dumps_MB/s"] = dumps;
    unlink(path);
    unlink(outPath);
}
BENCHMARK(BM_PythonJsonReference)->Iterations(1)->Unit(benchmark::kMillisecond);

// The interpreter python3 names: a launcher script found first on the path would add its own
// start-up, several times the decode and never the same twice, to every run. Empty when
// python3 does not run.
std::string PythonInterpreter()
{
    char path[] = "/tmp/json_bench_python_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    close(fd);
    const std::string script = "import sys\nopen(sys.argv[1], 'w').write(sys.executable)";
    std::string interpreter;
    if (childgame::Run("python3", {"-c", script, path}).ok) std::getline(std::ifstream(path), interpreter);
    unlink(path);
    return interpreter;
}

// json_parse and json_decode of the document inside a game, as a player's game meets them: a
// game built by the data tool reads the file into a string in its creation event and decodes
// it, in a fresh process of the shipped program ("-headless"). Its cost is the child's CPU time
// less that of the same game without the decode; Python's json.loads is measured the same way
// (the interpreter, without its site hooks, reading the file with and without json.loads).
// An iteration runs the five children back to back, the game's and Python's turns taking the
// lead in turn, and the ratios are each iteration's own: a stretch in which the loaded machine
// runs slower tilts both sides of a ratio alike. Medians; "vs_python" below 1 is faster.
void BM_JsonInGame(benchmark::State& state)
{
    if (!childgame::Built()) {
        state.SkipWithError("build the Prismvale and prismvale-datatool targets first");
        return;
    }
    // Each child decodes the document this many times, keeping every value (fresh memory for
    // each): the decodes then outweigh the noise of the start-up that is taken away.
    constexpr int kDecodes = 3;
    const std::string python = PythonInterpreter();
    if (python.empty()) {
        state.SkipWithError("python3 did not run");
        return;
    }
    childgame::Folder folder;
    std::ofstream(folder.Path() + "/doc.json", std::ios::binary) << Document();
    auto project = [](const std::string& decode) {
        std::string code = R"("push.s \"doc.json\"", "conv.s.v", "call.i buffer_load, 1", "pop.v.v self.buf",
            "pushi.e 11", "conv.i.v", "push.v self.buf", "call.i buffer_read, 2", "pop.v.v self.doc",)";
        if (!decode.empty())
            for (int k = 0; k < kDecodes; ++k)
                code += R"("push.v self.doc", "call.i )" + decode + R"(, 1", "pop.v.v self.value_)" +
                        std::to_string(k) + R"(",)";
        return R"({"header": {"project_name": "Json", "major": 2},
            "objects": [{"name": "obj_json", "events": [{"type": "Create", "code": [)" + code + R"( "exit.i"]}]}],
            "rooms": [{"name": "rm_only", "instances": [{"object": "obj_json"}]}]})";
    };
    const std::string bare = childgame::Build(folder, "bare", project("")),
                      parse = childgame::Build(folder, "parse", project("json_parse")),
                      decode = childgame::Build(folder, "decode", project("json_decode"));
    if (bare.empty() || parse.empty() || decode.empty()) {
        state.SkipWithError("the data tool did not build the games");
        return;
    }
    const std::string doc = folder.Path() + "/doc.json";
    const std::string read = "import json,sys\nd=open(sys.argv[1],'rb').read().decode()";
    const std::string loads = read + "\nv=[json.loads(d) for _ in range(" + std::to_string(kDecodes) + ")]";
    const auto env = childgame::HeadlessEnvironment(folder);
    std::vector<double> parseMs, decodeMs, pythonMs, parseRatio, decodeRatio;
    for (auto _ : state) {
        childgame::Usage b, p, d, pb, pp;
        auto game = [&] {
            b = childgame::Run(childgame::Program(), {"-game", bare, "-headless"}, env);
            p = childgame::Run(childgame::Program(), {"-game", parse, "-headless"}, env);
            d = childgame::Run(childgame::Program(), {"-game", decode, "-headless"}, env);
        };
        auto peer = [&] {
            pb = childgame::Run(python, {"-S", "-c", read, doc});
            pp = childgame::Run(python, {"-S", "-c", loads, doc});
        };
        if (parseMs.size() % 2 == 0) {
            game();
            peer();
        } else {
            peer();
            game();
        }
        if (!b.ok || !p.ok || !d.ok || !pb.ok || !pp.ok) {
            state.SkipWithError("a game or python3 failed");
            return;
        }
        parseMs.push_back((p.cpuSeconds - b.cpuSeconds) * 1e3 / kDecodes);
        decodeMs.push_back((d.cpuSeconds - b.cpuSeconds) * 1e3 / kDecodes);
        pythonMs.push_back((pp.cpuSeconds - pb.cpuSeconds) * 1e3 / kDecodes);
        parseRatio.push_back(parseMs.back() / pythonMs.back());
        decodeRatio.push_back(decodeMs.back() / pythonMs.back());
        state.counters["game_MiB"] = p.maxResidentMiB;
        state.counters["python_MiB"] = pp.maxResidentMiB;
    }
    state.counters["parse_cpu_ms"] = Median(parseMs);
    state.counters["decode_cpu_ms"] = Median(decodeMs);
    state.counters["python_cpu_ms"] = Median(pythonMs);
    state.counters["parse_vs_python"] = Median(parseRatio);
    state.counters["decode_vs_python"] = Median(decodeRatio);
    state.counters["load_average"] = LoadAverage();
}
BENCHMARK(BM_JsonInGame)->Iterations(11)->Unit(benchmark::kMillisecond);

}  // namespace
