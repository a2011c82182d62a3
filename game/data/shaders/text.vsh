#version 330 core
#extension GL_ARB_shading_language_420pack : require
// The text library's glyph quads, for the standard and the MSDF text shader alike.
//
// Inputs per vertex: in_POSITION the corner (x, y) and the packed animation index (z; z div 1000
// is the character position on the page); in_NORMAL x the offset from the corner to the quad's
// centre, y the in-line sprite's animation word, z the effect flags; in_COLOR the colour;
// in_TEXCOORD; in_COLOR1 the font scale and the vertical offset from the corner to the centre.
//
// Curve: when u_aBezier's first pair differs from its third, x is the curve parameter t and y
// the centre's distance from the curve. The centre goes to the cubic's point at t (its first
// point at 0, 0), moved by y along the curve's normal, and the corner's offset from the centre
// turns with the tangent.
//
// Effect bit n (1 to 10: wave, shake, rainbow, wobble, pulse, wheel, cycle, jitter, blink,
// slant) reads its setter's slots of u_aDataFields in argument order; slot 20 is the slant.
// Cycle reads the colour's four bytes as hues; blink hides the glyph while u_fBlinkState is 0.
// Bit 0 marks one frame of an in-line sprite: the quad shows while its frame equals
// floor(u_fTime * speed) mod count, from the word 4096 * floor(1024 * speed) + 64 * count +
// frame (a count field of 0 means 64).
//
// Typewriter: method 0 shows everything; 1 to 15 type in with the easing curve of that number,
// 16 to 30 fade out with curve method - 15. Positions count from the end when u_iTypewriterCharMax
// is above 0. Window k is (head, tail) at u_fTypewriterWindowArray[2k], [2k + 1]: it shows the
// positions below head - w fully and ramps the next w = min(smoothness, head - tail) of them,
// so a smoothness of 0 is a hard edge. The eased progress moves the glyph in from the start
// position, scale and rotation; its alpha follows the progress over the alpha duration.
layout(std140, row_major, binding = 0) uniform Engine { mat4 cl_Matrices[5]; };
layout(std140, binding = 1) uniform TextVertex {
    float u_fTime;
    float u_fBlinkState;
    vec2 u_vRegionActive;
    float u_aDataFields[21];
    float u_aBezier[6];
    int u_iTypewriterMethod;
    int u_iTypewriterCharMax;
    float u_fTypewriterSmoothness;
    float u_fTypewriterStartRotation;
    float u_fTypewriterAlphaDuration;
    vec2 u_vTypewriterStartPos;
    vec2 u_vTypewriterStartScale;
    float u_fTypewriterWindowArray[6];
};
in vec3 in_POSITION;
in vec3 in_NORMAL;
in vec4 in_COLOR;
in vec2 in_TEXCOORD;
in vec2 in_COLOR1;
out vec4 v_colour;
out vec2 v_uv;
out float v_bottom;
out float v_region;
out vec2 v_ndc;

const float PI = 3.14159265;

bool effect(int flags, int bit) { return ((flags >> bit) & 1) != 0; }

float hash(float a, float b) { return fract(sin(a * 12.9898 + b * 78.233) * 43758.5453); }

vec2 turn(vec2 p, float degrees)
{
    float r = radians(degrees);
    float c = cos(r), s = sin(r);
    return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}

