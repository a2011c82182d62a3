// Named numbers a script exposes for tuning: in debug mode the first exposure of a name records
// it and brings up the panel that changes it; every later call answers the number as changed.
// Outside debug mode the number given is answered and nothing else happens.
#include "game/scripts/util/controller.h"
#include "game/scripts/util/debug_expose.h"

using ksl::Value;

KSL_VAR(debug_expose_int)
KSL_STRUCT(debug_expose_table)
KSL_STRUCT(debug_expose_record, v::initial_val, v::val, v::name, v::step)

// (name, number = 0, step = 1): the current number.
KSL_SCRIPT(debug_expose_int)
{
    const Value name = c.arg(0);
    Value number = c.arg(1);
    Value step = c.arg(2);
    if (number.isUndefined()) number = 0;
    if (step.isUndefined()) step = 1;
    if (!bool(game::BuiltinVariable(c, "debug_mode"))) return number;
    if (Value(c.global()[v::debug_expose_values]).isUndefined()) c.global()[v::debug_expose_values] = debug_expose_table(c);
    // A panel left behind in an earlier room is gone with it: the next exposure makes a new one.
    const Value panel = c.global()[v::debug_expose_panel];
    if (panel.isUndefined() || !bool(ksl::instance_exists(c, panel))) {
        if (bool(ksl::instance_exists(c, obj::debug_expose_obj)))
            c.global()[v::debug_expose_panel] = obj::debug_expose_obj;
        else
            c.global()[v::debug_expose_panel] = ksl::instance_create_layer(c, 0, 0, "Instances", obj::debug_expose_obj);
    }
    const Value values = c.global()[v::debug_expose_values];
    if (bool(ksl::variable_struct_exists(c, values, name))) return ksl::at(ksl::variable_struct_get(c, values, name), v::val);
    ksl::variable_struct_set(c, values, name, debug_expose_record(c, number, number, name, step));
    ksl::call(c, ksl::at(Value(c.global()[v::debug_expose_panel]), v::UpdateValueNames));
    return number;
}

KSL_GLOBAL_SCRIPT(debug_expose_structs)
{
    c.global()[v::debug_expose_values] = Value();
    c.global()[v::debug_expose_panel] = Value();
    c.global()[v::debug_expose_int] = c.method(ksl_Script_debug_expose_int, c.self().get());
    return {};
}
