#pragma once
// Sequence tracks: one class per track kind, linked into a sequence's list (or a parent's
// sub-track list) and entered in the track table under an id that is never reused.
#include <cstdint>

#include "runner/Platform/RobinHoodMap.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/CacheStamp.h"
#include "runner/Sequence/KeyframeStore.h"
#include "runner/Sequence/SequenceBase.h"

class CAnimCurve;

enum SequenceTrackType : int32_t {
    SEQUENCE_TRACK_GRAPHIC = 1,
    SEQUENCE_TRACK_AUDIO = 2,
    SEQUENCE_TRACK_REAL = 3,
    SEQUENCE_TRACK_COLOR = 4,
    SEQUENCE_TRACK_BOOL = 5,
    SEQUENCE_TRACK_STRING = 6,
    SEQUENCE_TRACK_SEQUENCE = 7,
    SEQUENCE_TRACK_CLIPMASK = 8,
    SEQUENCE_TRACK_CLIPMASK_MASK = 9,
    SEQUENCE_TRACK_CLIPMASK_SUBJECT = 10,
    SEQUENCE_TRACK_GROUP = 11,
    SEQUENCE_TRACK_SPRITE_FRAMES = 13,
    SEQUENCE_TRACK_INSTANCE = 14,
};

enum TrackTagKind : int32_t { TRACK_TAG_LINK = 0, TRACK_TAG_INVISIBLE = 1, TRACK_TAG_DISABLE = 2 };

class TrackTag {
public:
    explicit TrackTag(int32_t kind) : kind(kind) {}
    virtual ~TrackTag() = default;
    int32_t kind;
};

class CSequenceBaseTrack;

class TagLink final : public TrackTag {
public:
    explicit TagLink(int32_t linkedId) : TrackTag(TRACK_TAG_LINK), linkedId(linkedId) {}
    int32_t linkedId;
    CSequenceBaseTrack* resolved = nullptr;
};

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    // Takes the next track id and enters the track table.
    explicit CSequenceBaseTrack(int32_t type);
    ~CSequenceBaseTrack() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;
    void ClearWeakRefs() override;

    // Null for kinds without keys.
    virtual CKeyFrameStore** KeyframeStoreField() { return nullptr; }
    // The store of the last track of the link chain: linked tracks share keys.
    CKeyFrameStore* GetKeyframeStore();
    // The same when the chain ends at a track of this kind, else the track's own store: a
    // link across kinds must not hand one kind's payloads to another.
    CKeyFrameStore* GetKeyframeStoreOfKind();
    CSequenceBaseTrack* GetLinkEnd();
    // The track the link tag names, or null (no link, or an id no live track has).
    CSequenceBaseTrack* GetLinkedTrack();
    // Through the link when there is one (an unknown link counts 0); 0 without a store.
    int32_t GetKeyframeCount();
    bool IsEnabled() const { return FindTag(TRACK_TAG_DISABLE) == nullptr; }
    bool IsVisible() const { return FindTag(TRACK_TAG_INVISIBLE) == nullptr; }
    // A tag per kind; the track owns it.
    void SetTag(TrackTag* tag);
    TrackTag* FindTag(int32_t kind) const;
    void RemoveTag(int32_t kind);

    int32_t trackId;
    int32_t type;
    char* name = nullptr;
    int32_t subType = 0;
    int32_t traits = 0;
    uint8_t applyOnce = 0;
    int32_t ownedCurveCount = 0;
    int32_t ownedCurveCapacity = 0;
    CAnimCurve** ownedCurves = nullptr;
    CSequenceBaseTrack* parent = nullptr;
    CSequenceBaseTrack* firstSubTrack = nullptr;
    CSequenceBaseTrack* lastSubTrack = nullptr;
    RobinHoodMap<int32_t, TrackTag*>* tags = nullptr;
    CSequenceBaseTrack* next = nullptr;
    CSequenceBaseTrack* previous = nullptr;

private:
    void ReleaseOwnedCurves();
};

