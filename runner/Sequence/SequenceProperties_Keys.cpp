/*
 * Builds the property tables for keyframes and for the kinds of key data they hold per channel. A
 * keyframe keeps its payloads in a map keyed by channel, which scripts see as an array. Colour and
 * real keys can take their value from a curve, either one the key owns or one named by its index
 * in the curve table; setting a fixed value clears both. Array setters check every element before
 * they release old data, and successful writes mark the object modified.
 */
#include <algorithm>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/KeyframeStore.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceChildren.h"
#include "runner/Sequence/SequenceProperties_Internal.h"

using namespace seqprop;

namespace {

// Whole: ordered by channel; indexed: the map's storage order.
SEQ_GETTER(GetChannels)
{
    KeyframeChannelMap* map = Self<Keyframe>(self)->channels;
    std::vector<CTrackKeyBase*> payloads;
    for (auto& element : *map) payloads.push_back(element.value);
    const int64_t index = GetIndex(args);
    // The index of a single read need not match the position in the whole array: if the map stores
    // channel 2 before channel 0, index 0 gives channel 2, while the whole array starts with
    // channel 0.
    if (!Indexed(index))
        std::stable_sort(payloads.begin(), payloads.end(),
                         [](const CTrackKeyBase* a, const CTrackKeyBase* b) { return a->channel < b->channel; });
    const std::vector<QBObjectBase*> items(payloads.begin(), payloads.end());
    GetObjects(result, items.data(), int32_t(items.size()), index,
               "trying to access index %d from an array with %d elements");
}

SEQ_SETTER(SetChannels)
{
    if (Indexed(SetIndex(args))) return VM_Error("Can't currently set an individual element of the channels property");
    const RefDynamicArrayOfRValue* array = ArrayOrNull(args[0], "Invalid array passed to channels property");
    if (!array) return;
    // All entries are checked first, so a bad one raises its error with the old channels still in
    // place.
    for (int32_t i = 0; i < array->length; ++i)
        if (!ObjectOfKind(&array->items[i], OBJECT_KIND_TRACK_KEY))
            return VM_Error("Entry %d in array passed to channels property is not an keyframe channel", i);
    Keyframe* k = Self<Keyframe>(self);
    // Needs the old map values to compare with the new array, so it has to run before the map is
    // cleared.
    SequenceChildren_DropUnkeptValues(*k->channels, array);
    k->channels->Clear();
    for (int32_t i = 0; i < array->length; ++i) {
        auto* payload = static_cast<CTrackKeyBase*>(array->items[i].pObj);
        // The map holds one payload per channel. If two entries share a channel, the later one
        // takes the place of the earlier.
        if (CTrackKeyBase** held = k->channels->Find(payload->channel))
            *held = payload;
        else
            k->channels->Insert(payload->channel, payload);
        // Edits of the payload reach the store through the keyframe's group.
        if (!payload->mark && k->mark) payload->JoinMark(k->mark);
        // The keyframe now refers to this payload, which the collector has to be told about.
        GC_WriteBarrier(k, payload);
    }
    k->MarkModified();
}

const SequencePropertyRow kKeyframe[] = {
    Number<&Keyframe::key>("frame"),        Number<&Keyframe::length>("length"),
    Number<&Keyframe::stretch>("stretch"),  Number<&Keyframe::disabled>("disabled"),
    {"channels", GetChannels, SetChannels},
};

// Works in the tables of all key kinds because the member belongs to the base class, and the
// getter and setter cast self to that class.
#define KEY_CHANNEL_ROW Number<&CTrackKeyBase::channel>("channel")

const SequencePropertyRow kKeyData[] = {KEY_CHANNEL_ROW};
const SequencePropertyRow kAudioKey[] = {
    KEY_CHANNEL_ROW,
    Number<&CAudioTrackKey::soundIndex>("soundIndex"),
    Number<&CAudioTrackKey::emitterIndex>("emitterIndex"),
    Number<&CAudioTrackKey::playbackMode>("playbackMode"),
};
const SequencePropertyRow kBoolKey[] = {KEY_CHANNEL_ROW, Number<&CBoolTrackKey::value>("value")};
const SequencePropertyRow kGraphicKey[] = {KEY_CHANNEL_ROW,
                                                  Number<&CGraphicTrackKey::spriteIndex>("spriteIndex")};
const SequencePropertyRow kInstanceKey[] = {KEY_CHANNEL_ROW,
                                                   Number<&CInstanceTrackKey::objectIndex>("objectIndex")};
const SequencePropertyRow kSpriteFramesKey[] = {KEY_CHANNEL_ROW,
                                                       Number<&CSpriteFramesTrackKey::imageIndex>("imageIndex")};

// Drops both sources of a curve, the key's own and the table index. It can be called when there is
// no own curve, and it leaves marking the key modified to the caller.
void ClearCurve(CCurveTrackKey* key)
{
    SequenceObject_DestroyChild(key->embeddedCurve);
    key->embeddedCurve = nullptr;
    key->embeddedCurveFlag = 0;
    key->curveId = -1;
}

// [alpha, red, green, blue] of a colour with red in the low byte.
double ColourComponent(uint32_t colour, int64_t i)
{
    // For 0x800000FF, component 0 shifts by 24 and gives 128/255 as alpha, and component 1 gives
    // 1.0 as red. The index must be 0 to 3.
    static constexpr int kShift[4] = {24, 0, 8, 16};
    return double((colour >> kShift[i]) & 0xFF) / 255.0;
}

SEQ_GETTER(GetColour)
{
    const uint32_t colour = Self<CColorTrackKey>(self)->colour;
    const int64_t index = GetIndex(args);
    // Here an index and the whole array use the same order, alpha first, unlike the colours of an
    // evaluation node.
    if (Indexed(index)) {
        if (InRange(index, 4, "trying to access index %d from an array with 4 elements"))
            SetReal(result, ColourComponent(colour, index));
        return;
    }
    RefDynamicArrayOfRValue* a = SetNewArray(result, 4);
    if (!a) return;
    for (int i = 0; i < 4; ++i) a->items[i] = RValue_Real(ColourComponent(colour, i));
}

// Truncated; out-of-range and NaN scaled values (no defined conversion) give 0.
uint32_t ColourByte(const RValue* value)
{
    // Only the low byte is kept and nothing is clamped: 0.5 gives 127, 1.0 gives 255, but 2.0
    // gives 510, which wraps to 254.
    const double scaled = RValue_ToReal(value) * 255.0;
    // Written as a negated range test so that NaN, which fails both comparisons, also takes this
    // return. The bounds lie just inside the range of int64_t.
    if (!(scaled > -9.0e18 && scaled < 9.0e18)) return 0;
    return uint32_t(int64_t(scaled)) & 0xFF;
}

SEQ_SETTER(SetColour)
{
    auto* key = Self<CColorTrackKey>(self);
    uint32_t colour;
    if (RValue_GetKind(args[0]) == KIND_ARRAY) {
        const RefDynamicArrayOfRValue* a = args[0]->pArray;
        if (!a || a->length != 4 || !a->items) return VM_Error("Invalid array passed to color property");
        // [1, 1, 0.5, 0] packs to 0xFF007FFF: alpha in the top byte, then blue, green, and red in
        // the low byte.
        colour = (ColourByte(&a->items[0]) << 24) | ColourByte(&a->items[1]) | (ColourByte(&a->items[2]) << 8) |
                 (ColourByte(&a->items[3]) << 16);
    } else {
        // A number is taken as already packed in that layout; only its low 32 bits are kept.
        colour = uint32_t(RValue_ToInt64(args[0]));
    }
    key->colour = colour;
    // A fixed colour replaces any curve the key had, so both the own curve and the table index go.
    ClearCurve(key);
    key->MarkModified();
}

SEQ_GETTER(GetCurve)
{
    if (!NoIndex(GetIndex(args))) return;
    auto* key = Self<CCurveTrackKey>(self);
    // The key's own curve comes first; the table index is looked up only without one, and a failed
    // look-up reads as -1.
    SetObjectOrNone(result, key->embeddedCurve ? key->embeddedCurve : AnimCurve_Get(key->curveId));
}

// A curve outside the table becomes the key's own; one in it is named by its index. Other
// values keep a valid table index (the real key also drops its own curve then).
template <bool DropOwnOnOther>
SEQ_SETTER(SetCurve)
{
    if (!NoIndex(SetIndex(args))) return;
    auto* key = Self<CCurveTrackKey>(self);
    if (auto* curve = static_cast<CAnimCurve*>(ObjectOfKind(args[0], OBJECT_KIND_ANIMCURVE))) {
        if (AnimCurve_IsInTable(curve)) {
            // If the key's own curve is the very one being assigned, it must survive: the key only
            // lets go of it and refers to it by index from now on.
            if (key->embeddedCurve != curve) SequenceObject_DestroyChild(key->embeddedCurve);
            key->embeddedCurve = nullptr;
            key->embeddedCurveFlag = 0;
            key->curveId = curve->id;
        } else {
            // Assigning the curve the key already owns must not destroy it, or the next line would
            // store a dead pointer. curveId keeps its old value, which GetCurve does not consult
            // while an own curve is set.
            if (key->embeddedCurve != curve) SequenceObject_DestroyChild(key->embeddedCurve);
            key->embeddedCurve = curve;
            key->embeddedCurveFlag = 1;
            GC_WriteBarrier(key, curve);
        }
        key->MarkModified();
        return;
    }
    // Reached for any value that is not a curve. It is an error only when the key has no valid
    // table index to fall back on.
    if (!AnimCurve_Exists(key->curveId)) return VM_Error("Invalid curve passed to curve property of keyframe channel");
    // With the own curve gone, the table curve named by curveId is the one in use again. For the
    // colour key this branch does nothing.
    if (DropOwnOnOther && key->embeddedCurve) {
        SequenceObject_DestroyChild(key->embeddedCurve);
        key->embeddedCurve = nullptr;
        key->embeddedCurveFlag = 0;
        key->MarkModified();
    }
}

// Both spellings of the colour share the same routines.
const SequencePropertyRow kColourKey[] = {
    KEY_CHANNEL_ROW,
    {"color", GetColour, SetColour},
    {"colour", GetColour, SetColour},
    {"curve", GetCurve, SetCurve<false>},
};

SEQ_SETTER(SetRealValue)
{
    if (!NoIndex(SetIndex(args))) return;
    auto* key = Self<CRealTrackKey>(self);
    key->value = float(RValue_ToReal(args[0]));
    // As with a fixed colour, a plain value replaces any curve the key had.
    ClearCurve(key);
    key->MarkModified();
}

const SequencePropertyRow kRealKey[] = {
    KEY_CHANNEL_ROW,
    {"value", GetNumber<&CRealTrackKey::value>, SetRealValue},
    {"curve", GetCurve, SetCurve<true>},
};

SEQ_GETTER(GetEvents)
{
    auto* key = Self<CMessageEventKey>(self);
    const int64_t index = GetIndex(args);
    if (Indexed(index)) {
        if (InRange(index, key->messageCount, "Trying to access entry %d in an array with %d elements"))
            SetText(result, key->messages[index]);
        return;
    }
    RefDynamicArrayOfRValue* a = SetNewArray(result, key->messageCount);
    if (!a) return;
    // A null message reads as an empty string.
    for (int32_t i = 0; i < key->messageCount; ++i) RValue_SetString(&a->items[i], key->messages[i] ? key->messages[i] : "");
}

SEQ_SETTER(SetEvents)
{
    if (Indexed(SetIndex(args))) return VM_Error("Can't currently set an individual element of the events property");
    const RefDynamicArrayOfRValue* array = ArrayOrNull(args[0], "Invalid array passed to events property");
    if (!array) return;
    // Checked before the old messages are freed, so a refused array leaves the key's events as
    // they were.
    for (int32_t i = 0; i < array->length; ++i)
        if (RValue_GetKind(&array->items[i]) != KIND_STRING || !RValue_GetStringOrEmpty(&array->items[i]))
            return VM_Error("Entry %d in array passed to events property is not a string", i);
    auto* key = Self<CMessageEventKey>(self);
    // The key owns each text as well as the array that holds them, so the texts are freed first.
    for (int32_t i = 0; i < key->messageCount; ++i) MEM_FREE(key->messages[i]);
    MEM_FREE(key->messages);
    // Reset before the length is looked at, so an empty array leaves the key with no messages and
    // no pointer to freed memory.
    key->messages = nullptr;
    key->messageCount = 0;
    if (array->length > 0) {
        key->messages = static_cast<char**>(MEM_ALLOC(size_t(array->length) * sizeof(char*)));
        // Each text is duplicated, so the key does not depend on the script's strings staying
        // alive.
        for (int32_t i = 0; i < array->length; ++i)
            key->messages[i] = String_Duplicate(RValue_GetStringOrEmpty(&array->items[i]));
        key->messageCount = array->length;
    }
    key->MarkModified();
}

const SequencePropertyRow kMessageKey[] = {KEY_CHANNEL_ROW, {"events", GetEvents, SetEvents}};

SEQ_GETTER(GetKeySequence)
{
    // The key stores only an id and looks it up on each read; an id with no sequence reads as -1.
    if (NoIndex(GetIndex(args))) SetObjectOrNone(result, Sequence_Get(Self<CSequenceTrackKey>(self)->sequenceId));
}

SEQ_SETTER(SetKeySequence)
{
    if (!NoIndex(SetIndex(args))) return;
    auto* key = Self<CSequenceTrackKey>(self);
    // Stays -1 unless the value is a sequence object or a number whose id resolves. Objects of
    // another kind are not converted to a number, and every refusal ends in the one error below.
    int32_t id = -1;
    if (auto* sequence = static_cast<CSequence*>(ObjectOfKind(args[0], OBJECT_KIND_SEQUENCE)))
        id = sequence->index;
    else if (RValue_GetKind(args[0]) != KIND_OBJECT && Sequence_Get(RValue_ToInt32(args[0])))
        id = RValue_ToInt32(args[0]);
    if (id < 0) return VM_Error("Invalid sequence passed to sequence property of keyframe channel");
    key->sequenceId = id;
    key->MarkModified();
}

const SequencePropertyRow kSequenceKey[] = {KEY_CHANNEL_ROW,
                                                   {"sequence", GetKeySequence, SetKeySequence}};

// The Text row copies the string into the key on each write, so the key owns its value.
const SequencePropertyRow kStringKey[] = {KEY_CHANNEL_ROW, Text<&CStringTrackKey::value>("value")};

}  // namespace

// Each table points at its static row array above and takes its count from that array's type.
const SequencePropertyTable g_KeyframeProps = SequenceTable(kKeyframe);
const SequencePropertyTable g_KeyDataProps = SequenceTable(kKeyData);
const SequencePropertyTable g_AudioKeyProps = SequenceTable(kAudioKey);
const SequencePropertyTable g_BoolKeyProps = SequenceTable(kBoolKey);
const SequencePropertyTable g_ColourKeyProps = SequenceTable(kColourKey);
const SequencePropertyTable g_GraphicKeyProps = SequenceTable(kGraphicKey);
const SequencePropertyTable g_InstanceKeyProps = SequenceTable(kInstanceKey);
const SequencePropertyTable g_MessageKeyProps = SequenceTable(kMessageKey);
const SequencePropertyTable g_RealKeyProps = SequenceTable(kRealKey);
const SequencePropertyTable g_SequenceKeyProps = SequenceTable(kSequenceKey);
const SequencePropertyTable g_SpriteFramesKeyProps = SequenceTable(kSpriteFramesKey);
const SequencePropertyTable g_StringKeyProps = SequenceTable(kStringKey);
