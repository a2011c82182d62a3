// A text model: the laid-out, drawable form of one text under one set of layout settings, shared
// by every element whose settings give the same cache name. The whole layout runs once, in the
// constructor; afterwards the model only changes by being drawn, frozen or flushed.
#include <utility>

#include "game/ksl/Objects.h"
#include "game/scripts/text/lettering.h"

using ksl::Value;

KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)

// The submissions a draw runs directly when they are the objects' own.
RValue* ksl_Script_anon___lettering_class_model___submit(CInstance* self, CInstance* other, RValue* result, int argc,
                                                         RValue** args);
RValue* ksl_Script_anon___lettering_class_page___submit(CInstance* self, CInstance* other, RValue* result, int argc,
                                                        RValue** args);

KSL_VAR(__lettering_class_model)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_gen_1_model_limits_and_bezier_curves)
KSL_VAR(__lettering_gen_2_parser)
KSL_VAR(__lettering_gen_3_devanagari)
KSL_VAR(__lettering_gen_4_build_words)
KSL_VAR(__lettering_gen_5_finalize_bidi)
KSL_VAR(__lettering_gen_6_build_lines)
KSL_VAR(__lettering_gen_7_build_pages)
KSL_VAR(__lettering_gen_8_position_glyphs)
KSL_VAR(__lettering_gen_9_write_vbuffs)
KSL_VAR(__lettering_gen_10_set_padding_flags)
KSL_VAR(__cache_name)
KSL_VAR(__last_drawn)
KSL_VAR(__frozen)
KSL_VAR(__flushed)
KSL_VAR(__uses_standard_font)
KSL_VAR(__uses_msdf_font)
KSL_VAR(__pages)
KSL_VAR(__width)
KSL_VAR(__height)
KSL_VAR(__min_x)
KSL_VAR(__min_y)
KSL_VAR(__max_x)
KSL_VAR(__max_y)
KSL_VAR(__valign)
KSL_VAR(__fit_scale)
KSL_VAR(__wrapped)
KSL_VAR(__pad_bbox_l)
KSL_VAR(__pad_bbox_t)
KSL_VAR(__pad_bbox_r)
KSL_VAR(__pad_bbox_b)
KSL_VAR(__has_r2l)
KSL_VAR(__has_arabic)
KSL_VAR(__has_thai)
KSL_VAR(__has_hebrew)
KSL_VAR(__has_devanagari)
KSL_VAR(__pages_array)
KSL_VAR(__element)
KSL_VAR(__glyph_count)
KSL_VAR(__control_count)
KSL_VAR(__word_count)
KSL_VAR(__line_count)
KSL_VAR(__line_height_min)
KSL_VAR(__line_height_max)
KSL_VAR(__model_max_width)
KSL_VAR(__model_max_height)
KSL_VAR(__overall_bidi)
KSL_VAR(__bidi_hint)
KSL_VAR(__uses_halign_left)
KSL_VAR(__uses_halign_center)
KSL_VAR(__uses_halign_right)
KSL_VAR(__bezier_lengths_array)
KSL_VAR(__freeze)
KSL_VAR(__text)
KSL_VAR(__glyph_grid)
KSL_VAR(left)
KSL_VAR(top)
KSL_VAR(right)
KSL_VAR(bottom)
// The model's methods, in the order they are defined on its statics.
KSL_VAR(__submit)
KSL_VAR(__flush)
KSL_VAR(__reset)
KSL_VAR(__get_bbox)
KSL_VAR(__get_bbox_revealed)
KSL_VAR(__get_width)
KSL_VAR(__get_height)
KSL_VAR(__get_page_array)
KSL_VAR(__get_page_count)
KSL_VAR(__get_text)
KSL_VAR(__get_glyph_data)
KSL_VAR(__get_wrapped)
KSL_VAR(__get_line_count)
KSL_VAR(__get_glyph_count)
KSL_VAR(__get_glyph_data_grid)
KSL_VAR(__new_page)
KSL_VAR(__finalize_vertex_buffers)

KSL_STRUCT(lettering_bbox, v::left, v::top, v::right, v::bottom)

