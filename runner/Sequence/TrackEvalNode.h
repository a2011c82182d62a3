#pragma once
// The evaluation tree of a playing sequence: one node per evaluated track holding what its
// parameter sub-tracks give at the head, its local transform and what it drives. Nodes are
// made at a track's first evaluation and reused every frame; the n-th evaluated sibling keeps
// the n-th node.
#include <cstdint>

#include "runner/Object/InstanceLookupMemo.h"
#include "runner/Sequence/SequenceBase.h"
#include "runner/Sequence/TrackPath.h"

class CSequence;
class CSequenceBaseTrack;

// Which values a parameter track set in this pass: bit (1 << parameter id).
enum TrackValueFlag : uint32_t {
    TRACK_VALUE_GAIN = 0x20,
    TRACK_VALUE_PITCH = 0x40,
    TRACK_VALUE_FALLOFF = 0x80,
    TRACK_VALUE_ROTATION = 0x100,
    TRACK_VALUE_COLOUR_ADD = 0x200,
    TRACK_VALUE_COLOUR_MULTIPLY = 0x400,
    TRACK_VALUE_POSITION = 0x4000,
    TRACK_VALUE_SCALE = 0x8000,
    TRACK_VALUE_ORIGIN = 0x10000,
    TRACK_VALUE_IMAGE_SPEED = 0x20000,
    TRACK_VALUE_IMAGE_INDEX = 0x40000,
    TRACK_VALUE_IMAGE_ANGLE = 0x80000,
    TRACK_VALUE_IMAGE_BLEND = 0x100000,
    TRACK_VALUE_WIDTH = 0x400000,
    TRACK_VALUE_HEIGHT = 0x800000,
};

// Parameter ids (the subType of real and colour tracks).
enum TrackParameter : int32_t {
    TRACK_PARAM_GAIN = 5,
    TRACK_PARAM_PITCH = 6,
    TRACK_PARAM_FALLOFF = 7,
    TRACK_PARAM_ROTATION = 8,
    TRACK_PARAM_BLEND_ADD = 9,
    TRACK_PARAM_BLEND_MULTIPLY = 10,
    TRACK_PARAM_MASK = 12,
    TRACK_PARAM_SUBJECT = 13,
    TRACK_PARAM_POSITION = 14,
    TRACK_PARAM_SCALE = 15,
    TRACK_PARAM_ORIGIN = 16,
    TRACK_PARAM_IMAGE_SPEED = 17,
    TRACK_PARAM_IMAGE_INDEX = 18,
    TRACK_PARAM_IMAGE_ANGLE = 19,
    TRACK_PARAM_IMAGE_BLEND = 20,
    TRACK_PARAM_WIDTH = 22,
    TRACK_PARAM_HEIGHT = 23,
};

// Override bits: 0 and 1 an origin set by a script (the automatic additions skip it), 2 image
// speed, 3 image index, 4 width, 5 height present.
enum TrackOverride : uint8_t {
    TRACK_OVERRIDE_XORIGIN = 0x1,
    TRACK_OVERRIDE_YORIGIN = 0x2,
    TRACK_OVERRIDE_IMAGE_SPEED = 0x4,
    TRACK_OVERRIDE_IMAGE_INDEX = 0x8,
    TRACK_OVERRIDE_WIDTH = 0x10,
    TRACK_OVERRIDE_HEIGHT = 0x20,
};

// What the instance driver found for the key it showed last: the instance id the spawned-
// instance map gave at that evaluation path, good at the same path while that map has not
// changed (its stamp), and the id's own look-up memo.
struct SpawnedTargetMemo {
    static constexpr int32_t kPathWords = 8;
    // -1: nothing remembered.
    int32_t pathLength = -1;
    TrackPathWord path[kPathWords];
    uint64_t mapStamp = 0;
    int32_t instanceId = -1;
    InstanceLookupMemo found;
};

class TrackEvalNode final : public CSequenceBaseClass {
public:
    TrackEvalNode();

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    CSequenceBaseTrack* track = nullptr;
    float localTransform[16] = {};
    float lastHead = -1.0f;
    uint8_t overrideFlags = 0;
    uint32_t inheritMask = 0;
    uint32_t valueFlags = 0;
    float posx = 0, posy = 0, rotation = 0;
    float scalex = 1, scaley = 1;
    float multiply[4] = {1, 1, 1, 1};
    float add[4] = {0, 0, 0, 0};
    float xorigin = 0, yorigin = 0;
    float gain = 1, pitch = 1, falloff = 0;
    float width = 0, height = 0;
    float imageIndex = 0, imageSpeed = 1, integratedImageIndex = 0;
    // What the track drives: graphic A = sprite; audio A = emitter, B = sound; instance A =
    // instance id; sequence B = the nested sequence's id (the sequence itself below).
    int32_t drivenA = 0;
    int32_t drivenB = 0;
    CSequence* nestedSequence = nullptr;
    TrackEvalNode* next = nullptr;
    TrackEvalNode* parent = nullptr;
    TrackEvalNode* firstChild = nullptr;
    SpawnedTargetMemo spawnedTarget;
};

// Deletes a tree (children and following siblings too); for when the collector does not
// manage engine objects.
void TrackEvalNode_DeleteTree(TrackEvalNode* node);

// Real, colour, bool and string tracks: parameters of their parent, evaluated into its node.
bool Track_IsParameter(const CSequenceBaseTrack* track);
// The parameter pass at head h of a sequence of the given length: reads the node's parameter
// sub-tracks of track into it. inherited is the mask of values an ancestor holds back.
void TrackEvalNode_EvaluateParameters(float head, float length, TrackEvalNode* node, uint32_t inherited,
                                      CSequenceBaseTrack* track);
// local = translate(-origin) x scale x rotateZ x translate(pos).
void TrackEvalNode_LocalMatrix(float* local, float posx, float posy, float scalex, float scaley, float rotation,
                               float xorigin, float yorigin);
// transform = (translate(-origin), when not 0) x scale x rotateZ x translate(pos) x transform.
void TrackEvalNode_BuildLocalTransform(float* transform, float posx, float posy, float scalex, float scaley,
                                       float rotation, float xorigin, float yorigin);
// The parameter id a track's name gives, without regard to case; 0 for any other name.
void ParameterTrack_SetSubTypeFromName(CSequenceBaseTrack* track);
