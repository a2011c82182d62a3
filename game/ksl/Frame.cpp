#include "game/ksl/Frame.h"

#include "runner/Code/CompiledRuntime.h"
#include "runner/Code/MethodCall.h"
#include "runner/Code/ValueOps.h"
#include "runner/Script/ErrorState.h"
#include "runner/Variable/Variable_Names.h"

namespace ksl {
namespace {
// Runs store on every instance a target number names, each as write target.
template <class Store>
void ForEachInstance(int32_t target, Store&& store)
{
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    WithState state;
    RValue targetValue = RValue_Real(target);
    const int passes = With_Begin(&state, &self, &other, &targetValue);
    struct End {
        WithState* state;
        CInstance** self;
        CInstance** other;
        ~End() { With_End(state, self, other); }
    } end{&state, &self, &other};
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

RValue* MemberCell(QBObjectBase* object, int32_t id)
{
    RValue* cell = object->GetVarRefForRead(id);
    return IsSet(object, cell, id) ? cell : nullptr;
}
}  // namespace

void Frame::RefuseEntry(const char* codeName) { VM_Error("Stack overflow detected - %s", codeName); }

ObjectRef Frame::global() const { return ObjectRef(g_GlobalObject); }

ObjectRef Frame::statics() const { return ObjectRef(VM_GetStatics(m_code.functionId())); }

Value Frame::method(ScriptRoutine routine, QBObjectBase* bound) const
{
    Value out;
    VM_MakeMethod(&out.v, routine, bound);
    return out;
}

MemberRef ObjectRef::operator[](const Var& member) const { return MemberRef(m_object, member.id()); }

MemberRef at(const Value& target, const Var& member)
{
    if (target.isObject()) return MemberRef(target.object(), member.id());
    return MemberRef(target.i32(), member.id());
}

Value MemberRef::Read(int32_t arrayIndex) const
{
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

template <class Store>
void MemberRef::Write(Store&& store) const
{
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

MemberRef::operator Value() const { return Read(ARRAY_NO_INDEX); }

MemberRef& MemberRef::operator=(const Value& value)
{
    Write([&](QBObjectBase* object, RValue* cell) {
        RValue_WriteElement(cell, &value.v, reinterpret_cast<CInstance*>(object), ARRAY_NO_INDEX);
    });
    return *this;
}

MemberRef& MemberRef::operator+=(const Value& value)
{
    Write([&](QBObjectBase* object, RValue* cell) {
        if (IsSet(object, cell, m_id)) RValue_AddAssign(cell, &value.v);
    });
    return *this;
}

MemberRef& MemberRef::operator-=(const Value& value)
{
    Write([&](QBObjectBase* object, RValue* cell) {
        if (IsSet(object, cell, m_id)) RValue_SubAssign(cell, &value.v);
    });
    return *this;
}

MemberRef::Element MemberRef::operator[](int index) const { return Element(*this, index); }

MemberRef MemberRef::operator[](const Var& member) const { return at(static_cast<Value>(*this), member); }

bool MemberRef::exists() const
{
    if (!m_object) return false;
    const RValue* cell = m_object->FindOwnCell(m_id);
    if ((!cell || RValue_GetKind(cell) == KIND_UNSET) && m_object->prototype)
        cell = m_object->prototype->FindOwnCell(m_id);
    return cell && RValue_GetKind(cell) != KIND_UNSET;
}

MemberRef::Element& MemberRef::Element::operator=(const Value& value)
{
    m_member.Write([&](QBObjectBase* object, RValue* cell) {
        RValue_WriteElement(cell, &value.v, reinterpret_cast<CInstance*>(object), m_index);
    });
    return *this;
}

MemberRef::Element& MemberRef::Element::operator+=(const Value& value)
{
    m_member.Write([&](QBObjectBase*, RValue* cell) {
        if (RValue* element = RValue_WritableElement(cell, m_index)) RValue_AddAssign(element, &value.v);
    });
    return *this;
}

Value CallBuiltinIndex(Frame& c, int32_t index, int argc, RValue** args)
{
    Value result;
    VM_CallBuiltin(c.selfInstance(), c.otherInstance(), &result.v, argc, index, args);
    return result;
}

Value CallValue(Frame& c, const Value& callee, QBObjectBase* self, int argc, RValue** args)
{
    Value result;
    CInstance* callSelf = self ? reinterpret_cast<CInstance*>(self) : c.selfInstance();
    VM_CallMethod(callSelf, c.otherInstance(), &result.v, argc, &callee.v, args);
    return result;
}

With::With(Frame& c, const Value& target) : m_c(c)
{
    m_passes = With_Begin(&m_state, &c.m_self, &c.m_other, &target.v);
    m_active = m_passes > 0;
}

With::~With() { With_End(&m_state, &m_c.m_self, &m_c.m_other); }

void With::Advance() { m_active = With_Next(&m_state, &m_c.m_self, &m_c.m_other); }

void Throw(const Value& value) { throw QBKSLException(value.v); }

void RestoreAfterCatch(ScriptFrame* head, int writeDepth, int64_t arrayOwner)
{
    ScriptFrame_Restore(head);
    const int now = GC_PopWriteTargets(0);
    if (now > writeDepth) GC_PopWriteTargets(now - writeDepth);
    g_CurrentArrayOwner = arrayOwner;
}

}  // namespace ksl
