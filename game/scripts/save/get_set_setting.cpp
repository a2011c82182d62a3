// One slot of user_settings, stored first when a value is given; nothing is saved.
#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(get_set_setting)

// (setting, value)
KSL_SCRIPT_DECLARED(get_set_setting)
{
    const Value setting = c.arg(0), value = c.arg(1);
    for (auto _ : ksl::With(c, obj::game_obj)) {
        if (!value.isUndefined()) c.self()[v::user_settings][setting.i32()] = value;
        return c.self()[v::user_settings][setting.i32()];
    }
    return {};
}

KSL_GLOBAL_SCRIPT(get_set_setting)
{
    c.global()[v::get_set_setting] = c.method(ksl_Script_get_set_setting, c.self().get());
    return {};
}