vec3 hsv(float h, float s, float v)
{
    vec3 k = clamp(abs(mod(h * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
    return v * mix(vec3(1.0), k, s);
}

float ease(int curve, float t)
{
    switch (curve) {
    case 2: return t * t;
    case 3: return 1.0 - (1.0 - t) * (1.0 - t);
    case 4: return t < 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t);
    case 5: return t * t * t;
    case 6: return 1.0 - pow(1.0 - t, 3.0);
    case 7: return t < 0.5 ? 4.0 * t * t * t : 1.0 - 4.0 * pow(1.0 - t, 3.0);
    case 8: return 1.0 - cos(t * PI * 0.5);
    case 9: return sin(t * PI * 0.5);
    case 10: return 0.5 - 0.5 * cos(t * PI);
    case 11: return 1.0 + 2.70158 * pow(t - 1.0, 3.0) + 1.70158 * pow(t - 1.0, 2.0);
    case 12: return t <= 0.0 || t >= 1.0 ? t : pow(2.0, -10.0 * t) * sin((t * 10.0 - 0.75) * 2.0 * PI / 3.0) + 1.0;
    case 13: {
        float u = 1.0 - t;
        float b = u < 1.0 / 2.75 ? 7.5625 * u * u
                : u < 2.0 / 2.75 ? 7.5625 * (u - 1.5 / 2.75) * (u - 1.5 / 2.75) + 0.75
                : u < 2.5 / 2.75 ? 7.5625 * (u - 2.25 / 2.75) * (u - 2.25 / 2.75) + 0.9375
                                 : 7.5625 * (u - 2.625 / 2.75) * (u - 2.625 / 2.75) + 0.984375;
        return 1.0 - b;
    }
    case 14: return t >= 1.0 ? 1.0 : 1.0 - pow(2.0, -10.0 * t);
    case 15: return sqrt(1.0 - (1.0 - t) * (1.0 - t));
    default: return t;
    }
}

// How far the position has typed in, 0 to 1, over the three windows.
float typed(float position)
{
    float shown = 0.0;
    for (int k = 0; k < 3; ++k) {
        float head = u_fTypewriterWindowArray[2 * k];
        float tail = u_fTypewriterWindowArray[2 * k + 1];
        float w = min(u_fTypewriterSmoothness, head - tail);
        float edge = head - w;
        float p = position < edge ? 1.0 : (w > 0.0 && position < head ? (head - position) / w : 0.0);
        shown = max(shown, p);
    }
    return shown;
}

vec2 bezier(float t)
{
    vec2 p1 = vec2(u_aBezier[0], u_aBezier[1]);
    vec2 p2 = vec2(u_aBezier[2], u_aBezier[3]);
    vec2 p3 = vec2(u_aBezier[4], u_aBezier[5]);
    float u = 1.0 - t;
    return 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
}

vec2 tangent(float t)
{
    vec2 p1 = vec2(u_aBezier[0], u_aBezier[1]);
    vec2 p2 = vec2(u_aBezier[2], u_aBezier[3]);
    vec2 p3 = vec2(u_aBezier[4], u_aBezier[5]);
    float u = 1.0 - t;
    vec2 d = 3.0 * u * u * p1 + 6.0 * u * t * (p2 - p1) + 3.0 * t * t * (p3 - p2);
    return length(d) > 0.0 ? normalize(d) : vec2(1.0, 0.0);
}

void main()
{
    int flags = int(in_NORMAL.z);
    float position = floor(in_POSITION.z / 1000.0);
    float time = u_fTime;
    vec4 colour = in_COLOR;
    float alpha = 1.0;
    // From the centre to this corner.
    vec2 offset = -vec2(in_NORMAL.x, in_COLOR1.y);
    vec2 centre = in_POSITION.xy + vec2(in_NORMAL.x, in_COLOR1.y);
    vec2 move = vec2(0.0);
    float angle = 0.0;
    vec2 scale = vec2(1.0);

    if (effect(flags, 1)) move.y += u_aDataFields[0] * sin(u_aDataFields[1] * position + u_aDataFields[2] * time);
    if (effect(flags, 2)) {
        float step = floor(time * u_aDataFields[4]);
        move += u_aDataFields[3] * (vec2(hash(position, step), hash(position + 0.5, step)) * 2.0 - 1.0);
    }
    if (effect(flags, 3)) {
        vec3 hue = hsv(fract(position * 0.1 + time * u_aDataFields[6] * 0.01), 1.0, 1.0);
        colour.rgb = mix(colour.rgb, hue, u_aDataFields[5]);
    }
    if (effect(flags, 4)) angle += u_aDataFields[7] * sin(time * u_aDataFields[8]);
    if (effect(flags, 5)) scale *= 1.0 + u_aDataFields[9] * sin(time * u_aDataFields[10] + position);
    if (effect(flags, 6)) {
        float a = u_aDataFields[12] * position + u_aDataFields[13] * time;
        move += u_aDataFields[11] * vec2(sin(a), cos(a));
    }
    if (effect(flags, 7)) {
        // Four hues in the colour's bytes, blended one into the next.
        float f = fract(time * u_aDataFields[14] * 0.01) * 4.0;
        int i = int(floor(f));
        vec4 hues = in_COLOR;
        float from = hues[i & 3], to = hues[(i + 1) & 3];
        colour.rgb = hsv(mix(from, to, fract(f)), u_aDataFields[15] / 255.0, u_aDataFields[16] / 255.0);
        colour.a = 1.0;
    }
    if (effect(flags, 8)) {
        float step = floor(time * u_aDataFields[19]);
        scale *= mix(u_aDataFields[17], u_aDataFields[18], hash(position, step));
    }
    if (effect(flags, 9) && u_fBlinkState == 0.0) alpha = 0.0;
    if (effect(flags, 10)) offset.x -= u_aDataFields[20] * offset.y;
    if (effect(flags, 0)) {
        float word = in_NORMAL.y;
        float speed = floor(word / 4096.0) / 1024.0;
        float count = mod(floor(word / 64.0), 64.0);
        count = count == 0.0 ? 64.0 : count;
        float frame = mod(word, 64.0);
        if (frame != mod(floor(time * speed), count)) alpha = 0.0;
    }

    if (u_iTypewriterMethod > 0) {
        float p = u_iTypewriterCharMax > 0 ? float(u_iTypewriterCharMax) - position : position;
        float progress = typed(p);
        bool out_ = u_iTypewriterMethod > 15;
        float eased = ease(out_ ? u_iTypewriterMethod - 15 : u_iTypewriterMethod, progress);
        float fade = clamp(progress / max(u_fTypewriterAlphaDuration, 0.00001), 0.0, 1.0);
        if (out_) {
            eased = 1.0 - eased;
            fade = 1.0 - fade;
        }
        move += u_vTypewriterStartPos * (1.0 - eased);
        scale *= mix(u_vTypewriterStartScale, vec2(1.0), eased);
        angle += u_fTypewriterStartRotation * (1.0 - eased);
        alpha *= fade;
    }

    vec2 corner = turn(offset * scale, angle);
    vec2 place;
    if (vec2(u_aBezier[0], u_aBezier[1]) != vec2(u_aBezier[4], u_aBezier[5])) {
        float t = in_POSITION.x;
        vec2 along = tangent(t);
        vec2 normal = vec2(-along.y, along.x);
        place = bezier(t) + in_POSITION.y * normal + mat2(along, normal) * corner;
    } else {
        place = centre + corner;
    }
    place += move;

    gl_Position = vec4(place, 0.0, 1.0) * cl_Matrices[4];
    v_ndc = gl_Position.xy / gl_Position.w;
    v_colour = vec4(colour.rgb, colour.a * alpha);
    v_uv = in_TEXCOORD;
    v_bottom = in_COLOR1.y > 0.0 ? 0.0 : 1.0;
    v_region = position >= u_vRegionActive.x && position <= u_vRegionActive.y ? 1.0 : 0.0;
}
