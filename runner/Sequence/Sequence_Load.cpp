// SEQN: {an unread word; N; N record offsets}. Each record is read with one cursor: the header,
// message-event keys, tracks (recursively, each ending in its key block aligned to 4 from
// the file's start), event-function entries and moment keys. Every count and offset is
// checked against the image before use; objects join their owner as soon as they are made,
// so a load that fails half-way leaves nothing unowned.
#include "runner/Sequence/Sequence_Load.h"

#include <cstdint>
#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Code/GC.h"
#include "runner/Code/RefString.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Script/Script_Method.h"
#include "runner/Object/StructSetters.h"
#include "runner/Base/GameHeader.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/AnimCurve_Load.h"
#include "runner/Sequence/Sequence.h"

using DataFormat::TrackKeys;

namespace {

// ReadTrack compares and stores the file's tag kinds without translating them, so the two sets of
// numbers must agree.
static_assert(DataFormat::TRACK_TAG_KIND_LINK == TRACK_TAG_LINK && DataFormat::TRACK_TAG_KIND_INVISIBLE == TRACK_TAG_INVISIBLE &&
              DataFormat::TRACK_TAG_KIND_DISABLE == TRACK_TAG_DISABLE);

// The id the first track of the data file being loaded took.
int32_t s_trackIdBase = 0;

// Sub-tracks nest; data cannot be allowed to exhaust the stack.
constexpr int kDeepestTrack = 64;
// A message key's texts, at most this many.
constexpr int32_t kMostMessages = 1 << 16;

// The shared reader's cursor, with each first miss reported once, naming the chunk.
class Cursor {
public:
    Cursor(const uint8_t* file, size_t size, uint64_t at, const char* chunk) : m_r(file, size), m_chunk(chunk)
    {
        m_r.SetAt(at);
    }

    // Reports only while the reader is still good, then marks it missed, so the first failure is
    // logged and the ones that follow from it are silent. The loops below test Ok to stop.
    bool Fail(const char* what)
    {
        if (m_r.Ok()) LoadGame_Fail("%s chunk: %s at %llu\n", m_chunk, what, static_cast<unsigned long long>(m_r.At()));
        m_r.Miss();
        return false;
    }
    bool Ok() const { return m_r.Ok(); }
    uint64_t At() const { return m_r.At(); }
    void SetAt(uint64_t at) { m_r.SetAt(at); }
    const uint8_t* File() const { return m_r.Data(); }
    size_t Size() const { return m_r.Size(); }
    const char* Chunk() const { return m_chunk; }
    uint64_t Left() const { return m_r.Left(); }

