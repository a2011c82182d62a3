/*
 * Runs constructor bodies on a struct and starts the creation of new ones. NewIndex puts the
 * constructor's function id before the arguments and calls a built-in with them, while Run wraps
 * the body on an existing self. The parent's routine finishes before the derived methods and body
 * are handled.
 */
#include "game/ksl/Constructor.h"

#include <algorithm>
#include <iterator>

#include "runner/VM/CompiledRuntime.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Script/Script_RunCompiled.h"

namespace ksl {
namespace {
BuiltinSlot s_newObject("@@NewKSLObject@@", kLayerLibrary);
constexpr int kLocalArguments = 16;
}  // namespace

RValue* ConstructorRun::Run(Frame& c, ConstructorDef& def, RValue* result, Value (*body)(Frame&))
{
    QBObjectBase* self = reinterpret_cast<QBObjectBase*>(c.m_self);
    Struct_SetClassName(self, def.code.name);
    QBObjectBase* statics = VM_GetStatics(def.code.functionId());
    QBObjectBase* saved = Struct_GetPrototype(self);
    Struct_SetPrototype(self, statics);
    // A derived constructor's prototype survives the parent's run, which restores it here.
    struct RestorePrototype {
        QBObjectBase* self;
        QBObjectBase* saved;
        QBObjectBase* statics;
        // With no earlier prototype, the constructor's own statics stay in place. This runs also
        // when the parent or the body throws.
        ~RestorePrototype() { Struct_SetPrototype(self, saved ? saved : statics); }
    } restore{self, saved, statics};

    if (def.parent) {
        Value ignored;
        // With parentFirstArg 2, five arguments give the parent the last three, and a single one
        // gives it none.
        const int skipped = std::min(def.parentFirstArg, c.m_argc);
        reinterpret_cast<ScriptRoutine>(def.parent->code.routine)(c.m_self, c.m_other, &ignored.v, c.m_argc - skipped,
                                                                  c.m_args + skipped);
    }
    // A new table generation makes the stamp stale, so the methods are made again; the body sees
    // this through firstRun().
    const bool prepared = def.preparedTable == g_ScriptTableGeneration;
    c.m_firstRun = !prepared;
    if (!prepared && statics) {
        if (def.parent) Struct_CopyStatic(self, statics, VM_GetStatics(def.parent->code.functionId()));
        WriteTarget target(statics);
        for (MethodDef* m : def.methods) {
            RValue* cell = statics->GetVarRefForWrite(m->member.id());
            VM_MakeMethod(cell, reinterpret_cast<ScriptRoutine>(m->code.routine), nullptr);
            cell->flags = MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
            GC_WriteBarrier(statics, cell->pObj);
        }
        def.preparedTable = g_ScriptTableGeneration;
    }
    // The old result is freed only after the body returns, so a throwing body leaves it untouched.
    Value made = body(c);
    RValue_Free(result);
    *result = made.Release();
    return result;
}

Value NewIndex(Frame& c, int32_t functionId, int argc, RValue** args)
{
    Value constructor(functionId);
    RValue* local[kLocalArguments + 1];
    std::vector<RValue*> heap;
    RValue** pointers = local;
    // The function id takes one slot: 16 arguments fill the 17 local cells, 17 go to the heap.
    if (argc + 1 > static_cast<int>(std::size(local))) {
        heap.resize(static_cast<size_t>(argc) + 1);
        pointers = heap.data();
    }
    pointers[0] = &constructor.v;
    for (int i = 0; i < argc; ++i) pointers[i + 1] = args[i];
    return CallBuiltinIndex(c, s_newObject.entry.id, argc + 1, pointers);
}

StructMembers::StructMembers(std::initializer_list<std::reference_wrapper<Var>> members)
{
    for (Var& member : members) m_members.push_back(&member);
}

Value StructMembers::Fill(Frame& c) const
{
    ObjectRef self = c.self();
    // With three members and two arguments, the third is set to undefined.
    for (size_t i = 0; i < m_members.size(); ++i) self[*m_members[i]] = c.arg(static_cast<int>(i));
    return Value();
}

}  // namespace ksl
