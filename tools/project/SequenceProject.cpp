/*
 * Turns one sequence object of a JSON project into a SequenceDesc, refusing unknown keys and bad
 * references with the path where they occur. Tracks are read recursively and numbered as they are
 * met, while links by name are only collected. Once the whole tree is read, the names are resolved
 * to track numbers that count from 0 within the sequence. When the tracks have received their
 * final ids, RebaseLinks shifts the links to match. Code after a call to Fail relies on it not
 * returning.
 */
#include "tools/project/SequenceProject.h"

#include <map>

#include "runner/Base/DataFormat.h"
#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;

namespace {

// Visits link tags (kind 0) depth first, a track's own before those of its sub-tracks. The
// callback gets the tag by reference so that it can rewrite linkedId in place.
template <class F>
void ForLinks(std::vector<TrackDesc>& tracks, const F& f)
{
    for (TrackDesc& t : tracks) {
        for (TrackTagDesc& tag : t.tags)
            if (tag.kind == 0) f(tag);
        ForLinks(t.subTracks, f);
    }
}

// Holds the numbering and the pending links of a single sequence. Nothing resets them, so a reader
// serves for one Read; a second would mix the names and numbers of two sequences.
class SequenceReader {
public:
    explicit SequenceReader(const std::vector<AnimCurveDesc>& curves) : m_curves(curves) {}
    SequenceDesc Read(json_object* o, const std::string& p);

private:
    void Tracks(json_object* list, const std::string& path, std::vector<TrackDesc>* out);
    TrackKeyDesc Key(json_object* k, const std::string& path, const std::string& type);
    int32_t Curve(json_object* v, const std::string& path) const;
    std::vector<EventKeyDesc> EventKeys(json_object* list, const std::string& path, bool moments);

