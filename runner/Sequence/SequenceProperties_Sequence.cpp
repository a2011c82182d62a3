/*
 * Exposes sequences and their tracks to scripts as named properties. A row joins a name to a
 * getter and, unless the property is read-only, a setter. The scalar setters written here ignore
 * indexed writes, check or clamp the value, store it and then call MarkModified. The sub-track and
 * clip-mask setters also issue GC write barriers for the pointers they store. The tables at the
 * end collect the rows per object kind, with one shared block of rows for the three track tables.
 */
#include "runner/Code/GC.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceChildren.h"
#include "runner/Sequence/SequenceProperties_Internal.h"
#include "runner/Sequence/TrackEvalNode.h"

using namespace seqprop;

namespace {

// An integer from 0 to last is stored; anything else is logged and leaves the field.
template <int32_t CSequence::*Field, int32_t Last>
SEQ_SETTER(SetSequenceMode)
{
    if (!NoIndex(SetIndex(args))) return;
    CSequence* s = Self<CSequence>(self);
    const int32_t mode = RValue_ToInt32(args[0]);
    // With Last 2 the values 0, 1 and 2 pass, while 3 and -1 are logged and the old mode stays.
    if (mode < 0 || mode > Last) {
        if constexpr (Last == 2)
            g_ReleaseLog->Output("Trying to set loopmode property of sequence to out-of-bounds value %f\n",
                                 RValue_ToReal(args[0]));
        else
            g_ReleaseLog->Output("Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n",
                                 RValue_ToReal(args[0]));
        return;
    }
    s->*Field = mode;
    s->MarkModified();
}

// Values not above 0 store 0.
template <float CSequence::*Field>
SEQ_SETTER(SetSequenceNonNegative)
{
    if (!NoIndex(SetIndex(args))) return;
    CSequence* s = Self<CSequence>(self);
    const double value = RValue_ToReal(args[0]);
    // The comparison is false for NaN too, so NaN is stored as 0 just like -3.5, while 2.5 is
    // stored as 2.5.
    s->*Field = value > 0 ? float(value) : 0.0f;
    s->MarkModified();
}

// Only the whole array can be read.
template <CKeyFrameStore* CSequence::*Store>
SEQ_GETTER(GetEventKeyframes)
{
    if (NoIndex(GetIndex(args))) Keyframes_Get(Self<CSequence>(self)->*Store, result, ARRAY_NO_INDEX);
}

template <CKeyFrameStore* CSequence::*Store>
SEQ_SETTER(SetEventKeyframes)
{
    Keyframes_Set(Self<CSequence>(self)->*Store, args[0], SetIndex(args), "Sequence data is corrupted");
}

constexpr const char* kIndexText = "trying to access index %d from an array with %d elements";

SEQ_GETTER(GetSequenceTracks)
{
    GetList(result, Self<CSequence>(self)->firstTrack, &CSequenceBaseTrack::next, GetIndex(args), kIndexText);
}

SEQ_SETTER(SetSequenceTracks) { Sequence_SetTracks(Self<CSequence>(self), args[0], int32_t(SetIndex(args))); }

const SequencePropertyRow kSequence[] = {
    Text<&CSequence::name>("name"),
    {"loopmode", GetNumber<&CSequence::loopmode>, SetSequenceMode<&CSequence::loopmode, 2>},
    Number<&CSequence::playbackSpeed>("playbackSpeed"),
    {"playbackSpeedType", GetNumber<&CSequence::playbackSpeedType>, SetSequenceMode<&CSequence::playbackSpeedType, 1>},
    {"length", GetNumber<&CSequence::length>, SetSequenceNonNegative<&CSequence::length>},
    Number<&CSequence::xorigin>("xorigin"),
    Number<&CSequence::yorigin>("yorigin"),
    {"volume", GetNumber<&CSequence::volume>, SetSequenceNonNegative<&CSequence::volume>},
    {"messageEventKeyframes", GetEventKeyframes<&CSequence::messageEvents>, SetEventKeyframes<&CSequence::messageEvents>},
    {"momentKeyframes", GetEventKeyframes<&CSequence::moments>, SetEventKeyframes<&CSequence::moments>},
    {"tracks", GetSequenceTracks, SetSequenceTracks},
};

SEQ_GETTER(GetTraits)
{
    if (!NoIndex(GetIndex(args))) return;
    // The old contents are released first, because the overwrite would lose the reference held
    // there. The value goes out as an int32, not as a real.
    RValue_Free(result);
    *result = RValue_Int32(Self<CSequenceBaseTrack>(self)->traits);
}

SEQ_GETTER(GetSubTracks)
{
    GetList(result, Self<CSequenceBaseTrack>(self)->firstSubTrack, &CSequenceBaseTrack::next, GetIndex(args),
            kIndexText);
}

// Built from the last element to the first, each put at the front: the list reads as the
// array was given.
SEQ_SETTER(SetSubTracks)
{
    CSequenceBaseTrack* t = Self<CSequenceBaseTrack>(self);
    // A rejected value returns before anything is touched, so the old list survives.
    const RefDynamicArrayOfRValue* array = TrackArray_Check(args[0], SetIndex(args));
    if (!array) return;
    // Must run while firstSubTrack still heads the old list: it needs both that list and the new
    // array, and the next line forgets the old head.
    SequenceChildren_DropUnkeptList(t->firstSubTrack, array);
    t->firstSubTrack = t->lastSubTrack = nullptr;
    // For [A, B, C] the loop links C, then B in front of it, then A, leaving firstSubTrack at A
    // and lastSubTrack at C. An empty array runs no pass and leaves both null.
    for (int32_t i = array->length - 1; i >= 0; --i) {
        const RValue* item = &array->items[i];
        // Elements that hold no object are skipped, not treated as an end: [A, undefined, B] gives
        // the list A, B.
        if (RValue_GetKind(item) != KIND_OBJECT || !item->pObj) continue;
        auto* sub = static_cast<CSequenceBaseTrack*>(item->pObj);
        sub->previous = nullptr;
        sub->next = t->firstSubTrack;
        if (t->firstSubTrack) t->firstSubTrack->previous = sub;
        t->firstSubTrack = sub;
        if (!t->lastSubTrack) t->lastSubTrack = sub;
        sub->parent = t;
        // The pointers run both ways, down through firstSubTrack and up through parent, and Mark
        // follows both, so both stores are reported to the collector.
        GC_WriteBarrier(t, sub);
        GC_WriteBarrier(sub, t);
    }
    t->MarkModified();
}

// 1 while the track has no tag of the kind.
template <int32_t Kind>
SEQ_GETTER(GetWithoutTag)
{
    if (NoIndex(GetIndex(args))) SetReal(result, Self<CSequenceBaseTrack>(self)->FindTag(Kind) ? 0 : 1);
}

template <int32_t Kind>
SEQ_SETTER(SetWithoutTag)
{
    if (!NoIndex(SetIndex(args))) return;
    CSequenceBaseTrack* t = Self<CSequenceBaseTrack>(self);
    const bool want = RValue_ToBool(args[0]);
    const bool has = t->FindTag(Kind) != nullptr;
    // The two differ exactly when the track is already in the wanted state: visible = true on a
    // track without the tag gives true and false, and nothing changes or is marked modified. Past
    // this line both are true (remove the tag) or both false (add one).
    if (want != has) return;
    if (want)
        t->RemoveTag(Kind);
    else
        t->SetTag(new TrackTag(Kind));
    t->MarkModified();
}

SEQ_GETTER(GetLinked)
{
    // A link tag alone is not enough: when its id belongs to no live track this reads 0.
    if (NoIndex(GetIndex(args))) SetReal(result, Self<CSequenceBaseTrack>(self)->GetLinkedTrack() ? 1 : 0);
}

SEQ_GETTER(GetLinkedTrack)
{
    if (NoIndex(GetIndex(args))) SetObjectOrNone(result, Self<CSequenceBaseTrack>(self)->GetLinkedTrack());
}

SEQ_GETTER(GetTrackKeyframes)
{
    Keyframes_Get(Self<CSequenceBaseTrack>(self)->GetKeyframeStore(), result, GetIndex(args));
}

SEQ_SETTER(SetTrackKeyframes)
{
    // On a linked track this writes to the store at the end of the chain, so the tracks sharing it
    // see the new keys too. Kinds without keys pass a null store.
    Keyframes_Set(Self<CSequenceBaseTrack>(self)->GetKeyframeStore(), args[0], SetIndex(args),
                  "Track data is corrupted");
}

SEQ_SETTER(SetInterpolation)
{
    if (!NoIndex(SetIndex(args))) return;
    // The cast depends on this setter being listed only in kParameterTrack, which serves real and
    // colour tracks.
    auto* t = Self<CSequenceParameterTrack>(self);
    const int32_t mode = RValue_ToInt32(args[0]);
    if (mode != 0 && mode != 1) {
        g_ReleaseLog->Output("Trying to set interpolation property of track to out-of-bounds value %f\n",
                             RValue_ToReal(args[0]));
        return;
    }
    t->interpolation = mode;
    t->MarkModified();
}

template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Field>
SEQ_GETTER(GetClipTrack)
{
    if (NoIndex(GetIndex(args))) SetObjectOrNone(result, Self<CSequenceClipMaskTrack>(self)->*Field);
}

template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Field, int32_t Type>
SEQ_SETTER(SetClipTrack)
{
    if (!NoIndex(SetIndex(args))) return;
    auto* t = Self<CSequenceClipMaskTrack>(self);
    auto* track = static_cast<CSequenceBaseTrack*>(ObjectOfKind(args[0], OBJECT_KIND_TRACK));
    if (!track || track->type != Type) {
        if constexpr (Type == SEQUENCE_TRACK_CLIPMASK_MASK)
            return VM_Error("Attempting to set mask track to an invalid value");
        else
            return VM_Error("Attempting to set subject track to an invalid value");
    }
    // Setting the same track again must not destroy it, or the field would point at a dead object.
    if (t->*Field != track) SequenceObject_DestroyChild(t->*Field);
    t->*Field = track;
    GC_WriteBarrier(t, track);
    t->MarkModified();
}

// The list ends without a comma so that a table can close after it or add its own rows. linked and
// linkedTrack are given no setter.
#define SEQUENCE_TRACK_ROWS                                                                                    \
    ReadOnlyNumber<&CSequenceBaseTrack::type>("type"), Text<&CSequenceBaseTrack::name, ParameterTrack_SetSubTypeFromName>("name"),                \
        ReadOnlyNumber<&CSequenceBaseTrack::subType>("subType"),                                               \
        {"traits", GetTraits, SetNumber<&CSequenceBaseTrack::traits>},                                      \
        {"tracks", GetSubTracks, SetSubTracks},                                                             \
        {"visible", GetWithoutTag<TRACK_TAG_INVISIBLE>, SetWithoutTag<TRACK_TAG_INVISIBLE>},                \
        {"enabled", GetWithoutTag<TRACK_TAG_DISABLE>, SetWithoutTag<TRACK_TAG_DISABLE>},                    \
        {"linked", GetLinked}, {"linkedTrack", GetLinkedTrack},                                          \
        {"keyframes", GetTrackKeyframes, SetTrackKeyframes}

const SequencePropertyRow kTrack[] = {SEQUENCE_TRACK_ROWS};
const SequencePropertyRow kParameterTrack[] = {
    SEQUENCE_TRACK_ROWS,
    {"interpolation", GetNumber<&CSequenceParameterTrack::interpolation>, SetInterpolation},
};
const SequencePropertyRow kClipMaskTrack[] = {
    SEQUENCE_TRACK_ROWS,
    {"mask", GetClipTrack<&CSequenceClipMaskTrack::maskTrack>, SetClipTrack<&CSequenceClipMaskTrack::maskTrack, SEQUENCE_TRACK_CLIPMASK_MASK>},
    {"subject", GetClipTrack<&CSequenceClipMaskTrack::subjectTrack>, SetClipTrack<&CSequenceClipMaskTrack::subjectTrack, SEQUENCE_TRACK_CLIPMASK_SUBJECT>},
};

}  // namespace

const SequencePropertyTable g_SequenceProps = SequenceTable(kSequence);
const SequencePropertyTable g_TrackProps = SequenceTable(kTrack);
const SequencePropertyTable g_RealTrackProps = SequenceTable(kParameterTrack);
const SequencePropertyTable g_ColourTrackProps = SequenceTable(kParameterTrack);
const SequencePropertyTable g_ClipMaskTrackProps = SequenceTable(kClipMaskTrack);
