// The signature of a profile save: sha1_string_utf8_hmac of a 20 KB save text through the
// script path against two native SHA-1 passes over the same bytes in the same run
// ("vs_native", our CPU time over the native one; goal: 3 or less), and verify_savefile of
// that save, which the statistics page runs for every profile.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/game/GameBench.h"
#include "runner/Support/Sha1.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(sha1_string_utf8_hmac)
KSL_DECLARE_SCRIPT(save_file_buffer)
KSL_DECLARE_SCRIPT(verify_savefile)

namespace {

constexpr size_t kSaveBytes = 20 * 1024;
constexpr char kKey[] = "Bench0Key1For2The3Save4Signature";

// A profile's data as json_encode writes it: statistics per mode and high-score lists, grown
// to 20 KB.
std::string SaveText()
{
    static const char* const kModes[] = {"marathon", "endless", "intense", "relaxed", "rush", "impossible"};
    static const char* const kStats[] = {"time_played", "games_played", "drops", "cleared", "scored", "completed",
                                         "fastest", "longest"};
    std::string json = "{ \"v\": 1.0, \"high_scores\": { ";
    for (const char* mode : kModes) {
        json += std::string("\"") + mode + "\": [ ";
        for (int i = 0; i < 10; ++i) json += std::to_string(98765 - i * 1111) + ".0" + (i < 9 ? ", " : " ], ");
    }
    json += "\"\": [ ] }";
    for (int round = 0; json.size() < kSaveBytes; ++round)
        for (const char* stat : kStats)
            for (const char* mode : kModes)
                json += ", \"" + std::string(stat) + "_" + mode + "_" + std::to_string(round) +
                        "\": " + std::to_string(123456 + round * 7) + ".0";
    return json + " }";
}

using gamebench::Arguments;

std::string NativeDigest(const std::string& bytes)
{
    Sha1Context context;
    Sha1_Init(&context);
    Sha1_Update(&context, bytes.data(), bytes.size());
    Sha1_Final(&context);
    char text[41];
    Sha1_DigestText(&context, text);
    return text;
}

void BM_SaveSignature(benchmark::State& state)
{
    gamebench::LoadedGame game;
    const std::string text = SaveText();
    Arguments args({Value(kKey), Value(text)});
    Value result;
    const double scriptStart = ThreadSeconds();
    for (auto _ : state) result = args.Call(ksl_Script_sha1_string_utf8_hmac);
    const double scriptSeconds = ThreadSeconds() - scriptStart;
    if (result.str().size() != 40) {
        state.SkipWithError(("unexpected signature " + result.str()).c_str());
        return;
    }
    const double nativeStart = ThreadSeconds();
    for (int64_t i = 0; i < state.iterations(); ++i) {
        benchmark::DoNotOptimize(NativeDigest(text));
        benchmark::DoNotOptimize(NativeDigest(text));
    }
    const double nativeSeconds = ThreadSeconds() - nativeStart;
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
    state.counters["native_us"] = nativeSeconds * 1e6 / double(state.iterations());
    state.counters["vs_native"] = scriptSeconds / nativeSeconds;
}
BENCHMARK(BM_SaveSignature);

void BM_VerifySavefile(benchmark::State& state)
{
    const gamebench::SaveArea area;
    gamebench::LoadedGame game;
    const std::string text = SaveText();
    const std::string signature = Arguments({Value(kKey), Value(text)}).Call(ksl_Script_sha1_string_utf8_hmac).str();
    ksl::MemberRef(g_GlobalObject, Variable_GetSlotForName("SaveSigningKey")) = Value(kKey);
    mkdir((area.dir + "/profiles").c_str(), 0700);
    Arguments({Value(area.dir + "/profiles/bench.sav"), Value(text + "#" + signature + "#")}).Call(ksl_Script_save_file_buffer);
    Arguments args({Value("Bench")});
    // The caller owns the map answered, as the statistics page does.
    const BuiltinRoutine destroy = gamebench::BuiltinNamed("ds_map_destroy");
    for (auto _ : state) {
        Value data = args.Call(ksl_Script_verify_savefile);
        if (data.isUndefined()) {
            state.SkipWithError("the save did not verify");
            return;
        }
        Value none;
        destroy(&none.v, nullptr, nullptr, 1, &data.v);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_VerifySavefile);

}  // namespace