    uint32_t Word()
    {
        if (Ok() && Left() < 4) Fail("a record runs past the end of the data file");
        return m_r.NextWord();
    }
    int32_t Int() { return int32_t(Word()); }
    float Real()
    {
        if (Ok() && Left() < 4) Fail("a record runs past the end of the data file");
        return m_r.NextReal();
    }
    // A count of records of at least minBytes each that must fit in what is left.
    int32_t Count(uint64_t minBytes, const char* what)
    {
        const int32_t n = Int();
        // The limit is found by division so that a huge count cannot overflow a product: with 20
        // bytes left and minBytes 4, a count of 5 passes and 6 fails. minBytes must not be 0.
        if (Ok() && (n < 0 || uint64_t(n) > Left() / minBytes)) {
            Fail(what);
            return 0;
        }
        return Ok() ? n : 0;
    }
    // A string reference: 0 is none; else a terminated text inside the file.
    const char* Text()
    {
        // Null comes back both for reference 0 and for a failure; callers that care must ask Ok.
        const uint32_t ref = Word();
        const char* text = nullptr;
        if (Ok() && !m_r.Text(ref, &text)) Fail("a string lies outside the data file");
        return text;
    }
    // Rounds up to a multiple of 4: 13 becomes 16 and 16 stays.
    void Align4() { m_r.SetAt((m_r.At() + 3) & ~uint64_t(3)); }

private:
    DataFormat::Reader m_r;
    const char* m_chunk;
};

struct KeyframeHeader {
    float key, length;
    bool stretch, disabled;
    int32_t channels;
};

// Each channel record is at least its channel word.
KeyframeHeader ReadHeader(Cursor& c)
{
    KeyframeHeader h{};
    h.key = c.Real();
    h.length = c.Real();
    h.stretch = c.Word() != 0;
    h.disabled = c.Word() != 0;
    h.channels = c.Count(4, "more key channels than bytes left");
    return h;
}

// Takes over channels in every case: the map ends in the store or is dropped here, so the caller
// must not touch it afterwards. The key is added only when the whole keyframe was read.
void AddKeyframe(CKeyFrameStore* store, const KeyframeHeader& h, KeyframeChannelMap* channels, bool ok)
{
    // A refused keyframe (a key already in the store) must not leak its map.
    if (!ok || !store || !Keyframe_Add(store, h.key, h.length, h.stretch, h.disabled, channels)) KeyframeChannels_Drop(channels);
}

// A channel repeated within one keyframe destroys the earlier payload, which nothing else would
// own once it is replaced.
void InsertPayload(KeyframeChannelMap* channels, CTrackKeyBase* payload)
{
    if (CTrackKeyBase** old = channels->Find(payload->channel)) SequenceObject_DestroyChild(*old);
    channels->Insert(payload->channel, payload);
}

// Message-event (moments false) or moment keys of a sequence: keys just short of the length
// are the length, lengths are 0.
void ReadEventKeys(Cursor& c, CSequence* sequence, bool moments)
{
    const int32_t count = c.Count(DataFormat::KEY_HEAD_BYTES,
                                  moments ? "more moment keys than bytes left" : "more message keys than bytes left");
    CKeyFrameStore* store = moments ? sequence->moments : sequence->messageEvents;
    for (int32_t k = 0; k < count && c.Ok(); ++k) {
        KeyframeHeader h = ReadHeader(c);
        // With length 60 a key of 59.9999 becomes 60, while 59.99 is kept. This needs
        // sequence->length to be read before the keys.
        if (h.key < sequence->length && h.key > sequence->length - 0.0002f) h.key = sequence->length;
        h.length = 0;
        auto* channels = new KeyframeChannelMap(1);
        for (int32_t i = 0; i < h.channels && c.Ok(); ++i) {
            const int32_t channel = c.Int();
            if (moments) {
                const int32_t named = c.Int();
                auto* payload = new CMomentEventKey();
                payload->channel = channel;
                // One name at most, however many the count says.
                if (named > 0) payload->eventName = String_Duplicate(c.Text());
                InsertPayload(channels, payload);
            } else {
                const int32_t texts = c.Int();
                // A text is a 4-byte reference, so the count is held to the bytes left as well as
                // to kMostMessages. The break leaves the channel loop, and AddKeyframe then drops
                // the map because Ok is false.
                if (c.Ok() && (texts < 0 || texts > kMostMessages || uint64_t(texts) > c.Left() / 4)) {
                    c.Fail("more messages than bytes left");
                    break;
                }
                auto* payload = new CMessageEventKey();
                payload->channel = channel;
                // Inserted before its texts are read, so that a failure among them leaves the
                // payload owned by the map.
                InsertPayload(channels, payload);
                if (!c.Ok() || texts == 0) continue;
                payload->messages = static_cast<char**>(MEM_ALLOC(size_t(texts) * sizeof(char*)));
                // The slots are nulled before messageCount is set and before the first read, so a
                // read that stops half-way leaves null pointers rather than garbage in the rest.
                for (int32_t t = 0; t < texts; ++t) payload->messages[t] = nullptr;
                payload->messageCount = texts;
                for (int32_t t = 0; t < texts && c.Ok(); ++t) payload->messages[t] = String_Duplicate(c.Text());
            }
        }
        AddKeyframe(store, h, channels, c.Ok());
    }
}

// A one-word payload, into the field the track's type gives it.
CTrackKeyBase* WordKey(int32_t type, uint32_t word)
{
    switch (type) {
    case SEQUENCE_TRACK_GRAPHIC: {
        auto* p = new CGraphicTrackKey();
        p->spriteIndex = int32_t(word);
        return p;
    }
    case SEQUENCE_TRACK_INSTANCE: {
        auto* p = new CInstanceTrackKey();
        p->objectIndex = int32_t(word);
        return p;
    }
    case SEQUENCE_TRACK_SPRITE_FRAMES: {
        auto* p = new CSpriteFramesTrackKey();
        p->imageIndex = int32_t(word);
        return p;
    }
    case SEQUENCE_TRACK_SEQUENCE: {
        auto* p = new CSequenceTrackKey();
        p->sequenceId = int32_t(word);
        return p;
    }
    case SEQUENCE_TRACK_BOOL: {
        auto* p = new CBoolTrackKey();
        // Only the low byte decides: 1 gives true, 256 gives false.
        p->value = (word & 0xFF) != 0;
        return p;
    }
    // No payload is made, but the caller has already read the word, so the next record still
    // starts in the right place.
    default: return nullptr;
    }
}

// The payload of one channel record of a track's key block, or null after a failure.
CTrackKeyBase* ReadPayload(Cursor& c, int32_t type, TrackKeys keys)
{
    const int32_t channel = c.Int();
    CTrackKeyBase* made = nullptr;
    switch (keys) {
    case TrackKeys::WORD: made = WordKey(type, c.Word()); break;
    case TrackKeys::TEXT: {
        auto* p = new CStringTrackKey();
        p->value = String_Duplicate(c.Text());
        made = p;
        break;
    }
    case TrackKeys::AUDIO: {
        auto* p = new CAudioTrackKey();
        p->soundIndex = c.Int();
        p->emitterIndex = c.Int();
        p->playbackMode = c.Int();
        made = p;
        break;
    }
    case TrackKeys::REAL:
    case TrackKeys::COLOUR: {
        CCurveTrackKey* p;
        if (keys == TrackKeys::REAL) {
            auto* real = new CRealTrackKey();
            real->value = c.Real();
            p = real;
        } else {
            auto* colour = new CColorTrackKey();
            colour->colour = c.Word();
            p = colour;
        }
        p->embeddedCurveFlag = c.Word() != 0;
        p->curveId = c.Int();
        // Set before the embedded curve is read: if that is damaged, the key is still returned,
        // joins the channel map and goes when AddKeyframe drops the map.
        made = p;
        if (c.Ok() && p->embeddedCurveFlag) {
            // The curve loader moves its own copy of the position; the cursor takes it over only
            // after success.
            uint64_t at = c.At();
            p->embeddedCurve = AnimCurve_LoadEmbedded(c.File(), c.Size(), &at, false, c.Chunk());
            if (!p->embeddedCurve) {
                c.Fail("an embedded curve is damaged");
                break;
            }
            GC_WriteBarrier(p, p->embeddedCurve);
            c.SetAt(at);
        }
        break;
    }
    case TrackKeys::NONE: break;
    }
    if (made) made->channel = channel;
    return made;
}

// Runs after the tags are read, since a link tag decides which store receives the keys. A link to
// a track that is not made yet resolves to nothing, and the keys then go into the track's own
// store.
void ReadKeyBlock(Cursor& c, CSequenceBaseTrack* track, TrackKeys keys)
{
    c.Align4();
    // Linked tracks share the keys at the end of their chain.
    CKeyFrameStore* store = track->GetKeyframeStoreOfKind();
    // Only these two kinds have an interpolation word before the count, and the cast needs them to
    // be used by parameter tracks alone.
    if (keys == TrackKeys::REAL || keys == TrackKeys::COLOUR)
        static_cast<CSequenceParameterTrack*>(track)->interpolation = c.Int();
    const int32_t count = c.Count(DataFormat::KEY_HEAD_BYTES, "more track keys than bytes left");
    for (int32_t k = 0; k < count && c.Ok(); ++k) {
        const KeyframeHeader h = ReadHeader(c);
        auto* channels = new KeyframeChannelMap(1);
        for (int32_t i = 0; i < h.channels && c.Ok(); ++i)
            if (CTrackKeyBase* payload = ReadPayload(c, track->type, keys)) InsertPayload(channels, payload);
        AddKeyframe(store, h, channels, c.Ok());
    }
}

// Entries are matched by address, so type must point at the DataFormat constant itself, not at a
// copy. A type without an entry gives null, which the caller reports as an unknown track.
CSequenceBaseTrack* MakeTrack(const DataFormat::TrackType* type)
{
    using namespace DataFormat;
    struct Kind {
        const TrackType* type;
        CSequenceBaseTrack* (*make)();
    };
    static constexpr Kind kinds[] = {
        {&TRACK_REAL, []() -> CSequenceBaseTrack* { return new CSequenceRealTrack(); }},
        {&TRACK_GRAPHIC, []() -> CSequenceBaseTrack* { return new CSequenceGraphicTrack(); }},
        {&TRACK_INSTANCE, []() -> CSequenceBaseTrack* { return new CSequenceInstanceTrack(); }},
        {&TRACK_COLOUR, []() -> CSequenceBaseTrack* { return new CSequenceColorTrack(); }},
        {&TRACK_SPRITE_FRAMES, []() -> CSequenceBaseTrack* { return new CSequenceSpriteFramesTrack(); }},
        {&TRACK_SEQUENCE, []() -> CSequenceBaseTrack* { return new CSequenceSequenceTrack(); }},
        {&TRACK_AUDIO, []() -> CSequenceBaseTrack* { return new CSequenceAudioTrack(); }},
        {&TRACK_GROUP, []() -> CSequenceBaseTrack* { return new CSequenceGroupTrack(); }},
        {&TRACK_CLIP_MASK, []() -> CSequenceBaseTrack* { return new CSequenceClipMaskTrack(); }},
        {&TRACK_CLIP_MASK_MASK, []() -> CSequenceBaseTrack* { return new CSequenceClipMask_MaskTrack(); }},
        {&TRACK_CLIP_MASK_SUBJECT, []() -> CSequenceBaseTrack* { return new CSequenceClipMask_SubjectTrack(); }},
        {&TRACK_STRING, []() -> CSequenceBaseTrack* { return new CSequenceStringTrack(); }},
        {&TRACK_BOOL, []() -> CSequenceBaseTrack* { return new CSequenceBoolTrack(); }},
    };
    for (const Kind& kind : kinds)
        if (kind.type == type) return kind.make();
    return nullptr;
}

// Puts a track at the front of a list: the list holds the file's tracks last first.
void PushFront(CSequenceBaseTrack*& first, CSequenceBaseTrack*& last, CSequenceBaseTrack* track)
{
    // For file order A, B, C the list reads C, B, A, with last at A. The new track's previous is
    // left at null from its construction, so it must not have been in a list before.
    track->next = first;
    if (first) first->previous = track;
    first = track;
    if (!last) last = track;
}

void ReadTracks(Cursor& c, int32_t count, QBObjectBase* owner, CSequenceBaseTrack*& first, CSequenceBaseTrack*& last,
                CSequenceBaseTrack* parent, int depth);

// Reads the rest of a record whose type name is already consumed, in file order: the header with
// three counts, the tags, the owned resources, the sub-tracks and last the key block. The order of
// calls is the file's layout and cannot be changed.
void ReadTrack(Cursor& c, CSequenceBaseTrack* track, TrackKeys keys, int depth)
{
    track->name = String_Duplicate(c.Text());
    track->subType = c.Int();
    track->traits = c.Int();
    track->applyOnce = c.Word() != 0;
    const int32_t tags = c.Count(4, "more tags than bytes left");
    const int32_t resources = c.Count(4, "more owned resources than bytes left");
    const int32_t subTracks = c.Count(DataFormat::TRACK_HEAD_BYTES, "more sub-tracks than bytes left");
    for (int32_t i = 0; i < tags && c.Ok(); ++i) {
        const int32_t kind = c.Int();
        if (kind == DataFormat::TRACK_TAG_KIND_LINK) {
            // The file numbers tracks from its first; this load's ids start at the base.
            const int64_t linked = int64_t(c.Int()) + s_trackIdBase;
            // With a base of 100 the file's track 3 is id 103. The sum is made in 64 bits so that
            // a large number is caught here instead of wrapping.
            if (linked > INT32_MAX) c.Fail("a linked track id is out of range");
            if (c.Ok()) track->SetTag(new TagLink(int32_t(linked)));
        } else if (kind == DataFormat::TRACK_TAG_KIND_INVISIBLE || kind == DataFormat::TRACK_TAG_KIND_DISABLE) {
            track->SetTag(new TrackTag(kind));
        }
    }
    for (int32_t i = 0; i < resources && c.Ok(); ++i) {
        const char* typeName = c.Text();
        if (!typeName || std::strcmp(typeName, DataFormat::OWNED_CURVE_TYPE) != 0) continue;
        uint64_t at = c.At();
        CAnimCurve* curve = AnimCurve_LoadEmbedded(c.File(), c.Size(), &at, true, c.Chunk());
        if (!curve) {
            c.Fail("an owned curve is damaged");
            break;
        }
        Track_AddOwnedCurve(track, curve);
        c.SetAt(at);
    }
    if (!c.Ok()) return;
    // Top-level tracks have depth 0, so a track at depth 64 may exist but may not have sub-tracks.
    // The limit bounds the recursion between this function and ReadTracks.
    if (subTracks > 0 && depth >= kDeepestTrack) {
        c.Fail("sub-tracks nest too deep");
        return;
    }
    // The track is both owner, for the write barrier, and parent. At the top level ReadTracks gets
    // the sequence as owner and a null parent instead.
    ReadTracks(c, subTracks, track, track->firstSubTrack, track->lastSubTrack, track, depth + 1);
    if (c.Ok() && keys != TrackKeys::NONE) ReadKeyBlock(c, track, keys);
}

void ReadTracks(Cursor& c, int32_t count, QBObjectBase* owner, CSequenceBaseTrack*& first, CSequenceBaseTrack*& last,
                CSequenceBaseTrack* parent, int depth)
{
    for (int32_t i = 0; i < count && c.Ok(); ++i) {
        const char* typeName = c.Text();
        if (!c.Ok()) return;
        const DataFormat::TrackType* type = DataFormat::FindTrackType(typeName);
        // Making the track here, before its sub-tracks, gives ids in the order the records start:
        // with base 10, a first track is 10, its two sub-tracks 11 and 12, and the next top-level
        // track 13. Link numbers in the file depend on it.
        CSequenceBaseTrack* track = type ? MakeTrack(type) : nullptr;
        if (!track) {
            LoadGame_Fail("%s chunk: unknown track type \"%s\"\n", c.Chunk(), typeName ? typeName : "");
            c.Fail("unknown track type");
            return;
        }
        track->parent = parent;
        PushFront(first, last, track);
        GC_WriteBarrier(owner, track);
        ReadTrack(c, track, type->keys, depth);
    }
}

}  // namespace

