// Step 9 of a text model's build: the laid-out glyphs become quads in their pages' vertex
// buffers, one buffer per page and texture. On the way the control rows set the colour and the
// effect flags, events are filed under their character positions and regions measure their boxes.
#include <cmath>
#include <cstdint>
#include <limits>

#include "game/ksl/Graphics.h"
#include "game/scripts/text/generator/vertex_walk.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

// Copies the glyph rectangles into a position grid, then visits each page's glyphs in row order.
// Before a glyph is handled, the control rows due at it are applied; the glyph then becomes a
// quad, ends a region box or writes nothing. The control cursor, colours, flags and open region
// carry over from page to page, while the texture and buffer start afresh on each. The model's
// buffers are finalized after the last page, so all writing has to happen before that call.
KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)

KSL_VAR(__lettering_gen_9_write_vbuffs)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_control_grid)
KSL_VAR(__lettering_vbuff_pos_grid)
KSL_VAR(__element)
KSL_VAR(__glyph_count)
KSL_VAR(__bezier_lengths_array)
KSL_VAR(__freeze)
KSL_VAR(__pages)
KSL_VAR(__pages_array)
KSL_VAR(__glyph_start)
KSL_VAR(__events)
KSL_VAR(__region_array)
KSL_VAR(__get_vertex_buffer)
KSL_VAR(__finalize_vertex_buffers)
KSL_VAR(__uses_standard_font)
KSL_VAR(__uses_msdf_font)
KSL_VAR(position)
KSL_VAR(__x1)
KSL_VAR(__y1)
KSL_VAR(__x2)
KSL_VAR(__y2)
KSL_VAR(__name)
KSL_VAR(__bbox_array)
KSL_VAR(__start_glyph)
KSL_VAR(__end_glyph)

KSL_STRUCT(lettering_region_box, v::__x1, v::__y1, v::__x2, v::__y2)
KSL_STRUCT(lettering_region, v::__name, v::__bbox_array, v::__start_glyph, v::__end_glyph)

