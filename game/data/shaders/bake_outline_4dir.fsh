#version 330 core
#extension GL_ARB_shading_language_420pack : require
// A baked font page with a 1-texel outline: outline colour where one of the four axis
// neighbours is covered, as much as the most covered of them; the glyph drawn over it.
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
    for (int i = 0; i < 4; ++i) {
        vec2 step = vec2(i == 0 ? 1.0 : i == 1 ? -1.0 : 0.0, i == 2 ? 1.0 : i == 3 ? -1.0 : 0.0);
        outline = max(outline, Cover(v_uv + step * u_vTexel));
    }
    float alpha = glyph.a + outline * (1.0 - glyph.a);
    vec3 colour = alpha > 0.0 ? (glyph.rgb * glyph.a + u_vOutlineColor * outline * (1.0 - glyph.a)) / alpha : glyph.rgb;
    o_colour = vec4(colour, alpha);
}
