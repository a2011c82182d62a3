/*
 * Turns compact descriptions of musical styles, chord progressions and loops into lists of audio
 * files, JSON descriptions and cover images. A scale degree becomes a note, then a frequency, and
 * the synthesiser mixes that into a track, which most of the recipes here finish by normalising or
 * limiting. Sounds are queued as closures that hold copies of what they need and render only when
 * called, while JSON and covers are built at once. The path of a queued sound and its name in the
 * pack's JSON come from the same strings, so the two have to change together.
 */
#include "tools/gameaudio/GameAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "tools/datawriter/Image.h"

namespace gameaudio {

namespace {

// A pack's (or the menus') sound: its key and its instruments.
struct Style {
    int root;  // MIDI note of the key's first degree
    bool minor;
    Voice pad, bass, arp, lead, bell, pluck;
    // Base for the seeds of the pack's loops: AddPack counts up from it, one step per loop.
    uint64_t seed;
};

// The degree's note above the key's root (degrees past 6 climb octaves).
int Note(const Style& style, int degree)
{
    // Semitones above the root for the seven degrees; the minor row is the natural minor scale.
    static const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = style.minor ? kMinor : kMajor;
    // With root 60 in major, degree 9 gives 60 + 12 + 4 = 76. The degree must not be negative,
    // because the remainder would then index before the table.
    return style.root + 12 * (degree / 7) + scale[degree % 7];
}

// The triad on the degree: its root, third and fifth.
double ChordHz(const Style& style, int degree, int tone, int octave = 0)
{
    // Stacking every second degree gives root, third and fifth, and a tone of 3 or more starts the
    // triad again an octave up. In C major from 60, degree 4 has tone 0 at 67, tone 2 at 74 and
    // tone 3 at 79. A negative octave shifts the note down, as the bass lines do with -2.
    return MidiHz(Note(style, degree + 2 * (tone % 3)) + 12 * (octave + tone / 3));
}

Voice MakeVoice(std::vector<double> harmonics, double fmRatio, double fmIndex, double fmDecay, Adsr env)
{
    Voice v;
    v.harmonics = std::move(harmonics);
    v.fmRatio = fmRatio;
    v.fmIndex = fmIndex;
    v.fmDecay = fmDecay;
    v.env = env;
    return v;
}

// The instruments every style shares, coloured by its FM brightness.
Style MakeStyle(int root, bool minor, double brightness, uint64_t seed)
{
    Style s;
    s.root = root;
    s.minor = minor;
    s.seed = seed;
    // The last braces are attack, decay, sustain level and release. MenuLoop reads this release to
    // time its last chord, and at 0.4 s it also fits inside kLoopTail, so a pad held to a loop's
    // end can fade out fully.
    s.pad = MakeVoice({1.0, 0.45, 0.25, 0.12}, 1.0, 0.4 * brightness, 0.3, {0.25, 0.4, 0.8, 0.4});
    s.bass = MakeVoice({1.0, 0.5, 0.2}, 1.0, 1.2 * brightness, 6.0, {0.005, 0.15, 0.6, 0.08});
    s.arp = MakeVoice({1.0, 0.3}, 2.0, 1.5 * brightness, 8.0, {0.003, 0.12, 0.3, 0.12});
    s.lead = MakeVoice({1.0, 0.4, 0.2, 0.1}, 1.0, 0.8 * brightness, 2.0, {0.02, 0.2, 0.6, 0.2});
    s.bell = MakeVoice({1.0, 0.2}, 3.5, 2.5 * brightness, 4.0, {0.002, 0.3, 0.2, 0.5});
    s.pluck = MakeVoice({1.0, 0.5, 0.3, 0.2}, 1.0, 2.0 * brightness, 12.0, {0.002, 0.08, 0.25, 0.15});
    return s;
}

// One bit per layer, so that a loop combines them with | and RenderLoop tests them with &.
enum Layer { kPad = 1, kBass = 2, kArp = 4, kHats = 8, kDrums = 16, kLead = 32 };

struct LoopSpec {
    std::string name;
    std::string next;  // empty: the loop names no next loop
    // Must match the name of one of the pack's progressions, or the lookup in AddPack throws.
    std::string progression;
    int bpm;
    int beats;
    int layers;
    int arpPattern;
};

// What sounds after a loop's musical end, under the next loop.
constexpr double kLoopTail = 0.5;

// Spreads the chords evenly over the loop, then walks each chord beat by beat and half beat by
// half beat, adding the layers that are switched on. The chord list must not be empty, since its
// size is a divisor. The generator is local and starts from the given seed, so rendering the same
// loop again gives the same samples.
Track RenderLoop(const Style& style, const LoopSpec& loop, const std::vector<int>& chords, uint64_t seed)
{
    const double beat = 60.0 / loop.bpm;
    const double length = beat * loop.beats;
    // The track is longer than its beats by the tail, giving releases room after the last beat.
    // Whatever rings on past the tail is dropped by Mix.
    Track track(2, length + kLoopTail);
    Rng rng(seed);
    static const int kArps[3][4] = {{0, 1, 2, 1}, {0, 2, 1, 3}, {3, 2, 1, 2}};
    // Whole beats per chord: 16 beats over 4 chords give 4 each. The division drops any remainder,
    // which would leave beats at the end without notes, so beats should be a multiple of the chord
    // count.
    const int stepBeats = loop.beats / int(chords.size());
    for (size_t step = 0; step < chords.size(); ++step) {
        const int degree = chords[step];
        const double t0 = double(step) * stepBeats * beat;
        const double span = stepBeats * beat;
        // The three tones are panned to -0.4, 0 and 0.4.
        if (loop.layers & kPad)
            for (int tone = 0; tone < 3; ++tone)
                AddNote(track, style.pad, t0, span, ChordHz(style, degree, tone), 0.16, 0.4 * (tone - 1));
        for (int b = 0; b < stepBeats; ++b) {
            const double tb = t0 + b * beat;
            // Counted from the start of the loop and not from the chord, so the drums keep to bars
            // of four even if a chord lasts some other number of beats. Kicks fall on 0 and 2,
            // snares on 1 and 3.
            const int beatInBar = (int(step) * stepBeats + b) % 4;
            if (loop.layers & kBass) AddNote(track, style.bass, tb, 0.45 * beat, ChordHz(style, degree, 0, -2), 0.34);
            if (loop.layers & kDrums) {
                if (beatInBar % 2 == 0) AddKick(track, tb, 0.45);
                else AddSnare(track, rng, tb, 0.28);
            }
            for (int half = 0; half < 2; ++half) {
                const double th = tb + half * beat / 2;
                if (loop.layers & kArp) {
                    // The pattern has four half-beat steps and so repeats every two beats: beat 1,
                    // second half, is step (2 + 1) % 4 = 3. A 3 in the pattern is the chord's root
                    // an octave up.
                    const int tone = kArps[loop.arpPattern % 3][(b * 2 + half) % 4];
                    AddNote(track, style.arp, th, 0.3 * beat, ChordHz(style, degree, tone, 1), 0.11, half ? 0.5 : -0.5);
                }
                if (loop.layers & kHats) AddHat(track, rng, th, half ? 0.16 : 0.09, 0.3);
            }
            // Snare, hats and lead draw from the same generator, so adding, removing or reordering
            // any of these layers changes the random values that the later ones get. Without the
            // lead bit the test stops early and draws nothing.
            if ((loop.layers & kLead) && rng.Uniform() < 0.6) {
                // Drawn in a statement of its own: two draws inside one argument list would happen
                // in an unspecified order, and the melody could differ between compilers.
                const int tone = rng.Below(4);
                AddNote(track, style.lead, tb, (rng.Uniform() < 0.3 ? 1.7 : 0.8) * beat, ChordHz(style, degree, tone, 1), 0.12,
                        -0.2);
            }
        }
    }
    // Only the peaks above 0.7 are bent. Scaling to a fixed peak instead would make a layer's
    // loudness depend on which other layers the loop has.
    Limit(track, 0.7);
    return track;
}

// The menu loop: chords over 32 beats at 120 bpm, played round a circle so that its end runs
// into its start; the last chord has died away by then, so the seam is quiet either way.
Track MenuLoop(const Style& style)
{
    // Seconds per beat: 60 / 120.
    const double beat = 0.5;
    const int chords[8] = {0, 5, 3, 4, 0, 5, 3, 4};
    Track track(2, 32 * beat);
    // Must be set before the first note, because Mix looks at it for each sample it adds.
    track.circular = true;
    for (int c = 0; c < 8; ++c) {
        const double t0 = c * 4 * beat;
        // The last chord starts at 14 s and is held for 2 - 0.4 - 0.05 = 1.55 s, so with its
        // release it ends at 15.95 s, just before the 16 s seam. The earlier chords are held in
        // full and fade under the next one.
        const double held = c == 7 ? 4 * beat - style.pad.env.release - 0.05 : 4 * beat;
        for (int tone = 0; tone < 3; ++tone)
            AddNote(track, style.pad, t0, held, ChordHz(style, chords[c], tone), 0.2, 0.5 * (tone - 1));
        for (int b = 0; b < 4; ++b) {
            const int at = c * 4 + b;
            // Leaves the last two beats without bass or bell. The final bell, on beat 29, starts
            // at 14.5 s and is gone by 15.1 s.
            if (at >= 30) break;
            if (b % 2 == 0) AddNote(track, style.bass, t0 + b * beat, 0.9 * beat, ChordHz(style, chords[c], 0, -2), 0.25);
            // The tone index alternates between 0 and 2, so the bell swaps between the chord's
            // root and fifth as it swaps sides.
            AddNote(track, style.bell, t0 + b * beat, 0.1, ChordHz(style, chords[c], (at * 2) % 4, 1), 0.1,
                    at % 2 ? 0.6 : -0.6);
        }
    }
    Normalize(track, 0.7);
    return track;
}

Track Effect(double seconds) { return Track(1, seconds); }

// A kick under the chord's plucked root. As in the other effects, normalising comes last, so the
// gains passed before it set only the balance between the parts.
Track Drop(const Style& style, int degree)
{
    Track t = Effect(0.4);
    AddKick(t, 0, 0.5);
    AddNote(t, style.pluck, 0, 0.05, ChordHz(style, degree, 0), 0.6);
    Normalize(t, 0.7);
    return t;
}

// Each k is the next chord tone up, two octaves above the pad's range; k = 3 is the root once
// more, an octave higher.
Track Move(const Style& style, int degree, int k)
{
    Track t = Effect(0.2);
    AddNote(t, style.bell, 0, 0.02, ChordHz(style, degree, k, 2), 0.5);
    Normalize(t, 0.6);
    return t;
}

// Level 0 to 2: more notes, starting higher.
Track Clear(const Style& style, int degree, int level)
{
    Track t = Effect(0.9);
    // Level 0 plays tones 0 and 1, level 2 plays tones 2 to 5, each 60 ms after the one before.
    for (int i = 0; i < 2 + level; ++i) AddNote(t, style.pluck, 0.06 * i, 0.1, ChordHz(style, degree, level + i, 1), 0.5);
    Normalize(t, 0.7);
    return t;
}

// Tier 0 to 2: the chord struck one inversion higher each tier.
Track Combo(const Style& style, int degree, int tier)
{
    Track t = Effect(1.0);
    // Tier 1 takes tones 1, 2 and 3, that is third, fifth and the root an octave up. The 20 ms
    // between them makes a quick strum.
    for (int tone = 0; tone < 3; ++tone) AddNote(t, style.bell, 0.02 * tone, 0.15, ChordHz(style, degree, tier + tone, 1), 0.4);
    Normalize(t, 0.7);
    return t;
}

// These names are the keys that tie a pack's progressions to its drop, move, clear and combo
// groups. Degrees 0 and 7 share a name, so a pack has to keep its degrees within 0 to 6 for its
// keys to be unique.
std::string ChordName(const Style& style, int degree)
{
    static const char* const kMajor[7] = {"I", "ii", "iii", "IV", "V", "vi", "vii"};
    static const char* const kMinor[7] = {"i", "ii", "III", "iv", "v", "VI", "VII"};
    // Indexed through a named pointer: GCC 12's undefined-behaviour checks read element 0 of a
    // conditional between two arrays, whatever the index.
    const char* const* names = style.minor ? kMinor : kMajor;
    return names[degree % 7];
}

struct Progression {
    std::string name;
    std::vector<int> chords;
};

struct PackSpec {
    std::string folder, title, mode;
    Style style;
    std::vector<Progression> progressions;
    std::vector<LoopSpec> loops;
    // Must not be empty. If it is shorter than the list of distinct chords, AddPack starts again
    // from its beginning.
    std::vector<int> moveSizes;  // by chord, in the order the progressions first use them
    bool cover;
    // Red, green and blue from the highest byte down, top colour first; used only when cover is
    // set.
    uint32_t colours[2];
    // master, drop, move, clear, combo, loop
    double gains[6];
};

// The text goes in unchanged, so it must not contain quotes, backslashes or control characters.
std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// Up to six significant digits without trailing zeros: 120 gives 120 and 0.8 gives 0.8.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Members as "key": value lines at the indent, in order.
std::string Object(const std::vector<std::pair<std::string, std::string>>& members, int indent)
{
    if (members.empty()) return "{}";
    // Values are pasted in as finished JSON, so a nested object has to be built with the indent of
    // the line it will sit on: 2 for a member of the outermost object, 4 for one inside that.
    const std::string pad(size_t(indent) + 2, ' ');
    std::string out = "{\n";
    for (size_t i = 0; i < members.size(); ++i)
        out += pad + Quote(members[i].first) + ": " + members[i].second + (i + 1 < members.size() ? ",\n" : "\n");
    return out + std::string(size_t(indent), ' ') + "}";
}

std::string List(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out + "]";
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A 96 x 96 prism: a vertical blend of the two colours with a lit diamond and facet lines.
datawriter::Image Cover(const uint32_t colours[2], int height = 96)
{
    datawriter::Image image(96, height);
    auto channel = [](uint32_t c, int shift) { return double((c >> shift) & 0xFF); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 96; ++x) {
            // The blend and the diamond's centre are fixed for 96 rows whatever the height, so a
            // cover 95 high is the same picture without its last row.
            const double f = double(y) / 95.0;
            // Adding the two distances instead of taking the straight-line one makes the contours
            // diamonds.
            const double d = std::abs(x - 47.5) + std::abs(y - 47.5);
            // Brightest near the centre, at almost 1.35, falling to 1 at the diamond's edge;
            // outside it the blend is dimmed to 0.75.
            const double light = d < 36 ? 1.0 + 0.35 * (1.0 - d / 36.0) : 0.75;
            // The 0.6 takes in the two middle columns and rows, 47 and 48, which lie 0.5 from the
            // centre. The last test draws a smaller diamond halfway in.
            const bool facet = d < 36 && (std::abs(x - 47.5) < 0.6 || std::abs(y - 47.5) < 0.6 || std::abs(d - 18) < 0.6);
            uint32_t rgba = 0xFF;
            // Visits the three colour bytes only; the lowest byte keeps the 0xFF set above,
            // whatever the colours hold there.
            for (int shift = 24; shift >= 8; shift -= 8) {
                const double v = facet ? 255.0 : (channel(colours[0], shift) * (1 - f) + channel(colours[1], shift) * f) * light;
                // The light can push a channel past 255: 232 * 1.3 is about 302, which would spill
                // into the neighbouring byte without the clamp.
                rgba |= uint32_t(std::clamp(std::lround(v), 0L, 255L)) << shift;
            }
            image.Set(x, y, rgba);
        }
    return image;
}

// Queues the pack's loops and effects, collecting their names on the way, then writes those names
// into data.json. The closures copy the style and chords because the pack itself may be gone by
// the time they run.
void AddPack(FileSet& set, const PackSpec& pack)
{
    const std::string dir = "music/" + pack.folder + "/";
    set.folders.push_back(dir);
    const Style style = pack.style;
    // Points into the pack's own progressions, which stay unchanged for the whole call.
    std::map<std::string, const Progression*> byName;
    // The distinct degrees in order of first use. Progressions {0, 4} and {0, 5, 3, 4} give 0, 4,
    // 5, 3, so move sizes {1, 2, 3, 4} mean one move sound for degree 0 and four for degree 3.
    std::vector<int> chords;
    for (const Progression& p : pack.progressions) {
        byName[p.name] = &p;
        for (int d : p.chords)
            if (std::find(chords.begin(), chords.end(), d) == chords.end()) chords.push_back(d);
    }

    std::vector<std::pair<std::string, std::string>> loops;
    uint64_t seed = style.seed;
    for (const LoopSpec& loop : pack.loops) {
        const std::string file = loop.name + ".ogg";
        std::vector<std::pair<std::string, std::string>> entry = {
            {"audio", Quote(file)}, {"bpm", Number(loop.bpm)}, {"length", Number(loop.beats)}};
        // The key is left out altogether when there is no next loop.
        if (!loop.next.empty()) entry.push_back({"next", Quote(loop.next)});
        entry.push_back({"progression", Quote(loop.progression)});
        loops.push_back({loop.name, Object(entry, 4)});
        const std::vector<int> steps = byName.at(loop.progression)->chords;
        // The seed is advanced while the closure is built, not when it runs, so rendering order
        // does not matter. Base 101 gives the loops 102, 103, 104 and 105; inserting a loop shifts
        // the seeds, and so the random parts, of those after it.
        set.sounds.push_back({dir + file, [style, loop, steps, s = ++seed] { return RenderLoop(style, loop, steps, s); }});
    }

    std::vector<std::pair<std::string, std::string>> progressions, drops, moves, clears, combos;
    for (const Progression& p : pack.progressions) {
        std::vector<std::string> steps;
        for (int d : p.chords) {
            const std::string g = Quote(ChordName(style, d));
            steps.push_back(List({g, g, g, g}));
        }
        progressions.push_back({p.name, List(steps)});
    }
    for (size_t i = 0; i < chords.size(); ++i) {
        const int d = chords[i];
        // File names use the degree counted from 1, while the JSON keys use the chord name: degree
        // 4 in major is key V and file drop_5.ogg. Names alone would not do for files where case
        // is ignored, as ii and II would be one.
        const std::string name = ChordName(style, d), tag = std::to_string(d + 1);
        drops.push_back({name, Quote("drop_" + tag + ".ogg")});
        set.sounds.push_back({dir + "drop_" + tag + ".ogg", [style, d] { return Drop(style, d); }});
        std::vector<std::string> moveFiles, clearFiles, comboFiles;
        for (int k = 0; k < pack.moveSizes[i % pack.moveSizes.size()]; ++k) {
            const std::string file = "move_" + tag + "_" + std::to_string(k) + ".ogg";
            moveFiles.push_back(Quote(file));
            set.sounds.push_back({dir + file, [style, d, k] { return Move(style, d, k); }});
        }
        for (int level = 0; level < 3; ++level) {
            const std::string clear = "clear_" + tag + "_" + std::to_string(level) + ".ogg";
            const std::string combo = "combo_" + tag + "_" + std::to_string(level) + ".ogg";
            clearFiles.push_back(Quote(clear));
            comboFiles.push_back(Quote(combo));
            set.sounds.push_back({dir + clear, [style, d, level] { return Clear(style, d, level); }});
            set.sounds.push_back({dir + combo, [style, d, level] { return Combo(style, d, level); }});
        }
        moves.push_back({name, List(moveFiles)});
        clears.push_back({name, List(clearFiles)});
        combos.push_back({name, List(comboFiles)});
    }
    // The order must match PackSpec's gains, which are paired with these keys by position.
    static const char* const kGainKeys[6] = {"master", "drop", "move", "clear", "combo", "loop"};
    std::vector<std::pair<std::string, std::string>> gains;
    for (int i = 0; i < 6; ++i) gains.push_back({kGainKeys[i], Number(pack.gains[i])});
    const std::string json =
        Object({{"info", Object({{"title", Quote(pack.title)}, {"author", Quote("Prismvale")}, {"mode", Quote(pack.mode)}}, 2)},
                {"loops", Object(loops, 2)},
                {"progressions", Object(progressions, 2)},
                {"drop_groups", Object(drops, 2)},
                {"move_groups", Object(moves, 2)},
                {"clear_groups", Object(clears, 2)},
                {"combo_groups", Object(combos, 2)},
                {"gain", Object(gains, 2)}},
               0) +
        "\n";
    set.files.push_back({dir + "data.json", Bytes(json)});
    // Encoded right away, unlike the sounds.
    if (pack.cover) set.files.push_back({dir + "cover.png", datawriter::EncodePng(Cover(pack.colours))});
}

// A loop that names itself as next, a loop of its own.
LoopSpec Repeating(const std::string& name, const std::string& progression, int bpm, int beats, int layers, int arp)
{
    return {name, name, progression, bpm, beats, layers, arp};
}

// The standard pack's sections and end, for a smaller pack of loops of the given beats.
std::vector<LoopSpec> Sections(const std::string& progression, int bpm, int beats)
{
    // The first three sections loop on themselves and add layers as they go, each with its own arp
    // pattern; the end drops bass and drums and names no successor.
    return {Repeating("start", progression, bpm, beats, kPad | kBass | kArp | kHats, 0),
            Repeating("middle", progression, bpm, beats, kPad | kBass | kArp | kDrums | kHats, 1),
            Repeating("outro", progression, bpm, beats, kPad | kBass | kArp | kDrums | kHats | kLead, 2),
            {"end", "", progression, bpm, beats, kPad | kArp | kLead, 0}};
}

std::vector<PackSpec> Packs()
{
    const int all = kPad | kBass | kArp | kDrums | kHats | kLead;
    std::vector<PackSpec> packs;
    // The full pack: two progressions, two tempos, move groups of 1 to 4 sounds.
    packs.push_back({"glass_garden", "Glass Garden", "standard", MakeStyle(60, false, 1.0, 101),
                     {{"pair", {0, 4}}, {"cycle", {0, 5, 3, 4}}},
                     {Repeating("start", "pair", 120, 16, kPad | kBass | kArp | kHats, 0),
                      Repeating("middle", "cycle", 120, 16, kPad | kBass | kArp | kDrums | kHats, 1),
                      Repeating("outro", "cycle", 100, 16, all, 2),
                      {"end", "", "pair", 100, 16, kPad | kArp | kLead, 0}},
                     {1, 2, 3, 4}, true, {0x3A2E7AFF, 0x7FD6E8FF}, {1, 0.8, 0.5, 0.9, 0.9, 0.8}});
    // Here the loops form a ring, start to a to b and back to start, instead of each repeating
    // itself. At 160 bpm, 16 beats last 6 s.
    packs.push_back({"rushlight", "Rushlight", "rush", MakeStyle(57, true, 1.3, 202),
                     {{"run", {0, 3, 5, 4}}},
                     {{"start", "a", "run", 160, 16, kPad | kBass | kArp | kDrums | kHats, 0},
                      {"a", "b", "run", 160, 16, all, 1},
                      {"b", "start", "run", 160, 16, all, 2}},
                     {2, 1, 2, 1}, true, {0x8A1F2BFF, 0xF2B33DFF}, {1, 0.8, 0.5, 0.9, 0.9, 0.8}});
    packs.push_back({"summer_shower", "Summer Shower", "standard", MakeStyle(65, false, 0.7, 303),
                     {{"sway", {0, 3}}}, Sections("sway", 112, 8),
                     {1, 2}, true, {0x2F8F6BFF, 0xE8E07AFF}, {0.9, 0.8, 0.5, 0.9, 0.9, 0.8}});
    packs.push_back({"dissolve", "Dissolve", "standard", MakeStyle(57, true, 0.5, 404),
                     {{"drift", {0, 5}}}, Sections("drift", 84, 8),
                     {2, 1}, true, {0x1B2440FF, 0x9A7FD1FF}, {1, 0.7, 0.5, 0.8, 0.8, 0.9}});
    // The one pack without a cover, so its colours are never read.
    packs.push_back({"quasar", "Quasar", "standard", MakeStyle(62, true, 1.6, 505),
                     {{"pulse", {0, 6}}}, Sections("pulse", 132, 8),
                     {1, 2}, false, {0, 0}, {1, 0.8, 0.5, 0.9, 0.9, 0.8}});
    return packs;
}

}  // namespace

// The 32-bit FNV-1a hash of the path, with the top bit cleared so that the result is never
// negative. Renaming a file therefore changes its serial number, and different paths can in
// principle share one.
int SerialOf(const std::string& path)
{
    uint32_t hash = 2166136261u;
    // Unsigned characters keep bytes above 127 from being sign-extended, which would give another
    // hash where char is signed. The multiplication is meant to wrap at 32 bits.
    for (unsigned char c : path) hash = (hash ^ c) * 16777619u;
    return int(hash & 0x7FFFFFFF);
}

FileSet MakeGameAudio()
{
    FileSet set;
    set.folders.push_back("audio/");
    const Style menu = MakeStyle(62, false, 0.8, 7);
    set.sounds.push_back({"audio/menu_loop.ogg", [menu] { return MenuLoop(menu); }});
    set.sounds.push_back({"audio/menu_move.ogg", [menu] {
                              Track t = Effect(0.15);
                              AddNote(t, menu.bell, 0, 0.02, ChordHz(menu, 4, 0, 2), 0.5);
                              Normalize(t, 0.5);
                              return t;
                          }});
    // The chord's fifth, then its root: a falling pair, 80 ms apart.
    set.sounds.push_back({"audio/menu_back.ogg", [menu] {
                              Track t = Effect(0.35);
                              AddNote(t, menu.pluck, 0, 0.05, ChordHz(menu, 0, 2, 1), 0.5);
                              AddNote(t, menu.pluck, 0.08, 0.05, ChordHz(menu, 0, 0, 1), 0.5);
                              Normalize(t, 0.6);
                              return t;
                          }});
    // Five rising pairs on different degrees of the key.
    for (int k = 0; k < 5; ++k)
        set.sounds.push_back({"audio/menu_select_" + std::to_string(k) + ".ogg", [menu, k] {
                                  // For k = 0 these are degrees 7 and 11, notes 74 and 81. Each k
                                  // moves both notes one degree up the scale.
                                  Track t = Effect(0.5);
                                  AddNote(t, menu.bell, 0, 0.05, MidiHz(Note(menu, 7 + k)), 0.5, 0);
                                  AddNote(t, menu.bell, 0.07, 0.08, MidiHz(Note(menu, 11 + k)), 0.5, 0);
                                  Normalize(t, 0.6);
                                  return t;
                              }});
    // The tutorial's cues: a rising pair as a box opens, a bright chord for its trigger, a
    // falling pair as it closes.
    const struct {
        const char* file;
        int degrees[3];
        // How many of the degrees are played; the third entry of a pair is only filler.
        int count;
    } cues[] = {{"audio/tutorial_sfx_start.ogg", {4, 7, 0}, 2},
                {"audio/tutorial_sfx_trigger.ogg", {7, 9, 11}, 3},
                {"audio/tutorial_sfx_off.ogg", {7, 4, 0}, 2}};
    // Each closure takes its own copy of the cue, as the array ends with this function.
    for (const auto& cue : cues)
        set.sounds.push_back({cue.file, [menu, cue] {
                                  Track t = Effect(0.4);
                                  for (int k = 0; k < cue.count; ++k)
                                      AddNote(t, menu.bell, 0.06 * k, 0.06, MidiHz(Note(menu, cue.degrees[k])), 0.5);
                                  Normalize(t, 0.5);
                                  return t;
                              }});
    set.sounds.push_back({"audio/fail_sfx.ogg", [] {
                              Track t = Effect(2.0);
                              // A fixed seed, so the noise in the sweep is the same on each run.
                              Rng rng(99);
                              AddSweep(t, rng, 0, 2.0, 660, 55, 0.7);
                              Normalize(t, 0.7);
                              return t;
                          }});

    std::vector<std::string> standard, rush;
    // The list of packs lives only as long as this loop. A mode other than rush puts the pack on
    // the standard list, and both lists keep the order of Packs.
    for (const PackSpec& pack : Packs()) {
        AddPack(set, pack);
        (pack.mode == "rush" ? rush : standard).push_back(Quote(pack.folder));
    }
    // Has to follow the loop that fills the two lists.
    set.files.push_back({"tracklist.json", Bytes(Object({{"standard", List(standard)}, {"rush", List(rush)}}, 0) + "\n")});
    return set;
}

FileSet MakeFixtures()
{
    FileSet set;
    set.folders.push_back("");
    const Style style = MakeStyle(60, false, 1.0, 11);
    for (int k = 0; k < 3; ++k)
        set.sounds.push_back({"effect_" + std::to_string(k) + ".ogg", [style, k] {
                                  Track t = Effect(0.2);
                                  AddNote(t, style.pluck, 0, 0.05, ChordHz(style, 0, k, 1), 0.7);
                                  return t;
                              }});
    // 240 bpm x 4 beats is 1 s: exactly that long, a quarter second short, half a second over.
    const LoopSpec loop{"loop", "loop", "one", 240, 4, kPad | kBass | kDrums, 0};
    // The length is captured through an initialiser because C++17 does not let a lambda capture a
    // structured binding by name.
    for (const auto& [name, seconds] : std::vector<std::pair<std::string, double>>{
             {"loop_exact.ogg", 1.0}, {"loop_short.ogg", 0.75}, {"loop_tail.ogg", 1.5}})
        set.sounds.push_back({name, [style, loop, seconds = seconds] {
                                  // The full render is 1.5 s, 1 s of beats and the 0.5 s tail, and
                                  // each fixture keeps its first part. All three therefore start
                                  // with identical samples.
                                  const Track full = RenderLoop(style, loop, {0}, 1);
                                  Track t(2, seconds);
                                  // Counts samples, not frames; that works because both tracks are
                                  // stereo and interleaved.
                                  const size_t n = std::min(full.samples.size(), t.samples.size());
                                  std::copy(full.samples.begin(), full.samples.begin() + long(n), t.samples.begin());
                                  return t;
                              }});
    // 1 s of silence but for a 20 ms burst at its start: where each loop starts shows in the output.
    set.sounds.push_back({"loop_click.ogg", [] {
                              Track t(2, 1.0);
                              // 44100 / 50 = 882 frames, which is 20 ms.
                              const long burst = kRate / 50;
                              for (long i = 0; i < burst; ++i) {
                                  const float v = float(0.6 * std::sin(2 * M_PI * 880.0 * double(i) / kRate));
                                  t.samples[size_t(2 * i)] = v;
                                  t.samples[size_t(2 * i + 1)] = v;
                              }
                              return t;
                          }});
    set.sounds.push_back({"stereo_48k.ogg", [style] {
                              // Notes are placed and pitched by the track's own rate, so 0.5 s
                              // here is 24000 frames and the pitch is the same as at 44100 Hz.
                              Track t(2, 0.5, 48000);
                              AddNote(t, style.pad, 0, 0.3, ChordHz(style, 0, 0), 0.5, -0.5);
                              AddNote(t, style.pad, 0, 0.3, ChordHz(style, 0, 2), 0.5, 0.5);
                              return t;
                          }});
    set.sounds.push_back({"sine_1khz.ogg", [] {
                              Track t(1, 1.0);
                              // In a mono track the frame number is also the sample index.
                              for (long i = 0; i < t.frames; ++i)
                                  t.samples[size_t(i)] = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(i) / kRate));
                              return t;
                          }});
    const uint32_t colours[2] = {0x204060FF, 0xC0E0FFFF};
    set.files.push_back({"cover_96x96.png", datawriter::EncodePng(Cover(colours))});
    // One row short of square, to go with the 96 x 96 cover above.
    set.files.push_back({"cover_96x95.png", datawriter::EncodePng(Cover(colours, 95))});
    return set;
}

}  // namespace gameaudio