namespace lettering {
namespace {

// The length table has 20 entries and the gaps between them are the segments, each worth 1/19 of
// the curve parameter.
constexpr int kSegments = 19;
constexpr double kParameterStep = 1.0 / kSegments;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The platforms whose vertex colours take the library's order as it is.
bool ColourAsIs(const Value& platform)
{
    for (int os : {0, 15, 18, 9, 7})
        if (platform == os) return true;
    return false;
}

// Keeps the low 32 bits, so -1 becomes 0xFFFFFFFF.
uint32_t ColourWord(const Value& colour) { return static_cast<uint32_t>(colour.i64()); }

}  // namespace

QuadWalk::QuadWalk(ksl::Frame& c, const Value& platform)
    : m_c(c),
      m_model(c.self()),
      m_colourAsIs(ColourAsIs(platform)),
      m_glyphs(c, v::__lettering_glyph_grid),
      m_controls(c, v::__lettering_control_grid),
      m_positions(c, v::__lettering_vbuff_pos_grid),
      m_base(Value::Int64(kWhite))
{
    // Set in the body because Platform needs the frame and the colour order, which the
    // initializers above have stored by now.
    m_colour = ColourWord(Platform(m_base));
}

Value QuadWalk::Platform(const Value& colour) { return m_colourAsIs ? colour : lettering_rgb_to_bgr(m_c, colour); }

void QuadWalk::Run()
{
    const Value state = m_c.global()[v::__lettering_generator_state];
    const int32_t count = Value(ksl::at(state, v::__glyph_count)).i32();
    // The quads as laid out: left, top, then right and bottom from the size.
    m_positions.CopyFrom(m_glyphs, 0, GLYPH_X, count - 1, GLYPH_Y, 0, VBUFF_LEFT);
    // Right and bottom start as a second copy of the position, and the size is then added: x 10
    // and width 8 give right 18. Each call moves two columns, so x and y, width and height, and
    // the matching edges must stay neighbours in their grids.
    m_positions.CopyFrom(m_glyphs, 0, GLYPH_X, count - 1, GLYPH_Y, 0, VBUFF_RIGHT);
    m_positions.AddFrom(m_glyphs, 0, GLYPH_WIDTH, count - 1, GLYPH_HEIGHT, 0, VBUFF_RIGHT);

    const Value lengths = ksl::at(state, v::__bezier_lengths_array);
    m_curve = bool(ksl::is_array(m_c, lengths));
    if (m_curve) {
        for (int i = 0; i < int(m_lengths.size()); ++i) m_lengths[i] = Value(lengths[i]).real();
        m_segment = 0;
        m_segmentStart = 0;
        m_segmentEnd = m_lengths[1];
        // Minus infinity makes the first glyph count as a lower line, so its search begins at the
        // first segment.
        m_lastCentre = -std::numeric_limits<double>::infinity();
    }

    const ksl::ObjectRef model(m_model.object());
    const Value pages = model[v::__pages_array];
    const int pageCount = Value(model[v::__pages]).i32();
    for (int p = 0; p < pageCount; ++p) Page(pages[p]);

    // Checked after the pages are walked; if neither flag is true by then, the standard one is set
    // before the buffers are finalized.
    if (!(Value(model[v::__uses_standard_font]) == true) && !(Value(model[v::__uses_msdf_font]) == true))
        model[v::__uses_standard_font] = true;
    const Value freeze = ksl::at(Value(ksl::at(state, v::__element)), v::__freeze);
    ksl::callMember(m_c, m_model, v::__finalize_vertex_buffers, freeze);
}

void QuadWalk::Page(const Value& page)
{
    m_page = page;
    m_texture = Value();
    // Buffers belong to a page, so -1 makes the first quad ask for one even if its texture is the
    // one the last page ended with.
    m_buffer = -1;
    m_pageStart = Value(ksl::at(page, v::__glyph_start)).i32();
    const int32_t count = Value(ksl::at(page, v::__glyph_count)).i32();
    // Declared outside the loop because the region code below needs the row after the page's last
    // glyph.
    int32_t i = m_pageStart;
    for (int32_t end = m_pageStart + count; i < end; ++i) {
        const double animation = m_glyphs.Get(i, GLYPH_ANIMATION_INDEX);
        // Applied before the glyph is handled, so that a colour or region set at this position
        // already covers it.
        ApplyControls(i, animation);
        Glyph(i, animation);
    }
    // A region open at the page's end goes on as a record of its own on the next page.
    if (m_regionName.isUndefined()) return;
    FileRegion(i - 1);
    m_regionFirst = i;
    m_boxStart = i;
    // A new array keeps the next page's boxes out of the record just filed.
    m_boxes = ksl::array_create(m_c, 0);
}

void QuadWalk::ApplyControls(int32_t glyph, double animation)
{
    // The glyph row holds a running total of control rows, and the cursor catches up with it: at
    // cursor 3, a total of 5 applies rows 3 and 4. An equal total applies none.
    const int64_t due = static_cast<int64_t>(m_glyphs.Get(glyph, GLYPH_CONTROL_COUNT) - m_control);
    for (int64_t k = 0; k < due; ++k, ++m_control) {
        const double type = m_controls.Get(m_control, CONTROL_TYPE);
        if (type == control::colour) {
            // The base colour is kept apart from the colour in use, so that a cycle row with
            // undefined data can bring it back.
            m_base = m_controls.Cell(m_control, CONTROL_DATA);
            m_colour = ColourWord(Platform(m_base));
        } else if (type == control::effect_flags) {
            m_flags = m_controls.Get(m_control, CONTROL_DATA);
        } else if (type == control::cycle) {
            m_cycle = m_controls.Cell(m_control, CONTROL_DATA);
            m_colour = ColourWord(Platform(m_cycle.isUndefined() ? m_base : m_cycle));
        } else if (type == control::event) {
            // Integer division drops the remainder, so an animation value of 4250 files the event
            // under position 4.
            const Value position = Value::Int64(static_cast<int64_t>(animation) / 1000);
            const Value events = ksl::at(m_page, v::__events);
            const Value name = ksl::string(m_c, position);
            Value list = ksl::variable_struct_get(m_c, events, name);
            if (!bool(ksl::is_array(m_c, list))) {
                list = ksl::array_create(m_c, 0);
                // Stored once, when the position gets its first event; later events there join the
                // same list in control order.
                ksl::variable_struct_set(m_c, events, name, list);
            }
            const Value event = m_controls.Cell(m_control, CONTROL_DATA);
            ksl::at(event, v::position) = position;
            ksl::array_push(m_c, list, event);
        } else if (type == control::region) {
            Region(glyph, m_controls.Cell(m_control, CONTROL_DATA));
        }
    }
}

// A box over glyphs a to b of the quads as laid out; the ends may come in either order.
void QuadWalk::CloseBox(int32_t end)
{
    const int32_t a = std::min(m_boxStart, end), b = std::max(m_boxStart, end);
    // Reads the grid of laid-out positions. Write bends only its own copy of a quad, so boxes on a
    // curved text still describe the straight layout.
    double x1 = m_positions.Get(a, VBUFF_LEFT), y1 = m_positions.Get(a, VBUFF_TOP);
    double x2 = m_positions.Get(a, VBUFF_RIGHT), y2 = m_positions.Get(a, VBUFF_BOTTOM);
    for (int32_t g = a + 1; g <= b; ++g) {
        x1 = std::min(x1, m_positions.Get(g, VBUFF_LEFT));
        y1 = std::min(y1, m_positions.Get(g, VBUFF_TOP));
        x2 = std::max(x2, m_positions.Get(g, VBUFF_RIGHT));
        y2 = std::max(y2, m_positions.Get(g, VBUFF_BOTTOM));
    }
    ksl::array_push(m_c, m_boxes, lettering_region_box(m_c, x1, y1, x2, y2));
}

// A region with no glyph between its start and end is not recorded.
void QuadWalk::FileRegion(int32_t end)
{
    if (m_regionFirst > end) return;
    CloseBox(end);
    // Glyph numbers are stored relative to the page, last one included: on a page starting at
    // glyph 40, a region over 42 to 47 is filed as 2 to 7.
    const Value region =
        lettering_region(m_c, m_regionName, m_boxes, m_regionFirst - m_pageStart, end - m_pageStart);
    ksl::array_push(m_c, ksl::at(m_page, v::__region_array), region);
}

// Ends the open region before the glyph and opens the named one there (none for undefined).
void QuadWalk::Region(int32_t glyph, const Value& name)
{
    // Filed before the name changes, because the record takes its name, boxes and first glyph from
    // the members reset below.
    if (!m_regionName.isUndefined()) FileRegion(glyph - 1);
    m_regionName = name;
    m_regionFirst = glyph;
    m_boxStart = glyph;
    m_boxes = ksl::array_create(m_c, 0);
}

void QuadWalk::Glyph(int32_t glyph, double animation)
{
    const double code = m_glyphs.Get(glyph, GLYPH_UNICODE);
    if (code == -1) {
        WriteInlineSprite(*this, glyph);
        return;
    }
    if (code == 0 || code == 10) {
        // A line break belongs to its line's box, the end of the text to none.
        if (m_regionName.isUndefined()) return;
        const int32_t end = code == 0 ? glyph - 1 : glyph;
        if (m_regionFirst <= end) CloseBox(end);
        // The next box starts after the break, so a region over several lines gets a box for each:
        // opened at 5 with a break at 9, it has a box over 5 to 9 and the next from 10.
        m_boxStart = end + 1;
        return;
    }
    // Spaces, control codes, the no-break space (160) and the zero-width space (8203) write no
    // quad, though they still count in region boxes.
    if (!(code == -2 || (code > 32 && code != 160 && code != 8203))) return;

    // Must precede Write, which sends its vertices to the buffer chosen here.
    Select(m_glyphs.Cell(glyph, GLYPH_TEXTURE), glyph);
    m_scale = m_glyphs.Get(glyph, GLYPH_FONT_SCALE);
    const Quad quad{m_positions.Get(glyph, VBUFF_LEFT),  m_positions.Get(glyph, VBUFF_TOP),
                    m_positions.Get(glyph, VBUFF_RIGHT), m_positions.Get(glyph, VBUFF_BOTTOM),
                    m_glyphs.Get(glyph, GLYPH_U0),       m_glyphs.Get(glyph, GLYPH_V0),
                    m_glyphs.Get(glyph, GLYPH_U1),       m_glyphs.Get(glyph, GLYPH_V1)};
    Write(quad, animation, 0.5 * m_glyphs.Get(glyph, GLYPH_WIDTH), 0.5 * m_glyphs.Get(glyph, GLYPH_HEIGHT));
}

void QuadWalk::Select(const Value& texture, int32_t glyph)
{
    if (m_buffer >= 0 && texture == m_texture) return;
    m_texture = texture;
    // The range and filter settings come from the glyph that brings the new texture; those after
    // it on the same texture share its buffer.
    m_buffer = ksl::callMember(m_c, m_page, v::__get_vertex_buffer, texture,
                               m_glyphs.Cell(glyph, GLYPH_MSDF_PXRANGE), m_glyphs.Cell(glyph, GLYPH_BILINEAR),
                               m_model)
                   .i32();
}

double QuadWalk::CurveParameter(double cx, double cy)
{
    // Only a lower line starts the search from the curve's start again.
    if (Above(cy, m_lastCentre)) {
        m_segment = 0;
        m_segmentStart = 0;
        m_segmentEnd = m_lengths[1];
    }
    m_lastCentre = cy;
    while (Above(cx, m_segmentEnd)) {
        // Past the table's end the parameter stays at 1. The test comes before the lookup below,
        // which keeps the index within the 20 entries.
        if (++m_segment >= kSegments) return 1;
        m_segmentStart = m_segmentEnd;
        m_segmentEnd = m_lengths[m_segment + 1];
    }
    // Two equal table entries leave the segment no length to divide by.
    const double span = m_segmentEnd - m_segmentStart;
    const double along = span == 0 ? 0 : (cx - m_segmentStart) / span;
    // With segment 2 running from 40 to 60, a centre at 55 lies 0.75 along it and gives 2.75 / 19,
    // about 0.145.
    return kParameterStep * (m_segment + along);
}

void QuadWalk::Write(Quad q, double animation, double halfWidth, double halfHeight)
{
    if (m_curve) {
        const double cy = q.top + halfHeight;
        // All six corners fall on one point here, the curve parameter and the centre's y; only the
        // signed half sizes still tell them apart.
        q.left = q.right = CurveParameter(q.left + halfWidth, cy);
        q.top = q.bottom = cy;
    }
    const float z = float(animation), word = float(m_spriteWord), flags = float(m_flags), scale = float(m_scale);
    const float hw = float(halfWidth), hh = float(halfHeight);
    // The half sizes are signed to lead from a corner to the centre: for a quad from 10 to 18, the
    // left corners carry 4 and the right ones -4, both reaching 14.
    const struct Corner {
        double x, y;
        float nx;
        double u, v;
        float cy;
    } corners[6] = {
        {q.left, q.top, hw, q.u0, q.v0, hh},        {q.right, q.bottom, -hw, q.u1, q.v1, -hh},
        {q.left, q.bottom, hw, q.u0, q.v1, -hh},    {q.right, q.bottom, -hw, q.u1, q.v1, -hh},
        {q.left, q.top, hw, q.u0, q.v0, hh},        {q.right, q.top, -hw, q.u1, q.v0, hh},
    };
    const int buffer = m_buffer;
    for (const Corner& corner : corners) {
        // The calls follow the vertex layout and their order matters: 12 bytes of position, 12 of
        // normal, 4 of colour, 8 of texture coordinates and 8 for the last pair make 44. The z
        // carries the animation value, and the normal the half width, sprite word and effect
        // flags.
        Vertex_Position3D(buffer, float(corner.x), float(corner.y), z);
        Vertex_Normal(buffer, corner.nx, word, flags);
        Vertex_Argb(buffer, m_colour);
        Vertex_Texcoord(buffer, float(corner.u), float(corner.v));
        Vertex_Float2(buffer, scale, corner.cy);
    }
}

}  // namespace lettering

KSL_SCRIPT(__lettering_gen_9_write_vbuffs)
{
    lettering::QuadWalk(c, game::BuiltinVariable(c, "os_type")).Run();
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_gen_9_write_vbuffs)
{
    // Unbound, so that it runs with the model that calls it as self.
    c.global()[v::__lettering_gen_9_write_vbuffs] = c.method(ksl_Script___lettering_gen_9_write_vbuffs);
    return {};
}