// Tracks whose keys live in a store of their own.
class CSequenceKeyedTrack : public CSequenceBaseTrack {
public:
    explicit CSequenceKeyedTrack(int32_t type);
    ~CSequenceKeyedTrack() override;
    CKeyFrameStore** KeyframeStoreField() override { return &keyframeStore; }

    CKeyFrameStore* keyframeStore;
};

class CSequenceGraphicTrack final : public CSequenceKeyedTrack {
public:
    CSequenceGraphicTrack() : CSequenceKeyedTrack(SEQUENCE_TRACK_GRAPHIC) {}
};
class CSequenceAudioTrack final : public CSequenceKeyedTrack {
public:
    CSequenceAudioTrack() : CSequenceKeyedTrack(SEQUENCE_TRACK_AUDIO) {}
};
// Real and colour tracks answer from a cache of samples per channel (row), built from their
// keys and rebuilt only when the keyframe store's stamp shows an edit.
class CSequenceParameterTrack : public CSequenceKeyedTrack {
public:
    using CSequenceKeyedTrack::CSequenceKeyedTrack;
    ~CSequenceParameterTrack() override;
    // The store's stamp questions; without a store, false and -1.
    bool StoreModifiedSince(int32_t stamp) { return keyframeStore && keyframeStore->IsModifiedSince(stamp); }
    int32_t StoreModifiedStamp() const { return keyframeStore ? keyframeStore->modifiedStamp : -1; }

    // The value of one row at a position, rebuilding the cache first when needed. Inline: the
    // usual call finds a built row and no edit anywhere since the last one (one compare), so it
    // costs only the search; the stamp walk and the rebuild are out of line.
    bool EvaluateChannel(int32_t row, float position, float length, float* out)
    {
        if (CacheStamp_Holds(refreshedStamp, g_ModificationCounter) && out && row >= 0 && row < rowCount && rows[row].count > 0)
            return LookUp(rows[row], position, out);
        return RefreshAndEvaluate(row, position, length, out);
    }
    virtual void BuildEvaluationCache(int32_t row, float length) = 0;