namespace {

// Model builds running (a step may make another element's model).
int s_building = 0;

// Raises the library error for an index outside the pages; undefined passes, as it compares
// with no number.
void CheckPage(ksl::Frame& c, const Value& page)
{
    if (page.isUndefined()) return;
    const Value pages = c.self()[v::__pages];
    if (page < 0) __lettering_error(c, "Page index ", page, " doesn't exist. Minimum page index is 0");
    if (page >= pages) __lettering_error(c, "Page index ", page, " doesn't exist. Maximum page index is ", pages - 1);
}

Value PageAt(ksl::Frame& c, const Value& index) { return Value(c.self()[v::__pages_array])[index.i32()]; }

// Each padding widens the box on its own edge when the model's flag for it is true, else on the
// opposite edge, so that the edge the text is anchored by stays where it is.
Value PaddedBox(ksl::Frame& c, Value l, Value t, Value r, Value b, int firstPadding)
{
    const ksl::ObjectRef self = c.self();
    const Value padL = c.arg(firstPadding), padT = c.arg(firstPadding + 1);
    const Value padR = c.arg(firstPadding + 2), padB = c.arg(firstPadding + 3);
    if (bool(Value(self[v::__pad_bbox_l]))) l = l - padL;
    else r = r + padL;
    if (bool(Value(self[v::__pad_bbox_t]))) t = t - padT;
    else b = b + padT;
    if (bool(Value(self[v::__pad_bbox_r]))) r = r + padR;
    else l = l - padR;
    if (bool(Value(self[v::__pad_bbox_b]))) b = b + padB;
    else t = t - padB;
    return lettering_bbox(c, l, t, r, b);
}

// The layout's results at their start values, in the order the record lists them.
void StartGeometry(const ksl::ObjectRef& self)
{
    self[v::__pages] = 0;
    for (const ksl::Var* bound : {&v::__width, &v::__height, &v::__min_x, &v::__min_y, &v::__max_x, &v::__max_y})
        self[*bound] = 0;
    self[v::__valign] = Value();
    self[v::__fit_scale] = 1;
}

void Reset(ksl::Frame& c)
{
    const ksl::ObjectRef self = c.self();
    const Value pages = self[v::__pages_array];
    const int count = Value(self[v::__pages]).i32();
    for (int i = 0; i < count; ++i) ksl::callMember(c, pages[i], v::__flush);
    StartGeometry(self);
    self[v::__pages_array] = ksl::array_create(c, 0);
}

// An unflushed model's submission of one of its pages.
void SubmitOnePage(ksl::Frame& c, const ksl::ObjectRef& self, const Value& index, const Value& feather, bool twice,
                   const Value& now, double framePeriodMs)
{
    self[v::__last_drawn] = now;
    const Value page = self[v::__pages_array][index.i32()];
    const bool complex = bool(Value(self[v::__has_arabic])) || bool(Value(self[v::__has_thai]));
    twice = complex && twice;
    if (page.isObject() &&
        lettering::RunsClassMethod(page.object(), v::__submit, ksl_Script_anon___lettering_class_page___submit))
        lettering::SubmitPage(c, ksl::ObjectRef(page.object()), feather, twice, now, framePeriodMs);
    else
        ksl::callMember(c, page, v::__submit, feather, twice ? 1 : 0);
}

}  // namespace

namespace lettering {

bool Building() { return s_building > 0; }

bool RunsClassMethod(QBObjectBase* object, const ksl::Var& member, ScriptRoutine routine)
{
    return ksl::RunsUnboundRoutine(ksl::StandingMemberCell(object, member.id()), routine);
}

bool SubmitModel(ksl::Frame& c, const Value& model, const Value& page, const Value& feather, bool twice,
                 const Value& now, double framePeriodMs)
{
    if (!RunsClassMethod(model.object(), v::__submit, ksl_Script_anon___lettering_class_model___submit)) return false;
    const ksl::ObjectRef self(model.object());
    if (!bool(Value(self[v::__flushed]))) SubmitOnePage(c, self, page, feather, twice, now, framePeriodMs);
    return true;
}

}  // namespace lettering

KSL_BOUND_FUNCTION(__lettering_class_model, __submit, "ksl_Script_anon___lettering_class_model___submit")
{
    const ksl::ObjectRef self = c.self();
    if (!bool(Value(self[v::__flushed])))
        SubmitOnePage(c, self, c.arg(0), c.arg(1), bool(c.arg(2)), lettering::Now(c), lettering::FramePeriodMs(c));
    return {};
}

KSL_BOUND_FUNCTION(__lettering_class_model, __freeze, "ksl_Script_anon___lettering_class_model___freeze")
{
    const ksl::ObjectRef self = c.self();
    if (Value(self[v::__frozen]) == true) return {};
    const Value pages = self[v::__pages_array];
    const int count = Value(self[v::__pages]).i32();
    for (int i = 0; i < count; ++i) ksl::callMember(c, pages[i], v::__freeze);
    self[v::__frozen] = true;
    return {};
}

