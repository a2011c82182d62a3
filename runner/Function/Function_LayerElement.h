#pragma once
// What the background, sprite and tile element built-ins share: the start of a call and finding
// an element of one kind in the target room. Layers named by an argument: Layer_FindFromArg.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Function/Function_Layer.h"

struct CLayer;
struct LayerElement;

// The result becomes the fallback number; a count other than expected raises
// "<name>() - wrong number of arguments", the name in double quotes when quoted. False for a
// wrong count (while errors are suppressed the call then goes no further).
bool LayerElement_Begin(RValue* result, double fallback, int argc, int expected, const char* name,
                        bool quoted = false);
// The call's start, then the element of the kind whose id argument 0 holds; null for a wrong
// count or no such element.
LayerElement* LayerElement_Of(int32_t kind, const char* name, double fallback, int expected, RValue* result, int argc,
                              RValue* args, bool quoted = false);
// The element of the kind as its record type.
template <class E>
E* LayerElement_As(int32_t kind, const char* name, double fallback, int expected, RValue* result, int argc,
                   RValue* args, bool quoted = false)
{
    return static_cast<E*>(LayerElement_Of(kind, name, fallback, expected, result, argc, args, quoted));
}
// A one-argument getter: the fallback, or what read answers for the element.
template <class E, class Read>
void LayerElement_Get(int32_t kind, const char* name, double fallback, RValue* result, int argc, RValue* args,
                      Read read, bool quoted = false)
{
    if (const E* e = LayerElement_As<E>(kind, name, fallback, 1, result, argc, args, quoted))
        RValue_SetReal(result, double(read(*e)));
}
// Whether the first element of the layer's list with the id is of the kind.
bool LayerElement_FirstWithIdIs(const CLayer* layer, int32_t id, int32_t kind);
// The <kind>_exists built-ins (layer, element): 1 when that layer's first element with the id is
// of the kind, else 0.
void LayerElement_Exists(int32_t kind, const char* name, RValue* result, int argc, RValue* args);
// Numbers the element, links it into the layer and sets it up when the room is current.
int32_t LayerElement_Add(CRoom* room, CLayer* layer, LayerElement* element);
