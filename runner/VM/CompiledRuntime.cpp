/*
 * Serves compiled game code: it calls built-ins and method values, builds method objects, and
 * hands out the statics that scripts and constructed structs use. Both built-in entry points check
 * for a stop and then meet in CallWithValues, which needs contiguous arguments and overwrites the
 * result without releasing it. VM_CallMethod turns a number into a method object, then calls a
 * compiled routine directly with the argument pointers or copies the arguments for Method_Invoke.
 * VM_MakeMethod and VM_GetStatics both go through ScriptStatics, so they see the same struct for a
 * script.
 */
#include "runner/VM/CompiledRuntime.h"

#include <cstring>

#include "runner/Code/GC.h"
#include "runner/Code/MethodCall.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/Statics.h"
#include "runner/VM/VM_Stop.h"
#include "runner/Base/Profiler.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Call.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Script/Script_Method.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Access.h"

namespace {
// Built-ins rarely take more; longer argument lists go to the heap.
constexpr int kStackArguments = 16;

// A script and its code entry must end up with the same statics struct. A script without one
// adopts the code entry's, else a new one is made under the script's name; the final store also
// replaces a different struct that the code entry held.
QBObjectBase* ScriptStatics(CScript* script)
{
    if (!script->statics) {
        if (script->code && script->code->statics) {
            script->statics = script->code->statics;
        } else {
            script->statics = Statics_Create();
            script->statics->className = script->name;
        }
    }
    if (script->code) script->code->statics = script->statics;
    return script->statics;
}

// What every built-in call does once its arguments lie side by side and its result is empty.
[[gnu::always_inline]] inline RValue* CallWithValues(CInstance* self, CInstance* other, RValue* result, int argc,
                                                     int32_t index, RValue* values)
{
    *result = RValue_Undefined();
    ArgScratchScope scratch;
    const ProfilerScope profile(kProfileBuiltin, uint32_t(index));
    Function_CallEntry(index, result, self, other, argc, values);
    return result;
}

}  // namespace

RValue* VM_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int argc, int32_t index, RValue** args)
{
    // Compiled game code notices a stop at its calls, as bytecode does.
    VM_CheckStop();
    RValue local[kStackArguments];
    RValue* values = local;
    // Frees the array when the built-in returns or an exception unwinds the call. The elements are
    // not released, as they still belong to the caller. Sixteen arguments fit on the stack; with
    // seventeen the whole list goes to the heap.
    struct HeapArguments {
        RValue* p = nullptr;
        ~HeapArguments()
        {
            if (p) MEM_FREE(p);
        }
    } heap;
    if (argc > kStackArguments) {
        heap.p = static_cast<RValue*>(MEM_ALLOC_NOCLEAR(size_t(argc) * sizeof(RValue)));
        values = heap.p;
    }
    // Bitwise: the built-in borrows the caller's values, as it borrows the interpreter's stack.
    // Word by word: an argument the caller has just written as number and kind forwards from
    // those two stores, where one 16-byte load would wait for them to reach the cache.
    for (int i = 0; i < argc; ++i) {
        uint64_t low, high;
        std::memcpy(&low, args[i], 8);
        std::memcpy(&high, reinterpret_cast<const char*>(args[i]) + 8, 8);
        // Kept apart: the compiler would merge them into the one wide load again.
        asm("" : "+r"(low), "+r"(high));
        std::memcpy(&values[i], &low, 8);
        std::memcpy(reinterpret_cast<char*>(&values[i]) + 8, &high, 8);
    }

    RValue_Free(result);
    return CallWithValues(self, other, result, argc, index, values);
}

RValue* VM_CallBuiltinValues(CInstance* self, CInstance* other, RValue* result, int argc, int32_t index, RValue* args)
{
    VM_CheckStop();
    return CallWithValues(self, other, result, argc, index, args);
}

