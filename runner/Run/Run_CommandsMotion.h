#pragma once
// Motion commands on the calling instance. Bounce, contact, outside and snap need self to be
// an instance ("current self is not an instance"). "Free" means no solid instance is met, or,
// against all, no instance at all.
#include <cstdint>

class CInstance;

void Command_MoveBounce(CInstance* self, bool advanced, bool againstAll);
// A maximum distance of 0 or less allows 1000 steps of one pixel.
void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool againstAll);
void Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool againstAll);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
void Command_MoveSnap(CInstance* self, float hsnap, float vsnap);
// Up to 100 random free spots inside the room; stays when none is found.
void Command_MoveRandom(CInstance* self, float hsnap, float vsnap);
void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical, float margin);
