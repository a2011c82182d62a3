// The page the element draws and what it tells of its layout: page count, wrapping, lines and
// glyphs of a page. The text and glyph-data getters are switched off; the model raises their
// errors once the page is known to exist.
#include "game/scripts/text/elements/element.h"

using ksl::Value;

KSL_VAR(__get_page_count)
KSL_VAR(__get_wrapped)
KSL_VAR(__get_text)
KSL_VAR(__get_glyph_data)
KSL_VAR(__get_glyph_count)
KSL_VAR(__get_line_count)
KSL_VAR(get_page_count)
KSL_VAR(get_page)

namespace {

// The page argument given and defined, else the element's page.
Value PageArg(ksl::Frame& c, int index)
{
    const Value page = c.argc() > index ? c.arg(index) : Value();
    return page.isUndefined() ? Value(c.self()[v::__page]) : page;
}

// The model's answer for the page; 0 without a model.
Value PageQuery(ksl::Frame& c, const ksl::Var& query)
{
    const Value page = PageArg(c, 0);
    const Value model = lettering::ElementModel(c, true);
    if (!bool(ksl::is_struct(c, model))) return 0;
    return ksl::callMember(c, model, query, page);
}

}  // namespace

// (page): brought into range with a trace, never built for; without a model the page is 0.
KSL_METHOD(__lettering_class_element, page)
{
    const ksl::ObjectRef self = c.self();
    const Value before = self[v::__page];
    const Value page = c.arg(0);
    const Value model = lettering::ElementModel(c, false);
    if (!bool(ksl::is_struct(c, model))) {
        self[v::__page] = 0;
    } else if (page < 0) {
        __lettering_trace(c, "Warning! Cannot set a text element's page to less than 0");
        self[v::__page] = 0;
    } else if (page > ksl::callMember(c, model, v::__get_page_count) - 1) {
        self[v::__page] = ksl::callMember(c, model, v::__get_page_count) - 1;
        __lettering_trace(c, "Warning! Page ", page, " is too big. Valid pages are from 0 to ",
                          Value(self[v::__page]), " (pages are 0-indexed)");
    } else {
        self[v::__page] = page;
    }
    if (Value(self[v::__page]) != before) self[v::__bbox_dirty] = true;
    return Value(self);
}

KSL_METHOD(__lettering_class_element, get_page) { return c.self()[v::__page]; }

KSL_METHOD(__lettering_class_element, get_pages)
{
    __lettering_error(c, ".get_pages() has been replaced by .get_page_count()");
    return {};
}

KSL_METHOD(__lettering_class_element, get_page_count)
{
    const Value model = lettering::ElementModel(c, true);
    if (!bool(ksl::is_struct(c, model))) return 0;
    return ksl::callMember(c, model, v::__get_page_count);
}

KSL_METHOD(__lettering_class_element, on_last_page)
{
    const Value count = ksl::callMember(c, Value(c.self()), v::get_page_count);
    const Value page = ksl::callMember(c, Value(c.self()), v::get_page);
    return page >= count - 1 ? 1 : 0;
}

KSL_METHOD(__lettering_class_element, get_wrapped)
{
    const Value model = lettering::ElementModel(c, true);
    if (!bool(ksl::is_struct(c, model))) return false;
    return ksl::callMember(c, model, v::__get_wrapped);
}

KSL_METHOD(__lettering_class_element, get_text) { return PageQuery(c, v::__get_text); }
KSL_METHOD(__lettering_class_element, get_glyph_count) { return PageQuery(c, v::__get_glyph_count); }
KSL_METHOD(__lettering_class_element, get_line_count) { return PageQuery(c, v::__get_line_count); }

// (glyph index, page): the index goes to the model as given.
KSL_METHOD(__lettering_class_element, get_glyph_data)
{
    const Value index = c.arg(0);
    const Value page = PageArg(c, 1);
    const Value model = lettering::ElementModel(c, true);
    if (!bool(ksl::is_struct(c, model))) return 0;
    return ksl::callMember(c, model, v::__get_glyph_data, index, page);
}
