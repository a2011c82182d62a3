/*
 * Times allocate-and-free pairs through the memory manager, the C heap and the global operators,
 * at sizes given in bytes by each registration. Single pairs reuse one block at a time, while the
 * batch forms hold 256 blocks before freeing them. Further variants repeat the pairs after a
 * second thread has existed, or on four threads at once.
 */
#include "runner/Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Shared loop of the manager's single-pair benchmarks; clear asks for a cleared block, the
// counterpart of calloc. Init comes before the timed loop, so its cost is not in the figure.
void PooledPair(benchmark::State& state, bool clear)
{
    MemoryManager::Init();
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* block = MemoryManager::Alloc(size, __FILE__, __LINE__, clear);
        benchmark::DoNotOptimize(block);
        MemoryManager::Free(block);
    }
}

void BM_ManagerAllocFree(benchmark::State& state) { PooledPair(state, false); }
void BM_ManagerAllocFreeCleared(benchmark::State& state) { PooledPair(state, true); }

void BM_MallocFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* block = std::malloc(size);
        // The pointer has to escape here, since a compiler may remove a malloc and free pair whose
        // block is never used.
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

void BM_CallocFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* block = std::calloc(1, size);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

void BM_GlobalNewDelete(benchmark::State& state)
{
    MemoryManager::Init();
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        // Calls the operator functions directly, so no constructor takes part; Init has run first,
        // as for the manager's own pairs.
        void* block = ::operator new(size);
        benchmark::DoNotOptimize(block);
        ::operator delete(block);
    }
}

// 256 live blocks at a time, beyond what a per-thread cache of the C heap keeps.
constexpr int kBatch = 256;

void BM_ManagerBatch(benchmark::State& state)
{
    MemoryManager::Init();
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& block : blocks) block = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
        benchmark::DoNotOptimize(blocks);
        // Blocks go back in the order they were handed out, oldest first, and only once all 256
        // are live.
        for (void* block : blocks) MemoryManager::Free(block);
    }
    // One item is one allocate-and-free pair, so 10 iterations count as 2560 items and the rate
    // compares with the single-pair figures.
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MallocBatch(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& block : blocks) block = std::malloc(size);
        benchmark::DoNotOptimize(blocks);
        for (void* block : blocks) std::free(block);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Once a second thread has existed, the manager's lock (and the C library's) takes real
// atomic operations; before that the process runs the single-thread path.
void StartAThread()
{
    static std::once_flag once;
    // The thread does nothing and is joined at once: its having existed is what counts, not any
    // work beside the benchmark. Once per process is enough, however often the benchmarks are
    // entered.
    std::call_once(once, [] { std::thread([] {}).join(); });
}

void BM_ManagerAllocFreeWithThreads(benchmark::State& state)
{
    StartAThread();
    PooledPair(state, false);
}

void BM_MallocFreeWithThreads(benchmark::State& state)
{
    StartAThread();
    BM_MallocFree(state);
}

// For comparison with the manager's own lock.
void BM_RecursiveMutexPair(benchmark::State& state)
{
    // Static, so repeated runs use the same mutex; nothing else takes it, which makes this the
    // uncontended cost.
    static std::recursive_mutex lock;
    for (auto _ : state) {
        lock.lock();
        lock.unlock();
    }
}

}  // namespace

BENCHMARK(BM_ManagerAllocFree)->Arg(16)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_ManagerAllocFreeCleared)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_CallocFree)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_GlobalNewDelete)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_ManagerBatch)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_MallocBatch)->Arg(16)->Arg(64)->Arg(512);
// Registered after the single-thread forms because StartAThread's effect outlasts the benchmark
// that calls it; moved earlier, it would change what those measure.
BENCHMARK(BM_ManagerAllocFreeWithThreads)->Arg(16)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_MallocFreeWithThreads)->Arg(16)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_RecursiveMutexPair);
// Four threads run the whole function together, each with its own 64-byte block, so contention
// inside the allocator shows.
BENCHMARK(BM_ManagerAllocFree)->Arg(64)->Threads(4);
BENCHMARK(BM_MallocFree)->Arg(64)->Threads(4);