// Must be called before the first track of a data file is made; called later, file numbers would
// map to the wrong ids and links would name other tracks.
void Sequence_BeginDataFile() { s_trackIdBase = Track_NextId(); }

bool Sequence_LoadFromChunk(CSequence* sequence, const uint8_t* file, size_t fileSize, uint32_t at, const char* chunk)
{
    // Offset 0 counts as success and leaves the sequence as it was created, so SEQN_Load goes on
    // with the next entry.
    if (!sequence || !file || at == 0) return true;
    Cursor c(file, fileSize, at, chunk);
    sequence->name = String_Duplicate(c.Text());
    sequence->loopmode = c.Int();
    sequence->playbackSpeed = c.Real();
    sequence->playbackSpeedType = c.Int();
    sequence->length = c.Real();
    sequence->xorigin = float(c.Int());
    sequence->yorigin = float(c.Int());
    sequence->volume = c.Real();
    ReadEventKeys(c, sequence, false);
    const int32_t tracks = c.Count(DataFormat::TRACK_HEAD_BYTES, "more tracks than bytes left");
    ReadTracks(c, tracks, sequence, sequence->firstTrack, sequence->lastTrack, nullptr, 0);
    const int32_t entries = c.Count(DataFormat::SEQUENCE_EVENT_FUNCTION_BYTES, "more event functions than bytes left");
    for (int32_t i = 0; i < entries && c.Ok(); ++i) {
        const int32_t event = c.Int();
        const char* name = c.Text();
        if (!name || !*name) continue;
        // Named entries are counted even when the event or function is unknown, so
        // eventFunctionCount can exceed the entries in the map. Unnamed ones are skipped before
        // this.
        sequence->eventFunctionCount += 1;
        // Ids outside the seven events are outside the format: counted, never entered.
        int32_t id = -1;
        if (Sequence_EventMember(event) && Function_FindByName(name, &id) && id >= 0)
            sequence->eventFunctions.Insert(event, id);
    }
    ReadEventKeys(c, sequence, true);
    sequence->MarkModified();
    return c.Ok();
}

