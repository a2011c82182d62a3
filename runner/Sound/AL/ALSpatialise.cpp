/*
 * Turns a source's position, direction and velocity into ten numbers for the mixer: up to nine
 * channel gains, one per output slot, and a pitch factor in out[9]. World vectors are first turned
 * into listener space, where ahead is -z and right is +x. Distance, cone and source gain are
 * multiplied, limited and scaled by the listener gain, then spread over the slots by direction.
 * Source and context are only read, under the lock the mixer holds.
 */
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/AL/ALu.h"

#include <algorithm>
#include <cmath>

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 Load(const float v[3]) { return {v[0], v[1], v[2]}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

// A zero-length vector is left as it is.
Vec3 Normalise(Vec3 a)
{
    float len = Length(a);
    if (len > 0.0f) return {a.x / len, a.y / len, a.z / len};
    return a;
}

// Gain by distance under the source's model. With reference 1 and rolloff 1, distance 4 gives 1 /
// ((4 - 1) * 1 + 1) = 0.25 in the inverse models; a linear one with maximum 11 gives 0.5 at
// distance 6. Settings that would divide by zero give 1.
float Attenuation(const ALsource* s, float d)
{
    float ref = s->referenceDistance;
    float max = s->maxDistance;
    float r = s->rolloffFactor;
    float dist = d;
    switch (s->distanceModel) {
    case AL_INVERSE_DISTANCE_CLAMPED:
    case AL_LINEAR_DISTANCE_CLAMPED:
    case AL_EXPONENT_DISTANCE_CLAMPED:
        if (ref > max) return 1.0f;
        dist = std::min(std::max(d, ref), max);
        break;
    default: break;
    }
    switch (s->distanceModel) {
    case AL_INVERSE_DISTANCE:
    case AL_INVERSE_DISTANCE_CLAMPED:
        if (ref > 0.0f) {
            float t = (dist - ref) * r + ref;
            if (t > 0.0f) return ref / t;
        }
        return 1.0f;
    case AL_LINEAR_DISTANCE:
    case AL_LINEAR_DISTANCE_CLAMPED:
        if (max != ref) return 1.0f - (std::min(dist, max) - ref) * r / (max - ref);
        return 1.0f;
    case AL_EXPONENT_DISTANCE:
    case AL_EXPONENT_DISTANCE_CLAMPED:
        if (dist > 0.0f && ref > 0.0f) return std::pow(dist / ref, -r);
        return 1.0f;
    default: return 1.0f;
    }
}

// T points from the source to the listener. With inner 60, outer 120 and outer gain 0.2, an angle
// of 90 is halfway and gives 0.6.
float ConeGain(const ALsource* s, Vec3 D, Vec3 T)
{
    float angle = std::acos(Dot(D, T)) * 180.0f / 3.1415927f;
    float inner = s->coneInnerAngle;
    float outer = s->coneOuterAngle;
    if (inner <= angle && angle <= outer) {
        // Equal angles would divide 0 by 0; the boundary then counts as inside the cone.
        if (outer <= inner) return 1.0f;
        return (angle - inner) / (outer - inner) * (s->coneOuterGain - 1.0f) + 1.0f;
    }
    if (angle > outer) return s->coneOuterGain;
    return 1.0f;
}

float DopplerPitch(const ALCcontext* c, float dF, Vec3 V, Vec3 L, Vec3 T)
{
    if (dF == 0.0f) return 1.0f;
    float S = c->speedOfSound * c->dopplerVelocity;
    float limit = S / dF;
    float vs = Dot(V, T);
    float vl = Dot(L, T);
    // Keeps the divisor from reaching zero or changing sign at the speed of sound: with S 343.3
    // and dF 1, a source closing at 400 counts as 342.3, which leaves a divisor of 1.
    if (vs >= limit) vs = limit - 1.0f;
    if (vs <= -limit) vs = 1.0f - limit;
    if (vl >= limit) vl = limit - 1.0f;
    if (vl <= -limit) vl = 1.0f - limit;
    return (S - dF * vl) / (S - dF * vs);
}

}  // namespace

