#pragma once
// The walk of a model's glyphs that writes its pages' vertex buffers: the style the control rows
// set, the open region, the curve search and the current buffer, carried from glyph to glyph and
// page to page; shared by font glyphs, surfaces and in-line sprite frames.
#include <array>
#include <cstdint>

#include "game/scripts/text/generator/generator_grids.h"

namespace lettering {

// Every text quad is two triangles of 44-byte vertices.
inline constexpr int kQuadBytes = 6 * 44;

class QuadWalk {
public:
    // platform: the os_type whose colour order the vertices take.
    QuadWalk(ksl::Frame& c, const ksl::Value& platform);

    // Every page of the model (self), then the font flags and the buffers finished.
    void Run();

    // The corners and texture coordinates of one quad, before curve placement.
    struct Quad {
        double left = 0, top = 0, right = 0, bottom = 0;
        double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    };

private:
    friend void WriteInlineSprite(QuadWalk& walk, int32_t glyph);

    void Page(const ksl::Value& page);
    void ApplyControls(int32_t glyph, double animation);
    void Region(int32_t glyph, const ksl::Value& name);
    // Closes the open region's box at end; with a record, files the region on the page.
    void CloseBox(int32_t end);
    void FileRegion(int32_t end);
    void Glyph(int32_t glyph, double animation);
    // The page's buffer for the texture, asked for only when the texture changes.
    void Select(const ksl::Value& texture, int32_t glyph);
    void Write(Quad quad, double animation, double halfWidth, double halfHeight);
    // The quad's centre as a point on the element's curve: (t, centre y).
    double CurveParameter(double cx, double cy);
    ksl::Value Platform(const ksl::Value& colour);

    ksl::Frame& m_c;
    ksl::Value m_model;
    bool m_colourAsIs = true;
    GeneratorGrid m_glyphs, m_controls, m_positions;

    int32_t m_control = 0;
    ksl::Value m_base, m_cycle;
    uint32_t m_colour = 0xFFFFFFFFu;
    double m_flags = 0;
    double m_spriteWord = 0;
    double m_scale = 1;

    ksl::Value m_page;
    int32_t m_pageStart = 0;
    ksl::Value m_texture;
    int32_t m_buffer = -1;

    ksl::Value m_regionName;
    int32_t m_regionFirst = 0, m_boxStart = 0;
    ksl::Value m_boxes;

    bool m_curve = false;
    std::array<double, 20> m_lengths = {};
    int m_segment = 0;
    double m_segmentStart = 0, m_segmentEnd = 0, m_lastCentre = 0;
};

// One quad per shown frame of the in-line sprite at the glyph's row.
void WriteInlineSprite(QuadWalk& walk, int32_t glyph);

}  // namespace lettering
