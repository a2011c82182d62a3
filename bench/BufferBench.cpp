// Buffer throughput: typed writes and reads (u8, u32, f64, string) in bytes per second, byte-at-
// a-time raw writes into a grow buffer, and MD5 and SHA-1 over one 64 MB input against the
// md5sum and sha1sum commands run on the same bytes (their time includes starting the process
// and reading the file from the page cache).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runner/Support/Support_Buffer.h"
#include "runner/Support/Md5.h"
#include "runner/Support/Sha1.h"

namespace {
// Values per pass, 65536; the buffer sizes and the byte counts reported are multiples of it.
constexpr int64_t kValues = 1 << 16;
constexpr size_t kDigestBytes = size_t(64) << 20;

struct Typed {
    int32_t type;
    int32_t bytes;  // per value, terminator included
};

// Pairs the benchmark's argument with the size its values take in the buffer. Strings fall to the
// default case: "hello world!" is 12 characters and a terminator, so 13 bytes. The text in
// ValueFor and this 13 have to change together, since the fixed buffers are sized from it.
Typed TypedArg(const benchmark::State& state)
{
    switch (state.range(0)) {
    case BUFFER_U8: return {BUFFER_U8, 1};
    case BUFFER_U32: return {BUFFER_U32, 4};
    case BUFFER_F64: return {BUFFER_F64, 8};
    default: return {BUFFER_STRING, 13};
    }
}

// The caller frees the result with RValue_Free, as it may hold a string. 200 is used for both
// integer types because it still fits in one unsigned byte.
RValue ValueFor(int32_t type)
{
    RValue v;
    if (type == BUFFER_STRING) RValue_InitString(&v, "hello world!");
    else v = RValue_Real(type == BUFFER_F64 ? 1.25 : 200);
    return v;
}

void BM_BufferWrite(benchmark::State& state)
{
    const Typed t = TypedArg(state);
    // Room for exactly one pass and no more: 65536 f64 values take 524288 bytes.
    Buffer_Standard b(static_cast<int32_t>(kValues * t.bytes), BUFFER_FIXED, 1);
    RValue v = ValueFor(t.type);
    for (auto _ : state) {
        // Each pass goes back to the start, because the previous one has filled the fixed block to
        // its end.
        b.Seek(0, 0);
        for (int64_t i = 0; i < kValues; ++i) b.WriteValue(t.type, &v);
        benchmark::DoNotOptimize(b.Data());
    }
    RValue_Free(&v);
    state.SetBytesProcessed(state.iterations() * kValues * t.bytes);
}
BENCHMARK(BM_BufferWrite)->Arg(BUFFER_U8)->Arg(BUFFER_U32)->Arg(BUFFER_F64)->Arg(BUFFER_STRING);

void BM_BufferRead(benchmark::State& state)
{
    const Typed t = TypedArg(state);
    Buffer_Standard b(static_cast<int32_t>(kValues * t.bytes), BUFFER_FIXED, 1);
    RValue v = ValueFor(t.type);
    // Filled once, outside the timed loop, so that every pass reads back values of the type it
    // asks for.
    for (int64_t i = 0; i < kValues; ++i) b.WriteValue(t.type, &v);
    RValue_Free(&v);
    // One result slot serves all the reads and is freed once, after the loop.
    RValue out = RValue_Undefined();
    for (auto _ : state) {
        b.Seek(0, 0);
        for (int64_t i = 0; i < kValues; ++i) b.ReadValue(t.type, &out);
        benchmark::DoNotOptimize(out);
    }
    RValue_Free(&out);
    state.SetBytesProcessed(state.iterations() * kValues * t.bytes);
}
BENCHMARK(BM_BufferRead)->Arg(BUFFER_U8)->Arg(BUFFER_U32)->Arg(BUFFER_F64)->Arg(BUFFER_STRING);

// Typed writes into a grow buffer that starts empty: the doubling is part of the cost.
void BM_BufferWriteGrowU8(benchmark::State& state)
{
    RValue v = RValue_Real(7);
    for (auto _ : state) {
        // A new buffer for each iteration, or only the first one would pay for the growth. The
        // 65536 * 16 writes below bring it to 1 MiB.
        Buffer_Standard b(0, BUFFER_GROW, 1);
        for (int64_t i = 0; i < kValues * 16; ++i) b.WriteValue(BUFFER_U8, &v);
        benchmark::DoNotOptimize(b.Data());
    }
    state.SetBytesProcessed(state.iterations() * kValues * 16);
}
BENCHMARK(BM_BufferWriteGrowU8);

// Raw one-byte writes, as file handles make them: linear only while the block grows by doubling.
void BM_BufferRawWriteGrowByte(benchmark::State& state)
{
    const int64_t n = state.range(0);
    for (auto _ : state) {
        Buffer_Standard b(0, BUFFER_GROW, 1);
        for (int64_t i = 0; i < n; ++i) {
            const uint8_t byte = static_cast<uint8_t>(i);
            b.Write(&byte, 1, 1);
        }
        benchmark::DoNotOptimize(b.Data());
    }
    state.SetBytesProcessed(state.iterations() * n);
}
// 64 KiB, 1 MiB and 8 MiB: with doubling, the bytes per second stay roughly level across the
// sizes, while growth by a fixed step would make them fall as the size rises.
BENCHMARK(BM_BufferRawWriteGrowByte)->Arg(1 << 16)->Arg(1 << 20)->Arg(1 << 23);

// Built on first use and shared by the digest benchmarks and the file for the commands, so all of
// them hash the same bytes. The fixed seed gives the same input in every run.
const std::vector<uint8_t>& DigestInput()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out(kDigestBytes);
        std::mt19937_64 random(42);
        // Eight bytes are copied at a time, so kDigestBytes must stay a multiple of 8 or the last
        // copy would run past the end. 64 MiB takes 8388608 draws.
        for (size_t i = 0; i < out.size(); i += 8) {
            const uint64_t r = random();
            std::memcpy(&out[i], &r, 8);
        }
        return out;
    }();
    return bytes;
}

