#include "runner/Function/Function_LayerElement.h"

#include "runner/Function/ArgGetters.h"
#include "runner/Run/Run_Events.h"
#include "runner/Script/ScriptError.h"

bool LayerElement_Begin(RValue* result, double fallback, int argc, int expected, const char* name, bool quoted)
{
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
    return LayerElement_Find(&args[0], kind);
}

CLayer* LayerElement_FindLayer(CRoom* room, RValue* arg)
{
    if (!room) return nullptr;
    if (RValue_GetKind(arg) == KIND_STRING) return Layer_FindByName(room, RValue_GetStringOrEmpty(arg));
    return Layer_FindById(room, Arg_GetInt32(arg, 0));
}

LayerElement* LayerElement_Find(RValue* arg, int32_t kind)
{
    const int32_t id = Arg_GetInt32(arg, 0);
    LayerElement* e = Layer_FindElement(Layer_GetTargetRoom(), id, nullptr);
    return e && e->kind == kind ? e : nullptr;
}

bool LayerElement_FirstWithIdIs(const CLayer* layer, int32_t id, int32_t kind)
{
    for (const LayerElement* e = layer ? layer->first : nullptr; e; e = e->next)
        if (e->id == id) return e->kind == kind;
    return false;
}

int32_t LayerElement_Add(CRoom* room, CLayer* layer, LayerElement* element)
{
    return Layer_AddElement(room, layer, element, room == g_CurrentRoom);
}
