// Unlockable entries: a ScaffoldEntry moves locked (0 or 1) -> new (2) -> seen (3), one step per
// Update; a ScaffoldManager keeps entries by name and in the order they were added. Nothing is
// saved: Init derives each state again from what its unlock condition reads.
#include "game/ksl/ksl.h"

using ksl::Value;

// Tracks whether named things are locked, newly unlocked or already seen. An entry carries its own
// conditions and callback and works out its first state while it is constructed; the manager
// passes Update and Reset on to its entries and reaches single ones by name. The manager's struct
// and array refer to the same entries, so a state or flag set by name is what the next Update
// works from.
KSL_VAR(ScaffoldEntry)
KSL_VAR(ScaffoldManager)
KSL_VAR(name)
KSL_VAR(default_state)
KSL_VAR(state)
KSL_VAR(unlock_condition)
KSL_VAR(unlock_callback)
KSL_VAR(seen_condition)
KSL_VAR(seen)
KSL_VAR(Init)
KSL_VAR(Update)
KSL_VAR(entries)
KSL_VAR(entries_array)
KSL_VAR(Add)
KSL_VAR(Reset)
KSL_VAR(GetState)
KSL_VAR(SetState)
KSL_VAR(SetSeen)

KSL_STRUCT(scaffold_entries)

namespace {
// Update treats 0 and 1 alike. A state outside 0 to 3 matches none of its branches and stays until
// Init or SetState replaces it.
constexpr int kLockedDefault = 0, kLocked = 1, kNew = 2, kSeen = 3;

bool Holds(ksl::Frame& c, const ksl::Var& condition) { return static_cast<bool>(ksl::call(c, c.self()[condition])); }

// Calls the method of every entry, the one added last first.
void ForEachEntryBackwards(ksl::Frame& c, const ksl::Var& method)
{
    // The walk starts at the end the array had before the first call, so an entry added by a
    // callback waits for the next pass. An empty array starts at -1 and calls nothing.
    const Value list = c.self()[v::entries_array];
    for (int32_t i = ksl::array_length(c, list).i32() - 1; i >= 0; --i) ksl::callMember(c, list[i], method);
}
}  // namespace

// Stand in for callables the constructor was not given. With this one as unlock condition, Init
// makes the entry seen whatever its default state.
KSL_BOUND_FUNCTION(ScaffoldEntry, always, "ksl_Script_anon_ScaffoldEntry_always") { return true; }
KSL_BOUND_FUNCTION(ScaffoldEntry, nothing, "ksl_Script_anon_ScaffoldEntry_nothing") { return {}; }
// As seen condition this leaves only SetSeen or SetState to take a new entry to seen.
KSL_BOUND_FUNCTION(ScaffoldEntry, never, "ksl_Script_anon_ScaffoldEntry_never") { return false; }

KSL_BOUND_FUNCTION(ScaffoldEntry, Init, "ksl_Script_anon_ScaffoldEntry_Init")
{
    c.self()[v::state] = c.self()[v::default_state];
    // A condition that already holds skips the new state and the unlock callback, so things
    // unlocked earlier are not announced again. The seen flag is left as it was, also on a Reset.
    if (Holds(c, v::unlock_condition)) c.self()[v::state] = kSeen;
    return {};
}

KSL_BOUND_FUNCTION(ScaffoldEntry, Update, "ksl_Script_anon_ScaffoldEntry_Update")
{
    const Value state = c.self()[v::state];
    if (state == Value(kNew)) {
        // The flag is read only when the condition fails; either one is enough.
        if (Holds(c, v::seen_condition) || static_cast<bool>(c.self()[v::seen])) {
            c.self()[v::seen] = true;
            c.self()[v::state] = kSeen;
        }
    } else if (state == Value(kLocked) || state == Value(kLockedDefault)) {
        if (Holds(c, v::unlock_condition)) {
            // The state is stored before the callback runs, so the callback finds the entry new,
            // and a state it sets itself is kept. Example: from 1, the Update that finds the
            // condition true gives 2, and the following one gives 3 if the entry counts as seen.
            c.self()[v::state] = kNew;
            ksl::call(c, c.self()[v::unlock_callback]);
        }
    }
    return {};
}

