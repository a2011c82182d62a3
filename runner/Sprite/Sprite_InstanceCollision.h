#pragma once
// An instance's bounding box and its collision tests against sprite masks and skeletons.
// Instance and collision-tree code reach the box, the instance test and the mask questions
// through CInstance and runner/Object/Instance_Sprite.h.
class CInstance;

void Instance_ComputeBoundingBox(CInstance* instance, bool updateCollisionTree);
bool Instance_CollidePoint(CInstance* instance, float px, float py, bool precise);
bool Instance_CollideRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollideLine(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollideEllipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollideInstance(CInstance* instance, CInstance* other, bool precise, bool updateBoxes);
// Whether the mask's sprite exists, and whether it has more than one frame.
bool Instance_HasMaskSprite(const CInstance* instance);
bool Instance_MaskAnimated(const CInstance* instance);
