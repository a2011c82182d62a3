#pragma once
// Method values: a callable object holding a bytecode script, a native routine or a compiled
// routine, with the self it is bound to and the scope its locals see.
#include <cstdint>

#include "runner/Object/ObjectBase.h"

class CScript;

// Native built-in routine: the result arrives undefined; the arguments are contiguous values.
using BuiltinRoutine = void (*)(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// Compiled script routine: answers the result; the arguments are pointers the routine does
// not own.
using ScriptRoutine = RValue* (*)(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
class CScriptRef;
// What `instanceof` asks a function object: 1 the value is an instance, 0 it is not, 2 the
// function cannot tell.
using HasInstanceRoutine = int (*)(CScriptRef* function, const RValue* value);

class CScriptRef : public QBObjectBase {
public:
    CScriptRef(uint32_t slotCount, uint32_t initKind);
    ~CScriptRef() override;

    CScript* script = nullptr;
    BuiltinRoutine builtinRoutine = nullptr;
    ScriptRoutine compiledRoutine = nullptr;
    // Enclosing scope of the locals when the method runs: an object value or unset.
    RValue scopeValue = RValue_Unset();
    // Bound self; unset means the caller's self.
    RValue boundValue = RValue_Unset();
    QBObjectBase* statics = nullptr;
    HasInstanceRoutine hasInstance = nullptr;
    // Called by `new` with the function object as self; null when it cannot construct.
    BuiltinRoutine construct = nullptr;
    uint32_t reserved[3] = {0, 0, 0};
};
