/*
 * Shared front half of the layer element built-ins: the fallback goes into the result, the
 * argument count is checked, and the element is looked up by id and kind in the target room. A
 * caller overwrites the result only on success, so an early return leaves the fallback as the
 * answer.
 */
#include "runner/Function/Function_LayerElement.h"

#include "runner/Function/ArgGetters.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Events.h"
#include "runner/Code/ScriptError.h"

bool LayerElement_Begin(RValue* result, double fallback, int argc, int expected, const char* name, bool quoted)
{
    // Set before the count check, so that the result holds a number even for a wrong count.
    RValue_SetReal(result, fallback);
    if (argc == expected) return true;
    if (quoted) VM_Error("\"%s\"() - wrong number of arguments", name);
    else VM_Error("%s() - wrong number of arguments", name);
    return false;
}

LayerElement* LayerElement_Of(int32_t kind, const char* name, double fallback, int expected, RValue* result, int argc,
                              RValue* args, bool quoted)
{
    if (!LayerElement_Begin(result, fallback, argc, expected, name, quoted)) return nullptr;
    return Layer_FindElementOfKind(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), kind);
}

bool LayerElement_FirstWithIdIs(const CLayer* layer, int32_t id, int32_t kind)
{
    // The first id match decides: a later element with the same id and the right kind does not
    // count.
    for (const LayerElement* e = layer ? layer->first : nullptr; e; e = e->next)
        if (e->id == id) return e->kind == kind;
    return false;
}

void LayerElement_Exists(int32_t kind, const char* name, RValue* result, int argc, RValue* args)
{
    if (!LayerElement_Begin(result, 0, argc, 2, name)) return;
    const CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    if (layer && LayerElement_FirstWithIdIs(layer, Arg_GetInt32(args, 1), kind)) RValue_SetReal(result, 1);
}

int32_t LayerElement_Add(CRoom* room, CLayer* layer, LayerElement* element)
{
    return Layer_AddElement(room, layer, element, room == g_CurrentRoom);
}