bool SEQN_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    constexpr size_t table = DataFormat::SEQUENCE_TABLE;
    // This comes first because bodySize - table - 4 below is unsigned and would wrap on a shorter
    // chunk.
    if (bodySize < table + 4) return LoadGame_Fail("SEQN chunk: the chunk is too short for its sequence count\n");
    const int32_t count = DataFormat::ReadI32(body + table);
    if (count < 0 || uint64_t(count) > (bodySize - table - 4) / 4)
        return LoadGame_Fail("SEQN chunk: %d sequences do not fit in the chunk\n", count);
    for (int32_t i = 0; i < count; ++i) {
        // Offsets are read from the chunk's body but count from the start of the whole file.
        const uint32_t at = DataFormat::ReadU32(body + table + 4 + size_t(i) * 4);
        CSequence* sequence = Sequence_Create();
        if (!sequence) return LoadGame_Fail("SEQN chunk: no room for sequence %d\n", i);
        sequence->fromDataFile = 1;
        if (!Sequence_LoadFromChunk(sequence, file, fileSize, at, "SEQN"))
            return LoadGame_Fail("SEQN chunk: sequence %d is damaged\n", i);
    }
    return true;
}

namespace {

// The built-in "method" with no bound self; undefined when the id names nothing callable.
RValue MethodFor(int32_t functionId)
{
    // Starts as undefined so that a failed lookup leaves a value the callers can tell from a
    // method by its kind.
    RValue result = RValue_Undefined();
    Method_FromFunctionId(&result, nullptr, nullptr, functionId);
    return result;
}

}  // namespace

