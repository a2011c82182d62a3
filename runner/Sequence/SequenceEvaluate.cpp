// The walk that evaluates a sequence's tracks into its instance's evaluation tree.
#include <cstring>

#include "runner/Code/GC.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/TrackDrivers.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "runner/Sequence/TrackPath.h"

namespace {

// Nodes are made on first need and reused on later frames. The slot is the parent's first-child
// link or the previous sibling's next link, so filling it also links the node into the tree. The
// parent may be an object of another kind, and the node then has no parent node.
TrackEvalNode* NodeFor(TrackEvalNode** slot, QBObjectBase* parent)
{
    if (*slot) return *slot;
    auto* node = new TrackEvalNode();
    if (parent && parent->kind == OBJECT_KIND_TRACK_EVAL_NODE) node->parent = static_cast<TrackEvalNode*>(parent);
    GC_WriteBarrier(parent, node);
    *slot = node;
    return node;
}

// The parent's value where this node has none of its own, else the two combined.
void MergeFromParent(TrackEvalNode* node, const TrackEvalNode* parent)
{
    // o holds the values that the parent has and this node lacks. With parent bits 110 and node
    // bits 010, o is 100 and merged is 110.
    const uint32_t p = parent->valueFlags;
    const uint32_t o = p & ~node->valueFlags;
    const uint32_t merged = node->valueFlags | p;
    node->valueFlags = merged;
    // Both kinds of colour value share the one multiply array, so either bit brings it into the
    // merge.
    const uint32_t multiply = TRACK_VALUE_COLOUR_MULTIPLY | TRACK_VALUE_IMAGE_BLEND;
    if (merged & multiply)
        for (int i = 0; i < 4; ++i) node->multiply[i] = (o & multiply) ? parent->multiply[i] : node->multiply[i] * parent->multiply[i];
    if (merged & TRACK_VALUE_COLOUR_ADD)
        for (int i = 0; i < 4; ++i) node->add[i] = (o & TRACK_VALUE_COLOUR_ADD) ? parent->add[i] : node->add[i] + parent->add[i];
    // These values multiply: a node gain of 0.5 under a parent gain of 0.8 gives 0.4, and a node
    // without its own gain takes 0.8. A node's own value is combined with the parent's field even
    // where the parent's flag is clear, so that field has to be neutral (1 here, 0 for the sums)
    // to leave it unchanged.
    const struct {
        uint32_t bit;
        float TrackEvalNode::*value;
    } products[] = {{TRACK_VALUE_GAIN, &TrackEvalNode::gain},
                    {TRACK_VALUE_PITCH, &TrackEvalNode::pitch},
                    {TRACK_VALUE_FALLOFF, &TrackEvalNode::falloff},
                    {TRACK_VALUE_IMAGE_SPEED, &TrackEvalNode::imageSpeed}};
    for (const auto& v : products)
        if (merged & v.bit) node->*v.value = (o & v.bit) ? parent->*v.value : node->*v.value * parent->*v.value;
    if (merged & TRACK_VALUE_IMAGE_INDEX)
        node->imageIndex = (o & TRACK_VALUE_IMAGE_INDEX) ? parent->imageIndex : node->imageIndex + parent->imageIndex;
}

// A parent origin of (16, 8) moves the child's translation by 16 and 8 unless the parent track's
// traits forbid it. Parents are visited before their children, so the values merged here already
// include those of the ancestors further up.
void BuildLocal(TrackEvalNode* node, const CSequenceBaseTrack* parentTrack)
{
    Matrix_SetIdentity(node->localTransform);
    TrackEvalNode_BuildLocalTransform(node->localTransform, node->posx, node->posy, node->scalex, node->scaley,
                                      node->rotation, node->xorigin, node->yorigin);
    const TrackEvalNode* parent = node->parent;
    if (!parent) return;
    // Bit 0 of the traits: the parent's origin does not shift its children.
    if (!parentTrack || !(parentTrack->traits & 1)) {
        node->localTransform[12] += parent->xorigin;
        node->localTransform[13] += parent->yorigin;
    }
    MergeFromParent(node, parent);
}

}  // namespace

