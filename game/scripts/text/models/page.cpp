// One page of a text model: the GPU side of its glyphs, one vertex buffer per texture in the
// order of first use, drawn with the standard or MSDF text shader; and its layout summary,
// events and regions, which the build fills in.
#include <utility>

#include "game/data/Resources.h"
#include "game/ksl/Graphics.h"
#include "game/scripts/text/lettering.h"

using ksl::Value;

KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)
KSL_DECLARE_SCRIPT(__lettering_gc_add_vbuff)
KSL_DECLARE_SCRIPT(__lettering_gc_remove_vbuff)

KSL_VAR(__lettering_class_page)
KSL_VAR(__lettering_vertex_format)
KSL_VAR(__lettering_msdf_u_vTexel)
KSL_VAR(__lettering_msdf_u_fMSDFRange)
KSL_VAR(__lettering_msdf_u_fSecondDraw)
KSL_VAR(__text)
KSL_VAR(__glyph_grid)
KSL_VAR(__created_time)
KSL_VAR(__frozen)
KSL_VAR(__character_count)
KSL_VAR(__glyph_start)
KSL_VAR(__glyph_end)
KSL_VAR(__glyph_count)
KSL_VAR(__line_start)
KSL_VAR(__line_end)
KSL_VAR(__line_count)
KSL_VAR(__width)
KSL_VAR(__height)
KSL_VAR(__min_x)
KSL_VAR(__min_y)
KSL_VAR(__max_x)
KSL_VAR(__max_y)
KSL_VAR(__vertex_buffer_array)
KSL_VAR(__texture_to_vertex_buffer_dict)
KSL_VAR(__events)
KSL_VAR(__region_array)
KSL_VAR(__uses_standard_font)
KSL_VAR(__uses_msdf_font)
KSL_VAR(ref)
// The page's methods, in the order they are defined on its statics.
KSL_VAR(__submit)
KSL_VAR(__freeze)
KSL_VAR(__get_glyph_data)
KSL_VAR(__get_vertex_buffer)
KSL_VAR(__finalize_vertex_buffers)
KSL_VAR(__flush)

namespace {

// The slots of a texture record.
constexpr int kBuffer = 0, kTexture = 1, kMsdfRange = 2, kTexelWidth = 3, kTexelHeight = 4, kShader = 5, kFilter = 7;
constexpr int kTriangleList = 4;

// One buffer of the page; moved into the open batch when the element's draw asks for it, or,
// when the buffer cannot join a batch, through the world matrix moved by as much.
void Submit(ksl::Frame& c, const Value& buffer, const Value& texture)
{
    const lettering::PageMove move = lettering::CurrentPageMove();
    if (!move.on) {
        ksl::vertex_submit(c, buffer, kTriangleList, texture);
        return;
    }
    if (Vertex_SubmitMoved(buffer.i32(), kTriangleList, &texture.v, move.dx, move.dy)) return;
    float world[16], own[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, move.dx, move.dy, 0, 1};
    Matrix_Get(MATRIX_WORLD, world);
    Matrix_SetAndInvalidate(MATRIX_WORLD, Matrix_Product(own, world).data());
    ksl::vertex_submit(c, buffer, kTriangleList, texture);
    Matrix_SetAndInvalidate(MATRIX_WORLD, world);
}

void Freeze(ksl::Frame& c, const ksl::ObjectRef& self)
{
    if (Value(self[v::__frozen]) == true) return;
    const Value records = self[v::__vertex_buffer_array];
    const int count = records.length();
    for (int i = 0; i < count; ++i) ksl::vertex_freeze(c, Value(records[i])[kBuffer]);
    self[v::__frozen] = true;
}

// Whether the shader is set and applied already (the element's uniforms leave theirs so), when
// setting it again would change nothing.
bool InForce(const Value& shader)
{
    const CShader* pending = Shader_Pending();
    return pending && !Shader_Changed() && shader.kind() == KIND_NUMBER && pending->index == shader.real();
}

// The collector lists the buffer for this page: a full flush may have deleted it already, and a
// new buffer may have taken its number since.
bool Listed(ksl::Frame& c, const Value& buffer)
{
    const Value ids = c.global()[v::__lettering_gc_vbuff_ids];
    const int at = __lettering_array_find_index(c, ids, buffer).i32();
    if (at < 0) return false;
    const Value weak = Value(c.global()[v::__lettering_gc_vbuff_refs])[at];
    return bool(ksl::weak_ref_alive(c, weak)) && Value(ksl::at(weak, v::ref)).object() == c.self().get();
}

}  // namespace

