#pragma once
// The game's small synthesiser: additive and FM notes under ADSR envelopes, noise drums and a
// pitch sweep, mixed into mono or stereo float tracks at 44100 Hz. Every random choice comes
// from a seeded generator of our own, so a run always gives the same samples.
#include <cstdint>
#include <vector>

namespace gameaudio {

constexpr int kRate = 44100;

// xorshift64*: the same sequence on every machine and library.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t Next();
    double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double Signed() { return 2.0 * Uniform() - 1.0; }
    int Below(int n) { return int(Next() % uint64_t(n)); }

private:
    uint64_t m_state;
};

// Level at t seconds after the start of a note held for held seconds: up in attack, down to
// sustain in decay, then down to 0 over release once the note is let go.
struct Adsr {
    double attack = 0.005, decay = 0.1, sustain = 0.7, release = 0.2;
    double At(double t, double held) const;
};

// A pitched voice: the sum of harmonics (additive), phase-modulated by a sine at ratio times the
// pitch whose depth falls from fmIndex with fmDecay per second (FM; 0 depth for pure additive).
struct Voice {
    std::vector<double> harmonics{1.0};
    double fmRatio = 0, fmIndex = 0, fmDecay = 0;
    Adsr env;
};

struct Track {
    Track(int channels, double seconds, int rate = kRate);
    int channels;
    int rate;
    long frames;
    std::vector<float> samples;  // interleaved
    // Circular tracks wrap what sounds past the end round to the start, so they loop seamlessly.
    bool circular = false;
    void Mix(long frame, double left, double right);
};

double MidiHz(double note);

// pan runs from -1 (left) to 1 (right); a mono track takes the centre's level.
void AddNote(Track& track, const Voice& voice, double start, double held, double hz, double gain, double pan = 0);
void AddKick(Track& track, double start, double gain);
void AddSnare(Track& track, Rng& rng, double start, double gain);
void AddHat(Track& track, Rng& rng, double start, double gain, double pan = 0);
// A falling (or rising) tone over length seconds, its pitch moving exponentially from fromHz to toHz.
void AddSweep(Track& track, Rng& rng, double start, double length, double fromHz, double toHz, double gain);

// Scales the track so that its loudest sample has the given level.
void Normalize(Track& track, double peak);
// Leaves samples below knee as they are and bends louder ones smoothly towards 1, so that
// layers that happen to peak together do not clip.
void Limit(Track& track, double knee);
// 16-bit samples, little-endian, interleaved.
std::vector<uint8_t> ToPcm(const Track& track);

}  // namespace gameaudio
