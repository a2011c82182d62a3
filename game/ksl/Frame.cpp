/*
 * Carries out the frame's calls into the runtime, its `with` blocks and the recovery after a
 * caught exception. Calls take self and other from the frame, so inside a `with` block they use
 * the instance of the current pass.
 */
#include "game/ksl/Frame.h"

#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/MethodCall.h"
#include "runner/Base/ErrorState.h"

namespace ksl {
namespace {
}  // namespace

void Frame::RefuseEntry(const char* codeName) { VM_Error("Stack overflow detected - %s", codeName); }

ObjectRef Frame::statics() const { return ObjectRef(VM_GetStatics(m_code.functionId())); }

Value Frame::method(ScriptRoutine routine, QBObjectBase* bound) const
{
    Value out;
    VM_MakeMethod(&out.v, routine, bound);
    return out;
}

Value CallBuiltinIndex(Frame& c, int32_t index, int argc, RValue** args)
{
    Value result;
    VM_CallBuiltin(c.selfInstance(), c.otherInstance(), &result.v, argc, index, args);
    return result;
}

Value CallValue(Frame& c, const RValue& callee, QBObjectBase* self, int argc, RValue** args)
{
    Value result;
    CInstance* callSelf = self ? reinterpret_cast<CInstance*>(self) : c.selfInstance();
    VM_CallMethod(callSelf, c.otherInstance(), &result.v, argc, &callee, args);
    return result;
}

With::With(Frame& c, const Value& target) : m_c(c)
{
    // The frame's own self and other are passed by address, so each step changes what c.self()
    // answers. With no passes the loop body is skipped, yet the destructor still calls With_End.
    m_passes = With_Begin(&m_state, &c.m_self, &c.m_other, &target.v);
    m_active = m_passes > 0;
}

With::~With() { With_End(&m_state, &m_c.m_self, &m_c.m_other); }

void With::Advance() { m_active = With_Next(&m_state, &m_c.m_self, &m_c.m_other); }

void Throw(const Value& value) { throw QBKSLException(value.v); }

void RestoreAfterCatch(ScriptFrame* head, int writeDepth, int64_t arrayOwner)
{
    ScriptFrame_Restore(head);
    // Popping zero targets only answers the depth: from 5 back to 3, two are popped.
    const int now = GC_PopWriteTargets(0);
    if (now > writeDepth) GC_PopWriteTargets(now - writeDepth);
    g_CurrentArrayOwner = arrayOwner;
}

}  // namespace ksl
