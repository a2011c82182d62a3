#pragma once
// What the built-in variables' getters and setters share: the conversions of written values,
// the engine-wide game state they read and write, and the least stand-ins for the subsystems
// that do not exist yet (input, display, frame counters). Each stand-in keeps the variable's
// read-only or read-write split, so writes to a read-only one still raise "unable to set built
// in variable".
#include <cstddef>
#include <cstdint>

#include "runner/Variable/Variable_Builtin.h"

struct RefCountedString;

struct BuiltinVariableRow {
    const char* name;
    BuiltinGetter getter;
    BuiltinSetter setter;
};
void Variable_AddBuiltinRows(const BuiltinVariableRow* rows, size_t count);

// Written values: a number as it is, anything else through RValue_ToReal (whose errors apply).
double Builtin_Number(const RValue* value);
// Nearest integer, ties to even.
double Builtin_Rounded(const RValue* value);
int32_t Builtin_RoundedInt(const RValue* value);
// True when the number, narrowed to single precision and rounded, is not 0.
bool Builtin_NonzeroFlag(const RValue* value);
// True when the rounded number is above 0.5 (at least 1).
bool Builtin_RoundedFlag(const RValue* value);
// A string value's record replaces *slot (which keeps its own reference).
void Builtin_StoreRecord(RefCountedString** slot, const RValue* value);

// Engine-wide game state.
struct BuiltinGameState {
    double score;
    double lives;
    double health;
    bool showScore, showLives, showHealth;
    // Set with show_score; the saved game records it beside it.
    bool showScoreSecond;
    RefCountedString* captionScore;
    RefCountedString* captionLives;
    RefCountedString* captionHealth;
    int32_t transitionKind;
    int32_t cursorSprite;
    int32_t fontTexturePageSize;
};
extern BuiltinGameState g_BuiltinGame;
// Zero score, lives and health, no captions, no cursor sprite, page size 1024.
void BuiltinGame_Reset();

// Event_PerformAll, run by lives and health when they run out; replaceable for tests.
extern void (*g_BuiltinPerformAll)(int32_t type, int32_t subtype);

// Display and frame counters until their subsystems provide them.
struct BuiltinFrameState {
    float fpsReal;
    int32_t eventData;
    int32_t iapData;
};
extern BuiltinFrameState g_BuiltinFrame;
