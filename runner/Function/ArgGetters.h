#pragma once
// Typed readers of a built-in's arguments. A wrong kind raises "<built-in> argument <n>
// incorrect type (<kind>) expecting ..."; the fallback answer is used only while errors are
// suppressed.
#include <cstddef>
#include <cstdint>

#include "runner/Code/RValue.h"

// The name of the built-in being called; every getter message starts with it.
extern const char* g_CurrentBuiltinName;

// Makes a name the current built-in's for a scope and puts the previous one back after.
class CurrentBuiltinNameScope {
public:
    explicit CurrentBuiltinNameScope(const char* name) : m_saved(g_CurrentBuiltinName) { g_CurrentBuiltinName = name; }
    ~CurrentBuiltinNameScope() { g_CurrentBuiltinName = m_saved; }
    CurrentBuiltinNameScope(const CurrentBuiltinNameScope&) = delete;
    CurrentBuiltinNameScope& operator=(const CurrentBuiltinNameScope&) = delete;

private:
    const char* m_saved;
};

bool Arg_GetBool(RValue* args, int index);
double Arg_GetFloat(RValue* args, int index);
double Arg_GetReal(RValue* args, int index);
int32_t Arg_GetInt32(RValue* args, int index);
uint32_t Arg_GetUInt32(RValue* args, int index);
int64_t Arg_GetInt64(RValue* args, int index);
void* Arg_GetPointer(RValue* args, int index);
void* Arg_GetPointerOrNumber(RValue* args, int index);
// Texts made from non-string arguments live in the scratch area until its next reset.
const char* Arg_GetString(RValue* args, int index);

// The per-call scratch area: blocks handed out stay valid until ArgScratch_Reset.
void* ArgScratch_Alloc(size_t bytes);
void ArgScratch_Reset();

// A nested entry (a built-in called while another holds scratch texts) gives back only what it
// took: texts handed out before the mark stay valid, even when the area grew meanwhile.
struct ArgScratchMark {
    const void* block;
    size_t fill;
    size_t retired;
};
ArgScratchMark ArgScratch_Mark();
void ArgScratch_Release(const ArgScratchMark& mark);

class ArgScratchScope {
public:
    ArgScratchScope() : m_mark(ArgScratch_Mark()) {}
    ~ArgScratchScope() { ArgScratch_Release(m_mark); }
    ArgScratchScope(const ArgScratchScope&) = delete;
    ArgScratchScope& operator=(const ArgScratchScope&) = delete;

private:
    ArgScratchMark m_mark;
};