// Depth-first walk over a track list and, by recursion, its sub-tracks. world comes in as the
// parent's transform, holds each track's own while that track and its sub-tracks are driven, and
// is put back afterwards.
void Sequence_EvaluateTracks(SequencePlacement* element, CSequence* sequence, CSequenceInstance* instance,
                             TrackEvalNode** slot, QBObjectBase* parent, float* world, CSequenceBaseTrack* parentTrack,
                             CSequenceBaseTrack* first, float head, float previousHead, float direction, bool force)
{
    const TrackEvalNode* parentNode =
        parent && parent->kind == OBJECT_KIND_TRACK_EVAL_NODE ? static_cast<TrackEvalNode*>(parent) : nullptr;
    // A bit is set where the parent has no value of its own or its inheritMask lets the value
    // through. Parent flags 0110 with mask 0010 give 1011 in the low four bits. Without a parent
    // node every bit is set.
    const uint32_t inherited = parentNode ? (~parentNode->valueFlags | parentNode->inheritMask) : 0xFFFFFFFFu;
    for (CSequenceBaseTrack* track = first; track; track = track->next) {
        if (Track_IsParameter(track) || !track->IsEnabled()) continue;
        // Stays in scope to the end of the iteration, because the drivers and the sub-tracks below
        // look up their map entries by the current path.
        const TrackPathScope path(track);
        TrackEvalNode* node = NodeFor(slot, parent);
        slot = &node->next;
        // Skipped tracks use up no slot, so enabling or disabling an earlier track can hand this
        // node a different track than last time.
        if (node->track != track) {
            node->track = track;
            GC_WriteBarrier(node, track);
        }
        bool changed = false;
        // With an unmoved head the node keeps its parameters and local transform. force overrides
        // that when the level above was evaluated afresh.
        if (force || head != node->lastHead) {
            TrackEvalNode_EvaluateParameters(head, sequence->length, node, inherited, track);
            node->lastHead = head;
            changed = true;
        }
        // The sequence driver runs twice: here with 0, before the local transform is built, and
        // further down with 1, once world includes it.
        if (track->type == SEQUENCE_TRACK_GRAPHIC)
            Track_EvaluateGraphic(node, track, sequence, instance, head, previousHead, direction, changed);
        else if (track->type == SEQUENCE_TRACK_SEQUENCE)
            Track_EvaluateSequence(element, sequence, instance, node, world, track, head, previousHead, direction, 0,
                                   changed);
        // Merging changes the node's values in place, so it must follow a fresh evaluation.
        // Repeated on its own it would apply the parent twice: gain 0.5 under 0.8 would go from
        // 0.4 to 0.32.
        if (changed) BuildLocal(node, parentTrack);
        // The copy serves as an input while world is overwritten with the product, and later
        // restores it.
        float incoming[16];
        std::memcpy(incoming, world, sizeof(incoming));
        Matrix_Multiply(world, node->localTransform, incoming);
        if (track->type == SEQUENCE_TRACK_SEQUENCE)
            Track_EvaluateSequence(element, sequence, instance, node, world, track, head, previousHead, direction, 1,
                                   changed);
        else if (track->type == SEQUENCE_TRACK_INSTANCE)
            Track_EvaluateInstances(element, sequence, instance, node, world, track, head, previousHead);
        else if (track->type == SEQUENCE_TRACK_AUDIO)
            Track_EvaluateAudio(element, sequence, instance, node, world, track, head, previousHead, direction);
        // changed is passed on as force, since the sub-tracks have merged this node's values into
        // their own.
        if (track->firstSubTrack)
            Sequence_EvaluateTracks(element, sequence, instance, &node->firstChild, node, world, track,
                                    track->firstSubTrack, head, previousHead, direction, changed);
        // Without this the next sibling would be placed relative to this track instead of the
        // shared parent.
        std::memcpy(world, incoming, sizeof(incoming));
    }
}