    struct CacheRow {
        // -1: the row exists but was never asked for.
        int32_t count = -1;
        int32_t capacity = 0;
        CurveSample* samples = nullptr;
        SampleIndex index;
    };
    // 0 holds each sample's value up to the next, 1 interpolates linearly.
    int32_t interpolation = 0;
    int32_t rowCount = 0;
    CacheRow* rows = nullptr;
    // Counts whole-cache rebuilds, so that tests and benchmarks can see the cache at work.
    int32_t cacheRebuilds = 0;

protected:
    // colour: constant values are the key's channel byte / 255, a key's end sample lies one
    // frame earlier and curve values are scaled by 1/255.
    void BuildRow(int32_t row, float length, bool colour);
    // False for a disabled track or one with no keys.
    bool HasKeys();

private:
    // Rebuilds the cache first when the row is missing or empty or the keys changed.
    bool RefreshAndEvaluate(int32_t row, float position, float length, float* out);
    // The row's value at a position; the row holds samples.
    bool LookUp(const CacheRow& row, float x, float* out) const
    {
        const CurveSample* s = row.samples;
        const int32_t last = row.count - 1;
        // A row with a table never falls and holds no NaN: NaN and the last sample's position
        // both answer the last value, and below it a next sample lies strictly to the right.
        if (row.index.buckets <= 0) return LookUpUnindexed(row, x, out);
        if (x < s[0].x) {
            *out = s[0].y;
        } else if (!(x < s[last].x)) {
            *out = s[last].y;
        } else {
            const int32_t i = SampleIndex_FindWithin(row.index, s, x);
            if (interpolation != 0) {
                const float t = (x - s[i].x) / (s[i + 1].x - s[i].x);
                *out = (1 - t) * s[i].y + t * s[i + 1].y;
            } else {
                *out = s[i].y;
            }
        }
        return true;
    }
    bool LookUpUnindexed(const CacheRow& row, float x, float* out) const;
};
class CSequenceRealTrack final : public CSequenceParameterTrack {
public:
    CSequenceRealTrack() : CSequenceParameterTrack(SEQUENCE_TRACK_REAL) {}
    bool Evaluate(int32_t channel, float position, float length, float* out);
    void BuildEvaluationCache(int32_t row, float length) override { BuildRow(row, length, false); }
    // Area under the cached row between two positions, never below 0; no rebuild here.
    bool Integrate(int32_t row, float from, float to, float* out);
};
class CSequenceColorTrack final : public CSequenceParameterTrack {
public:
    CSequenceColorTrack() : CSequenceParameterTrack(SEQUENCE_TRACK_COLOR) {}
    // Channels 0-3 are alpha, red, green, blue; the result is red in the low byte.
    bool Evaluate(float position, float length, uint32_t* out);
    void BuildEvaluationCache(int32_t row, float length) override { BuildRow(row, length, true); }
};
class CSequenceBoolTrack final : public CSequenceKeyedTrack {
public:
    CSequenceBoolTrack() : CSequenceKeyedTrack(SEQUENCE_TRACK_BOOL) {}
};
class CSequenceStringTrack final : public CSequenceKeyedTrack {
public:
    CSequenceStringTrack() : CSequenceKeyedTrack(SEQUENCE_TRACK_STRING) {}
};
class CSequenceSequenceTrack final : public CSequenceKeyedTrack {
public:
    CSequenceSequenceTrack() : CSequenceKeyedTrack(SEQUENCE_TRACK_SEQUENCE) {}
};
class CSequenceSpriteFramesTrack final : public CSequenceKeyedTrack {
public:
    CSequenceSpriteFramesTrack() : CSequenceKeyedTrack(SEQUENCE_TRACK_SPRITE_FRAMES) {}
    // The image index shown at a position (fractional between keys), -1 when none.
    float GetFrameAt(float position);
};
class CSequenceInstanceTrack final : public CSequenceKeyedTrack {
public:
    CSequenceInstanceTrack() : CSequenceKeyedTrack(SEQUENCE_TRACK_INSTANCE) {}
};
class CSequenceGroupTrack final : public CSequenceBaseTrack {
public:
    CSequenceGroupTrack() : CSequenceBaseTrack(SEQUENCE_TRACK_GROUP) {}
};
class CSequenceClipMask_MaskTrack final : public CSequenceBaseTrack {
public:
    CSequenceClipMask_MaskTrack() : CSequenceBaseTrack(SEQUENCE_TRACK_CLIPMASK_MASK) {}
};
class CSequenceClipMask_SubjectTrack final : public CSequenceBaseTrack {
public:
    CSequenceClipMask_SubjectTrack() : CSequenceBaseTrack(SEQUENCE_TRACK_CLIPMASK_SUBJECT) {}
};
class CSequenceClipMaskTrack final : public CSequenceBaseTrack {
public:
    CSequenceClipMaskTrack() : CSequenceBaseTrack(SEQUENCE_TRACK_CLIPMASK) {}
    ~CSequenceClipMaskTrack() override;
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    CSequenceBaseTrack* maskTrack = nullptr;
    CSequenceBaseTrack* subjectTrack = nullptr;
};

// Track id -> track, for every live track.
extern RobinHoodMap<int32_t, CSequenceBaseTrack*>* g_TrackTable;
CSequenceBaseTrack* Track_FindById(int32_t id);
// The id the next track will take.
int32_t Track_NextId();
// Live tracks in the table (tests use it to see tracks leave).
int32_t Track_CountLive();
// Adds a curve the track owns; it also stays in the curve table.
void Track_AddOwnedCurve(CSequenceBaseTrack* track, CAnimCurve* curve);
// The owned curve with that id, or null.
CAnimCurve* Track_FindOwnedCurve(CSequenceBaseTrack* track, int32_t curveId);
