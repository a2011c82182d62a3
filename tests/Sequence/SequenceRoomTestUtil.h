/*
 * Lets tests build sequences in memory, place them on a layer and read back which event methods
 * ran. GiveEventMethods ties one Method instantiation to each event name, and AddMessageKey and
 * AddMoment put keyframes on the sequence. Place then turns the sequence into a layer element,
 * from which InstanceOf reaches the playing instance. What the methods log gathers in the shared
 * g_calls, which the fixture empties on both sides of a test, so the helpers belong between its
 * SetUp and TearDown.
 */
#pragma once
// A room of sequence elements for the playback and evaluation tests: sequences built in code,
// their event methods logging "<member>@<instance id>" (the broadcast one adds the message it
// was handed), a current room with one layer, and the game clock at 60 frames per second.
#include <string>
#include <vector>

#include "runner/Code/RefString.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Object/StructSetters.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Room/Layer_RoomData.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/StartUp_Hooks.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/TrackPath.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "tests/Sequence/SequenceTestUtil.h"

namespace seqroom {

// Entries stand in call order. Being inline, the list is one object for all the sources that
// include this header.
inline std::vector<std::string> g_calls;

// A name's position here is the N of Method and the index into the routines of GiveEventMethods,
// so all three must keep the same order.
inline const char* const kMembers[] = {"event_create",     "event_destroy",      "event_clean_up",
                                       "event_step",       "event_step_begin",   "event_step_end",
                                       "event_async_system", "event_broadcast_message"};
// Index of event_broadcast_message in kMembers; it has to move if that name does.
constexpr int kBroadcast = 7;

// A missing map and a missing key give different texts, so a failed comparison shows which it was.
// Numbers go through int32, so a fraction is lost.
inline std::string MapText(int32_t map, const char* key)
{
    CDS_Map* m = DsMap_Get(map);
    if (!m) return "<no map>";
    RValue k = RValue_Undefined();
    RValue_SetString(&k, key);
    CDS_MapEntry* e = m->Find(&k);
    // The key only serves the lookup, and freeing it here covers both the absent and the found
    // path.
    RValue_Free(&k);
    if (!e) return "<absent>";
    if (RValue_GetKind(&e->value) == KIND_STRING) return RValue_GetStringOrEmpty(&e->value);
    return std::to_string(RValue_ToInt32(&e->value));
}

// The index is a template argument because a plain routine pointer has no room to carry it. With N
// = 3 and instance id 12 the entry is "event_step@12".
template <int N>
void Method(RValue*, CInstance* self, CInstance* other, int, RValue*)
{
    // Nothing checks the cast: self has to be a sequence instance.
    const auto* instance = reinterpret_cast<const CSequenceInstance*>(self);
    std::string entry = std::string(kMembers[N]) + "@" + std::to_string(instance->id);
    if (N == kBroadcast) entry += ":" + MapText(g_BuiltinFrame.eventData, "message");
    // The suffix appears only when other is not self, so a test comparing whole entries also
    // checks other.
    if (other != self) entry += " (other differs)";
    g_calls.push_back(entry);
}

// A method value whose routine is given; the object belongs to the fixture.
inline CScriptRef* MethodOf(BuiltinRoutine routine)
{
    auto* method = new CScriptRef(0, KIND_UNSET);
    method->builtinRoutine = routine;
    return method;
}

inline void GiveEventMethods(CSequence* sequence)
{
    const BuiltinRoutine routines[] = {Method<0>, Method<1>, Method<2>, Method<3>,
                                       Method<4>, Method<5>, Method<6>, Method<7>};
    // Method objects are made anew for each sequence, not shared between sequences.
    for (int i = 0; i < 8; ++i)
        Struct_SetObject(sequence, kMembers[i], MethodOf(routines[i]), MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
}

inline void AddMessageKey(CSequence* sequence, float key, const std::vector<std::string>& texts)
{
    // All the texts share one key on channel 0; the payload's channel and the key it is inserted
    // under must agree.
    auto* payload = new CMessageEventKey();
    payload->channel = 0;
    payload->messageCount = int32_t(texts.size());
    payload->messages = static_cast<char**>(MEM_ALLOC(texts.size() * sizeof(char*)));
    // The payload gets its own copies, so texts may go away after the call.
    for (size_t i = 0; i < texts.size(); ++i) payload->messages[i] = String_Duplicate(texts[i].c_str());
    auto* channels = new KeyframeChannelMap(1);
    channels->Insert(0, payload);
    Keyframe_Add(sequence->messageEvents, key, 0, false, false, channels);
}

// Returns the payload already attached to the track, so that the caller can still fill it in.
inline CMomentEventKey* AddMoment(CSequence* sequence, float key)
{
    auto* payload = new CMomentEventKey();
    payload->channel = 0;
    auto* channels = new KeyframeChannelMap(1);
    channels->Insert(0, payload);
    Keyframe_Add(sequence->moments, key, 0, false, false, channels);
    return payload;
}

class SequenceRoomFixture : public SequenceFixture {
protected:
    void SetUp() override
    {
        SequenceFixture::SetUp();
        // Sequences reach the room's elements and make instances through what start-up installs.
        StartUp_InstallSequenceHooks();
        g_calls.clear();
        Layer_InitPools();
        m_savedRoom = g_CurrentRoom;
        // Room and rate are saved before they are replaced, for TearDown to put back.
        m_savedRate = g_GameTimer.Target();
        g_GameTimer.Set(60);
        room = Room_Create();
        g_CurrentRoom = room;
        layer = Layer_Create(room, 0, "sequences");
    }
    void TearDown() override
    {
        // The layers hang on the room, so they are freed before it is deleted and while it is
        // still the current one.
        Room_FreeLayers(room);
        delete room;
        g_CurrentRoom = m_savedRoom;
        g_GameTimer.Set(m_savedRate);
        g_calls.clear();
        SequenceFixture::TearDown();
    }

    // loopmode 0 once, 1 loop, 2 ping-pong; speed type 0 frames per second, 1 per game frame.
    static CSequence* MakeSequence(int32_t loopmode, float length, float speed, int32_t speedType)
    {
        CSequence* sequence = Sequence_Create();
        sequence->loopmode = loopmode;
        sequence->length = length;
        sequence->playbackSpeed = speed;
        sequence->playbackSpeedType = speedType;
        return sequence;
    }

    // A set-up element of the sequence on the layer.
    LayerSequenceElement* Place(const CSequence* sequence, float head = 0)
    {
        LayerSequenceElement* element = Layer_NewSequenceElement();
        // The element refers to its sequence by index. Index and head position are set before the
        // element is added, since adding it also sets it up.
        element->sequence = sequence->index;
        element->headPosition = head;
        Layer_AddElement(room, layer, element, true);
        return element;
    }

    // Looks the instance up by id on each call, so a test can ask again after playback has moved
    // on.
    static CSequenceInstance* InstanceOf(const LayerSequenceElement* element)
    {
        return Sequence_GetInstance(element->instanceId);
    }

    CRoom* room = nullptr;
    CLayer* layer = nullptr;

private:
    CRoom* m_savedRoom = nullptr;
    double m_savedRate = 0;
};

}  // namespace seqroom
