#include "tools/datawriter/SequenceWriter.h"

#include "runner/Base/DataFormat.h"

using namespace DataFormat;

namespace datawriter {

namespace {

enum class KeyKind { None, OneWord, Text, Audio, Real, Colour };

KeyKind KindOf(const std::string& typeName)
{
    if (typeName.size() < 2) return KeyKind::None;
    const std::string name = typeName.substr(2);
    if (name == "RealTrack") return KeyKind::Real;
    if (name == "ColourTrack") return KeyKind::Colour;
    if (name == "StringTrack") return KeyKind::Text;
    if (name == "AudioTrack") return KeyKind::Audio;
    for (const char* word : {"GraphicTrack", "InstanceTrack", "SpriteFramesTrack", "SequenceTrack", "BoolTrack"})
        if (name == word) return KeyKind::OneWord;
    return KeyKind::None;
}

void KeyHeader(DataWriter& w, float key, float length, bool stretch, bool disabled, size_t channels)
{
    w.Float(key);
    w.Float(length);
    w.Word(stretch);
    w.Word(disabled);
    w.Word(uint32_t(channels));
}

void EventKeys(DataWriter& w, const std::vector<EventKeyDesc>& keys, bool moments)
{
    w.Word(uint32_t(keys.size()));
    for (const EventKeyDesc& k : keys) {
        KeyHeader(w, k.key, k.length, false, false, k.channels.size());
        for (const EventChannelDesc& c : k.channels) {
            w.Int(c.channel);
            if (moments) {
                w.Word(c.function.empty() ? 0 : 1);
                if (!c.function.empty()) w.StringRef(c.function);
            } else {
                w.Word(uint32_t(c.messages.size()));
                for (const std::string& text : c.messages) w.StringRef(text, true);
            }
        }
    }
}

void Track(DataWriter& w, const TrackDesc& t)
{
    w.StringRef(t.typeName, true);
    w.StringRef(t.name, true);
    w.Int(t.subType);
    w.Int(t.traits);
    w.Word(t.applyOnce);
    w.Word(uint32_t(t.tags.size()));
    w.Word(uint32_t(t.resources.size()));
    w.Word(uint32_t(t.subTracks.size()));
    for (const TrackTagDesc& tag : t.tags) {
        w.Int(tag.kind);
        if (tag.kind == 0) w.Int(tag.linkedId);
    }
    for (const OwnedResourceDesc& r : t.resources) {
        w.StringRef(r.type, true);
        if (r.type != "CLAnimCurve") continue;
        w.Word(0);
        WriteCurveBody(w, r.curve);
    }
    for (const TrackDesc& sub : t.subTracks) Track(w, sub);
    const KeyKind kind = KindOf(t.typeName);
    if (kind == KeyKind::None) return;
    w.Align4();
    if (kind == KeyKind::Real || kind == KeyKind::Colour) w.Int(t.interpolation);
    w.Word(uint32_t(t.keys.size()));
    for (const TrackKeyDesc& k : t.keys) {
        KeyHeader(w, k.key, k.length, k.stretch, k.disabled, k.channels.size());
        for (const TrackKeyChannelDesc& c : k.channels) {
            w.Int(c.channel);
            switch (kind) {
            case KeyKind::OneWord: w.Int(c.value); break;
            case KeyKind::Text: w.StringRef(c.text, true); break;
            case KeyKind::Audio:
                w.Int(c.value);
                w.Int(c.emitter);
                w.Int(c.playbackMode);
                break;
            case KeyKind::Real:
            case KeyKind::Colour:
                if (kind == KeyKind::Real)
                    w.Float(c.real);
                else
                    w.Word(c.colour);
                w.Word(c.embedsCurve);
                w.Int(c.curveId);
                if (c.embedsCurve) {
                    w.Word(0);
                    WriteCurveBody(w, c.curve);
                }
                break;
            case KeyKind::None: break;
            }
        }
    }
}

int32_t Number(std::vector<TrackDesc>& tracks, int32_t next)
{
    for (TrackDesc& t : tracks) {
        t.id = next++;
        next = Number(t.subTracks, next);
    }
    return next;
}

}  // namespace

bool TrackTypeHasKeys(const std::string& typeName) { return KindOf(typeName) != KeyKind::None; }

int32_t NumberTracks(std::vector<SequenceDesc>& sequences, int32_t firstId)
{
    for (SequenceDesc& s : sequences) firstId = Number(s.tracks, firstId);
    return firstId;
}

int32_t NumberTracks(SequenceDesc& sequence, int32_t firstId) { return Number(sequence.tracks, firstId); }

void WriteSequenceRecord(DataWriter& w, const SequenceDesc& s)
{
    w.StringRef(s.name, true);
    w.Int(s.loopmode);
    w.Float(s.playbackSpeed);
    w.Int(s.playbackSpeedType);
    w.Float(s.length);
    w.Int(s.xorigin);
    w.Int(s.yorigin);
    w.Float(s.volume);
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
    w.Word(1);
    const uint32_t table = w.Word(uint32_t(sequences.size()));
    for (size_t i = 0; i < sequences.size(); ++i) w.Word(0);
    for (size_t i = 0; i < sequences.size(); ++i) {
        const SequenceDesc& s = sequences[i];
        if (!s.present) continue;
        for (int32_t b = 0; b < s.offsetBy; ++b) {
            const uint8_t zero = 0;
            w.Bytes(&zero, 1);
        }
        w.PatchWord(table + 4 + uint32_t(i) * 4, w.Here());
        WriteSequenceRecord(w, s);
    }
    w.EndChunk();
}

}  // namespace datawriter
