#pragma once
// The runner's options, which areas at every layer read; runner/Run parses the command line
// into them.
#include <cstdint>
#include <string>

// What the command line sets beside the switches other modules keep ("-debug" and "-trace"
// go to the loader's debug mode and call tracing, "-noerrors" and "-headless" to the error
// state, the log files to the consoles).
struct RunnerOptions {
    bool vmTrace = false;
    bool extensions = false;
    bool codeRunGate = true;  // "-oldexec" turns it off
    bool audio = true;
    bool forcedWindow = false;
    bool recordInput = false;
    bool playbackInput = false;
    bool networkDebug = false;
    bool noDirectInput = false;
    bool readVertexBufferKey = true;
    bool readVsyncMethodKey = true;
    bool sleepMarginGiven = false;
    int32_t sleepMargin = 10;
    int32_t profileDumpCount = 0;
    // "-debugserver <port>" (0: none), "-debugwait", "-debugping <port>" (0: none).
    int32_t debugServerPort = 0;
    bool debugWait = false;
    int32_t debugPingPort = 0;
    // Values of the value-taking options; empty when not given.
    std::string minidumpDir, exitGame, dir, qbDebugPath, recordFile, playbackFile, profileDumpFile,
        outputFile, debugOutputFile;
};
extern RunnerOptions g_RunnerOptions;
