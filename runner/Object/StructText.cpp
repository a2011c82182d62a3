/*
 * Produces the text of an object, either by calling its "toString" or by listing its members. Both
 * native "toString" routines and StructText_Of end in StructText and differ only in whether it
 * walks the prototype chain. Object_CallToString can in turn run one of those routines, since they
 * are what the shared prototypes hold.
 */
#include "runner/Object/StructText.h"

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/ValueText.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Variable/Variable_Names.h"

namespace {
// An unset cell counts as absent, so an unset own "toString" still lets the prototype's one be
// found.
RValue* SetCellOrNull(QBObjectBase* object, int32_t id)
{
    RValue* cell = object->FindOwnCell(id);
    return cell && RValue_GetKind(cell) != KIND_UNSET ? cell : nullptr;
}

// Scope guard: the destructor pops the write target even when the called routine throws.
struct WriteTarget {
    explicit WriteTarget(QBObjectBase* object) { GC_PushWriteTarget(object); }
    ~WriteTarget() { GC_PopWriteTargets(1); }
};
}  // namespace

bool Object_CallToString(QBObjectBase* object, RValue* out)
{
    int32_t id = Variable_FindSlotForName("toString");
    if (id < 0) return false;
    RValue* cell = SetCellOrNull(object, id);
    // Only the direct prototype is asked, not the rest of the chain. An own member that is set but
    // is no method, such as a number, hides the prototype's and the call answers false.
    if (!cell && object->prototype) cell = SetCellOrNull(object->prototype, id);
    if (!cell || RValue_GetKind(cell) != KIND_OBJECT || !cell->pObj || cell->pObj->kind != OBJECT_KIND_SCRIPTREF)
        return false;
    CScriptRef* method = static_cast<CScriptRef*>(cell->pObj);
    QBObjectBase* self = object;
    if (RValue_GetKind(&method->boundValue) == KIND_OBJECT && method->boundValue.pObj) self = method->boundValue.pObj;
    CInstance* instance = reinterpret_cast<CInstance*>(self);
    // A method with only a bytecode script ends here. The test comes before out is released, so a
    // false answer leaves out untouched.
    if (!method->builtinRoutine && !method->compiledRoutine) return false;
    RValue_Free(out);
    *out = RValue_Undefined();
    WriteTarget target(self);
    if (method->builtinRoutine)
        method->builtinRoutine(out, instance, instance, 0, nullptr);
    else
        method->compiledRoutine(instance, instance, out, 0, nullptr);
    return true;
}

namespace {
void StructText(RValue* result, CInstance* self, bool wholeChain)
{
    QBObjectBase* object = reinterpret_cast<QBObjectBase*>(self);
    TextBuffer text = {nullptr, 0, 0};
    // Declared outside the try block, like the buffer, so that the handler can release whatever
    // was held when something threw.
    RValue read = RValue_Undefined();
    try {
        TextBuffer_Append(&text, "{ ");
        bool first = true;
        for (QBObjectBase* o = object; o; o = wholeChain ? o->prototype : nullptr) {
            // Hands the mark one step down before moving on, so each prototype on the chain ends
            // up with the starting object's textMark.
            if (wholeChain && o->prototype) o->prototype->textMark = o->textMark;
            if (!o->members) continue;
            for (auto& element : *o->members) {
                RValue* cell = element.value;
                uint32_t k = RValue_GetKind(cell);
                // Skipped before the separator is written: with a and c undefined and b unset, the
                // text is "{ a : undefined, c : undefined }".
                if (k == KIND_UNSET) continue;
                if (!first) TextBuffer_Append(&text, ", ");
                first = false;
                TextBuffer_Append(&text, Variable_GetName(element.key));
                TextBuffer_Append(&text, " : ");
                if (k == KIND_UNDEFINED) {
                    // Written here directly, so an undefined member does not go through the
                    // element read below.
                    TextBuffer_Append(&text, "undefined");
                } else if (k == KIND_OBJECT && cell->pObj && VisitSet_Contains(cell->pObj)) {
                    TextBuffer_Append(&text, "\"Warning: recursive struct found\"");
                } else {
                    RValue_ReadElement(&read, cell, self, ARRAY_NO_INDEX, false, false);
                    TextBuffer_AppendValue(&text, &read);
                    RValue_Free(&read);
                    // Made undefined again so that a throw in a later round does not have the
                    // handler release the old value a second time.
                    read = RValue_Undefined();
                }
            }
        }
        // Without set members the opening and closing pieces meet, giving two spaces between the
        // braces.
        TextBuffer_Append(&text, " }");
    } catch (...) {
        RValue_Free(&read);
        TextBuffer_Free(&text);
        throw;
    }
    RValue_SetString(result, text.data);
    TextBuffer_Free(&text);
}

}  // namespace

static void EngineClassToString(RValue* result, CInstance* self, CInstance*, int, RValue*)
{
    StructText(result, self, true);
}

static void PlainStructToString(RValue* result, CInstance* self, CInstance*, int, RValue*)
{
    StructText(result, self, false);
}

BuiltinRoutine StructText_ToStringRoutine(bool wholeChain)
{
    return wholeChain ? EngineClassToString : PlainStructToString;
}

void StructText_Of(QBObjectBase* object, bool wholeChain, RValue* result)
{
    StructText(result, reinterpret_cast<CInstance*>(object), wholeChain);
}
