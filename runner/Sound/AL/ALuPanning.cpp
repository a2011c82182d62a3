/*
 * Turns the device's format into what the mixer needs to place a sound: the channel count, the map
 * from output slot to channel id, and 512 rows of channel gains, one row per direction. A constant
 * layout is picked by format, its speakers are sorted by angle, and each row then shares its
 * direction between two neighbouring entries of that order with cosine and sine gains. RowAngle
 * fixes which angle a row stands for, so ALu_PanPosition has to number directions on the same
 * scale.
 */
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALu.h"

#include <cmath>
#include <utility>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

// Degrees run clockwise from straight ahead: negative is left, positive is right.
struct Speaker {
    int channel;
    float degrees;
};

struct Layout {
    int channelCount;
    int speakerCount;
    // The sort covers this many leading speakers; later ones keep their place in the list.
    int sortCount;
    // This many leading entries, counted after the sort, take part in panning.
    int pannedCount;
    Speaker speakers[8];
    // The slot map after panning; empty (-1 first) when the sorted order stays.
    int finalMap[9];
};

constexpr Layout kMono = {1, 1, 0, 1, {{kFrontCenter, 0}}, {-1}};
constexpr Layout kStereo = {2, 2, 2, 2, {{kFrontLeft, -90}, {kFrontRight, 90}}, {-1}};
constexpr Layout kQuad = {4, 4, 4, 4, {{kBackLeft, -135}, {kFrontLeft, -45}, {kFrontRight, 45}, {kBackRight, 135}}, {-1}};
constexpr Layout k51 = {6, 6, 6, 5,
                        {{kBackLeft, -110}, {kFrontLeft, -30}, {kFrontCenter, 0}, {kFrontRight, 30}, {kBackRight, 110},
                         {kLowFrequency, 0}},
                        {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackLeft, kBackRight}};
// Seven slots, so that back centre is heard; the spatialisation fills all the format carries.
constexpr Layout k61 = {7, 7, 6, 7,
                        {{kSideLeft, -90}, {kFrontLeft, -30}, {kFrontCenter, 0}, {kFrontRight, 30}, {kSideRight, 90},
                         {kBackCenter, 180}, {kLowFrequency, 0}},
                        {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kSideLeft, kSideRight, kBackCenter}};
constexpr Layout k71 = {8, 8, 8, 7,
                        {{kBackLeft, -150}, {kSideLeft, -90}, {kFrontLeft, -30}, {kFrontCenter, 0}, {kFrontRight, 30},
                         {kSideRight, 90}, {kBackRight, 150}, {kLowFrequency, 0}},
                        {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kSideLeft, kSideRight, kBackLeft,
                         kBackRight}};

// Sample width plays no part here, as formats with the same channels share one layout. Null means
// the format is not handled.
const Layout* LayoutOf(ALenum format)
{
    switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_MONO_FLOAT32: return &kMono;
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_STEREO_FLOAT32: return &kStereo;
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_QUAD32: return &kQuad;
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_51CHN32: return &k51;
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_61CHN32: return &k61;
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_71CHN32: return &k71;
    default: return nullptr;
    }
}

// Row 0 is straight ahead, 128 right, 256 behind, 384 left.
float RowAngle(int i)
{
    // Rows are even steps of the ratio between the two axes, not of the angle: row 64 gives
    // atan(64/64), 45 degrees, but row 32 gives atan(32/96), about 18.4. The divisor is at least 1
    // in each quarter, and results run from -pi at row 256 up to just under pi at row 255.
    if (i < 128) return std::atan(float(i) / float(128 - i));
    if (i < 256) return std::atan(float(i - 128) / float(256 - i)) + kHalfPi;
    if (i < 384) return std::atan(float(i - 256) / float(384 - i)) - kPi;
    return std::atan(float(i - 384) / float(512 - i)) - kHalfPi;
}

}  // namespace

void ALu_SetupPanning(ALCdevice* device)
{
    const Layout* layout = LayoutOf(device->format);
    // An unhandled format leaves the device's earlier count, map and table untouched.
    if (!layout) return;

    float angle[8];
    int channel[8];
    for (int i = 0; i < layout->speakerCount; ++i) {
        angle[i] = layout->speakers[i].degrees * kPi / 180.0f;
        channel[i] = layout->speakers[i].channel;
    }
    // Selection sort; the first of equal angles keeps its place.
    for (int i = 0; i < layout->sortCount; ++i) {
        int m = i;
        for (int j = i + 1; j < layout->sortCount; ++j)
            if (angle[j] < angle[m]) m = j;
        // Both arrays move together, so one index keeps naming the same speaker.
        std::swap(angle[i], angle[m]);
        std::swap(channel[i], channel[m]);
    }

    device->channelCount = layout->channelCount;
    for (int i = 0; i < 9; ++i) device->slotMap[i] = 0;
    for (int i = 0; i < layout->speakerCount; ++i) device->slotMap[i] = channel[i];

    const int panned = layout->pannedCount;
    for (int row = 0; row < 512; ++row) {
        float* entry = device->panningTable[row];
        for (int c = 0; c < 9; ++c) entry[c] = 0.0f;
        // With one speaker there is no pair to pan between, so it gets full gain in every
        // direction.
        if (panned == 1) {
            entry[channel[0]] = 1.0f;
            continue;
        }
        float a = RowAngle(row);
        bool found = false;
        for (int k = 0; k + 1 < panned; ++k) {
            if (angle[k] <= a && a < angle[k + 1]) {
                // The position between the two speakers is stretched to a quarter turn, so the
                // squares of the two gains add up to 1. In stereo, row 64 (45 degrees) lies 135 of
                // 180 degrees along, t is 67.5 degrees, and the gains are about 0.38 left and 0.92
                // right.
                float t = (a - angle[k]) * kHalfPi / (angle[k + 1] - angle[k]);
                entry[channel[k]] = std::cos(t);
                entry[channel[k + 1]] = std::sin(t);
                found = true;
                break;
            }
        }
        if (found) continue;
        const int last = panned - 1;
        // The direction lies in the gap that crosses straight behind, between the last speaker and
        // the first. A full turn is added to bring it past the last one: in quad, row 256 is -180,
        // becomes 180, and lies halfway from 135 to 225, giving both back speakers about 0.71.
        if (a < angle[0]) a += kTwoPi;
        float t = (a - angle[last]) * kHalfPi / (angle[0] + kTwoPi - angle[last]);
        entry[channel[last]] = std::cos(t);
        entry[channel[0]] = std::sin(t);
    }

    // Must follow the table loop's use of the sorted order. The table is indexed by channel id,
    // not by slot, so reordering the slots leaves its gains valid.
    if (layout->finalMap[0] >= 0)
        for (int i = 0; i < layout->channelCount; ++i) device->slotMap[i] = layout->finalMap[i];
}