KSL_BOUND_FUNCTION(__lettering_class_model, __flush, "ksl_Script_anon___lettering_class_model___flush")
{
    const ksl::ObjectRef self = c.self();
    if (Value(self[v::__flushed]) == true) return {};
    Reset(c);
    ksl::variable_struct_remove(c, c.global()[v::__lettering_mcache_dict], self[v::__cache_name]);
    self[v::__flushed] = true;
    return {};
}

KSL_BOUND_FUNCTION(__lettering_class_model, __reset, "ksl_Script_anon___lettering_class_model___reset")
{
    Reset(c);
    return {};
}

KSL_BOUND_FUNCTION(__lettering_class_model, __get_bbox, "ksl_Script_anon___lettering_class_model___get_bbox")
{
    const Value page = c.arg(0);
    if (page.isUndefined()) {
        const ksl::ObjectRef self = c.self();
        return PaddedBox(c, self[v::__min_x], self[v::__min_y], self[v::__max_x], self[v::__max_y], 1);
    }
    CheckPage(c, page);
    const Value record = PageAt(c, page);
    return PaddedBox(c, ksl::at(record, v::__min_x), ksl::at(record, v::__min_y), ksl::at(record, v::__max_x),
                     ksl::at(record, v::__max_y), 1);
}

KSL_BOUND_FUNCTION(__lettering_class_model, __get_bbox_revealed,
                   "ksl_Script_anon___lettering_class_model___get_bbox_revealed")
{
    if constexpr (!LETTERING_ALLOW_GLYPH_DATA_GETTER) {
        __lettering_error(c, "Getting the revealed glyph bounding box requires LETTERING_ALLOW_GLYPH_DATA_GETTER to "
                             "be set to <true>");
        return {};
    } else {
        CheckPage(c, c.arg(0));
        const Value grid = ksl::at(PageAt(c, c.arg(0)), v::__glyph_grid);
        const Value s = c.arg(1) - 1, e = c.arg(2) - 1;
        if (e < 0)
            return PaddedBox(c, ksl::ds_grid_get(c, grid, 0, 1), ksl::ds_grid_get(c, grid, 0, 2),
                             ksl::ds_grid_get(c, grid, 0, 1), ksl::ds_grid_get(c, grid, 0, 4), 3);
        return PaddedBox(c, ksl::ds_grid_get_min(c, grid, s, 1, e, 1), ksl::ds_grid_get_min(c, grid, s, 2, e, 2),
                         ksl::ds_grid_get_max(c, grid, s, 3, e, 3), ksl::ds_grid_get_max(c, grid, s, 4, e, 4), 3);
    }
}

KSL_BOUND_FUNCTION(__lettering_class_model, __get_width, "ksl_Script_anon___lettering_class_model___get_width")
{
    return Value(c.self()[v::__fit_scale]) * Value(c.self()[v::__width]);
}

KSL_BOUND_FUNCTION(__lettering_class_model, __get_height, "ksl_Script_anon___lettering_class_model___get_height")
{
    return Value(c.self()[v::__fit_scale]) * Value(c.self()[v::__height]);
}

KSL_BOUND_FUNCTION(__lettering_class_model, __get_page_array,
                   "ksl_Script_anon___lettering_class_model___get_page_array")
{
    return c.self()[v::__pages_array];
}

KSL_BOUND_FUNCTION(__lettering_class_model, __get_page_count,
                   "ksl_Script_anon___lettering_class_model___get_page_count")
{
    return c.self()[v::__pages];
}

KSL_BOUND_FUNCTION(__lettering_class_model, __get_text, "ksl_Script_anon___lettering_class_model___get_text")
{
    CheckPage(c, c.arg(0));
    if constexpr (!LETTERING_ALLOW_TEXT_GETTER) {
        __lettering_error(c, "Cannot get text, LETTERING_ALLOW_TEXT_GETTER = <false>\nPlease set "
                             "LETTERING_ALLOW_TEXT_GETTER to <true> to get text");
        return {};
    } else {
        return ksl::at(PageAt(c, c.arg(0)), v::__text);
    }
}

