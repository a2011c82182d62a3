/*
 * Builds the property tables through which scripts read and write animation curves, their channels
 * and the channels' points. Each row pairs a name with a getter and a setter: plain fields use the
 * shared templates, while child arrays go through Children_Get and Children_Set. A channel also
 * holds samples derived from its points and shape fields, so the setters for those inputs set
 * sampleCount to 0 before they mark the channel modified. Child arrays can be read whole or by
 * element, but are replaced only as a whole.
 */
#include "runner/Code/GC.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/SequenceChildren.h"
#include "runner/Sequence/SequenceProperties_Internal.h"

using namespace seqprop;

namespace {

// Serves as the After step of the channel's name row, so it runs once the new text is in place and
// before the channel is marked modified.
void RebuildStaleSamples(CAnimCurveChannel* channel)
{
    if (AnimCurveChannel_SamplesStale(channel)) AnimCurveChannel_Rebuild(channel, false, true, true);
}

// An array of children for a getter: whole, or one.
template <class T>
void Children_Get(T* const* items, int32_t count, RValue* result, int64_t index)
{
    // An array of T* can't be passed as an array of base pointers, so each pointer is converted
    // into a temporary list.
    const std::vector<QBObjectBase*> objects(items, items + count);
    GetObjects(result, objects.data(), count, index, "Trying to access entry %d in an array with %d elements");
}

// A null invalid text makes Children_Set refuse an array without storage silently; entry is
// formatted with the index of the refused element.
struct ChildArrayTexts {
    const char* indexed;
    const char* invalid;
    const char* entry;
};

// The children an array holds (every element of the kind), replacing the owner's; the old
// ones not kept die now while the collector does not manage engine objects. False after an
// error or for a value that is not an array.
template <class T>
bool Children_Set(QBObjectBase* owner, T**& items, int32_t& count, RValue** args, int32_t kind,
                  const ChildArrayTexts& texts)
{
    if (Indexed(SetIndex(args))) {
        VM_ErrorMessage(texts.indexed);
        return false;
    }
    const RefDynamicArrayOfRValue* array = texts.invalid ? ArrayOrNull(args[0], texts.invalid)
                                           : RValue_GetKind(args[0]) == KIND_ARRAY ? args[0]->pArray
                                                                                   : nullptr;
    // On the branch without a text, an empty array passes even with no storage and clears the
    // children; a length without storage is refused.
    if (!array || (array->length > 0 && !array->items)) return false;
    // Every element is checked before anything is released, so a bad entry leaves the old children
    // in place.
    for (int32_t i = 0; i < array->length; ++i)
        if (!ObjectOfKind(&array->items[i], kind)) {
            VM_Error(texts.entry, i);
            return false;
        }
    // Must come before the free, since it compares the old items with the new array.
    SequenceChildren_DropUnkept(items, count, array);
    MEM_FREE(items);
    items = array->length > 0 ? static_cast<T**>(MEM_ALLOC(size_t(array->length) * sizeof(T*))) : nullptr;
    for (int32_t i = 0; i < array->length; ++i) {
        items[i] = static_cast<T*>(array->items[i].pObj);
        // The owner now refers to this child, which the collector has to be told about.
        GC_WriteBarrier(owner, items[i]);
    }
    count = array->length;
    return true;
}

SEQ_GETTER(GetChannels)
{
    auto* curve = Self<CAnimCurve>(self);
    Children_Get(curve->channels, curve->channelCount, result, GetIndex(args));
}

SEQ_SETTER(SetChannels)
{
    auto* curve = Self<CAnimCurve>(self);
    static const ChildArrayTexts kTexts = {
        "Can't currently set an individual element of the channels property",
        "Invalid array passed to channels property",
        "Entry %d in array passed to channels property is not an animation curve channel"};
    if (Children_Set(curve, curve->channels, curve->channelCount, args, OBJECT_KIND_ANIMCURVE_CHANNEL, kTexts))
        curve->MarkModified();
}

// The samples are made again at the next evaluation.
template <int32_t CAnimCurveChannel::*Field>
SEQ_SETTER(SetShape)
{
    if (!NoIndex(SetIndex(args))) return;
    auto* channel = Self<CAnimCurveChannel>(self);
    channel->*Field = RValue_ToInt32(args[0]);
    channel->sampleCount = 0;
    channel->MarkModified();
}

SEQ_GETTER(GetPoints)
{
    auto* channel = Self<CAnimCurveChannel>(self);
    Children_Get(channel->points, channel->pointCount, result, GetIndex(args));
}

SEQ_SETTER(SetPoints)
{
    auto* channel = Self<CAnimCurveChannel>(self);
    static const ChildArrayTexts kTexts = {"Can't currently set an individual element of the points property", nullptr,
                                           "Entry %d in array passed to points property is not a point"};
    if (!Children_Set(channel, channel->points, channel->pointCount, args, OBJECT_KIND_CURVE_POINT, kTexts)) return;
    // The old samples were made from the points just replaced.
    channel->sampleCount = 0;
    channel->MarkModified();
}

const SequencePropertyRow kCurve[] = {
    Text<&CAnimCurve::name>("name"),
    {"channels", GetChannels, SetChannels},
};
const SequencePropertyRow kChannel[] = {
    Text<&CAnimCurveChannel::name, RebuildStaleSamples>("name"),
    {"type", GetNumber<&CAnimCurveChannel::type>, SetShape<&CAnimCurveChannel::type>},
    {"iterations", GetNumber<&CAnimCurveChannel::iterations>, SetShape<&CAnimCurveChannel::iterations>},
    {"points", GetPoints, SetPoints},
};
const SequencePropertyRow kPoint[] = {
    Number<&CCurvePoint::posx>("posx"),
    Number<&CCurvePoint::value>("value"),
};

}  // namespace

// The header's extern declarations give these const tables external linkage; without them they
// would be local to this source file.
const SequencePropertyTable g_CurveProps = SequenceTable(kCurve);
const SequencePropertyTable g_ChannelProps = SequenceTable(kChannel);
const SequencePropertyTable g_PointProps = SequenceTable(kPoint);
