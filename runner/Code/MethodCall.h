#pragma once
// Calling method objects, for the objects that call methods and everything above them. A method
// of a bytecode script runs in the interpreter (g_CodeInterpreter); a function index is called
// through VM_CallMethod (runner/VM/CompiledRuntime.h).
#include "runner/Object/ScriptRef.h"

// The self a method runs with: its bound object when it has one, else self.
CInstance* Method_BoundSelf(const CScriptRef* method, CInstance* self);
// Calls a method object with argument values: self becomes its bound object when it has one.
// Answers 0.
int Method_Invoke(CInstance* self, CInstance* other, RValue* result, CScriptRef* method, int argc, RValue* args);
// The same with self as self and other when the value holds a method; else 1, no call.
int Method_CallOnSelf(CInstance* self, RValue* result, const RValue* value, int argc, RValue* args);

// Pointers to argc contiguous values, as compiled routines take their arguments; short lists
// need no allocation, and are made inline on every script call.
class ArgumentPointers {
public:
    ArgumentPointers(RValue* values, int argc) : m_list(argc <= kLocal ? m_local : Allocate(argc))
    {
        for (int i = 0; i < argc; ++i) m_list[i] = &values[i];
    }
    ~ArgumentPointers()
    {
        if (m_list != m_local) Free(m_list);
    }
    ArgumentPointers(const ArgumentPointers&) = delete;
    ArgumentPointers& operator=(const ArgumentPointers&) = delete;
    RValue** Get() const { return m_list; }

private:
    static RValue** Allocate(int argc);
    static void Free(RValue** list);
    static constexpr int kLocal = 16;
    RValue* m_local[kLocal];
    RValue** m_list;
};