void VM_MakeMethod(RValue* out, ScriptRoutine routine, QBObjectBase* bound)
{
    CScriptRef* method = new CScriptRef(g_DefaultObjectSlotCount, KIND_UNSET);
    RValue_Free(out);
    *out = RValue_Object(method);
    // Method values answer "toString" and the like through the shared method prototype.
    method->className = "method";
    method->getOwnProperty = JS_GetOwnProperty;
    method->SetPrototype(g_FunctionPrototype);
    if (bound) {
        method->boundValue = RValue_Object(bound);
        GC_WriteBarrier(method, bound);
    }
    method->compiledRoutine = routine;
    // With a null routine, or one that no script owns, the method gets neither statics nor the
    // constructor flag here.
    CScript* script = routine ? Script_FindByCompiledRoutine(routine) : nullptr;
    if (!script) return;
    if (script->codeIndex & SCRIPT_CONSTRUCTOR_BIT) method->flags |= OBJECT_FLAG_CONSTRUCTOR;
    method->statics = ScriptStatics(script);
    GC_WriteBarrier(method, method->statics);
}

QBObjectBase* VM_GetStatics(int32_t id)
{
    if (id < FUNCTION_SCRIPT_BASE) return nullptr;
    // Scripts take precedence: with a base of 100000, id 100005 is tried as script 5 first, and
    // only without such a script as the code entry whose index is 5. The sum below is made in 64
    // bits so that a large index cannot overflow.
    if (CScript* script = Script_Get(id - FUNCTION_SCRIPT_BASE)) return ScriptStatics(script);
    for (CCode* code = g_CodeList; code; code = code->next)
        if (int64_t(code->index) + FUNCTION_SCRIPT_BASE == id) return Statics_OfCode(code);
    return nullptr;
}

QBObjectBase* Struct_GetPrototype(QBObjectBase* object) { return object ? object->prototype : nullptr; }

QBObjectBase* Struct_SetPrototype(QBObjectBase* object, QBObjectBase* prototype)
{
    if (object) object->SetPrototype(prototype);
    return object;
}

void Struct_SetClassName(QBObjectBase* object, const char* name)
{
    if (!object || (object->flags & OBJECT_FLAG_CLASS_NAME_SET)) return;
    // The pointer is stored and the text is not copied, so the name must outlive the object.
    object->className = name;
    object->flags |= OBJECT_FLAG_CLASS_NAME_SET;
}

void Struct_CopyStatic(QBObjectBase* self, QBObjectBase* childStatics, QBObjectBase* parentStatics)
{
    if (!childStatics) return;
    // RValue_Assign is given only a cell, so this scope names the struct that owns the cells while
    // they are written.
    GCWriteTargetScope target(childStatics);
    if (parentStatics && parentStatics != childStatics && parentStatics->members) {
        for (auto& element : *parentStatics->members) {
            if (element.key == STATICS_INITIALISED_SLOT || !element.value) continue;
            // A member the child already has under this key is overwritten, so the child's own
            // values must be set after this copy to survive.
            RValue* cell = childStatics->GetSlot(element.key);
            RValue_Assign(cell, element.value);
        }
    }
    Struct_SetPrototype(self, childStatics);
}

namespace {
bool IsFunctionIndexKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// Copies of the arguments for a method that takes values; released however the call ends.
struct ArgumentCopies {
    RValue* values = nullptr;
    // Stays 0 until the whole array is filled, so that the destructor does not release elements
    // that were never constructed.
    int count = 0;
    ~ArgumentCopies()
    {
        for (int i = 0; i < count; ++i) RValue_Free(&values[i]);
        MEM_FREE(values);
    }
};
}  // namespace

