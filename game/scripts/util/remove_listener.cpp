/*
 * Takes one listener record out of the event manager's map of lists. Slots 0 and 1 of a record,
 * instance and callable, decide the match; stored arguments after them are not compared.
 */
#include "game/scripts/util/event_bus.h"

using ksl::Value;

// (event, instance, callable): removes the first equal record; the last one of an event takes
// its list and key with it.
KSL_SCRIPT_DECLARED(remove_listener)
{
    for (auto _ : ksl::With(c, obj::event_manager_obj)) {
        const Value event = c.arg(0), instance = c.arg(1), callable = c.arg(2);
        const Value map = c.self()[v::event_map];
        if (!ksl::ds_map_exists(c, map, event)) break;
        const Value list = ksl::ds_map_find_value(c, map, event);
        const int size = ksl::ds_list_size(c, list).i32();
        for (int i = 0; i < size; ++i) {
            const Value record = ksl::ds_list_find_value(c, list, i);
            if (record[0] == instance && record[1] == callable) {
                if (size == 1) {
                    // An event without listeners thus has no key, which is what notify tests
                    // first. A listener may cause this during a dispatch, so notify checks that
                    // the list still exists before reading on.
                    ksl::ds_list_destroy(c, list);
                    ksl::ds_map_delete(c, map, event);
                } else {
                    ksl::ds_list_delete(c, list, i);
                }
                // The list may be gone and size is out of date, so the scan must end here.
                break;
            }
        }
    }
    return {};
}

KSL_GLOBAL_SCRIPT(remove_listener)
{
    c.global()[v::remove_listener] = c.method(ksl_Script_remove_listener, c.self().get());
    return {};
}
