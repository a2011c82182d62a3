/*
 * Turns a track's parameter sub-tracks into the values of its evaluation node, and placement
 * values into matrices. The parameter pass goes through the sub-tracks in list order; each one's
 * subType picks both the field written and the bit that records it, so the id has to be set
 * beforehand, for instance from the track's name. Of the node's masks, valueFlags covers one pass,
 * while inheritMask carries apply-once values over to the next. The matrix functions take plain
 * numbers and touch no node.
 */
#include "runner/Sequence/TrackEvalNode.h"

#include <strings.h>

#include <iterator>

#include "runner/Code/GC.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceTrack.h"

TrackEvalNode::TrackEvalNode()
{
    kind = OBJECT_KIND_TRACK_EVAL_NODE;
    SequenceClass_Init(this, SEQUENCE_PROTOTYPE_EVAL_NODE);
}

bool TrackEvalNode::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    GC_MarkStackPush(track, false);
    GC_MarkStackPush(nestedSequence, false);
    GC_MarkStackPush(next, false);
    GC_MarkStackPush(parent, false);
    GC_MarkStackPush(firstChild, false);
    return true;
}

void TrackEvalNode_DeleteTree(TrackEvalNode* node)
{
    // Recursion follows children and the loop follows siblings, so the stack grows with nesting
    // depth, not with the length of a sibling list. The next pointer is read before the node
    // holding it is deleted.
    while (node) {
        TrackEvalNode* following = node->next;
        TrackEvalNode_DeleteTree(node->firstChild);
        delete node;
        node = following;
    }
}

namespace {

// Alpha in the top byte, red in the low one; each / 255, into r, g, b, a.
void SplitColour(uint32_t colour, float* rgba)
{
    // 0x80FF0040 gives r 64/255 = 0.25, g 0, b 1 and a 128/255 = 0.50.
    rgba[0] = float(colour & 0xFF) / 255.0f;
    rgba[1] = float((colour >> 8) & 0xFF) / 255.0f;
    rgba[2] = float((colour >> 16) & 0xFF) / 255.0f;
    rgba[3] = float(colour >> 24) / 255.0f;
}

// The image-speed track's area from the start of the node's key under the head to the head.
float IntegratedImageIndex(CSequenceRealTrack* speed, CSequenceBaseTrack* own, float head, float length)
{
    CKeyFrameStore* store = own->GetKeyframeStoreOfKind();
    const int32_t k = store ? KeyframeStore_FindAt(store, head, length) : -1;
    // -1 means no area: no key lies under the head, or the integration failed. The sprite message
    // code then falls back to the time since the key's start.
    float area = -1;
    if (k >= 0 && !speed->Integrate(0, store->keyframes[k]->key, head, &area)) area = -1;
    return area;
}

// Writes one parameter track's value; false when the id sets none.
bool WriteValue(TrackEvalNode* node, CSequenceBaseTrack* t, CSequenceBaseTrack* own, float head, float length)
{
    const bool real = t->type == SEQUENCE_TRACK_REAL;
    const bool colour = t->type == SEQUENCE_TRACK_COLOR;
    // Cast only where called: every caller has checked the track is a real track.
    auto evaluate = [&](int32_t channel, float* value) {
        static_cast<CSequenceRealTrack*>(t)->Evaluate(channel, head, length, value);
    };
    switch (t->subType) {
    case TRACK_PARAM_GAIN:
        if (!real) return false;
        evaluate(0, &node->gain);
        return true;
    case TRACK_PARAM_PITCH:
        if (!real) return false;
        evaluate(0, &node->pitch);
        return true;
    case TRACK_PARAM_FALLOFF:
        if (!real) return false;
        evaluate(0, &node->falloff);
        return true;
    case TRACK_PARAM_ROTATION:
    case TRACK_PARAM_IMAGE_ANGLE:
        if (!real) return false;
        evaluate(0, &node->rotation);
        return true;
    case TRACK_PARAM_BLEND_ADD:
    case TRACK_PARAM_BLEND_MULTIPLY:
    case TRACK_PARAM_IMAGE_BLEND: {
        if (!colour) return false;
        // The start values are neutral: 0 adds nothing, all bits set multiplies by 1. Image blend
        // shares the multiply field with blend multiply but has its own bit.
        uint32_t value = t->subType == TRACK_PARAM_BLEND_ADD ? 0 : 0xFFFFFFFFu;
        static_cast<CSequenceColorTrack*>(t)->Evaluate(head, length, &value);
        SplitColour(value, t->subType == TRACK_PARAM_BLEND_ADD ? node->add : node->multiply);
        return true;
    }
    case TRACK_PARAM_POSITION:
        if (!real) return false;
        evaluate(0, &node->posx);
        evaluate(1, &node->posy);
        return true;
    case TRACK_PARAM_SCALE:
        if (!real) return false;
        evaluate(0, &node->scalex);
        evaluate(1, &node->scaley);
        return true;
    case TRACK_PARAM_ORIGIN:
        if (!real) return false;
        evaluate(0, &node->xorigin);
        evaluate(1, &node->yorigin);
        return true;
    case TRACK_PARAM_IMAGE_SPEED:
        if (!real) return false;
        evaluate(0, &node->imageSpeed);
        node->overrideFlags |= TRACK_OVERRIDE_IMAGE_SPEED;
        if (own->type == SEQUENCE_TRACK_GRAPHIC || own->type == SEQUENCE_TRACK_INSTANCE)
            node->integratedImageIndex = IntegratedImageIndex(static_cast<CSequenceRealTrack*>(t), own, head, length);
        return true;
    case TRACK_PARAM_IMAGE_INDEX:
        if (!real) return false;
        evaluate(0, &node->imageIndex);
        node->overrideFlags |= TRACK_OVERRIDE_IMAGE_INDEX;
        return true;
    case TRACK_PARAM_WIDTH:
        if (!real) return false;
        evaluate(0, &node->width);
        node->overrideFlags |= TRACK_OVERRIDE_WIDTH;
        return true;
    case TRACK_PARAM_HEIGHT:
        if (!real) return false;
        evaluate(0, &node->height);
        node->overrideFlags |= TRACK_OVERRIDE_HEIGHT;
        return true;
    default: return false;
    }
}

}  // namespace

