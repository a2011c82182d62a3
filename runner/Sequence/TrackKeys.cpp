/*
 * Gives keyframe payloads their script class, frees the strings and embedded curves they own, and
 * keeps alive for the collector what they refer to. Curves and sequences named by id belong to
 * their tables, so destructors leave those alone.
 */
#include "runner/Sequence/TrackKeys.h"

#include "runner/Code/GC.h"
#include "runner/Object/StructSetters.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/Sequence.h"

CTrackKeyBase::CTrackKeyBase(SequencePrototype scriptClass)
{
    kind = OBJECT_KIND_TRACK_KEY;
    SequenceClass_Init(this, scriptClass);
}

CCurveTrackKey::~CCurveTrackKey() { SequenceObject_DestroyChild(embeddedCurve); }

bool CCurveTrackKey::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    // Resolved from the id at each mark, since the key holds no pointer to a table curve.
    GC_MarkStackPush(AnimCurve_Get(curveId), false);
    GC_MarkStackPush(embeddedCurve, false);
    return true;
}

CStringTrackKey::~CStringTrackKey() { MEM_FREE(value); }

bool CSequenceTrackKey::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    GC_MarkStackPush(Sequence_Get(sequenceId), false);
    return true;
}

CMessageEventKey::~CMessageEventKey()
{
    // The strings go first, as the array holds the only pointers to them here.
    for (int32_t i = 0; i < messageCount; ++i) MEM_FREE(messages[i]);
    MEM_FREE(messages);
}

CMomentEventKey::CMomentEventKey() : CTrackKeyBase(SEQUENCE_PROTOTYPE_KEY_DATA)
{
    Struct_SetReal(this, "event", -1, MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
}

CMomentEventKey::~CMomentEventKey() { MEM_FREE(eventName); }