// Maps a direction to one of 512 table positions, turning right from straight ahead: right is 128,
// behind 256, left 384. x 1 with z -1 gives 64, halfway to the right.
int ALu_PanPosition(float x, float z)
{
    float re = -z;
    float im = x;
    float s = std::fabs(re) + std::fabs(im);
    float q = s > 0.0f ? std::fabs(im) * 128.0f / s + 0.5f : 0.0f;
    // Non-finite coordinates end up here as NaN; they pan straight ahead.
    int pos = q >= 0.0f && q <= 512.0f ? int(q) : 0;
    if (re < 0.0f) pos = 256 - pos;
    if (im < 0.0f) pos = 512 - pos;
    pos %= 512;
    if (pos < 0) pos += 512;
    return pos;
}

void ALu_SpatialiseSource(const ALsource* s, const ALCcontext* c, const ALCdevice* device, float gain, float out[10],
                          bool pan)
{
    float dF = s->dopplerFactor * c->dopplerFactor;

    Vec3 P, V, D, L;
    if (s->relative) {
        P = Load(s->position);
        V = Load(s->velocity);
        D = Load(s->direction);
        L = {0, 0, 0};
    } else {
        Vec3 at = Normalise(Load(c->listenerAt));
        Vec3 up = Normalise(Load(c->listenerUp));
        Vec3 right = Normalise(Cross(at, up));
        auto toListener = [&](Vec3 v) { return Vec3{Dot(v, right), Dot(v, up), -Dot(v, at)}; };
        Vec3 lp = Load(c->listenerPosition);
        Vec3 R = {s->position[0] - lp.x, s->position[1] - lp.y, s->position[2] - lp.z};
        P = toListener(R);
        V = toListener(Load(s->velocity));
        D = toListener(Load(s->direction));
        L = toListener(Load(c->listenerVelocity));
    }

    Vec3 T = Normalise({-P.x, -P.y, -P.z});
    D = Normalise(D);
    float d = Length(P);

    float G = Attenuation(s, d) * gain * ConeGain(s, D, T);
    G = std::min(G, s->maxGain);
    // Applied after the maximum, so the minimum wins if they cross; it also lifts the negative
    // result a linear model can give.
    G = std::max(G, s->minGain);
    G *= c->listenerGain;
    // A non-finite position or gain must not poison the mix: such a source is silent.
    if (!std::isfinite(G) || !std::isfinite(d)) {
        G = 0.0f;
        P = {0, 0, 0};
        d = 0.0f;
    }

    for (int i = 0; i < 10; ++i) out[i] = 0.0f;
    int slots = std::min(device->channelCount, 9);
    if (s->direct) {
        out[9] = 1.0f;
        for (int i = 0; i < slots; ++i) out[i] = G;
        return;
    }
    out[9] = DopplerPitch(c, dF, V, L, T);
    if (!std::isfinite(out[9])) out[9] = 1.0f;

    // Inside the reference distance the vector is shorter than 1, so panning fades into the even
    // ambient share: straight ahead at half that distance, each counts for 0.5.
    float e = std::max(d, s->referenceDistance);
    float x = P.x, z = P.z;
    if (e > 0.0f) {
        x = P.x / e;
        z = P.z / e;
    }
    int pos = ALu_PanPosition(x, z);
    float dirGain = std::sqrt(x * x + z * z);
    // Equal gains of 1 / sqrt(n) on n channels add up to unit power.
    float ambient = 1.0f / std::sqrt(float(device->channelCount));
    for (int i = 0; i < slots; ++i) {
        int ch = device->slotMap[i];
        if (ch == kLowFrequency || !pan)
            out[i] = G;
        else
            out[i] = (dirGain * device->panningTable[pos][ch] + ambient * (1.0f - dirGain)) * G;
    }
}
