// The ordinary paths of member and element access, for every case the direct paths in the
// headers decline: members read through the prototype or a property, written with the object as
// write target, members of target numbers, array copies, growth and the errors.
#include "game/ksl/Frame.h"
#include "game/ksl/Value.h"
#include "game/ksl/WriteTarget.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/ValueOps.h"
#include "runner/Variable/Variable_Names.h"

namespace ksl {
namespace {
// Runs store on every instance a target number names, each as write target.
template <class StoreOn>
void ForEachInstance(int32_t target, StoreOn&& store)
{
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    WithState state;
    RValue targetValue = RValue_Real(target);
    const int passes = With_Begin(&state, &self, &other, &targetValue);
    // With_End has to follow With_Begin on each way out, the early return below included, so a
    // destructor makes the call.
    struct End {
        WithState* state;
        CInstance** self;
        CInstance** other;
        ~End() { With_End(state, self, other); }
    } end{&state, &self, &other};
    // With no instance to visit, the store is not run at all and nothing is raised here.
    if (passes <= 0) return;
    do {
        store(reinterpret_cast<QBObjectBase*>(self));
    } while (With_Next(&state, &self, &other));
}

// A compound assignment reads the member first; one set nowhere raises the read's error.
bool IsSet(QBObjectBase* object, const RValue* cell, int32_t id)
{
    if (RValue_GetKind(cell) != KIND_UNSET) return true;
    VM_Error("Unable to get variable %s from object %p\n", Variable_GetName(id), static_cast<void*>(object));
    return false;
}

// Finds the cell for a read. Null means the error for an unset member has been raised already, so
// the caller only has to give up.
RValue* MemberCell(QBObjectBase* object, int32_t id)
{
    RValue* cell = object->GetVarRefForRead(id);
    return IsSet(object, cell, id) ? cell : nullptr;
}
}  // namespace

Value MemberRef::Read(int32_t arrayIndex) const
{
    // The target look-up takes the array index along, so the cell and element steps further down
    // serve only a reference to an object.
    if (m_byTarget) {
        Value out;
        Variable_GetFromTargetOrError(m_target, m_id, arrayIndex, &out.v);
        return out;
    }
    if (!m_object) {
        VM_Error("Unable to get variable %s from object %p\n", Variable_GetName(m_id), nullptr);
        return Value();
    }
    RValue* cell = MemberCell(m_object, m_id);
    if (!cell) return Value();
    if (arrayIndex == ARRAY_NO_INDEX) return Value::Copy(*cell);
    const RValue* element = RValue_CheckedElement(cell, arrayIndex);
    return element ? Value::Copy(*element) : Value();
}

template <class StoreOn>
void MemberRef::Write(StoreOn&& store) const
{
    // The write target has to be in place before the cell is asked for and stay until the store is
    // done, so all three share one scope. For a target number this is repeated for each instance,
    // with a write target of its own.
    auto storeOn = [&](QBObjectBase* object) {
        WriteTarget target(object);
        store(object, object->GetVarRefForWrite(m_id));
    };
    if (m_byTarget)
        ForEachInstance(m_target, storeOn);
    else if (m_object)
        storeOn(m_object);
    else
        VM_Error("Unable to set variable %s on object %p\n", Variable_GetName(m_id), nullptr);
}

void MemberRef::Store(const Value& value) const
{
    // ARRAY_NO_INDEX makes this a store to the member as a whole; Element::Store sends its index
    // through the same routine.
    Write([&](QBObjectBase* object, RValue* cell) {
        RValue_WriteElement(cell, &value.v, reinterpret_cast<CInstance*>(object), ARRAY_NO_INDEX);
    });
}

void MemberRef::Add(const Value& value) const
{
    Write([&](QBObjectBase* object, RValue* cell) {
        // Adding needs a value to start from: an unset member raises the read's error and is not
        // added to. With a target number, the check is made for each instance separately.
        if (IsSet(object, cell, m_id)) RValue_AddAssign(cell, &value.v);
    });
}

void MemberRef::Subtract(const Value& value) const
{
    Write([&](QBObjectBase* object, RValue* cell) {
        if (IsSet(object, cell, m_id)) RValue_SubAssign(cell, &value.v);
    });
}

// This member is read first, so in a.b.c the value of b is fetched and c is then looked up on that
// value.
MemberRef MemberRef::operator[](const Var& member) const { return at(static_cast<Value>(*this), member); }

bool MemberRef::exists() const
{
    if (!m_object) return false;
    const RValue* cell = m_object->FindOwnCell(m_id);
    // An unset cell on the object counts as no cell, so the prototype is asked then too. Only this
    // one link is followed, and a missing member gives false without raising an error.
    if ((!cell || RValue_GetKind(cell) == KIND_UNSET) && m_object->prototype)
        cell = m_object->prototype->FindOwnCell(m_id);
    return cell && RValue_GetKind(cell) != KIND_UNSET;
}

void MemberRef::Element::Store(const Value& value) const
{
    m_member.Write([&](QBObjectBase* object, RValue* cell) {
        RValue_WriteElement(cell, &value.v, reinterpret_cast<CInstance*>(object), m_index);
    });
}

void MemberRef::Element::Add(const Value& value) const
{
    m_member.Write([&](QBObjectBase*, RValue* cell) {
        // The sum is made directly in the element, and is skipped when no writable element is
        // given.
        if (RValue* element = RValue_WritableElement(cell, m_index)) RValue_AddAssign(element, &value.v);
    });
}

Value ElementRef::Read() const
{
    const RValue* element = RValue_CheckedElement(m_cell, m_index);
    return element ? Value::Copy(*element) : Value();
}

void ElementRef::Write(const Value& value) const
{
    // The cell is already known here, so only its owner has to be made the write target before the
    // array changes.
    WriteTarget target(m_owner);
    RValue_WriteElement(m_cell, &value.v, reinterpret_cast<CInstance*>(m_owner), m_index);
}

void ElementRef::Add(const Value& value) const
{
    WriteTarget target(m_owner);
    if (RValue* element = RValue_WritableElement(m_cell, m_index)) RValue_AddAssign(element, &value.v);
}

}  // namespace ksl