namespace lettering {

void SubmitPage(ksl::Frame& c, const ksl::ObjectRef& self, const Value& feather, bool twice, const Value& now,
                double framePeriodMs)
{
    // A page drawn again after its first frame is kept: its buffers go static on the GPU.
    if (!(Value(self[v::__frozen]) == true)) {
        const Value age = now - self[v::__created_time];
        if (age > framePeriodMs * 0.95) Freeze(c, self);
    }
    const Value records = self[v::__vertex_buffer_array];
    const int count = records.length();
    Value lastShader;
    bool shaderSet = false;
    for (int i = 0; i < count; ++i) {
        const Value record = records[i];
        const Value buffer = record[kBuffer], texture = record[kTexture], shader = record[kShader];
        if (!shaderSet || !(shader == lastShader)) {
            if (!InForce(shader)) ksl::shader_set(c, shader);
            lastShader = shader;
            shaderSet = true;
        }
        const Value filter = record[kFilter];
        Value restore;
        if (!filter.isUndefined()) {
            restore = ksl::gpu_get_tex_filter(c);
            ksl::gpu_set_tex_filter(c, filter);
        }
        if (!(shader == shd::text_msdf)) {
            Submit(c, buffer, texture);
        } else {
            const ksl::ObjectRef global = c.global();
            ksl::shader_set_uniform_f(c, global[v::__lettering_msdf_u_vTexel], record[kTexelWidth],
                                      record[kTexelHeight]);
            ksl::shader_set_uniform_f(c, global[v::__lettering_msdf_u_fMSDFRange], feather * record[kMsdfRange]);
            Submit(c, buffer, texture);
            if (twice) {
                ksl::shader_set_uniform_f(c, global[v::__lettering_msdf_u_fSecondDraw], 1);
                Submit(c, buffer, texture);
                ksl::shader_set_uniform_f(c, global[v::__lettering_msdf_u_fSecondDraw], 0);
            }
        }
        if (!filter.isUndefined()) ksl::gpu_set_tex_filter(c, restore);
    }
    ksl::shader_reset(c, Value());
}

}  // namespace lettering

KSL_BOUND_FUNCTION(__lettering_class_page, __submit, "ksl_Script_anon___lettering_class_page___submit")
{
    lettering::SubmitPage(c, c.self(), c.arg(0), bool(c.arg(1)), lettering::Now(c), lettering::FramePeriodMs(c));
    return {};
}

KSL_BOUND_FUNCTION(__lettering_class_page, __freeze, "ksl_Script_anon___lettering_class_page___freeze")
{
    Freeze(c, c.self());
    return {};
}

KSL_BOUND_FUNCTION(__lettering_class_page, __get_glyph_data, "ksl_Script_anon___lettering_class_page___get_glyph_data")
{
    __lettering_error(c, "Cannot get glyph data, LETTERING_ALLOW_GLYPH_DATA_GETTER = <false>\nPlease set "
                         "LETTERING_ALLOW_GLYPH_DATA_GETTER to <true> to get glyph data");
    return {};
}

// (texture, MSDF range, filter, model): the first request for a texture fixes its range, filter
// and shader for the page; later ones are answered the same buffer and change nothing.
KSL_BOUND_FUNCTION(__lettering_class_page, __get_vertex_buffer,
                   "ksl_Script_anon___lettering_class_page___get_vertex_buffer")
{
    const ksl::ObjectRef self = c.self();
    const Value texture = c.arg(0), range = c.arg(1), filter = c.arg(2), model = c.arg(3);
    const Value key = ksl::string(c, texture);
    const Value dict = self[v::__texture_to_vertex_buffer_dict];
    const Value found = ksl::variable_struct_get(c, dict, key);
    if (!found.isUndefined()) return found[kBuffer];

    const bool msdf = !range.isUndefined();
    ksl::at(model, msdf ? v::__uses_msdf_font : v::__uses_standard_font) = true;
    const Value buffer = ksl::vertex_create_buffer(c);
    // Its bytes outlive the freeze: a moved draw copies them into the batch.
    Vertex_KeepWhenFrozen(buffer.i32());
    ksl::vertex_begin(c, buffer, c.global()[v::__lettering_vertex_format]);
    __lettering_gc_add_vbuff(c, Value(self), buffer);
    Value record = ksl::array_create(c, 8);
    record[kBuffer] = buffer;
    record[kTexture] = texture;
    record[kMsdfRange] = range;
    record[kTexelWidth] = ksl::texture_get_texel_width(c, texture);
    record[kTexelHeight] = ksl::texture_get_texel_height(c, texture);
    record[kShader] = msdf ? shd::text_msdf : shd::text;
    record[kFilter] = filter;
    ksl::array_push(c, self[v::__vertex_buffer_array], record);
    ksl::variable_struct_set(c, dict, key, record);
    return buffer;
}

