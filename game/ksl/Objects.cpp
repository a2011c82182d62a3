/*
 * Script-object operations built from runtime calls on frames, cells and object pointers. The
 * helpers keep no state between calls.
 */
#include "game/ksl/Objects.h"

#include "runner/Code/MethodCall.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/Instance.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Object/WeakRef.h"

namespace ksl {

int32_t SelfId(const Frame& c) { return c.selfInstance()->id; }

void CallMethodAs(Frame& c, CInstance* self, const Value& method)
{
    // Receives the call's result and releases it when the scope ends.
    Value ignored;
    VM_CallMethod(self, c.otherInstance(), &ignored.v, 0, &method.v, nullptr);
}

void WriteNestedElement(RValue* table, int32_t row, int32_t column, const RValue& value, CInstance* self)
{
    if (RValue* cell = RValue_WritableElement(table, row)) RValue_WriteElement(cell, &value, self, column);
}

bool RunsUnboundRoutine(const RValue* cell, ScriptRoutine routine)
{
    // The callable test must come first, because the cast below reads the object as a script
    // reference.
    if (!cell || !JS_IsCallable(cell)) return false;
    const auto* method = static_cast<const CScriptRef*>(cell->pObj);
    // A matching routine with a bound value still answers false.
    return method->compiledRoutine == routine && RValue_GetKind(&method->boundValue) == KIND_UNSET;
}

Value WeakTarget(const Value& weak) { return Value::Object(static_cast<const CWeakRef*>(weak.object())->Live()); }

}  // namespace ksl
