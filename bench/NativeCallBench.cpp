// A defined native function of two reals called through DLL_Call, beside the same export
// called directly through a function pointer: the difference is what the call path costs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/os/SharedLibrary.h"
#include "runner/Code/RValue.h"
#include "runner/Extension/Extension_DLL.h"
#include "runner/Support/LoadSave.h"
#include "bench/BuiltPaths.h"

namespace {

// The test extension and its dependency copied into a program folder of their own.
struct NativeFixture {
    // Builds the folder first, then points the game file into it, and only then defines the
    // function by the library's bare name. The data.win path just names the folder; no such file
    // is created.
    NativeFixture()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/prismvale_bench_ext_XXXXXX";
        dir = mkdtemp(pattern);
        for (const char* name : {"libprismvale_test_ext.so", "libprismvale_test_extdep.so"})
            std::filesystem::copy_file(std::filesystem::path(PRISMVALE_TEST_EXTENSION_DIR) / name,
                                       std::filesystem::path(dir) / name);
        Runner_SetGameFile((dir + "/data.win").c_str());
        const bool reals[2] = {false, false};
        index = DLL_Define("libprismvale_test_ext.so", "add2", 0, 2, reals, false);
        // A second handle, opened by full path and apart from the one DLL_Define works with, gives
        // the raw pointer for the direct call.
        module = os::OpenSharedLibrary((dir + "/libprismvale_test_ext.so").c_str(), nullptr);
        direct = reinterpret_cast<double (*)(double, double)>(os::FindSharedLibrarySymbol(module, "add2"));
    }
    // Both users of the library let go of it before its folder is deleted, and the game file is
    // unset so that it no longer points there.
    ~NativeFixture()
    {
        os::CloseSharedLibrary(module);
        DLL_Reset();
        Runner_SetGameFile(nullptr);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    // Negative when the definition failed; BM_DllCallTwoReals then skips with an error.
    int32_t index = -1;
    void* module = nullptr;
    double (*direct)(double, double) = nullptr;
};

void BM_DllCallTwoReals(benchmark::State& state)
{
    NativeFixture f;
    if (f.index < 0) {
        state.SkipWithError("add2 not defined");
        return;
    }
    RValue args[2] = {RValue_Real(1.5), RValue_Real(2.25)};
    RValue result = RValue_Real(0);
    for (auto _ : state) {
        DLL_Call(nullptr, nullptr, f.index, 2, args, &result);
        benchmark::DoNotOptimize(result.val);
    }
}
BENCHMARK(BM_DllCallTwoReals);

void BM_DirectCallTwoReals(benchmark::State& state)
{
    NativeFixture f;
    // Volatile makes each pass load the pointer again, so the compiler cannot assume its target
    // and must make a real indirect call.
    double (*volatile call)(double, double) = f.direct;
    double a = 1.5, b = 2.25;
    for (auto _ : state) {
        // Hides the constant values from the optimiser, so the arguments are set up on each pass.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        double r = call(a, b);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DirectCallTwoReals);

}  // namespace
