// Per-source gains and pitch factor from the source and listener, and the device panning tables.
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/AL/ALu.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks how a source's place, direction, speed and gain limits turn into speaker gains and a
// pitch factor, and how a device fills its panning table. A Scene holds one source, listener and
// device; a test sets their fields directly, calls Spatialise and reads out, where slots 0 to 8
// are channel gains and slot 9 is the pitch factor. The ALPanning tests build a device and read
// its 512 rows, indexed by the same circle position that ALu_PanPosition returns. The constant is
// the cosine of 45 degrees, the share of each speaker when a sound sits midway between two.
constexpr float kHalfSqrt2 = 0.70710677f;

struct Scene {
    explicit Scene(ALenum format = AL_FORMAT_STEREO_FLOAT32) : device(format, 48000) {}

    // With the listener at the origin in its default pose, -z is straight ahead and +x is to the
    // right.
    void Place(float x, float y, float z)
    {
        source.position[0] = x;
        source.position[1] = y;
        source.position[2] = z;
    }

    void Spatialise(float gain = 1.0f) { ALu_SpatialiseSource(&source, &context, &device, gain, out, true); }

    ALsource source;
    ALCcontext context;
    ALCdevice_test device;
    float out[10] = {};
};

TEST(ALSpatialise, PanPositionsOfTheFourDirections)
{
    struct Case {
        float x, z;
        int pos;
    } cases[] = {
        {0, -1, 0},  {1, 0, 128},  {0, 1, 256},  {-1, 0, 384},
        {kHalfSqrt2, -kHalfSqrt2, 64}, {-kHalfSqrt2, -kHalfSqrt2, 448}, {0, 0, 0},
    };
    // A full turn has 512 steps, clockwise from straight ahead: 45 degrees right is 512 / 8 = 64
    // and 45 degrees left is 512 - 64 = 448. The zero vector has no direction and must give 0, the
    // same as straight ahead.
    for (const Case& c : cases) EXPECT_EQ(ALu_PanPosition(c.x, c.z), c.pos) << c.x << ", " << c.z;
}

TEST(ALSpatialise, DirectionsOnAStereoDevice)
{
    // Distance 5 with the default inverse clamped model: attenuation 1/5.
    struct Case {
        float x, z;
        float left, right;
    } cases[] = {
        {0, -5, kHalfSqrt2 * 0.2f, kHalfSqrt2 * 0.2f},
        {5, 0, 0.0f, 0.2f},
        {0, 5, kHalfSqrt2 * 0.2f, kHalfSqrt2 * 0.2f},
        {-5, 0, 0.2f, 0.0f},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.Place(c.x, 0, c.z);
        scene.Spatialise();
        // Ahead and behind both expect 0.7071 * 0.2 = 0.1414 on each side, since two speakers
        // cannot tell front from back.
        EXPECT_NEAR(scene.out[0], c.left, 1e-6f) << c.x << ", " << c.z;
        EXPECT_NEAR(scene.out[1], c.right, 1e-6f) << c.x << ", " << c.z;
        // Neither source nor listener moves, so the pitch must stay unshifted.
        EXPECT_FLOAT_EQ(scene.out[9], 1.0f);
    }
}

