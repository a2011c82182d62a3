#pragma once
// Sequences playing in rooms: the instances that sequence layer elements own, their per-frame
// update (head, playback mode, track evaluation, crossed message and moment keys), the event
// methods a sequence carries, and the element list a room record names.
#include <cstdint>
#include <vector>

class CRoom;
class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class QBObjectBase;
class TrackEvalNode;
struct SequencePlacement;

// Subtypes of the Other event that sequences also receive.
constexpr int32_t OTHER_ASYNC_SYSTEM = 75;
constexpr int32_t OTHER_BROADCAST_MESSAGE = 76;

// Leaves the table and goes to the collector (or is deleted while the collector does not
// manage engine objects). Nothing for null.
void Sequence_DestroyInstance(CSequenceInstance* instance);
// Types 0 create, 1 destroy, 3 step (subtypes 0-2) and 12 clean up; nothing for others or a
// missing instance or sequence. A script error passes to the caller.
void Sequence_PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
// Every playing (neither paused nor finished) sequence element of the room, in list order;
// types 3 (subtypes 0-2) and 7 (subtypes 75 and 76).
void Sequence_PerformRoomEvent(CRoom* room, int32_t type, int32_t subtype);
// Nothing unless paused.
void SequenceInstance_Resume(CSequenceInstance* instance);

// Once per frame: every sequence element of the room, then the crossed message keys as
// Broadcast Message events and the crossed moments' methods. Nothing for a null room.
void Sequence_UpdateRoom(CRoom* room);
void SequenceInstance_QueueMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                                         double framesPerSecond);
void SequenceInstance_QueueMomentEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                                        double framesPerSecond);
void Sequence_DispatchSequenceMessages();
void Sequence_DispatchSpriteMessages();
void Sequence_ClearSpriteMessages();

// One list of sibling tracks and, below them, their sub-tracks. slot holds the first node
// (made when empty); parent is the sequence instance at the top level, else the parent's node;
// world is the transform the tracks are placed by (restored on return).
void Sequence_EvaluateTracks(SequencePlacement* element, CSequence* sequence, CSequenceInstance* instance,
                             TrackEvalNode** slot, QBObjectBase* parent, float* world, CSequenceBaseTrack* parentTrack,
                             CSequenceBaseTrack* first, float head, float previousHead, float direction, bool force);

// What the instance's tracks make when its evaluation tree is built, and their release. Both
// walks expect the sequence on the evaluation path (TrackPathScope), so that their elements are
// found again by the drivers.
//
// Instance keys of the track list: each key without an element gets an instance of its object at (0, 0), on the
// layer (-1: in the current room at the object's depth), made and driven by the sequence. With
// a filter of -3 (every key) or an object index, the matching keys are overridden instead: a
// replacement above 9999 is an existing instance lent to the key (the one the sequence made for
// it is destroyed); any other replacement is the object whose instance the next walk makes.
void SequenceInstance_SpawnInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t filter,
                                     int32_t replacement, int32_t layerId);
void SequenceInstance_PrepareEmitters(CSequenceInstance* instance, CSequence* sequence);
// Sets or clears the driven flag and back-reference of every spawned instance that still
// exists; they stay in the room either way.
void SequenceInstance_SetSpawnedDriven(CSequenceInstance* instance, bool driven);
// Every object the sequence's instance keys name (nested sequences and clip masks too), once
// each, in the order first met.
std::vector<int32_t> Sequence_CollectObjects(CSequence* sequence);