    // Held by reference, so the list must outlive the reader.
    const std::vector<AnimCurveDesc>& m_curves;
    // Tracks in the order NumberTracks counts them, and the links to resolve once all are read.
    std::map<std::string, int32_t> m_trackIds;
    // Names used by more than one track. Repeating a name is allowed as long as no link uses it.
    std::map<std::string, std::string> m_twice;
    // The path is kept so that a name that fails to resolve later can still be reported where it
    // was written.
    struct Link {
        std::string name, path;
    };
    // A link tag holds its index here until the names resolve.
    std::vector<Link> m_links;
    // The number the next track gets; sub-tracks draw from the same counter.
    int32_t m_next = 0;
};

SequenceDesc SequenceReader::Read(json_object* o, const std::string& p)
{
    NeedObject(o, p);
    OnlyKeys(o, p, {"name", "length", "speed", "speed_type", "playback", "origin", "volume", "tracks",
                    "event_functions", "messages", "moments"});
    SequenceDesc s;
    s.name = Name(o, p);
    OptFloat(o, p, "length", &s.length);
    OptFloat(o, p, "speed", &s.playbackSpeed);
    Opt(o, p, "speed_type", &s.playbackSpeedType, 0, 1);
    Opt(o, p, "playback", &s.loopmode, 0, 2);
    OptFloat(o, p, "volume", &s.volume);
    OptInts(o, p, "origin", {&s.xorigin, &s.yorigin});
    if (json_object* v = Member(o, "messages")) s.messageKeys = EventKeys(v, Join(p, "messages"), false);
    if (json_object* v = Member(o, "tracks")) Tracks(v, Join(p, "tracks"), &s.tracks);
    std::vector<int32_t> ids;
    // Runs after all tracks are read, because a link may name a track that comes later. The ids
    // are collected in the order of m_links, so an index into one fits the other.
    for (const Link& l : m_links) {
        // Must come before the lookup: the map keeps only the first track of a repeated name, and
        // the link would silently go there.
        if (m_twice.count(l.name)) Fail(l.path, "names two tracks ('" + l.name + "')");
        auto found = m_trackIds.find(l.name);
        if (found == m_trackIds.end()) Fail(l.path, "names no track of the sequence ('" + l.name + "')");
        ids.push_back(found->second);
    }
    // Replaces the index held in each link tag by a track number. If tag 1 names the track
    // numbered 4, its linkedId goes from 1 to 4. It may run only once, since afterwards the values
    // are no longer indices.
    ForLinks(s.tracks, [&](TrackTagDesc& tag) { tag.linkedId = ids[size_t(tag.linkedId)]; });
    if (json_object* v = Member(o, "event_functions")) {
        const std::string fp = Join(p, "event_functions");
        const size_t n = NeedArray(v, fp);
        for (size_t i = 0; i < n; ++i) {
            json_object* f = json_object_array_get_idx(v, i);
            const std::string ep = At(fp, i);
            NeedObject(f, ep);
            OnlyKeys(f, ep, {"event", "function"});
            EventFunctionDesc d;
            // The optional readers accept an absent key, so required ones are checked beforehand.
            for (const char* key : {"event", "function"})
                if (!Member(f, key)) Fail(Join(ep, key), "is missing");
            Opt(f, ep, "event", &d.event, -1, 6);
            OptString(f, ep, "function", &d.function);
            s.eventFunctions.push_back(std::move(d));
        }
    }
    if (json_object* v = Member(o, "moments")) s.moments = EventKeys(v, Join(p, "moments"), true);
    return s;
}

// Appends the tracks of one list to out and calls itself for sub-tracks. If A holds B and C and is
// followed by D, they are numbered 0, 1, 2 and 3.
void SequenceReader::Tracks(json_object* list, const std::string& path, std::vector<TrackDesc>* out)
{
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string tp = At(path, i);
        NeedObject(o, tp);
        OnlyKeys(o, tp, {"type", "name", "sub_type", "traits", "apply_once", "links", "invisible", "disabled",
                         "interpolation", "keys", "tracks"});
        TrackDesc t;
        json_object* type = Member(o, "type");
        if (!type) Fail(Join(tp, "type"), "is missing");
        const std::string typeName = String(type, Join(tp, "type"));
        bool known = false;
        // A project names the type without the prefix the file puts before it.
        for (const DataFormat::TrackType* k : DataFormat::TRACK_TYPES) known = known || typeName == k->name;
        if (!known) Fail(Join(tp, "type"), "unknown track type '" + typeName + "'");
        // From here two forms are in use: "GMRealTrack" in the description and for
        // TrackTypeHasKeys, and the bare "RealTrack" for the comparisons here and in Key.
        t.typeName = "GM" + typeName;
        OptString(o, tp, "name", &t.name);
        Opt(o, tp, "sub_type", &t.subType, INT32_MIN, INT32_MAX);
        Opt(o, tp, "traits", &t.traits, INT32_MIN, INT32_MAX);
        OptBool(o, tp, "apply_once", &t.applyOnce);
        // The first track keeps the name's entry; a later one only marks the name as repeated.
        // Tracks without a name share one default, so they count as repeated too. The number must
        // be taken before the sub-tracks are read, or children would come before their parent.
        if (!m_trackIds.emplace(t.name, m_next).second) m_twice.emplace(t.name, tp);
        ++m_next;
        const bool curves = typeName == "RealTrack" || typeName == "ColourTrack";
        if (Member(o, "interpolation") && !curves) Fail(Join(tp, "interpolation"), "belongs to real and colour tracks");
        Opt(o, tp, "interpolation", &t.interpolation, 0, 1);
        if (json_object* keys = Member(o, "keys")) {
            if (!TrackTypeHasKeys(t.typeName)) Fail(Join(tp, "keys"), "a " + typeName + " has no keys");
            const size_t m = NeedArray(keys, Join(tp, "keys"));
            for (size_t k = 0; k < m; ++k)
                t.keys.push_back(Key(json_object_array_get_idx(keys, k), At(Join(tp, "keys"), k), typeName));
        }
        // Tags: links first, then the flags.
        if (json_object* v = Member(o, "links")) {
            const size_t m = NeedArray(v, Join(tp, "links"));
            for (size_t k = 0; k < m; ++k) {
                const std::string lp = At(Join(tp, "links"), k);
                // The size before the push is the index the new link will get, so the tag has to
                // be made before the link is added.
                t.tags.push_back(TrackTagDesc{0, int32_t(m_links.size())});
                m_links.push_back(Link{String(json_object_array_get_idx(v, k), lp), lp});
            }
        }
        bool flag = false;
        OptBool(o, tp, "invisible", &flag);
        if (flag) t.tags.push_back(TrackTagDesc{1, 0});
        // Cleared again because an absent key leaves the variable as it was; an invisible track
        // would otherwise become disabled as well.
        flag = false;
        OptBool(o, tp, "disabled", &flag);
        if (flag) t.tags.push_back(TrackTagDesc{2, 0});
        if (json_object* v = Member(o, "tracks")) Tracks(v, Join(tp, "tracks"), &t.subTracks);
        out->push_back(std::move(t));
    }
}