// The input as a file for the commands, written once.
const std::string& DigestInputFile()
{
    static const std::string path = [] {
        char name[] = "/tmp/prismvale_bench_XXXXXX";
        const int fd = mkstemp(name);
        // An empty path stands for failure; BM_Command tests for it and skips.
        if (fd < 0) return std::string();
        const std::vector<uint8_t>& bytes = DigestInput();
        size_t done = 0;
        while (done < bytes.size()) {
            // write may take fewer bytes than it is given, so each turn goes on from what is
            // already done.
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        std::atexit([] { unlink(DigestInputFile().c_str()); });
        return std::string(name);
    }();
    return path;
}

void BM_Md5(benchmark::State& state)
{
    const std::vector<uint8_t>& input = DigestInput();
    // An MD5 digest is 16 bytes: 32 hex digits and the terminator.
    char text[33];
    for (auto _ : state) {
        Md5Context c;
        Md5_Init(&c);
        Md5_Update(&c, input.data(), input.size());
        Md5_Final(&c);
        Md5_DigestText(&c, text);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_Md5)->Unit(benchmark::kMillisecond);

void BM_Sha1(benchmark::State& state)
{
    const std::vector<uint8_t>& input = DigestInput();
    // A SHA-1 digest is 20 bytes: 40 hex digits and the terminator.
    char text[41];
    for (auto _ : state) {
        Sha1Context c;
        Sha1_Init(&c);
        Sha1_Update(&c, input.data(), input.size());
        Sha1_Final(&c);
        Sha1_DigestText(&c, text);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_Sha1)->Unit(benchmark::kMillisecond);

// Runs "<program> <file>" with its output thrown away; false when it could not run.
bool RunCommand(const char* program, const std::string& file)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = -1;
    // Looks the program up on PATH and returns an error number, 0 meaning that the child was
    // started.
    const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Only a started child is waited for; this also reaps it, so repeated runs leave no zombies
    // behind.
    if (spawned == 0) waitpid(pid, &status, 0);
    // A nonzero exit or death by a signal counts as a failure too, not just a failed start.
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Command(benchmark::State& state, const char* program)
{
    const std::string& file = DigestInputFile();
    // One untimed run first, so that a machine without the command skips the benchmark instead of
    // timing failures.
    if (file.empty() || !RunCommand(program, file)) {
        state.SkipWithError("the command could not be run");
        return;
    }
    for (auto _ : state) {
        if (!RunCommand(program, file)) state.SkipWithError("the command failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDigestBytes));
}
// Real time, because the hashing happens in a child process and this thread's CPU time would leave
// it out.
BENCHMARK_CAPTURE(BM_Command, md5sum, "md5sum")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Command, sha1sum, "sha1sum")->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
