#pragma once
// What the instance, playback and evaluation files of sequences share.
#include <cstdint>
#include <vector>

class CRoom;
class CSequenceInstance;
class QBObjectBase;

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

// Releases every spawned instance and destroys those the sequence made; their elements keep
// no instance.
void SequenceInstance_ReleaseSpawned(CSequenceInstance* instance);