// Turns the function ids and names gathered by the load into callable members: event functions
// become members of the sequence, a moment's function the event member of its payload. The
// functions must be findable by name by then. Names that match nothing are passed over, and the
// result is true in any case.
bool Sequence_ResolveEventFunctions()
{
    for (int32_t s = 0; s < g_SequenceTable.capacity; ++s) {
        CSequence* sequence = g_SequenceTable.items[s];
        if (!sequence) continue;
        for (auto& element : sequence->eventFunctions) {
            const char* member = Sequence_EventMember(element.key);
            if (!member) continue;
            RValue method = MethodFor(element.value);
            if (RValue_GetKind(&method) != KIND_OBJECT) continue;
            Struct_SetValue(sequence, member, &method, MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
        }
        const CKeyFrameStore* moments = sequence->moments;
        for (int32_t k = 0; moments && k < moments->count; ++k) {
            auto* payload = static_cast<CMomentEventKey*>(Keyframe_FirstPayload(moments->keyframes[k]));
            if (!payload || !payload->eventName) continue;
            int32_t id = -1;
            if (Function_FindByName(payload->eventName, &id) && id >= 0) {
                RValue method = MethodFor(id);
                if (RValue_GetKind(&method) == KIND_OBJECT)
                    Struct_SetValue(payload, "event", &method, MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
            }
            // Once only: the name goes whether or not it was known.
            MEM_FREE(payload->eventName);
            // Null marks the payload as done: a second run skips it.
            payload->eventName = nullptr;
        }
    }
    return true;
}

bool Sequence_Exists(int32_t index) { return Sequence_Get(index) != nullptr; }

int32_t Sequence_FindIndexByName(const char* name)
{
    const CSequence* sequence = Sequence_FindByName(name);
    return sequence ? g_SequenceTable.IndexOf(sequence) : -1;
}

// The pointer is the sequence's own field, so it must not be freed or kept longer than the
// sequence. Null means an unknown index or a sequence without a name.
const char* Sequence_GetName(int32_t index)
{
    const CSequence* sequence = Sequence_Get(index);
    return sequence ? sequence->name : nullptr;
}