bool Track_IsParameter(const CSequenceBaseTrack* track)
{
    return track->type >= SEQUENCE_TRACK_REAL && track->type <= SEQUENCE_TRACK_STRING;
}

// An apply-once value is written in one pass and then left as it stands on the node. With position
// (0x4000) and all bits inherited, the first pass finds inheritMask 0, writes, and leaves 0x4000
// in it; the second finds the bit held and skips the track. A pass whose inherited mask lacks the
// bit writes the value again.
void TrackEvalNode_EvaluateParameters(float head, float length, TrackEvalNode* node, uint32_t inherited,
                                      CSequenceBaseTrack* track)
{
    // The drivers add a sprite's or sequence's origin on top, which would pile up from frame to
    // frame without this reset. Position, scale and the like are not reset, so they keep their
    // last value when no sub-track sets them.
    node->xorigin = node->yorigin = 0;
    node->valueFlags = 0;
    node->overrideFlags = 0;
    // An apply-once value is held back while its bit stays in both masks; the origin never is.
    uint32_t held = inherited & node->inheritMask & ~uint32_t(TRACK_VALUE_ORIGIN);
    for (CSequenceBaseTrack* t = track->firstSubTrack; t; t = t->next) {
        if (!Track_IsParameter(t) || !t->IsEnabled()) continue;
        // The double modulo keeps the shift within 0 to 31 for negative ids too: 14 gives 0x4000,
        // -1 gives bit 31.
        const uint32_t m = 1u << uint32_t(((t->subType % 32) + 32) % 32);
        if (t->applyOnce) {
            if (held & m) continue;
            if (!(node->valueFlags & m)) held |= m;
            // Never replaces a value this pass has set already.
            if (node->valueFlags & m) continue;
        } else {
            // An ordinary sub-track releases the bit and overwrites what an earlier apply-once one
            // with the same id wrote.
            held &= ~m;
        }
        if (WriteValue(node, t, track, head, length)) node->valueFlags |= m;
    }
    // The loop may have added bits that inherited lacks, so the mask is applied again.
    node->inheritMask = inherited & held & ~uint32_t(TRACK_VALUE_ORIGIN);
}

void TrackEvalNode_LocalMatrix(float* local, float posx, float posy, float scalex, float scaley, float rotation,
                               float xorigin, float yorigin)
{
    // The product of the four builders, written out: translate(-origin) x scale x rotateZ x
    // translate(pos), with the rotation's sine and cosine as Matrix_BuildRotationZ has them.
    float rotate[16];
    Matrix_BuildRotationZ(rotate, rotation);
    const float c = rotate[0], s = rotate[4];
    Matrix_SetIdentity(local);
    local[0] = scalex * c;
    local[1] = -scalex * s;
    local[4] = scaley * s;
    local[5] = scaley * c;
    // Needs the four scaled and rotated entries set above. Origin (16, 16), scale 2, no rotation
    // and position (100, 50) give a translation of (68, 18), so the origin point lands on 2 * 16 +
    // 68 = 100 and 2 * 16 + 18 = 50, the position itself.
    local[12] = -xorigin * local[0] - yorigin * local[4] + posx;
    local[13] = -xorigin * local[1] - yorigin * local[5] + posy;
}

void TrackEvalNode_BuildLocalTransform(float* transform, float posx, float posy, float scalex, float scaley,
                                       float rotation, float xorigin, float yorigin)
{
    float local[16];
    TrackEvalNode_LocalMatrix(local, posx, posy, scalex, scaley, rotation, xorigin, yorigin);
    // A separate result array, since transform is still an operand of the multiplication.
    float product[16];
    Matrix_Multiply(product, local, transform);
    for (int i = 0; i < 16; ++i) transform[i] = product[i];
}

void ParameterTrack_SetSubTypeFromName(CSequenceBaseTrack* track)
{
    static const struct {
        const char* name;
        int32_t id;
    } kNames[] = {{"position", TRACK_PARAM_POSITION},
                  {"scale", TRACK_PARAM_SCALE},
                  {"gain", TRACK_PARAM_GAIN},
                  {"pitch", TRACK_PARAM_PITCH},
                  {"falloff", TRACK_PARAM_FALLOFF},
                  {"rotation", TRACK_PARAM_ROTATION},
                  {"blend_add", TRACK_PARAM_BLEND_ADD},
                  {"blend_multiply", TRACK_PARAM_BLEND_MULTIPLY},
                  {"mask", TRACK_PARAM_MASK},
                  {"subject", TRACK_PARAM_SUBJECT},
                  {"origin", TRACK_PARAM_ORIGIN},
                  {"image_speed", TRACK_PARAM_IMAGE_SPEED},
                  {"image_index", TRACK_PARAM_IMAGE_INDEX},
                  {"image_angle", TRACK_PARAM_IMAGE_ANGLE},
                  {"image_blend", TRACK_PARAM_IMAGE_BLEND}};
    if (!track) return;
    // Cleared before the name is looked at, so an unnamed or unknown track ends with 0, an id for
    // which the parameter pass writes nothing.
    track->subType = 0;
    if (!track->name) return;
    for (const auto& entry : kNames)
        if (strcasecmp(track->name, entry.name) == 0) track->subType = entry.id;
}
