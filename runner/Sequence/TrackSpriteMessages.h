#pragma once
// The message keys of a sprite that a graphic track shows when that sprite is made from a
// sequence of its own: crossed by the sprite's frame as the track's head moves, queued as
// sprite messages with the sequence instance's id.
#include <cstdint>

class CKeyFrameStore;
class CSequenceInstance;
class CSprite;
class TrackEvalNode;

// store is the graphic track's (links followed), head and previousHead the played sequence's.
// Nothing unless the sprite has its own sequence with frame and message keys, more than one
// frame, a key of the store under the head, and no image index set on the node.
void Track_QueueSpriteSequenceMessages(const TrackEvalNode* node, const CSequenceInstance* instance,
                                       double measuredFramesPerSecond, float head, float previousHead,
                                       const CSprite* sprite, CKeyFrameStore* store);
