#include "game/scripts/util/event_bus.h"

using ksl::Value;

namespace {
constexpr int kDsTypeList = 2;

// An array of count elements, all 0, as array_create makes it.
Value NewArguments(ksl::Frame& c, int count) { return ksl::array_create(c, count, 0); }
}  // namespace

// (event, arguments ...): calls every listener of the event whose instance exists, in
// registration order, as its instance with the manager as other. Arguments after the event
// replace every listener's stored ones.
KSL_SCRIPT_DECLARED(notify)
{
    for (auto _ : ksl::With(c, obj::event_manager_obj)) {
        const Value event = c.arg(0);
        const Value map = c.self()[v::event_map];
        if (!ksl::ds_map_exists(c, map, event)) break;
        const Value list = ksl::ds_map_find_value(c, map, event);
        const int size = ksl::ds_list_size(c, list).i32();
        for (int i = 0; i < size; ++i) {
            // A listener that removed an earlier record shortened the list: the dispatch ends at
            // its current end rather than read past it.
            if (i > 0 && (!ksl::ds_exists(c, list, kDsTypeList) || i >= ksl::ds_list_size(c, list).i32())) break;
            const Value record = ksl::ds_list_find_value(c, list, i);
            const Value instance = record[0], callable = record[1];
            if (!ksl::instance_exists(c, instance)) continue;
            const int stored = record.length() - 2;
            if (c.argc() > 1) {
                Value arguments = NewArguments(c, c.argc() - 1);
                for (int j = 0; j < c.argc() - 1; ++j) arguments[j] = c.arg(j + 1);
                for (auto _ : ksl::With(c, instance)) script_execute_alt(c, callable, arguments);
            } else if (stored <= 0) {
                for (auto _ : ksl::With(c, instance)) ksl::script_execute(c, callable);
            } else {
                Value arguments = NewArguments(c, stored);
                ksl::array_copy(c, arguments, 0, record, 2, stored);
                for (auto _ : ksl::With(c, instance)) script_execute_alt(c, callable, arguments);
            }
        }
    }
    return {};
}

KSL_GLOBAL_SCRIPT(notify)
{
    c.global()[v::notify] = c.method(ksl_Script_notify, c.self().get());
    return {};
}
