// Templates (functions that configure an element through its setters), the command-tag switch,
// and giving an element a new text in place.
#include "game/scripts/text/elements/element.h"
#include "game/scripts/text/elements/element_settings.h"

using ksl::Value;

KSL_VAR(ref)
KSL_VAR(flush)

namespace {

void ApplyTemplate(ksl::Frame& c, const Value& function)
{
    ksl::call(c, ksl::method(c, Value(c.self()), function));
}

}  // namespace

// (function or array of functions, only on change = true). A copy is kept only when comparing,
// so that changes to the caller's array count at the next call.
KSL_METHOD(__lettering_class_element, template)
{
    const ksl::ObjectRef self = c.self();
    const Value given = c.arg(0);
    const bool onlyOnChange = c.arg(1).isUndefined() || bool(c.arg(1));
    const Value held = self[v::__template];
    if (ksl::is_array(c, given)) {
        if (onlyOnChange && ksl::is_array(c, held) && bool(ksl::array_equals(c, held, given))) return Value(self);
        const Value count = ksl::array_length(c, given);
        if (onlyOnChange) {
            const Value copy = ksl::array_create(c, count);
            ksl::array_copy(c, copy, 0, given, 0, count);
            self[v::__template] = copy;
        } else {
            self[v::__template] = given;
        }
        for (int i = 0, n = count.i32(); i < n; ++i) ApplyTemplate(c, given[i]);
    } else {
        if (onlyOnChange && !ksl::is_array(c, held) && held == given) return Value(self);
        self[v::__template] = given;
        ApplyTemplate(c, given);
    }
    return Value(self);
}

KSL_METHOD(__lettering_class_element, ignore_command_tags)
{
    const ksl::ObjectRef self = c.self();
    if (lettering::Differs(c.arg(0), self[v::__ignore_command_tags])) {
        self[v::__model_cache_name_dirty] = true;
        self[v::__ignore_command_tags] = c.arg(0);
    }
    return Value(self);
}

// (text, unique id = the current one): the element moves to the new name's cache entry; a live
// element already there is flushed.
KSL_METHOD(__lettering_class_element, overwrite)
{
    const ksl::ObjectRef self = c.self();
    const ksl::ObjectRef global = c.global();
    const Value id = c.arg(1).isUndefined() ? Value(self[v::__unique_id]) : c.arg(1);
    self[v::__text] = c.arg(0);
    self[v::__unique_id] = id;
    const Value name = Value(self[v::__text]) + ":" + Value(self[v::__unique_id]);
    if (!lettering::Differs(name, self[v::__cache_name])) return Value(self);

    ksl::callMember(c, Value(self), v::flush);
    self[v::__flushed] = false;
    self[v::__model_cache_name_dirty] = true;
    self[v::__cache_name] = name;
    const Value weak = ksl::variable_struct_get(c, global[v::__lettering_ecache_dict], name);
    if (!weak.isUndefined() && bool(ksl::weak_ref_alive(c, weak))) {
        const Value other = ksl::at(weak, v::ref);
        if (!bool(ksl::at(other, v::__flushed))) {
            __lettering_trace(c, "Warning! Flushing element \"", name,
                              "\" due to cache name collision (try choosing a different unique ID)");
            ksl::callMember(c, other, v::flush);
        }
    }
    ksl::variable_struct_set(c, global[v::__lettering_ecache_dict], name, ksl::weak_ref_create(c, Value(self)));
    ksl::array_push(c, global[v::__lettering_ecache_array], Value(self));
    ksl::array_push(c, global[v::__lettering_ecache_name_array], name);
    return Value(self);
}

KSL_METHOD(__lettering_class_element, debug_draw_bbox) { return c.self(); }
