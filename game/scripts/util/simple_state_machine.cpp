// A small state machine: a State holds three callbacks (start, run, stop), bound to it by
// default to functions that do nothing; a StateMachine forwards to the callbacks of its
// active state.
#include "game/ksl/Objects.h"
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(State)
KSL_VAR(StateMachine)
KSL_VAR(start)
KSL_VAR(run)
KSL_VAR(stop)
KSL_VAR(active_state)
KSL_VAR(Init)

namespace {
// Calls a callback of the active state, its result dropped: the state is self when it is a
// struct; otherwise the call has no self, so only a bound callback has one.
void CallActive(ksl::Frame& c, const ksl::Var& callback)
{
    const Value state = c.self()[v::active_state];
    const Value method = ksl::at(state, callback);
    ksl::CallMethodAs(c, state.isObject() ? reinterpret_cast<CInstance*>(state.object()) : nullptr, method);
}
}  // namespace

KSL_BOUND_FUNCTION(State, start,
                   "ksl_Script_anon_State_ksl_GlobalScript_simple_state_machine_67224_State_ksl_GlobalScript_simple_"
                   "state_machine")
{
    return {};
}
KSL_BOUND_FUNCTION(State, run,
                   "ksl_Script_anon_State_ksl_GlobalScript_simple_state_machine_89225_State_ksl_GlobalScript_simple_"
                   "state_machine")
{
    return {};
}
KSL_BOUND_FUNCTION(State, stop,
                   "ksl_Script_anon_State_ksl_GlobalScript_simple_state_machine_112226_State_ksl_GlobalScript_simple_"
                   "state_machine")
{
    return {};
}

KSL_CONSTRUCTOR(State)
{
    QBObjectBase* self = c.self().get();
    c.self()[v::start] = c.method(ksl_Script_anon_State_start, self);
    c.self()[v::run] = c.method(ksl_Script_anon_State_run, self);
    c.self()[v::stop] = c.method(ksl_Script_anon_State_stop, self);
    return {};
}

KSL_CONSTRUCTOR(StateMachine)
{
    c.self()[v::active_state] = c.arg(0);
    const Value init = c.statics()[v::Init];
    ksl::CallMethodAs(c, c.selfInstance(), init);
    return {};
}

KSL_METHOD_NAMED(StateMachine, Init,
                 "ksl_Script_anon_StateMachine_ksl_GlobalScript_simple_state_machine_221227_StateMachine_ksl_"
                 "GlobalScript_simple_state_machine")
{
    CallActive(c, v::start);
    return {};
}

KSL_METHOD_NAMED(StateMachine, Run,
                 "ksl_Script_anon_StateMachine_ksl_GlobalScript_simple_state_machine_280228_StateMachine_ksl_"
                 "GlobalScript_simple_state_machine")
{
    CallActive(c, v::run);
    return {};
}

// The new state is stored only after the old one's stop has returned.
KSL_METHOD_NAMED(StateMachine, Change,
                 "ksl_Script_anon_StateMachine_ksl_GlobalScript_simple_state_machine_340229_StateMachine_ksl_"
                 "GlobalScript_simple_state_machine")
{
    CallActive(c, v::stop);
    c.self()[v::active_state] = c.arg(0);
    CallActive(c, v::start);
    return {};
}

// The active state stays: a later Run runs it again.
KSL_METHOD_NAMED(StateMachine, Stop,
                 "ksl_Script_anon_StateMachine_ksl_GlobalScript_simple_state_machine_456230_StateMachine_ksl_"
                 "GlobalScript_simple_state_machine")
{
    CallActive(c, v::stop);
    return {};
}

KSL_GLOBAL_SCRIPT(simple_state_machine)
{
    c.global()[v::State] = c.method(State.routine());
    c.global()[v::StateMachine] = c.method(StateMachine.routine());
    return {};
}