// (glyph index, page): the page applies the glyph-data switch itself.
KSL_BOUND_FUNCTION(__lettering_class_model, __get_glyph_data,
                   "ksl_Script_anon___lettering_class_model___get_glyph_data")
{
    CheckPage(c, c.arg(1));
    return ksl::callMember(c, PageAt(c, c.arg(1)), v::__get_glyph_data, c.arg(0));
}

KSL_BOUND_FUNCTION(__lettering_class_model, __get_wrapped, "ksl_Script_anon___lettering_class_model___get_wrapped")
{
    return c.self()[v::__wrapped];
}

KSL_BOUND_FUNCTION(__lettering_class_model, __get_line_count,
                   "ksl_Script_anon___lettering_class_model___get_line_count")
{
    CheckPage(c, c.arg(0));
    return ksl::at(PageAt(c, c.arg(0)), v::__line_count);
}

// The page counts its terminator or break glyph, which no caller wants.
KSL_BOUND_FUNCTION(__lettering_class_model, __get_glyph_count,
                   "ksl_Script_anon___lettering_class_model___get_glyph_count")
{
    CheckPage(c, c.arg(0));
    return Value(ksl::at(PageAt(c, c.arg(0)), v::__glyph_count)) - 1;
}

KSL_BOUND_FUNCTION(__lettering_class_model, __get_glyph_data_grid,
                   "ksl_Script_anon___lettering_class_model___get_glyph_data_grid")
{
    CheckPage(c, c.arg(0));
    if constexpr (!LETTERING_ALLOW_GLYPH_DATA_GETTER) {
        __lettering_error(c, "Getting glyph data requires LETTERING_ALLOW_GLYPH_DATA_GETTER to be set to <true>");
        return {};
    } else {
        return ksl::at(PageAt(c, c.arg(0)), v::__glyph_grid);
    }
}

KSL_BOUND_FUNCTION(__lettering_class_model, __new_page, "ksl_Script_anon___lettering_class_model___new_page")
{
    const Value page = __lettering_class_page(c);
    ksl::array_push(c, c.self()[v::__pages_array], page);
    c.self()[v::__pages] += 1;
    return page;
}

// Over the whole page array, whatever the page count says; the model's own frozen flag stays.
KSL_BOUND_FUNCTION(__lettering_class_model, __finalize_vertex_buffers,
                   "ksl_Script_anon___lettering_class_model___finalize_vertex_buffers")
{
    const Value pages = c.self()[v::__pages_array];
    const Value freeze = c.arg(0);
    const int count = ksl::array_length(c, pages).i32();
    for (int i = 0; i < count; ++i) ksl::callMember(c, pages[i], v::__finalize_vertex_buffers, freeze);
    return {};
}

namespace {

constexpr std::pair<const ksl::Var*, ScriptRoutine> kMethods[] = {
    {&v::__submit, ksl_Script_anon___lettering_class_model___submit},
    {&v::__freeze, ksl_Script_anon___lettering_class_model___freeze},
    {&v::__flush, ksl_Script_anon___lettering_class_model___flush},
    {&v::__reset, ksl_Script_anon___lettering_class_model___reset},
    {&v::__get_bbox, ksl_Script_anon___lettering_class_model___get_bbox},
    {&v::__get_bbox_revealed, ksl_Script_anon___lettering_class_model___get_bbox_revealed},
    {&v::__get_width, ksl_Script_anon___lettering_class_model___get_width},
    {&v::__get_height, ksl_Script_anon___lettering_class_model___get_height},
    {&v::__get_page_array, ksl_Script_anon___lettering_class_model___get_page_array},
    {&v::__get_page_count, ksl_Script_anon___lettering_class_model___get_page_count},
    {&v::__get_text, ksl_Script_anon___lettering_class_model___get_text},
    {&v::__get_glyph_data, ksl_Script_anon___lettering_class_model___get_glyph_data},
    {&v::__get_wrapped, ksl_Script_anon___lettering_class_model___get_wrapped},
    {&v::__get_line_count, ksl_Script_anon___lettering_class_model___get_line_count},
    {&v::__get_glyph_count, ksl_Script_anon___lettering_class_model___get_glyph_count},
    {&v::__get_glyph_data_grid, ksl_Script_anon___lettering_class_model___get_glyph_data_grid},
    {&v::__new_page, ksl_Script_anon___lettering_class_model___new_page},
    {&v::__finalize_vertex_buffers, ksl_Script_anon___lettering_class_model___finalize_vertex_buffers},
};

// A build's run of its steps: counts as building, and clears the runtime's error flag for the
// build, raising it again afterwards when it was raised before or during the build.
class BuildRun {
public:
    BuildRun() : m_before(g_ErrorOccurred)
    {
        g_ErrorOccurred = false;
        ++s_building;
    }
    ~BuildRun()
    {
        --s_building;
        g_ErrorOccurred = g_ErrorOccurred || m_before;
    }
    BuildRun(const BuildRun&) = delete;
    BuildRun& operator=(const BuildRun&) = delete;
    // An error came back to a step: errors are suppressed.
    bool ErrorCameBack() const { return g_SuppressErrors && g_ErrorOccurred; }

private:
    bool m_before;
};

// The steps, each run once with the model as self; every build needs all ten.
const ksl::Var* const kSteps[] = {
    &v::__lettering_gen_1_model_limits_and_bezier_curves,
    &v::__lettering_gen_2_parser,
    &v::__lettering_gen_3_devanagari,
    &v::__lettering_gen_4_build_words,
    &v::__lettering_gen_5_finalize_bidi,
    &v::__lettering_gen_6_build_lines,
    &v::__lettering_gen_7_build_pages,
    &v::__lettering_gen_8_position_glyphs,
    &v::__lettering_gen_9_write_vbuffs,
    &v::__lettering_gen_10_set_padding_flags,
};

}  // namespace