namespace {
constexpr char kScriptPrefix[] = "ksl_Script_";

const char* WithoutPrefix(const char* name)
{
    // sizeof counts the terminating null, hence the - 1: 11 characters are compared and skipped.
    // "ksl_Script_jump" becomes "jump", a pointer into the same text.
    if (name && std::strncmp(name, kScriptPrefix, sizeof(kScriptPrefix) - 1) == 0)
        return name + sizeof(kScriptPrefix) - 1;
    return name;
}

const char* BuiltinName(BuiltinRoutine routine)
{
    const BuiltinFunctionEntry* entries = Function_Entries();
    // Searched from the end, so when several entries share one routine, the name at the highest
    // index wins.
    for (int32_t i = Function_Count() - 1; i >= 0; --i)
        if (entries[i].routine == routine) return entries[i].Name();
    return nullptr;
}
}  // namespace

const char* VM_MethodName(const QBObjectBase* object)
{
    if (!object || object->kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    const CScriptRef* method = static_cast<const CScriptRef*>(object);
    if (method->script) return WithoutPrefix(method->script->name);
    // A compiled routine that belongs to no script answers null here and does not go on to the
    // built-in's name.
    if (method->compiledRoutine) {
        const CScript* script = Script_FindByCompiledRoutine(method->compiledRoutine);
        return script ? WithoutPrefix(script->name) : nullptr;
    }
    if (method->builtinRoutine) return BuiltinName(method->builtinRoutine);
    return nullptr;
}

void VM_CallMethod(CInstance* self, CInstance* other, RValue* result, int argc, const RValue* callee, RValue** args)
{
    RValue made = RValue_Undefined();
    if (IsFunctionIndexKind(RValue_GetKind(callee))) {
        const int32_t index = RValue_ToInt32(callee);
        // Valid numbers lie in two ranges: built-ins from 0 up to Function_Count(), and existing
        // scripts from SCRIPT_ID_BASE on. A negative number or one that fits neither is an error,
        // raised before the result is touched.
        const bool names =
            index >= 0 && (index < Function_Count() || (index >= SCRIPT_ID_BASE && Script_Exists(index)));
        if (!names) {
            VM_Error("attempting to call invalid function with script index %d", index);
            return;
        }
        Method_FromFunctionId(&made, self, other, index);
        callee = &made;
    }
    if (!JS_IsCallable(callee)) {
        VM_ErrorMessage("argument is not a method, unable to call");
        return;
    }
    CScriptRef* method = static_cast<CScriptRef*>(callee->pObj);
    RValue_Free(result);
    *result = RValue_Undefined();
    if (method->compiledRoutine) {
        method->compiledRoutine(Method_BoundSelf(method, self), other, result, argc, args);
        return;
    }
    ArgumentCopies copies;
    if (argc > 0) {
        copies.values = static_cast<RValue*>(MEM_ALLOC(size_t(argc) * sizeof(RValue)));
        for (int i = 0; i < argc; ++i) RValue_CopyConstruct(&copies.values[i], args[i]);
        copies.count = argc;
    }
    Method_Invoke(self, other, result, method, argc, copies.values);
}

void Variable_GetFromTargetOrError(int32_t target, int32_t id, int32_t arrayIndex, RValue* out)
{
    // Cleared before the read, because an index error left over from an earlier one would choose
    // the wrong message below.
    g_IndexError.set = 0;
    // The installed instance source is the room's (or a test's): it decides what the target names.
    CInstance* instance = Instance_FirstForTarget(target);
    if (instance && Variable_GetFromObject(reinterpret_cast<QBObjectBase*>(instance), id, arrayIndex, out, false, false))
        return;
    // The causes are told apart from the most specific to the general: no instance, then an array
    // index out of range, then any other failed read.
    if (!instance) {
        const InstanceSource* source = InstanceSource_Get();
        const char* name = source && source->objectName ? source->objectName(target) : nullptr;
        VM_Error("Unable to find any instance for object index '%d' name '%s'", target, name ? name : "(null)");
        return;
    }
    if (g_IndexError.set) {
        VM_Error("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_IndexError.index, g_IndexError.length,
                 target, id, id, arrayIndex);
        return;
    }
    VM_Error("Variable Get %d (%d, %d)", target, id, arrayIndex);
}
