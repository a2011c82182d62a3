#pragma once
// What the instance, playback and evaluation files of sequences share.
#include <cstdint>
#include <typeinfo>
#include <vector>

class CRoom;
class CSequenceBaseTrack;
class CSequenceInstance;
class CTrackKeyBase;
class QBObjectBase;
struct CLayer;
struct LayerSequenceElement;

// The method member the room passes call for (type, subtype); null for none.
const char* SequenceEvent_RoomMember(int32_t type, int32_t subtype);
// Calls holder's member when it holds a method, with the instance as self and other and its
// bound self cleared; anything else calls nothing. A script error passes to the caller.
void SequenceEvent_CallMethod(CSequenceInstance* instance, QBObjectBase* holder, const char* member);
// A copy of the room's sequence element ids, for as long as it lives: methods may destroy
// elements during a walk. Its storage is kept for the next walk at the same depth, so frames
// allocate nothing once it has grown.
class SequenceElementIds {
public:
    explicit SequenceElementIds(const CRoom* room);
    ~SequenceElementIds();
    SequenceElementIds(const SequenceElementIds&) = delete;
    SequenceElementIds& operator=(const SequenceElementIds&) = delete;
    std::vector<int32_t>::const_iterator begin() const { return m_ids->begin(); }
    std::vector<int32_t>::const_iterator end() const { return m_ids->end(); }

private:
    std::vector<int32_t>* m_ids;
};
// The sequence element of that id, or null (missing, or another kind).
LayerSequenceElement* SequenceEvent_FindElement(CRoom* room, int32_t id, CLayer** layer);

// The payload as that key class, or null: scripts may put any kind of payload in a keyframe.
template <class Key>
Key* TrackKey_As(CTrackKeyBase* payload)
{
    return payload && typeid(*payload) == typeid(Key) ? static_cast<Key*>(payload) : nullptr;
}

// Every payload of the tracks of that type in the list, walking sub-tracks, both halves of
// clip masks and the sequences that sequence keys name; each visit sees the evaluation path at
// the payload (... track, keyframe, payload). A sequence already on the path is not entered
// again. Visits may run scripts.
using TrackKeyVisitor = void (*)(CTrackKeyBase* payload, void* context);
void SequenceTrack_WalkKeys(CSequenceBaseTrack* first, int32_t type, TrackKeyVisitor visit, void* context);
// Releases every spawned instance and destroys those the sequence made; their elements keep
// no instance.
void SequenceInstance_ReleaseSpawned(CSequenceInstance* instance);
