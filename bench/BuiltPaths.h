#pragma once
// Where the benchmarks' inputs and the programs they run are. The build writes them into one
// source of their own (bench/CMakeLists.txt), so that no other benchmark's compile line names
// the build folder and a clone in another folder compiles the same text.
extern const char* const kBenchSourceDir;
extern const char* const kBenchOggEncoder;
extern const char* const kBenchTestExtensionDir;

#define PRISMVALE_BENCH_DIR kBenchSourceDir
#define PRISMVALE_OGGENCODE kBenchOggEncoder
#define PRISMVALE_TEST_EXTENSION_DIR kBenchTestExtensionDir
