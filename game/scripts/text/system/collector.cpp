// The library's caches and vertex buffers over time: elements, models and pages register here,
// and at most one pass per frame walks each registry a few steps (about the square root of its
// length), dropping elements not drawn lately, names whose element or model has died, and the
// vertex buffers of dead pages. The full flush drops everything at once.
#include <algorithm>
#include <cmath>

#include "game/scripts/text/lettering.h"

using ksl::Value;

KSL_VAR(__last_drawn)
KSL_VAR(__flushed)
KSL_VAR(ref)
KSL_VAR(__lettering_gc_add_vbuff)
KSL_VAR(__lettering_gc_remove_vbuff)
KSL_VAR(__lettering_gc_collect)
KSL_VAR(lettering_flush_everything)

KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)

namespace {

constexpr double kElementLifeMs = 120;

// One walk: backwards from the saved position, wrapping at the start, a fixed number of steps;
// removing the entry at a step lets the next step (one lower) skip nothing.
template <class Dies, class Remove>
void Walk(ksl::Frame& c, const ksl::Var& list, const ksl::Var& position, Dies dies, Remove remove)
{
    const Value array = c.global()[list];
    const int length = ksl::array_length(c, array).i32();
    const int budget = std::max(3, int(std::ceil(std::sqrt(double(length)))));
    int p = std::min(Value(c.global()[position]).i32(), length);
    for (int step = 0; step < budget; ++step) {
        if (--p < 0) p += ksl::array_length(c, array).i32();
        if (p < 0) {
            p = 0;
            break;
        }
        if (dies(array, p)) remove(array, p);
    }
    c.global()[position] = p;
}

// A name walk: a name goes, with its dictionary member, once that member's weak reference has
// died (or the member is gone).
void WalkNames(ksl::Frame& c, const ksl::Var& names, const ksl::Var& position, const ksl::Var& dictionary)
{
    const Value dict = c.global()[dictionary];
    Walk(
        c, names, position,
        [&](const Value& array, int p) {
            const Value weak = ksl::variable_struct_get(c, dict, array[p]);
            return weak.isUndefined() || !bool(ksl::weak_ref_alive(c, weak));
        },
        [&](const Value& array, int p) {
            ksl::variable_struct_remove(c, dict, array[p]);
            ksl::array_delete(c, array, p, 1);
        });
}

}  // namespace

KSL_SCRIPT(__lettering_gc_add_vbuff)
{
    ksl::array_push(c, c.global()[v::__lettering_gc_vbuff_refs], ksl::weak_ref_create(c, c.arg(0)));
    ksl::array_push(c, c.global()[v::__lettering_gc_vbuff_ids], c.arg(1));
    return {};
}

// The caller has deleted the buffer already.
KSL_SCRIPT(__lettering_gc_remove_vbuff)
{
    const Value ids = c.global()[v::__lettering_gc_vbuff_ids];
    const int at = __lettering_array_find_index(c, ids, c.arg(0)).i32();
    if (at < 0) return {};
    ksl::array_delete(c, c.global()[v::__lettering_gc_vbuff_refs], at, 1);
    ksl::array_delete(c, ids, at, 1);
    return {};
}

namespace lettering {

void Collect(ksl::Frame& c, const Value& now, double framePeriodMs)
{
    if (now - Value(c.global()[v::__lettering_cache_check_time]) < framePeriodMs * 0.95) return;
    c.global()[v::__lettering_cache_check_time] = now;

    // An element left out of the list lives on only while the game holds it.
    Walk(
        c, v::__lettering_ecache_array, v::__lettering_ecache_list_index,
        [&](const Value& array, int p) { return ksl::at(array[p], v::__last_drawn) + kElementLifeMs < now; },
        [&](const Value& array, int p) { ksl::array_delete(c, array, p, 1); });
    WalkNames(c, v::__lettering_ecache_name_array, v::__lettering_ecache_name_index, v::__lettering_ecache_dict);
    WalkNames(c, v::__lettering_mcache_name_array, v::__lettering_mcache_name_index, v::__lettering_mcache_dict);
    const Value ids = c.global()[v::__lettering_gc_vbuff_ids];
    Walk(
        c, v::__lettering_gc_vbuff_refs, v::__lettering_gc_vbuff_index,
        [&](const Value& refs, int p) { return !bool(ksl::weak_ref_alive(c, refs[p])); },
        [&](const Value& refs, int p) {
            ksl::vertex_delete_buffer(c, ids[p]);
            ksl::array_delete(c, refs, p, 1);
            ksl::array_delete(c, ids, p, 1);
        });
}

}  // namespace lettering

// Every element's draw runs this pass; only the first call of a frame period works.
KSL_SCRIPT(__lettering_gc_collect)
{
    const Value now = lettering::Now(c);
    lettering::Collect(c, now, lettering::FramePeriodMs(c));
    return {};
}

namespace {

// Marks every entry of a cache dictionary that is still alive flushed.
void FlagLiveEntries(ksl::Frame& c, const Value& dict)
{
    const Value names = ksl::variable_struct_get_names(c, dict);
    for (int i = 0; i < ksl::array_length(c, names).i32(); ++i) {
        const Value weak = ksl::variable_struct_get(c, dict, names[i]);
        if (bool(ksl::weak_ref_alive(c, weak))) ksl::at(Value(ksl::at(weak, v::ref)), v::__flushed) = true;
    }
}

}  // namespace

// Elements still alive through the dictionary after leaving the list are flushed too: their
// models' buffers are deleted here, so they must never draw or flush them again. The models are
// flushed as well, so that an element still holding one cannot draw it.
KSL_SCRIPT(lettering_flush_everything)
{
    const ksl::ObjectRef global = c.global();
    const Value elements = global[v::__lettering_ecache_array];
    for (int i = 0; i < ksl::array_length(c, elements).i32(); ++i) ksl::at(elements[i], v::__flushed) = true;
    FlagLiveEntries(c, global[v::__lettering_ecache_dict]);
    FlagLiveEntries(c, global[v::__lettering_mcache_dict]);
    const Value ids = global[v::__lettering_gc_vbuff_ids];
    for (int i = 0; i < ksl::array_length(c, ids).i32(); ++i) ksl::vertex_delete_buffer(c, ids[i]);

    global[v::__lettering_ecache_dict] = lettering_empty_struct(c);
    ksl::array_resize(c, global[v::__lettering_ecache_name_array], 0);
    global[v::__lettering_ecache_name_index] = 0;
    ksl::array_resize(c, elements, 0);
    global[v::__lettering_ecache_list_index] = 0;
    global[v::__lettering_mcache_dict] = lettering_empty_struct(c);
    ksl::array_resize(c, global[v::__lettering_mcache_name_array], 0);
    global[v::__lettering_mcache_name_index] = 0;
    global[v::__lettering_gc_vbuff_index] = 0;
    global[v::__lettering_gc_vbuff_refs] = ksl::array_create(c, 0);
    global[v::__lettering_gc_vbuff_ids] = ksl::array_create(c, 0);
    return {};
}

KSL_GLOBAL_SCRIPT(lettering_collector)
{
    c.global()[v::__lettering_gc_add_vbuff] = c.method(ksl_Script___lettering_gc_add_vbuff, c.self().get());
    c.global()[v::__lettering_gc_remove_vbuff] = c.method(ksl_Script___lettering_gc_remove_vbuff, c.self().get());
    c.global()[v::__lettering_gc_collect] = c.method(ksl_Script___lettering_gc_collect, c.self().get());
    c.global()[v::lettering_flush_everything] = c.method(ksl_Script_lettering_flush_everything, c.self().get());
    return {};
}
