/*
 * Writes sequences in one forward pass; the slot table is the one part this code goes back to
 * patch. WriteSeqn lays out the table and passes each present sequence to WriteSequenceRecord,
 * which writes the head, message keys, tracks, event functions and moments in that order. Nested
 * lists carry counts and no offsets, so each count has to match the records behind it or the rest
 * is misread. NumberTracks is a separate pass that writes nothing: a link tag needs its target's
 * id, so run it before filling linkedId and before writing.
 */
#include "tools/datawriter/SequenceWriter.h"

#include <bit>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "runner/Base/DataFormat.h"

using namespace DataFormat;

namespace datawriter {

namespace {

// An unknown type name answers NONE, the same as a known type without keys, so its track is
// written without a key block.
TrackKeys KeysOf(const std::string& typeName)
{
    const TrackType* type = FindTrackType(typeName.c_str());
    return type ? type->keys : TrackKeys::NONE;
}

// Fields are written in file order; each must land where the layout puts it.
void Place(const DataWriter& w, uint32_t start, size_t field)
{
    // The check runs before the field is written, so a missing or misordered word stops at the
    // first field that drifts. With start at 100 and a field at 8, the writer has to stand at 108.
    if (w.Here() - start != field) throw std::logic_error("WriteSeqn: field place");
}
// Takes raw 32-bit words: callers pass floats through bit_cast and signed values through a cast,
// so -1 goes out as 0xFFFFFFFF and bools as 0 or 1.
void Fields(DataWriter& w, uint32_t start, std::initializer_list<std::pair<size_t, uint32_t>> fields)
{
    for (const auto& [field, word] : fields) {
        Place(w, start, field);
        w.Word(word);
    }
}

// An unread word, then the curve.
void EmbeddedCurve(DataWriter& w, const AnimCurveDesc& curve)
{
    for (size_t i = 0; i < CURVE_EMBEDDED_SKIPPED / 4; ++i) w.Word(0);
    WriteCurveBody(w, curve);
}

// Places count from the key's own start, not the track's. The channel count comes last, so the
// caller must write exactly that many channel records next.
void KeyHeader(DataWriter& w, float key, float length, bool stretch, bool disabled, size_t channels)
{
    Fields(w, w.Here(),
           {{KEY_TIME, std::bit_cast<uint32_t>(key)},
            {KEY_LENGTH, std::bit_cast<uint32_t>(length)},
            {KEY_STRETCHED, stretch},
            {KEY_DISABLED, disabled},
            {KEY_CHANNEL_COUNT, uint32_t(channels)}});
}

// Message keys and moments share the key head and the channel number and differ in what follows.
// Neither has a stretch or disabled setting, so both words are 0.
void EventKeys(DataWriter& w, const std::vector<EventKeyDesc>& keys, bool moments)
{
    w.Word(uint32_t(keys.size()));
    for (const EventKeyDesc& k : keys) {
        KeyHeader(w, k.key, k.length, false, false, k.channels.size());
        for (const EventChannelDesc& c : k.channels) {
            w.Int(c.channel);
            if (moments) {
                // This word tells whether a name follows: an empty function takes one word, a
                // named one two.
                w.Word(c.function.empty() ? 0 : 1);
                if (!c.function.empty()) w.StringRef(c.function);
            } else {
                w.Word(uint32_t(c.messages.size()));
                // An empty text still takes its word, as a 0 reference, which keeps the list in
                // step with the count above.
                for (const std::string& text : c.messages) w.StringRef(text, true);
            }
        }
    }
}

// Sub-tracks are written whole before the parent's own keys. A track A with one child B gives A's
// head, B's head, B's keys, then A's keys.
void Track(DataWriter& w, const TrackDesc& t)
{
    const uint32_t start = w.Here();
    w.StringRef(t.typeName, true);
    Place(w, start, TRACK_NAME);
    w.StringRef(t.name, true);
    Fields(w, start,
           {{TRACK_SUB_TYPE, uint32_t(t.subType)},
            {TRACK_TRAITS, uint32_t(t.traits)},
            {TRACK_APPLIED_ONCE, t.applyOnce},
            {TRACK_TAG_COUNT, uint32_t(t.tags.size())},
            {TRACK_RESOURCE_COUNT, uint32_t(t.resources.size())},
            {TRACK_SUB_TRACK_COUNT, uint32_t(t.subTracks.size())}});
    for (const TrackTagDesc& tag : t.tags) {
        w.Int(tag.kind);
        // A link tag takes two words and the other kinds one, so a stray id after another kind
        // would be read as the next tag.
        if (tag.kind == TRACK_TAG_KIND_LINK) w.Int(tag.linkedId);
    }
    for (const OwnedResourceDesc& r : t.resources) {
        w.StringRef(r.type, true);
        if (r.type == OWNED_CURVE_TYPE) EmbeddedCurve(w, r.curve);
    }
    for (const TrackDesc& sub : t.subTracks) Track(w, sub);
    const TrackKeys kind = KeysOf(t.typeName);
    // Leaves before the padding, so a track without a key block adds neither fill bytes nor a
    // count. A keyed type with an empty key list still writes both.
    if (kind == TrackKeys::NONE) return;
    // The padding follows the position in the file, not in the record: a block due at 102 starts
    // at 104.
    w.Align4();
    if (kind == TrackKeys::REAL || kind == TrackKeys::COLOUR) w.Int(t.interpolation);
    w.Word(uint32_t(t.keys.size()));
    for (const TrackKeyDesc& k : t.keys) {
        KeyHeader(w, k.key, k.length, k.stretch, k.disabled, k.channels.size());
        for (const TrackKeyChannelDesc& c : k.channels) {
            w.Int(c.channel);
            switch (kind) {
            case TrackKeys::WORD: w.Int(c.value); break;
            case TrackKeys::TEXT: w.StringRef(c.text, true); break;
            case TrackKeys::AUDIO:
                w.Int(c.value);
                w.Int(c.emitter);
                w.Int(c.playbackMode);
                break;
            case TrackKeys::REAL:
            case TrackKeys::COLOUR:
                if (kind == TrackKeys::REAL)
                    w.Float(c.real);
                else
                    w.Word(c.colour);
                w.Word(c.embedsCurve);
                // The id is written whether or not a curve is embedded; the flag before it tells
                // the reader if a curve body comes next.
                w.Int(c.curveId);
                if (c.embedsCurve) EmbeddedCurve(w, c.curve);
                break;
            case TrackKeys::NONE: break;
            }
        }
    }
}

// Numbers depth first and returns the next free id, so each call continues where the last one
// ended. From 5, a track with two sub-tracks gets 5, 6 and 7, a following sibling gets 8, and the
// answer is 9.
int32_t Number(std::vector<TrackDesc>& tracks, int32_t next)
{
    for (TrackDesc& t : tracks) {
        t.id = next++;
        next = Number(t.subTracks, next);
    }
    return next;
}

}  // namespace

bool TrackTypeHasKeys(const std::string& typeName) { return KeysOf(typeName) != TrackKeys::NONE; }

int32_t NumberTracks(std::vector<SequenceDesc>& sequences, int32_t firstId)
{
    for (SequenceDesc& s : sequences) firstId = Number(s.tracks, firstId);
    return firstId;
}

int32_t NumberTracks(SequenceDesc& sequence, int32_t firstId) { return Number(sequence.tracks, firstId); }

void WriteSequenceRecord(DataWriter& w, const SequenceDesc& s)
{
    // Places are relative to this start, so the record can stand anywhere, including inside a
    // sprite record.
    const uint32_t start = w.Here();
    w.StringRef(s.name, true);
    Fields(w, start,
           {{SEQUENCE_LOOP_MODE, uint32_t(s.loopmode)},
            {SEQUENCE_SPEED, std::bit_cast<uint32_t>(s.playbackSpeed)},
            {SEQUENCE_SPEED_TYPE, uint32_t(s.playbackSpeedType)},
            {SEQUENCE_LENGTH, std::bit_cast<uint32_t>(s.length)},
            {SEQUENCE_X_ORIGIN, uint32_t(s.xorigin)},
            {SEQUENCE_Y_ORIGIN, uint32_t(s.yorigin)},
            {SEQUENCE_VOLUME, std::bit_cast<uint32_t>(s.volume)}});
    EventKeys(w, s.messageKeys, false);
    w.Word(uint32_t(s.tracks.size()));
    for (const TrackDesc& t : s.tracks) Track(w, t);
    w.Word(uint32_t(s.eventFunctions.size()));
    for (const EventFunctionDesc& f : s.eventFunctions) {
        w.Int(f.event);
        w.StringRef(f.function, true);
    }
    EventKeys(w, s.moments, true);
}

void WriteSeqn(DataWriter& w, const std::vector<SequenceDesc>& sequences)
{
    w.BeginChunk(CHUNK_SEQN.text);
    const uint32_t body = w.Here();
    w.Word(1);
    Place(w, body, SEQUENCE_TABLE);
    // Keeps the position of the count word; slot i lies at table + 4 + 4 * i. With the count at
    // 1000, slot 2 is at 1012.
    const uint32_t table = w.Word(uint32_t(sequences.size()));
    for (size_t i = 0; i < sequences.size(); ++i) w.Word(0);
    for (size_t i = 0; i < sequences.size(); ++i) {
        const SequenceDesc& s = sequences[i];
        // A skipped sequence keeps the 0 in its slot, so the ones after it keep their indices.
        if (!s.present) continue;
        for (int32_t b = 0; b < s.offsetBy; ++b) {
            const uint8_t zero = 0;
            w.Bytes(&zero, 1);
        }
        // Patched after the filler bytes, so the offset points at the record itself and not at the
        // filler.
        w.PatchWord(table + 4 + uint32_t(i) * 4, w.Here());
        WriteSequenceRecord(w, s);
    }
    w.EndChunk();
}

}  // namespace datawriter
