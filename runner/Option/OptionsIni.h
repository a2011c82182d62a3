#pragma once
// The keys of "options.ini" (beside the data file) that must be known before the graphics
// start.
#include <cstdint>

class IniFile;

enum VertexBufferMethod : int32_t {
    VERTEX_BUFFER_SINGLE = 0,     // one shared vertex buffer
    VERTEX_BUFFER_PER_BATCH = 1,  // "-multivb"
    VERTEX_BUFFER_NONE = 2,       // "-novb"
};

// Read and kept; the sleep margin itself lives with the timing code. The command-line parser
// sets the FromCommandLine flags (and alternateSync for "-manualvsync"), which keep the
// matching keys from being read.
struct PreGraphicsOptions {
    int32_t vertexBufferMethod = VERTEX_BUFFER_SINGLE;
    bool vertexBufferMethodFromCommandLine = false;
    bool alternateSync = false;
    bool sleepMarginFromCommandLine = false;
};
extern PreGraphicsOptions g_PreGraphicsOptions;
// Engine globals: the working copy takes the stored defaults before main.
void OptionsIni_SetPreGraphicsDefaults();

// Loads a native library by full path and calls its export with one text argument; the
// extension module installs it. Null (the default) loads nothing.
using PreGraphicsLibraryCall = void (*)(const char* libraryPath, const char* function, const char* argument);
void OptionsIni_SetLibraryCall(PreGraphicsLibraryCall call);

// Every section's "PreGraphicsInitFile" names a library whose "PreGraphicsInitialisation" is
// called with the section's "PreGraphicsInitArg"; only a library inside the program folder is
// loaded, anything else is logged as refused. Then, from section "Windows":
// "VertexBufferMethod" (0, 1, 2), "AlternateSyncMethod" (non-zero switches it on) and
// "SleepMargin" (negative gives 0).
void OptionsIni_ApplyPreGraphics(const IniFile* ini);