// (element, cache name). Registered before it is built, so a step that raises leaves the name
// in the cache until no element holds the model.
KSL_CONSTRUCTOR(__lettering_class_model)
{
    if (c.firstRun())
        for (const auto& [name, routine] : kMethods) c.statics()[*name] = c.method(routine);
    const Value element = c.arg(0), name = c.arg(1);
    const ksl::ObjectRef self = c.self();
    const ksl::ObjectRef global = c.global();
    self[v::__cache_name] = name;
    ksl::variable_struct_set(c, global[v::__lettering_mcache_dict], name, ksl::weak_ref_create(c, Value(self)));
    ksl::array_push(c, global[v::__lettering_mcache_name_array], name);

    self[v::__last_drawn] = lettering::Now(c);
    self[v::__frozen] = Value();
    for (const ksl::Var* flag : {&v::__flushed, &v::__uses_standard_font, &v::__uses_msdf_font}) self[*flag] = false;
    StartGeometry(self);
    for (const ksl::Var* flag : {&v::__wrapped, &v::__pad_bbox_l, &v::__pad_bbox_t, &v::__pad_bbox_r, &v::__pad_bbox_b,
                                 &v::__has_r2l, &v::__has_arabic, &v::__has_thai, &v::__has_hebrew, &v::__has_devanagari})
        self[*flag] = false;
    self[v::__pages_array] = ksl::array_create(c, 0);

    // The two line-spacing members carry over from the build before.
    const Value state = global[v::__lettering_generator_state];
    ksl::at(state, v::__cache_name) = name;
    ksl::at(state, v::__element) = element;
    for (const ksl::Var* count : {&v::__glyph_count, &v::__control_count, &v::__word_count, &v::__line_count,
                                  &v::__line_height_min, &v::__line_height_max, &v::__model_max_width,
                                  &v::__model_max_height})
        ksl::at(state, *count) = 0;
    ksl::at(state, v::__overall_bidi) = ksl::at(element, v::__bidi_hint);
    ksl::at(state, v::__uses_halign_left) = false;
    ksl::at(state, v::__uses_halign_center) = false;
    ksl::at(state, v::__uses_halign_right) = false;
    ksl::at(state, v::__bezier_lengths_array) = Value();

    // While the runtime suppresses errors (a debugger's watch), an error comes back to the step
    // that raised it instead of ending the build: the library's own unwinds to here all the same,
    // any other is seen in the error flag after the step. The build stops there and flushes the
    // model, which takes it out of the cache.
    bool stopped = false;
    {
        const BuildRun run;
        ksl::Try(
            c,
            [&] {
                for (const ksl::Var* step : kSteps) {
                    ksl::CallValue(c, Value(global[*step]), self.get(), 0, nullptr);
                    if (run.ErrorCameBack()) {
                        stopped = true;
                        return;
                    }
                }
            },
            [&](const Value& error) {
                if (!g_SuppressErrors) ksl::Throw(error);
                stopped = true;
            });
    }
    if (stopped) ksl::callMember(c, Value(self), v::__flush);
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_class_model)
{
    c.global()[v::__lettering_class_model] = c.method(__lettering_class_model.routine(), c.self().get());
    return {};
}
