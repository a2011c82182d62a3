// Downloading 64 MB from the local Python peer: http_get through its worker, the pump and the
// result event's text, beside the curl command line fetching the same URL, in the same run.
// Our goal: at most 1.5 times curl's time (the "ratio" counter).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "bench/BenchLoad.h"
#include "runner/Code/RefString.h"
#include "runner/Function/Function_File.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Networking/LoadSave_Http.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/IO/HttpPeer.h"

namespace {

constexpr int64_t kBytes = 64 << 20;

httptest::Peer& SharedPeer()
{
    static std::unique_ptr<httptest::Peer> peer = std::make_unique<httptest::Peer>("/tmp");
    return *peer;
}

std::string BodyUrl() { return SharedPeer().Url("/bytes/" + std::to_string(kBytes)); }

size_t g_resultBytes = 0;

void TakeResult(int32_t)
{
    ScopedLock hold(DsMutex());
    CDS_Map* map = g_DsMaps.Get(async_load);
    if (!map) return;
    for (RValue* key = map->FindFirst(); key; key = map->FindNext(key))
        if (std::string(RValue_GetStringOrEmpty(key)) == "result") {
            const RValue& text = map->Find(key)->value;
            // The record knows its length: counting 64 MB again would time this hook.
            g_resultBytes = RValue_GetKind(&text) == KIND_STRING && text.pString ? size_t(text.pString->length) : 0;
        }
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One download through http_get, until its result event has run.
bool DownloadThroughHttpGet(const std::string& url)
{
    g_resultBytes = 0;
    RValue result = RValue_Undefined();
    RValue arg;
    RValue_InitString(&arg, url.c_str());
    int32_t index = -1;
    if (Function_FindByName("http_get", &index)) Function_Entries()[index].routine(&result, nullptr, nullptr, 1, &arg);
    const int32_t id = int32_t(RValue_ToReal(&result));
    RValue_Free(&arg);
    while (Async_FindRequest(id)) {
        Async_ProcessQueue();
        usleep(2000);
    }
    return g_resultBytes == size_t(kBytes);
}

// Into a file, or into /dev/null: http_get keeps the body, and on a machine where fresh pages
// are dear that is most of the work.
bool DownloadThroughCurl(std::string url, std::string into)
{
    char* argv[] = {const_cast<char*>("curl"), const_cast<char*>("-s"), const_cast<char*>("-o"), into.data(),
                    url.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    return posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) >= 0 &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The three alternate within each iteration, so all see the same load. The iteration time is
// ours; "curl_ms" is the command line's into a file and "ratio" ours over that;
// "curl_null_ms" is its time into /dev/null.
void BM_HttpGet64MBBesideCurl(benchmark::State& state)
{
    char file[] = "/tmp/prismvale_http_bench_XXXXXX";
    const int fd = mkstemp(file);
    if (fd >= 0) close(fd);
    if (SharedPeer().Port() <= 0) {
        state.SkipWithError("the Python peer did not start");
        return;
    }
    Function_Clear();
    InitFileFunctions();
    Async_SetDeliveryHook(TakeResult);
    const std::string url = BodyUrl();
    // The peer makes its body once.
    DownloadThroughCurl(url, "/dev/null");
    double ours = 0, curl = 0, curlNull = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!DownloadThroughHttpGet(url)) {
            state.SkipWithError("the body did not arrive whole");
            break;
        }
        const double mine = Seconds(start);
        state.SetIterationTime(mine);
        ours += mine;
        start = std::chrono::steady_clock::now();
        if (!DownloadThroughCurl(url, file)) {
            state.SkipWithError("curl did not run");
            break;
        }
        curl += Seconds(start);
        start = std::chrono::steady_clock::now();
        DownloadThroughCurl(url, "/dev/null");
        curlNull += Seconds(start);
        unlink(file);
    }
    Async_SetDeliveryHook(nullptr);
    Function_Clear();
    state.SetBytesProcessed(state.iterations() * kBytes);
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["curl_ms"] = curl / n * 1000;
    state.counters["curl_null_ms"] = curlNull / n * 1000;
    state.counters["ratio"] = curl > 0 ? ours / curl : 0;
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_HttpGet64MBBesideCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

}  // namespace