TEST(ALSpatialise, ListenerOrientationTurnsTheScene)
{
    Scene scene;
    // Facing +x: a source at +x is straight ahead, one at +z to the right.
    const float at[3] = {1, 0, 0};
    // Used raw, a vector of length 3 would stretch the rotated position. Up keeps its default of
    // +y, so the listener's right, at x up, becomes +z.
    for (int i = 0; i < 3; ++i) scene.context.listenerAt[i] = at[i] * 3.0f;  // normalised by the spatialisation
    scene.Place(5, 0, 0);
    scene.Spatialise();
    EXPECT_NEAR(scene.out[0], kHalfSqrt2 * 0.2f, 1e-6f);
    EXPECT_NEAR(scene.out[1], kHalfSqrt2 * 0.2f, 1e-6f);
    scene.Place(0, 0, 5);
    scene.Spatialise();
    EXPECT_NEAR(scene.out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(scene.out[1], 0.2f, 1e-6f);
}

TEST(ALSpatialise, RelativeSourceAtTheOriginIsCentred)
{
    Scene scene;
    scene.source.relative = true;
    // Were this position subtracted, the source would sit 100 units to the left with a gain of
    // 1/100.
    scene.context.listenerPosition[0] = 100.0f;  // ignored for a relative source
    scene.Spatialise();
    // Distance 0 is raised to the reference distance, so attenuation is 1 and only the centre pan
    // is left.
    EXPECT_FLOAT_EQ(scene.out[0], kHalfSqrt2);
    EXPECT_FLOAT_EQ(scene.out[1], kHalfSqrt2);
    EXPECT_FLOAT_EQ(scene.out[9], 1.0f);
    for (int i = 2; i < 9; ++i) EXPECT_EQ(scene.out[i], 0.0f);
}

TEST(ALSpatialise, DistanceModels)
{
    const float kMax = 3.4028235e38f;
    // With ref 1, inverse gives 1 / (1 + rolloff * (distance - 1)), so distance 4 gives 1/4.
    // Linear gives 1 - (5 - 1) / (11 - 1) = 0.6, and exponent gives 4 to the power -2 = 1/16. The
    // clamped models first pull the distance into ref..max: 9 becomes 3, and 0.5 becomes 1, where
    // the plain exponent would amplify to 4.
    struct Case {
        ALenum model;
        float distance, ref, max, rolloff;
        float expected;
    } cases[] = {
        {AL_INVERSE_DISTANCE_CLAMPED, 0, 1, kMax, 1, 1.0f},
        {AL_INVERSE_DISTANCE_CLAMPED, 3, 1, kMax, 1, 1.0f / 3.0f},
        {AL_INVERSE_DISTANCE_CLAMPED, 9, 1, 3, 1, 1.0f / 3.0f},
        {AL_INVERSE_DISTANCE_CLAMPED, 9, 10, 5, 1, 1.0f},  // ref beyond max: no attenuation
        {AL_INVERSE_DISTANCE, 4, 1, kMax, 1, 0.25f},
        {AL_INVERSE_DISTANCE, 4, 1, kMax, 0, 1.0f},
        {AL_LINEAR_DISTANCE, 5, 1, 11, 1, 0.6f},
        {AL_LINEAR_DISTANCE, 20, 1, 11, 1, 0.0f},  // clipped at max, then floored at min gain 0
        {AL_LINEAR_DISTANCE_CLAMPED, 0, 1, 11, 1, 1.0f},
        {AL_EXPONENT_DISTANCE, 4, 1, kMax, 2, 1.0f / 16.0f},
        {AL_EXPONENT_DISTANCE_CLAMPED, 0.5f, 1, kMax, 2, 1.0f},
        {AL_NONE, 50, 1, kMax, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "model 0x" << c.model << std::dec << " distance " << c.distance);
        Scene scene;
        scene.source.direct = true;  // every slot gets the overall gain
        scene.source.distanceModel = c.model;
        scene.source.referenceDistance = c.ref;
        scene.source.maxDistance = c.max;
        scene.source.rolloffFactor = c.rolloff;
        scene.Place(0, 0, -c.distance);
        scene.Spatialise();
        EXPECT_NEAR(scene.out[0], c.expected, 1e-6f);
        EXPECT_NEAR(scene.out[1], c.expected, 1e-6f);
        // Direct gain reaches the speakers the device has; slot 2 is not one of them on a stereo
        // device.
        EXPECT_EQ(scene.out[2], 0.0f);
    }
}

TEST(ALSpatialise, GainLimitsAndListenerGain)
{
    Scene scene;
    scene.source.direct = true;
    scene.Place(0, 0, -100);
    scene.source.minGain = 0.5f;
    scene.context.listenerGain = 0.5f;
    // Distance attenuation gives 0.8 / 100 = 0.008, which minGain lifts to 0.5; the listener gain
    // then halves it to 0.25. Applying the listener gain before the limits would leave 0.5.
    scene.Spatialise(0.8f);
    EXPECT_FLOAT_EQ(scene.out[0], 0.25f);
    scene.Place(0, 0, 0);
    scene.source.maxGain = 0.6f;
    // At distance 0 nothing is attenuated, so 0.8 is cut to maxGain 0.6 and then halved to 0.3.
    scene.Spatialise(0.8f);
    EXPECT_FLOAT_EQ(scene.out[0], 0.3f);
}

TEST(ALSpatialise, SoundCone)
{
    // The angle between the source's direction and the line to the listener is compared with the
    // cone angles as it is, not doubled. In the last case 180 lies halfway between 90 and 270, so
    // the gain is halfway between 1 and 0.2, which is 0.6.
    struct Case {
        float dirZ;  // source ahead at z = -2; -1 points away from the listener
        float inner, outer;
        float expected;
    } cases[] = {
        {-1, 90, 180, 0.2f},   // 180 degrees off axis: the outer gain
        {1, 90, 180, 1.0f},    // facing the listener
        {-1, 90, 170, 0.2f},   // beyond the outer angle
        {-1, 90, 270, 0.2f + 0.8f * (1.0f - 90.0f / 180.0f)},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.source.direct = true;
        // Equal to the distance, so attenuation is 1 and the cone alone decides the result.
        scene.source.referenceDistance = 2.0f;
        scene.source.coneInnerAngle = c.inner;
        scene.source.coneOuterAngle = c.outer;
        scene.source.coneOuterGain = 0.2f;
        scene.source.direction[2] = c.dirZ;
        scene.Place(0, 0, -2);
        scene.Spatialise();
        EXPECT_NEAR(scene.out[0], c.expected, 1e-5f) << c.dirZ << " " << c.inner << " " << c.outer;
    }
    // Equal angles at exactly the source's angle would divide 0 by 0.
    Scene edge;
    edge.source.direct = true;
    edge.source.coneInnerAngle = edge.source.coneOuterAngle = 90.0f;
    // The direction is +x while the listener lies towards +z, which makes the angle exactly 90.
    edge.source.direction[0] = 1.0f;
    edge.Place(0, 0, -1);
    edge.Spatialise();
    EXPECT_FLOAT_EQ(edge.out[0], 1.0f);
}

TEST(ALSpatialise, DopplerPitchFactor)
{
    const float S = 343.3f;
    Scene approaching;
    approaching.Place(0, 0, -10);
    approaching.source.velocity[2] = 10.0f;
    approaching.Spatialise();
    // The source moves along +z towards the listener, which raises the pitch: 343.3 / 333.3 is
    // about 1.03.
    EXPECT_FLOAT_EQ(approaching.out[9], S / (S - 10.0f));

    Scene listenerMoving;
    listenerMoving.Place(0, 0, -10);
    listenerMoving.context.listenerVelocity[2] = -5.0f;
    listenerMoving.Spatialise();
    // A listener moving towards the source adds to the numerator instead of shrinking the
    // denominator.
    EXPECT_FLOAT_EQ(listenerMoving.out[9], (S + 5.0f) / S);

    Scene off;
    off.Place(0, 0, -10);
    off.source.velocity[2] = 10.0f;
    off.source.dopplerFactor = 0.0f;
    off.Spatialise();
    EXPECT_FLOAT_EQ(off.out[9], 1.0f);

    // Faster than sound is held just below it.
    Scene supersonic;
    supersonic.Place(0, 0, -10);
    supersonic.source.velocity[2] = 1000.0f;
    supersonic.Spatialise();
    // The speed is held at S - 1, so the factor is S / (S - (S - 1)) = S. The tolerance is wide
    // because subtracting two close floats loses digits.
    EXPECT_NEAR(supersonic.out[9], S, 0.01f);
}

TEST(ALSpatialise, NonFinitePositionIsSilentNotPoison)
{
    Scene scene;
    scene.Place(INFINITY, 0, NAN);
    scene.Spatialise();
    // Exact comparison with zero also catches NaN, which compares equal to nothing.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(scene.out[i], 0.0f);
}

TEST(ALPanning, StereoRows)
{
    ALCdevice_test device(AL_FORMAT_STEREO16, 48000);
    EXPECT_EQ(device.channelCount, 2);
    EXPECT_EQ(device.slotMap[0], kFrontLeft);
    EXPECT_EQ(device.slotMap[1], kFrontRight);
    // A row is a circle position and a column is a speaker slot, while slotMap turns an output
    // channel into its slot.
    EXPECT_FLOAT_EQ(device.panningTable[0][kFrontLeft], kHalfSqrt2);
    EXPECT_FLOAT_EQ(device.panningTable[0][kFrontRight], kHalfSqrt2);
    EXPECT_NEAR(device.panningTable[128][kFrontRight], 1.0f, 1e-6f);
    EXPECT_NEAR(device.panningTable[128][kFrontLeft], 0.0f, 1e-6f);
    EXPECT_NEAR(device.panningTable[384][kFrontLeft], 1.0f, 1e-6f);
    EXPECT_NEAR(device.panningTable[256][kFrontLeft], kHalfSqrt2, 1e-6f);
}

TEST(ALPanning, FivePointOneRows)
{
    ALCdevice_test device(AL_FORMAT_51CHN32, 48000);
    EXPECT_EQ(device.channelCount, 6);
    const int slots[] = {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackLeft, kBackRight};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(device.slotMap[i], slots[i]);
    // Sorted speakers BL, FL, FC, LFE, FR: straight ahead falls in the LFE-FR pair at t = 0.
    EXPECT_EQ(device.panningTable[0][kFrontCenter], 0.0f);
    EXPECT_FLOAT_EQ(device.panningTable[0][kLowFrequency], 1.0f);
    EXPECT_NEAR(device.panningTable[0][kFrontRight], 0.0f, 1e-6f);
    // Back right is missing from the sorted list above, so its column must stay zero all the way
    // round, although slotMap still gives it an output channel.
    for (int row = 0; row < 512; ++row) ASSERT_EQ(device.panningTable[row][kBackRight], 0.0f) << row;
    // 45 degrees left lies between back left and front left; the pair keeps the power at 1.
    float sum = 0.0f;
    // Row 448 is 448 * 360 / 512 = 315 degrees clockwise. The pair's gains are a sine and a cosine
    // of one angle, so their squares add up to 1.
    for (int c = 0; c < 9; ++c) sum += device.panningTable[448][c] * device.panningTable[448][c];
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
}

TEST(ALPanning, SevenPointOneLeavesBackRightOut)
{
    ALCdevice_test device(AL_FORMAT_71CHN16, 48000);
    EXPECT_EQ(device.channelCount, 8);
    // The side speakers come before the back ones in the output order, so channels 4 and 5 are not
    // the back pair as they are in 5.1.
    const int slots[] = {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency,
                         kSideLeft,  kSideRight,  kBackLeft,    kBackRight};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(device.slotMap[i], slots[i]);
    for (int row = 0; row < 512; ++row) ASSERT_EQ(device.panningTable[row][kBackRight], 0.0f) << row;
}

TEST(ALPanning, MonoAndUnknownFormats)
{
    ALCdevice_test mono(AL_FORMAT_MONO16, 48000);
    EXPECT_EQ(mono.channelCount, 1);
    EXPECT_EQ(mono.slotMap[0], kFrontCenter);
    // With one speaker there is nothing to pan, so direction must not change the gain. A step of
    // 37 samples rows away from the quarter turns.
    for (int row = 0; row < 512; row += 37) EXPECT_EQ(mono.panningTable[row][kFrontCenter], 1.0f);

    ALCdevice_test other(AL_FORMAT_STEREO_DOUBLE_EXT, 48000);
    EXPECT_EQ(other.channelCount, 2);  // untouched defaults
    for (int row = 0; row < 512; row += 37)
        for (int c = 0; c < 9; ++c) EXPECT_EQ(other.panningTable[row][c], 0.0f);
}

}  // namespace
