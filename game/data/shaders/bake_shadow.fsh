#version 330 core
#extension GL_ARB_shading_language_420pack : require
// A baked font page with a drop shadow: the glyphs' coverage moved by u_vShadowDelta texels in
// the shadow colour (its fourth value the shadow's alpha); the glyph drawn over it.
layout(binding = 0) uniform sampler2D cl_BaseTexture;
layout(std140, binding = 14) uniform Bake {
    vec2 u_vTexel;
    vec2 u_vShadowDelta;
    vec4 u_vShadowColor;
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
    float shadow = Cover(v_uv - u_vShadowDelta * u_vTexel) * u_vShadowColor.a;
    float alpha = glyph.a + shadow * (1.0 - glyph.a);
    vec3 colour = alpha > 0.0 ? (glyph.rgb * glyph.a + u_vShadowColor.rgb * shadow * (1.0 - glyph.a)) / alpha : glyph.rgb;
    o_colour = vec4(colour, alpha);
}