// The track type decides which fields a channel may have and which member takes the value. A key
// without "channels" is accepted and stays empty.
TrackKeyDesc SequenceReader::Key(json_object* k, const std::string& path, const std::string& type)
{
    NeedObject(k, path);
    OnlyKeys(k, path, {"key", "length", "stretch", "disabled", "channels"});
    TrackKeyDesc d;
    if (!Member(k, "key")) Fail(Join(path, "key"), "is missing");
    OptFloat(k, path, "key", &d.key);
    OptFloat(k, path, "length", &d.length);
    OptBool(k, path, "stretch", &d.stretch);
    OptBool(k, path, "disabled", &d.disabled);
    json_object* channels = Member(k, "channels");
    if (!channels) return d;
    const size_t n = NeedArray(channels, Join(path, "channels"));
    for (size_t i = 0; i < n; ++i) {
        json_object* c = json_object_array_get_idx(channels, i);
        const std::string cp = At(Join(path, "channels"), i);
        NeedObject(c, cp);
        TrackKeyChannelDesc ch;
        if (type == "RealTrack") {
            OnlyKeys(c, cp, {"channel", "value", "curve"});
            OptFloat(c, cp, "value", &ch.real);
        } else if (type == "ColourTrack") {
            OnlyKeys(c, cp, {"channel", "value", "curve"});
            if (json_object* v = Member(c, "value")) ch.colour = Rgba(v, Join(cp, "value"));
        } else if (type == "StringTrack") {
            OnlyKeys(c, cp, {"channel", "value"});
            OptString(c, cp, "value", &ch.text);
        } else if (type == "AudioTrack") {
            OnlyKeys(c, cp, {"channel", "value", "emitter", "playback_mode"});
            Opt(c, cp, "value", &ch.value, INT32_MIN, INT32_MAX);
            Opt(c, cp, "emitter", &ch.emitter, INT32_MIN, INT32_MAX);
            Opt(c, cp, "playback_mode", &ch.playbackMode, INT32_MIN, INT32_MAX);
        } else {
            OnlyKeys(c, cp, {"channel", "value"});
            Opt(c, cp, "value", &ch.value, INT32_MIN, INT32_MAX);
        }
        Opt(c, cp, "channel", &ch.channel, INT32_MIN, INT32_MAX);
        // Only the real and colour branches list "curve" among their keys, so for other types it
        // has been refused before this point.
        if (json_object* v = Member(c, "curve")) ch.curveId = Curve(v, Join(cp, "curve"));
        d.channels.push_back(std::move(ch));
    }
    return d;
}

// Takes a curve's name or its index. The first curve with the name wins, and an empty name matches
// none, even if a curve is unnamed. With three curves the indices -1 to 2 are accepted, with none
// only -1.
int32_t SequenceReader::Curve(json_object* v, const std::string& path) const
{
    if (json_object_is_type(v, json_type_string)) {
        const std::string name = String(v, path);
        for (size_t i = 0; i < m_curves.size(); ++i)
            if (!name.empty() && m_curves[i].name == name) return int32_t(i);
        Fail(path, "names no curve ('" + name + "')");
    }
    return int32_t(Int(v, path, -1, int64_t(m_curves.size()) - 1));
}

// Message keys carry "texts", moments a "function"; each key holds one channel.
std::vector<EventKeyDesc> SequenceReader::EventKeys(json_object* list, const std::string& path, bool moments)
{
    std::vector<EventKeyDesc> out;
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) {
        json_object* k = json_object_array_get_idx(list, i);
        const std::string kp = At(path, i);
        NeedObject(k, kp);
        // The field that belongs to the kind of key is both allowed and required; the other kind's
        // field is refused as unknown.
        const char* what = moments ? "function" : "texts";
        OnlyKeys(k, kp, {"key", "length", "channel", what});
        EventKeyDesc d;
        EventChannelDesc c;
        for (const char* key : {"key", what})
            if (!Member(k, key)) Fail(Join(kp, key), "is missing");
        OptFloat(k, kp, "key", &d.key);
        OptFloat(k, kp, "length", &d.length);
        Opt(k, kp, "channel", &c.channel, INT32_MIN, INT32_MAX);
        if (moments) {
            OptString(k, kp, "function", &c.function);
        } else {
            json_object* texts = Member(k, "texts");
            const size_t m = NeedArray(texts, Join(kp, "texts"));
            for (size_t t = 0; t < m; ++t) c.messages.push_back(String(json_object_array_get_idx(texts, t), At(Join(kp, "texts"), t)));
        }
        d.channels.push_back(std::move(c));
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace

// Each call makes a new reader, so names and track numbers do not carry over between sequences.
SequenceDesc ReadSequence(json_object* o, const std::string& path, const std::vector<AnimCurveDesc>& curves)
{
    return SequenceReader(curves).Read(o, path);
}

// Works because the ids follow on from the first track's in the order the reader counted. If the
// first track has id 12, a link to track 3 becomes 15. Calling it twice would add the offset
// twice. Without tracks there are no links to change.
void RebaseLinks(SequenceDesc& s)
{
    if (!s.tracks.empty()) ForLinks(s.tracks, [first = s.tracks[0].id](TrackTagDesc& tag) { tag.linkedId += first; });
}

}  // namespace project
