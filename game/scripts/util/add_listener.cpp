#include "game/scripts/util/event_bus.h"

using ksl::Value;

// (event, instance, callable, stored arguments ...): the record [instance, callable, stored
// ...] goes to the end of the event's list, replacing an equal listener's.
KSL_SCRIPT_DECLARED(add_listener)
{
    for (auto _ : ksl::With(c, obj::event_manager_obj)) {
        const Value event = c.arg(0), instance = c.arg(1), callable = c.arg(2);
        remove_listener(c, event, instance, callable);
        const Value map = c.self()[v::event_map];
        Value list;
        if (ksl::ds_map_exists(c, map, event)) {
            list = ksl::ds_map_find_value(c, map, event);
        } else {
            list = ksl::ds_list_create(c);
            ksl::ds_map_add_list(c, map, event, list);
        }
        Value record = ksl::CallNamed<"@@NewKSLArray@@">(c);
        for (int i = 0; i < c.argc() - 1; ++i) record[i] = c.arg(i + 1);
        ksl::ds_list_add(c, list, record);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(add_listener)
{
    c.global()[v::add_listener] = c.method(ksl_Script_add_listener, c.self().get());
    return {};
}
