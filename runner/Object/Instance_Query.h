#pragma once
// The collision and placement queries behind the instance built-ins: which instances of a
// target meet a point, a shape or self placed somewhere, and the nearest, furthest and count.
// Targets: -3 every instance of the current room, 100000 up one instance by id, 0..99999 an
// object with its descendants. A result list, when given, receives every match and the query
// answers null.
#include <cstdint>

#include "runner/Object/InstanceSource.h"
#include "runner/Object/Instance_Commands.h"

class CInstance;
class CObject;

// -1 no candidates, 1 search the collision tree, 2 test the candidates directly. Entering an
// object's instances into the tree on first need is part of the answer.
int32_t Collision_PrepareTarget(int32_t target, CObject** object);

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe,
                                  InstanceList* list);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe, InstanceList* list);
// The ellipse inscribed in the rectangle.
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe, InstanceList* list);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe, InstanceList* list);

// Self placed at (x, y) for the test, then put back (the placement tests beside it are in
// runner/Object/Instance_Commands.h).
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, InstanceList* list);

CInstance* Command_InstancePosition(float x, float y, int32_t target, InstanceList* list);
bool Command_PositionMeeting(float x, float y, int32_t target);
// position_meeting: -1 and -2 name self and other; searches the tree when the target is large.
bool Command_PositionMeetingTarget(CInstance* self, CInstance* other, float x, float y, int32_t target);

// Squared distances in single precision; the first of equal candidates wins; self counts.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
int32_t Command_InstanceNumber(int32_t target);

// The squared-distance bounding-box gap used by distance_to_object.
float Instance_BboxDistance(CInstance* self, CInstance* other);
