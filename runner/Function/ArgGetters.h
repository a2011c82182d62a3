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
// Numbers, what nearly every call passes, are read inline; other kinds convert out of line.
double Arg_GetFloatConverted(RValue* args, int index);
double Arg_GetRealConverted(RValue* args, int index);
int32_t Arg_GetInt32Converted(RValue* args, int index);
inline double Arg_GetFloat(RValue* args, int index)
{
    return RValue_GetKind(&args[index]) == KIND_NUMBER ? args[index].val : Arg_GetFloatConverted(args, index);
}
inline double Arg_GetReal(RValue* args, int index)
{
    return RValue_GetKind(&args[index]) == KIND_NUMBER ? args[index].val : Arg_GetRealConverted(args, index);
}
inline int32_t Arg_GetInt32(RValue* args, int index)
{
    return RValue_GetKind(&args[index]) == KIND_NUMBER ? Double_ToInt32(args[index].val)
                                                       : Arg_GetInt32Converted(args, index);
}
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
// The area itself: the current block, and blocks outgrown since the last reset, which stay
// alive so that texts handed out from them remain readable. Only the routines here change it;
// it is visible so that every built-in call takes and gives back its mark inline.
struct ArgScratchArea {
    char* start;
    size_t fill;
    size_t capacity;
    char** retired;
    size_t retiredCount;
    size_t retiredCapacity;
};
extern ArgScratchArea g_ArgScratch;

inline ArgScratchMark ArgScratch_Mark() { return {g_ArgScratch.start, g_ArgScratch.fill, g_ArgScratch.retiredCount}; }
// The area grew or was reset since the mark: the nested entry's blocks go out of line.
void ArgScratch_ReleaseChanged(const ArgScratchMark& mark);
inline void ArgScratch_Release(const ArgScratchMark& mark)
{
    ArgScratchArea& s = g_ArgScratch;
    if (s.start == mark.block && s.retiredCount == mark.retired) {
        if (s.fill > mark.fill) s.fill = mark.fill;
        return;
    }
    ArgScratch_ReleaseChanged(mark);
}

class ArgScratchScope {
public:
    ArgScratchScope() : m_mark(ArgScratch_Mark()) {}
    ~ArgScratchScope() { ArgScratch_Release(m_mark); }
    ArgScratchScope(const ArgScratchScope&) = delete;
    ArgScratchScope& operator=(const ArgScratchScope&) = delete;

private:
    ArgScratchMark m_mark;
};
