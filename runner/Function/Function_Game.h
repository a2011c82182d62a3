#pragma once
// The "Game.." group of built-ins: placement and collision queries, instance queries and life,
// motion, paths and motion planning, room and game requests, sleeping, the timer resolution
// and the geometry tests; plus the direct entries compiled code calls without the registry.
#include <cstdint>

#include "runner/Code/RValue.h"

class CInstance;

// Registers the group's 99 built-ins in their fixed order.
void InitGameFunctions();

// Direct entries (beside Instance_Destroy, Game_End and Game_Restart of Run_Commands.h).
bool Instance_Exists(CInstance* self, CInstance* other, int32_t target);
// -1 and -2: 1 when self (other) is a live instance; else Command_InstanceNumber.
int32_t Instance_Number(CInstance* self, CInstance* other, int32_t target);

// Geometry tests in single precision: 0 apart, 1 inside, 2 touching or overlapping.
int32_t Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);
int32_t Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
int32_t Geometry_PointInCircle(float px, float py, float cx, float cy, float radius);
int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                      float dy2);
int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2,
                                     float y2, float x3, float y3);
int32_t Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float radius);
