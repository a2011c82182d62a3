// The element's model: the laid-out text for the element's layout settings, shared by every
// element whose settings give the same model cache name.
#include "game/scripts/text/element.h"
#include "runner/Support/Support_Buffer.h"

using ksl::Value;

KSL_VAR(__lettering_buffer)
KSL_VAR(ref)
KSL_VAR(__pages)
KSL_VAR(__flush)

namespace {

constexpr int kSeekStart = 0;
constexpr int kColon = 58, kComma = 44;

// The model cache name, assembled in the library's scratch buffer: every layout setting in its
// text form, each followed by its separator.
Value ModelCacheName(ksl::Frame& c)
{
    const ksl::ObjectRef self = c.self();
    const Value buffer = c.global()[v::__lettering_buffer];
    auto item = [&](const Value& value, int separator) {
        ksl::buffer_write(c, buffer, int(BUFFER_TEXT), ksl::string(c, value));
        ksl::buffer_write(c, buffer, int(BUFFER_U8), separator);
    };
    ksl::buffer_seek(c, buffer, kSeekStart, 0);
    for (const ksl::Var* setting : {&v::__text, &v::__starting_font, &v::__starting_colour, &v::__starting_halign,
                                    &v::__starting_valign, &v::__line_height_min, &v::__line_height_max,
                                    &v::__line_spacing})
        item(Value(self[*setting]), kColon);
    // The width and height the layout may use.
    item(Value(self[v::__wrap_max_width]) - (Value(self[v::__padding_l]) + Value(self[v::__padding_r])), kColon);
    item(Value(self[v::__wrap_max_height]) - (Value(self[v::__padding_t]) + Value(self[v::__padding_b])), kColon);
    for (const ksl::Var* setting : {&v::__wrap_per_char, &v::__wrap_no_pages, &v::__wrap_max_scale})
        item(Value(self[*setting]), kColon);
    const Value bezier = self[v::__bezier_array];
    for (int i = 0; i < 6; ++i) item(bezier[i], i < 5 ? kComma : kColon);
    item(self[v::__bidi_hint], kColon);
    item(self[v::__ignore_command_tags], kColon);
    ksl::buffer_write(c, buffer, int(BUFFER_U8), 0);
    ksl::buffer_seek(c, buffer, kSeekStart, 0);
    return ksl::buffer_read(c, buffer, int(BUFFER_STRING));
}

// A model other than the one held may have other pad flags, fit scale, box and pages: the
// matrix and box are rebuilt, and a page past its last is brought back to it.
void TakeNewModel(ksl::Frame& c, const Value& model)
{
    const ksl::ObjectRef self = c.self();
    self[v::__matrix_dirty] = true;
    self[v::__bbox_dirty] = true;
    const Value last = Value(ksl::at(model, v::__pages)) - 1;
    const Value page = self[v::__page];
    if (page > last) {
        self[v::__page] = last;
        __lettering_trace(c, "Warning! Page ", page, " is too big. Valid pages are from 0 to ", last,
                          " (pages are 0-indexed)");
    }
}

// The model the cache holds under the name, while it lives; undefined otherwise.
Value CachedModel(ksl::Frame& c, const Value& name)
{
    const Value weak = ksl::variable_struct_get(c, c.global()[v::__lettering_mcache_dict], name);
    if (weak.isUndefined() || !bool(ksl::weak_ref_alive(c, weak))) return Value();
    return ksl::at(weak, v::ref);
}

// A build that raises has already registered its model under the name, without its pages or
// with them half made: that model is flushed, so that no element is handed it, and the element
// holds none, so that every later use builds again and raises again until the settings change.
// A build whose error came back (errors suppressed) flushed its model itself: the element holds
// none either.
Value BuildModel(ksl::Frame& c, const Value& name)
{
    const ksl::ObjectRef self = c.self();
    Value model;
    ksl::Try(
        c, [&] { model = __lettering_class_model(c, Value(self), name); },
        [&](const Value& error) {
            self[v::__model] = Value();
            const Value halfMade = CachedModel(c, name);
            if (halfMade.isObject()) ksl::callMember(c, halfMade, v::__flush);
            ksl::Throw(error);
        });
    if (model.isObject() && bool(Value(ksl::at(model, v::__flushed)))) return Value();
    return model;
}

}  // namespace

namespace lettering {

Value ElementModel(ksl::Frame& c, bool create)
{
    const ksl::ObjectRef self = c.self();
    const Value held = self[v::__model];
    Value model;
    // A string is looked at in its cell: a copy would take and drop a reference.
    const RValue* textCell = ksl::OwnMemberCell(self.get(), v::__text.id());
    const bool hasText = textCell && RValue_GetKind(textCell) == KIND_STRING
                             ? *RValue_GetStringOrEmpty(textCell) != '\0'
                             : Value(self[v::__text]) != "";
    if (!bool(Value(self[v::__flushed])) && hasText) {
        if (bool(Value(self[v::__model_cache_name_dirty]))) {
            self[v::__model_cache_name_dirty] = false;
            self[v::__model_cache_name] = ModelCacheName(c);
        } else if (held.isObject() && !bool(Value(ksl::at(held, v::__flushed)))) {
            // The name is the one the held model was found or made for, and a model leaves the
            // cache only flushed or freed: the cache would answer the held one.
            return held;
        }
        const Value name = self[v::__model_cache_name];
        const Value cached = CachedModel(c, name);
        if (cached.isObject() && !bool(Value(ksl::at(cached, v::__flushed)))) model = cached;
        if (model.isUndefined() && create) model = BuildModel(c, name);
    }
    self[v::__model] = model;
    if (model.isObject() && !(held.isObject() && held.object() == model.object())) TakeNewModel(c, model);
    return model;
}

}  // namespace lettering

// (create): the create flag as the runtime converts it; absent is false.
KSL_METHOD(__lettering_class_element, __get_model) { return lettering::ElementModel(c, bool(c.arg(0))); }
