#pragma once
// Children an owner gives up when a setter replaces them by the ones an array holds: each the
// array does not hold again is deleted at once, unless the collector manages engine objects
// (it frees them itself then).
#include <cstdint>

#include "runner/Sequence/SequenceBase.h"

// One child; null does nothing.
void SequenceChildren_DropUnkept(QBObjectBase* child, const RefDynamicArrayOfRValue* keep);

// count children side by side.
template <class T>
void SequenceChildren_DropUnkept(T* const* children, int32_t count, const RefDynamicArrayOfRValue* keep)
{
    for (int32_t i = 0; i < count; ++i) SequenceChildren_DropUnkept(children[i], keep);
}

// A list linked through next, from first. When the collector frees engine objects the list is
// not walked: it may free a child before its owner in one sweep, and the child's next is then gone.
template <class T>
void SequenceChildren_DropUnkeptList(T* first, const RefDynamicArrayOfRValue* keep)
{
    if (GC_ManagesEngineObjects()) return;
    for (T* child = first; child;) {
        T* following = child->next;
        SequenceChildren_DropUnkept(child, keep);
        child = following;
    }
}

// The values of a map of children (each element's value).
template <class Map>
void SequenceChildren_DropUnkeptValues(Map& map, const RefDynamicArrayOfRValue* keep)
{
    for (auto& element : map) SequenceChildren_DropUnkept(element.value, keep);
}
