#pragma once
// Calling callable values: a function index (a built-in or a script id) or a method object.
// Declared here for the objects that call methods; the interpreter (runner/VM) defines it.
#include "runner/Object/ScriptRef.h"

// Calls the callee with the argument pointers; the result's old contents are released. A number
// names a built-in or a script and is called as the method `method` would make of it. Raises
// "attempting to call invalid function with script index %d" for a number that names nothing
// and "argument is not a method, unable to call" for any other value.
void VM_CallMethod(CInstance* self, CInstance* other, RValue* result, int argc, const RValue* callee, RValue** args);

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