// (name, default state, unlock condition, unlock callback, seen condition): only the name is
// required; undefined counts as not given.
KSL_CONSTRUCTOR(ScaffoldEntry)
{
    QBObjectBase* self = c.self().get();
    auto given = [&](int i, const Value& fallback) { return c.arg(i).isUndefined() ? fallback : c.arg(i); };
    c.self()[v::name] = c.arg(0);
    c.self()[v::default_state] = given(1, kSeen);
    c.self()[v::state] = c.self()[v::default_state];
    c.self()[v::unlock_condition] = given(2, c.method(ksl_Script_anon_ScaffoldEntry_always, self));
    c.self()[v::unlock_callback] = given(3, c.method(ksl_Script_anon_ScaffoldEntry_nothing, self));
    c.self()[v::seen_condition] = given(4, c.method(ksl_Script_anon_ScaffoldEntry_never, self));
    c.self()[v::seen] = false;
    c.self()[v::Init] = c.method(ksl_Script_anon_ScaffoldEntry_Init, self);
    c.self()[v::Update] = c.method(ksl_Script_anon_ScaffoldEntry_Update, self);
    // Must follow the assignments above, since Init reads the default state and calls the unlock
    // condition. That condition therefore runs before the entry can be in a manager.
    ksl::callMember(c, c.self(), v::Init);
    return {};
}

// (entry)
KSL_BOUND_FUNCTION(ScaffoldManager, Add, "ksl_Script_anon_ScaffoldManager_Add")
{
    const Value entry = c.arg(0);
    // A second entry of the same name replaces the first for lookups, while both stay in the array
    // and keep being updated.
    ksl::variable_struct_set(c, c.self()[v::entries], ksl::at(entry, v::name), entry);
    Value list = c.self()[v::entries_array];
    ksl::array_push(c, list, entry);
    return {};
}

KSL_BOUND_FUNCTION(ScaffoldManager, Update, "ksl_Script_anon_ScaffoldManager_Update")
{
    // Later entries go first, so a condition that reads an earlier entry sees its state from
    // before this pass: if A unlocks now, B, added after it and waiting on A, follows in the next
    // Update.
    ForEachEntryBackwards(c, v::Update);
    return {};
}

KSL_BOUND_FUNCTION(ScaffoldManager, Reset, "ksl_Script_anon_ScaffoldManager_Reset")
{
    ForEachEntryBackwards(c, v::Init);
    return {};
}

// (name): the entry's state, or -1 for a name never added.
KSL_BOUND_FUNCTION(ScaffoldManager, GetState, "ksl_Script_anon_ScaffoldManager_GetState")
{
    const Value entries = c.self()[v::entries], name = c.arg(0);
    if (!ksl::variable_struct_exists(c, entries, name)) return -1;
    return ksl::at(ksl::variable_struct_get(c, entries, name), v::state);
}

// (name, state): no callback runs and `seen` stays.
KSL_BOUND_FUNCTION(ScaffoldManager, SetState, "ksl_Script_anon_ScaffoldManager_SetState")
{
    const Value entries = c.self()[v::entries], name = c.arg(0);
    if (!ksl::variable_struct_exists(c, entries, name)) return -1;
    // The value is stored unchecked. Success returns undefined, an unknown name -1.
    ksl::at(ksl::variable_struct_get(c, entries, name), v::state) = c.arg(1);
    return {};
}

// (name, flag = true): the state itself moves at the next Update.
KSL_BOUND_FUNCTION(ScaffoldManager, SetSeen, "ksl_Script_anon_ScaffoldManager_SetSeen")
{
    const Value entries = c.self()[v::entries], name = c.arg(0);
    if (!ksl::variable_struct_exists(c, entries, name)) return -1;
    const Value flag = c.arg(1).isUndefined() ? Value(true) : c.arg(1);
    // On a locked entry the flag waits: the entry still becomes new first and turns seen one
    // Update later. Clearing it does not take a seen entry back.
    ksl::at(ksl::variable_struct_get(c, entries, name), v::seen) = flag;
    return {};
}

KSL_CONSTRUCTOR(ScaffoldManager)
{
    QBObjectBase* self = c.self().get();
    c.self()[v::entries] = scaffold_entries(c);
    c.self()[v::entries_array] = ksl::CallNamed<"@@NewKSLArray@@">(c);
    c.self()[v::Add] = c.method(ksl_Script_anon_ScaffoldManager_Add, self);
    c.self()[v::Update] = c.method(ksl_Script_anon_ScaffoldManager_Update, self);
    c.self()[v::Reset] = c.method(ksl_Script_anon_ScaffoldManager_Reset, self);
    c.self()[v::GetState] = c.method(ksl_Script_anon_ScaffoldManager_GetState, self);
    c.self()[v::SetState] = c.method(ksl_Script_anon_ScaffoldManager_SetState, self);
    c.self()[v::SetSeen] = c.method(ksl_Script_anon_ScaffoldManager_SetSeen, self);
    return {};
}

KSL_GLOBAL_SCRIPT(scaffolding_scripts)
{
    c.global()[v::ScaffoldEntry] = c.method(ScaffoldEntry.routine());
    c.global()[v::ScaffoldManager] = c.method(ScaffoldManager.routine());
    return {};
}
