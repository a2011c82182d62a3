/*
 * Copies an instance's stored bounding box as it stands, without recomputing a dirty one, and
 * orders corners that a negative scale may have swapped.
 */
#include "runner/Object/Instance_Collision.h"

#include <algorithm>

#include "runner/Object/Instance.h"

InstanceBox Instance_GetBox(const CInstance* instance)
{
    return {instance->bboxLeft, instance->bboxTop, instance->bboxRight, instance->bboxBottom};
}

InstanceBox Instance_NormalisedBox(const InstanceBox& b)
{
    return {std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
            std::max(b.top, b.bottom)};
}
