/*
 * Generates notes, drums and sweeps sample by sample and adds them into float tracks, then adjusts
 * levels and converts to 16-bit PCM. The Add functions turn seconds into frames at the track's
 * rate and pass each value to Track::Mix, which handles bounds, wrapping and channel layout.
 * Samples may exceed 1 while sounds pile up, so Normalize or Limit belongs after the last Add call
 * and before ToPcm, which clips.
 */
#include "tools/gameaudio/Synth.h"

#include <algorithm>
#include <cmath>

namespace gameaudio {

// A zero state would stay zero for good, which is why the constructor replaces a zero seed. The
// multiplication scrambles only the output and is not fed back.
uint64_t Rng::Next()
{
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    return m_state * 0x2545F4914F6CDD1Dull;
}

double Adsr::At(double t, double held) const
{
    double level;
    // Time stops at the release, so a note let go early fades from the level it had reached: with
    // attack 0.25 and held 0.1 it falls from 0.4.
    const double u = std::min(t, held);
    // A zero attack or decay never enters its branch, so neither is divided by.
    if (u < attack) level = u / attack;
    else if (u < attack + decay) level = 1.0 - (1.0 - sustain) * (u - attack) / decay;
    else level = sustain;
    if (t <= held) return level;
    return release <= 0 ? 0.0 : std::max(0.0, level * (1.0 - (t - held) / release));
}

// Samples are sized from the member frames, which must stay declared before them.
Track::Track(int channels, double seconds, int rate)
    : channels(channels), rate(rate), frames(std::lround(seconds * rate)), samples(size_t(frames) * size_t(channels), 0.0f)
{
}

void Track::Mix(long frame, double left, double right)
{
    // The second remainder brings negative frames into range: of 100 frames, -3 becomes 97. The
    // track must have at least one frame.
    if (circular) frame = ((frame % frames) + frames) % frames;
    // Callers rely on this to cut off tails that run past the end.
    if (frame < 0 || frame >= frames) return;
    if (channels == 1) {
        samples[size_t(frame)] += float(0.5 * (left + right));
    } else {
        samples[size_t(frame) * 2] += float(left);
        samples[size_t(frame) * 2 + 1] += float(right);
    }
}

// Note 69 is 440 Hz and 12 notes double it, so 81 is 880 Hz.
double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

namespace {

// Equal-power gains of the two sides; the centre gives each side 1/sqrt(2), a mono track 1.
struct Pan {
    Pan(const Track& track, double pan)
    {
        if (track.channels == 1) {
            left = right = 1.0;
            return;
        }
        // Pan 0 gives 45 degrees and, with the factor of sqrt(2), a gain of 1 on both sides; pan
        // -1 gives about 1.414 on the left and 0 on the right.
        const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * M_PI / 4.0;
        left = std::cos(angle) * M_SQRT2;
        right = std::sin(angle) * M_SQRT2;
    }
    double left, right;
};

// sin(2 pi x) from a table: std::sin per harmonic per sample was most of a run.
double SinCycles(double x)
{
    constexpr int kSize = 4096;
    static const std::vector<double> table = [] {
        // One extra entry lets the interpolation read the point after the last step.
        std::vector<double> t(kSize + 1);
        for (int i = 0; i <= kSize; ++i) t[size_t(i)] = std::sin(2 * M_PI * i / kSize);
        return t;
    }();
    const double at = (x - std::floor(x)) * kSize;
    // For a tiny negative x the fraction can round up to 1, which would read past the table.
    const int i = std::min(int(at), kSize - 1);
    return table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * (at - i);
}

long FrameOf(const Track& track, double seconds) { return std::lround(seconds * track.rate); }

}  // namespace

void AddNote(Track& track, const Voice& voice, double start, double held, double hz, double gain, double pan)
{
    const Pan sides(track, pan);
    double total = 0;
    for (double h : voice.harmonics) total += std::abs(h);
    // Dividing by the sum of the harmonics keeps a centred note's peak within gain, however many
    // harmonics it has.
    const double norm = gain / (total > 0 ? total : 1.0);
    const long first = FrameOf(track, start);
    const long count = FrameOf(track, held + voice.env.release);
    for (long i = 0; i < count; ++i) {
        const double t = double(i) / track.rate;
        const double level = voice.env.At(t, held);
        if (level <= 0) continue;
        // The modulation in cycles of the carrier.
        const double mod = voice.fmIndex > 0 ? voice.fmIndex / (2 * M_PI) * std::exp(-voice.fmDecay * t) *
                                                   SinCycles(voice.fmRatio * hz * t)
                                             : 0.0;
        double s = 0;
        for (size_t k = 0; k < voice.harmonics.size(); ++k) {
            const double n = double(k + 1);
            // Harmonics from half the sample rate up would alias to false lower pitches; the later
            // ones are higher still.
            if (n * hz >= track.rate / 2.0) break;
            // The modulation is scaled by n with the pitch, so the harmonics stay in step.
            s += voice.harmonics[k] * SinCycles(n * (hz * t + mod));
        }
        const double v = s * level * norm;
        track.Mix(first + i, v * sides.left, v * sides.right);
    }
}

void AddKick(Track& track, double start, double gain)
{
    const long first = FrameOf(track, start);
    double phase = 0;
    for (long i = 0; i < FrameOf(track, 0.3); ++i) {
        const double t = double(i) / track.rate;
        // The pitch falls from 155 towards 45 Hz, so phase is summed step by step; sine of
        // frequency times time would bend the pitch wrongly.
        phase += 2 * M_PI * (45.0 + 110.0 * std::exp(-t * 30.0)) / track.rate;
        const double v = gain * std::sin(phase) * std::exp(-t * 12.0) * std::min(1.0, t / 0.002);
        track.Mix(first + i, v, v);
    }
}

void AddSnare(Track& track, Rng& rng, double start, double gain)
{
    const long first = FrameOf(track, start);
    // Draws one random number per frame even past the track's end, so what follows in the sequence
    // does not depend on the track's length.
    for (long i = 0; i < FrameOf(track, 0.22); ++i) {
        const double t = double(i) / track.rate;
        const double attack = std::min(1.0, t / 0.001);
        const double v = gain * attack *
                         (0.6 * rng.Signed() * std::exp(-t * 22.0) + 0.4 * std::sin(2 * M_PI * 185.0 * t) * std::exp(-t * 30.0));
        track.Mix(first + i, v, v);
    }
}

void AddHat(Track& track, Rng& rng, double start, double gain, double pan)
{
    const Pan sides(track, pan);
    const long first = FrameOf(track, start);
    double previous = 0;
    for (long i = 0; i < FrameOf(track, 0.06); ++i) {
        const double t = double(i) / track.rate;
        const double noise = rng.Signed();
        // The difference of successive noise samples keeps the bright part.
        const double v = gain * 0.5 * (noise - previous) * std::exp(-t * 70.0) * std::min(1.0, t / 0.001);
        previous = noise;
        track.Mix(first + i, v * sides.left, v * sides.right);
    }
}

void AddSweep(Track& track, Rng& rng, double start, double length, double fromHz, double toHz, double gain)
{
    const long first = FrameOf(track, start);
    const long count = FrameOf(track, length);
    double phase = 0, wobble = 0;
    for (long i = 0; i < count; ++i) {
        const double f = double(i) / double(count);
        // Equal times cover equal intervals: from 660 to 55 Hz the midpoint is about 190 Hz. Both
        // ends must be above 0.
        const double hz = fromHz * std::pow(toHz / fromHz, f);
        wobble += 2 * M_PI * 6.0 / track.rate;
        phase += 2 * M_PI * hz * (1.0 + 0.01 * std::sin(wobble)) / track.rate;
        const double level = std::min(1.0, double(i) / FrameOf(track, 0.01)) * (1.0 - f) * (1.0 - f);
        const double tone = std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase);
        const double v = gain * level * (tone / 1.5 + 0.08 * rng.Signed() * (1.0 - f));
        track.Mix(first + i, v, v);
    }
}

void Normalize(Track& track, double peak)
{
    float loudest = 0;
    for (float s : track.samples) loudest = std::max(loudest, std::abs(s));
    // A silent track is left alone, avoiding a division by zero.
    if (loudest <= 0) return;
    const double scale = peak / loudest;
    for (float& s : track.samples) s = float(s * scale);
}

void Limit(Track& track, double knee)
{
    const double room = 1.0 - knee;
    for (float& s : track.samples) {
        const double a = std::abs(s);
        // With knee 0.7, a sample of 1.0 becomes 0.7 + 0.3 * tanh(1), about 0.93, with its sign
        // kept.
        if (a > knee) s = float(std::copysign(knee + room * std::tanh((a - knee) / room), s));
    }
}

std::vector<uint8_t> ToPcm(const Track& track)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(track.samples.size() * 2);
    for (float s : track.samples) {
        // Clamping first keeps the value within 16 bits; -1 maps to -32767.
        const long v = std::lround(std::clamp(double(s), -1.0, 1.0) * 32767.0);
        const uint16_t u = uint16_t(int16_t(v));
        bytes.push_back(uint8_t(u & 0xFF));
        bytes.push_back(uint8_t(u >> 8));
    }
    return bytes;
}

}  // namespace gameaudio
