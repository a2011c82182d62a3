#pragma once
// The engine's global tables are made before main in one listed order and released at
// program exit in the reverse order, after the program's own shutdown has run. The table of
// rows belongs to the start-up code (runner/Run/StartUp_EngineGlobals.cpp), so that this
// layer names no higher one.
//
// Set-up and release routines may run before or after the static initialisers and
// destructors of other files, so the records they touch must be constant-initialised
// (constinit: no dynamic initialiser may undo a set-up). A record with a destructor of its
// own frees itself at exit; its row has no release, so that nothing is freed twice.
#include <cstddef>

struct EngineGlobalRow {
    const char* name;
    void (*setUp)();    // may be null: a record that needs no set-up
    void (*release)();  // may be null: a record that owns nothing
};

class EngineGlobals {
public:
    // Runs each row's set-up in order and arranges its release for exit. Rows must
    // outlive the program (static tables).
    static void Make(const EngineGlobalRow* rows, size_t count);

    // Releases every row made so far, the last made first; each row is released once.
    // Runs by itself at exit.
    static void ReleaseAll();
};