KSL_BOUND_FUNCTION(__lettering_class_page, __finalize_vertex_buffers,
                   "ksl_Script_anon___lettering_class_page___finalize_vertex_buffers")
{
    const ksl::ObjectRef self = c.self();
    const Value freeze = c.arg(0);
    const Value records = self[v::__vertex_buffer_array];
    const int count = records.length();
    for (int i = 0; i < count; ++i) {
        const Value buffer = Value(records[i])[kBuffer];
        ksl::vertex_end(c, buffer);
        if (bool(freeze)) ksl::vertex_freeze(c, buffer);
    }
    self[v::__frozen] = freeze;
    return {};
}

// The layout summary, events and regions stay; only the GPU side goes.
KSL_BOUND_FUNCTION(__lettering_class_page, __flush, "ksl_Script_anon___lettering_class_page___flush")
{
    const ksl::ObjectRef self = c.self();
    const Value records = self[v::__vertex_buffer_array];
    const int count = records.length();
    for (int i = 0; i < count; ++i) {
        const Value buffer = Value(records[i])[kBuffer];
        if (!Listed(c, buffer)) continue;
        ksl::vertex_delete_buffer(c, buffer);
        __lettering_gc_remove_vbuff(c, buffer);
    }
    self[v::__texture_to_vertex_buffer_dict] = lettering_empty_struct(c);
    ksl::array_resize(c, records, 0);
    return {};
}

namespace {

constexpr std::pair<const ksl::Var*, ScriptRoutine> kMethods[] = {
    {&v::__submit, ksl_Script_anon___lettering_class_page___submit},
    {&v::__freeze, ksl_Script_anon___lettering_class_page___freeze},
    {&v::__get_glyph_data, ksl_Script_anon___lettering_class_page___get_glyph_data},
    {&v::__get_vertex_buffer, ksl_Script_anon___lettering_class_page___get_vertex_buffer},
    {&v::__finalize_vertex_buffers, ksl_Script_anon___lettering_class_page___finalize_vertex_buffers},
    {&v::__flush, ksl_Script_anon___lettering_class_page___flush},
};

}  // namespace

KSL_CONSTRUCTOR(__lettering_class_page)
{
    if (c.firstRun())
        for (const auto& [name, routine] : kMethods) c.statics()[*name] = c.method(routine);
    const ksl::ObjectRef self = c.self();
    self[v::__text] = "";
    self[v::__glyph_grid] = Value();
    self[v::__created_time] = lettering::Now(c);
    self[v::__frozen] = Value();
    self[v::__character_count] = 0;
    self[v::__glyph_start] = Value();
    self[v::__glyph_end] = Value();
    self[v::__glyph_count] = 0;
    self[v::__line_start] = Value();
    self[v::__line_end] = Value();
    self[v::__line_count] = 0;
    self[v::__width] = 0;
    self[v::__height] = 0;
    self[v::__min_x] = 0;
    self[v::__min_y] = 0;
    self[v::__max_x] = 0;
    self[v::__max_y] = 0;
    self[v::__vertex_buffer_array] = ksl::array_create(c, 0);
    self[v::__texture_to_vertex_buffer_dict] = lettering_empty_struct(c);
    self[v::__events] = lettering_empty_struct(c);
    self[v::__region_array] = ksl::array_create(c, 0);
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_class_page)
{
    c.global()[v::__lettering_class_page] = c.method(__lettering_class_page.routine(), c.self().get());
    return {};
}
