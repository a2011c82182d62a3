#version 330 core
#extension GL_ARB_shading_language_420pack : require
// A baked font page with a 1-texel outline: outline colour where one of the eight neighbours
// (axes and diagonals) is covered, as much as the most covered of them; the glyph drawn over it.
layout(binding = 0) uniform sampler2D cl_BaseTexture;
layout(std140, binding = 14) uniform Bake {
    vec2 u_vTexel;
    vec3 u_vOutlineColor;
};
in vec4 v_colour;
in vec2 v_uv;
out vec4 o_colour;

// Nothing lies outside the page.
float Cover(vec2 uv)
{
    return all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))) ? texture(cl_BaseTexture, uv).a : 0.0;
}

void main() {
    vec4 glyph = texture(cl_BaseTexture, v_uv);
    float outline = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) outline = max(outline, Cover(v_uv + vec2(dx, dy) * u_vTexel));
    float alpha = glyph.a + outline * (1.0 - glyph.a);
    vec3 colour = alpha > 0.0 ? (glyph.rgb * glyph.a + u_vOutlineColor * outline * (1.0 - glyph.a)) / alpha : glyph.rgb;
    o_colour = vec4(colour, alpha);
}
