/*
 * These script built-ins look up, create, change and destroy room layers and the elements on them.
 * A typical call goes through LayerOf or ElementOf, which sets a default result, checks the
 * argument count and searches the target room, which scripts can point away from the running one.
 * The body then replaces the default only if it has something to answer, so an early return still
 * leaves a defined result. Changes of instance depth and activation are also queued in global
 * pending lists. InitLayerFunctions registers the tables in a fixed order, with the effect rows
 * added separately through Layer_AddFxRows.
 */
#include "runner/Function/Function_Layer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_LayerBackground.h"
#include "runner/Function/Function_LayerSequence.h"
#include "runner/Function/Function_LayerSprite.h"
#include "runner/Function/Function_LayerTile.h"
#include "runner/Function/Function_LayerTilemap.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Tileset.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Class.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Run/Run_Events.h"
#include "runner/Code/ScriptError.h"
#include "runner/Shader/EffectInstance.h"

CLayer* Layer_FindFromArg(CRoom* room, RValue* args, int index)
{
    // A null room ends the lookup before the argument is read, so callers can pass
    // Layer_GetTargetRoom() without checking it first.
    if (!room) return nullptr;
    // The kind of the value decides, not its content: the string "12" is looked up as a name, the
    // number 12 as an id.
    if (RValue_GetKind(&args[index]) == KIND_STRING) return Layer_FindByName(room, Arg_GetString(args, index));
    return Layer_FindById(room, Arg_GetInt32(args, index));
}

namespace {

// Splits the second argument of layer_has_instance: 99999 is still read as an object index, 100000
// is the first value read as an instance id.
constexpr int32_t kInstanceIdBase = 100000;

// What every layer built-in starts with: the result set to its default, then the count checked
// against the expected one (a mismatch raises the error text). False when the count is wrong.
bool Layer_BuiltinStart(RValue* result, RValue defaultValue, int argc, int expected, const char* countError)
{
    // The old value must be released before the assignment overwrites it. The default goes in
    // ahead of the count check, so a wrong count leaves it as the answer.
    RValue_Free(result);
    *result = defaultValue;
    if (argc == expected) return true;
    // The text is passed as an argument of "%s", so a percent sign in it would not be read as a
    // format.
    VM_Error("%s", countError);
    return false;
}

RValue Real(double x) { return RValue_Real(x); }

// Logs the text and lets the built-in finish with its default result. Wrong counts and a few
// failed lookups go to VM_Error instead.
void Warn(const char* text) { g_ReleaseLog->Output("%s", text); }

// The layer of the first argument in the target room, after the start; a missing one writes
// the warning when there is one.
CLayer* LayerOf(RValue* result, RValue defaultValue, int argc, int expected, RValue* args, const char* countError,
                const char* warning = nullptr)
{
    // A null return covers both a wrong count and a missing layer. Both are already reported here
    // as far as they will be, so callers just return.
    if (!Layer_BuiltinStart(result, defaultValue, argc, expected, countError)) return nullptr;
    CLayer* layer = Layer_FindFromArg(Layer_GetTargetRoom(), args, 0);
    // Without a warning text a missing layer goes unreported, and the script sees only the default
    // result.
    if (!layer && warning) Warn(warning);
    return layer;
}

// The element of the first argument for the element built-ins, whose warnings name the room
// first; the target room goes to *outRoom.
LayerElement* ElementOf(RValue* result, int argc, int expected, RValue* args, const char* name,
                        const char* countError, CRoom** outRoom)
{
    // A wrong count returns before *outRoom is written, which is why the callers start their room
    // pointer at null.
    if (!Layer_BuiltinStart(result, Real(-1.0), argc, expected, countError)) return nullptr;
    // Handing the room out lets a caller such as layer_element_move work on the same room the
    // element was found in.
    CRoom* room = Layer_GetTargetRoom();
    *outRoom = room;
    if (!room) {
        g_ReleaseLog->Output("%s() - room is invalid\n", name);
        return nullptr;
    }
    // Elements are found by numeric id only; there is no lookup by name as there is for layers.
    LayerElement* element = Layer_FindElement(room, Arg_GetInt32(args, 0), nullptr);
    if (!element) g_ReleaseLog->Output("%s() - can't find specified element\n", name);
    return element;
}

void AnswerIds(RValue* result, const std::vector<int32_t>& ids)
{
    RValue_SetNumberArray(result, ids.data(), int32_t(ids.size()));
}

// A map that does not exist counts as an unknown id, so callers have a single null check for both
// cases.
CInstance* InstanceById(int32_t id) { return g_InstanceMap ? g_InstanceMap->Find(id) : nullptr; }

// Reads its argument as a name, unlike the built-ins that go through LayerOf. A name that is not
// found leaves -1 without a warning.
BUILTIN(F_LayerGetId)
{
    if (!Layer_BuiltinStart(result, Real(-1.0), argc, 1, "layer_get_id() - wrong number of arguments")) return;
    if (CLayer* layer = Layer_FindByName(Layer_GetTargetRoom(), Arg_GetString(args, 0)))
        *result = Real(layer->id);
}

// Answers an array in every case: with layers 3 and 8 at depth 100, asking for 100 gives [3, 8],
// and asking for a depth with no match gives [-1].
BUILTIN(F_LayerGetIdAtDepth)
{
    // Set before the count check, so that a wrong count, a missing room and a depth without layers
    // all end with the same one-entry array.
    AnswerIds(result, {-1});
    if (argc != 1) {
        VM_Error("layer_get_id_at_depth() - takes a single argument");
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    const int32_t depth = Arg_GetInt32(args, 0);
    std::vector<int32_t> ids;
    // A null room gives an empty walk. Managed layers are left out even when their depth matches,
    // as they are in layer_get_all.
    for (CLayer* l = room ? room->layers : nullptr; l; l = l->next)
        if (l->depth == depth && !l->managed) ids.push_back(l->id);
    if (!ids.empty()) AnswerIds(result, ids);
}

BUILTIN(F_LayerGetDepth)
{
    if (CLayer* layer = LayerOf(result, Real(-1.0), argc, 1, args, "layer_get_depth() - wrong number of arguments",
                                "layer_get_depth() - layer not found in current room\n"))
        *result = Real(layer->depth);
}

// The name is optional, so the count is checked by hand as a minimum rather than through
// Layer_BuiltinStart, which wants an exact number.
BUILTIN(F_LayerCreate)
{
    RValue_Free(result);
    *result = Real(-1.0);
    if (argc < 1) {
        VM_Error("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = Arg_GetInt32(args, 0);
    // Null marks a missing name and selects the generated one below; an empty string that was
    // passed in is kept as given.
    const char* name = argc > 1 ? Arg_GetString(args, 1) : nullptr;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_Create(room, depth, name);
    // The generated name contains the layer's id, which exists only once Layer_Create has
    // returned, so the name is filled in afterwards.
    if (!name) {
        char generated[32];
        // The id is written in hexadecimal: id 26 gives "_layer_1a". The longest result is 7
        // characters, 8 digits and the terminator, 16 bytes in a buffer of 32.
        std::snprintf(generated, sizeof generated, "%s_%x", "_layer", unsigned(layer->id));
        // The buffer ends with this block, so the layer needs its own duplicate, and nameOwned
        // records that the string belongs to it.
        layer->name = String_Duplicate(generated);
        layer->nameOwned = true;
    }
    *result = Real(layer->id);
}

// Accepts a name or an id, then destroys by the id of the layer found. The result stays -1 on
// success too.
BUILTIN(F_LayerDestroy)
{
    if (CLayer* layer = LayerOf(result, Real(-1.0), argc, 1, args, "layer_destroy() - wrong number of arguments",
                                "layer_destroy() - layer not found in current room\n"))
        Layer_Destroy(Layer_GetTargetRoom(), layer->id);
}

// Removes only the instance elements; backgrounds, sprites and other kinds on the layer stay.
BUILTIN(F_LayerDestroyInstances)
{
    CLayer* layer = LayerOf(result, Real(-1.0), argc, 1, args, "layer_destroy_instances() - takes one argument",
                            "layer_destroy_instances() - can't find specified layer\n");
    if (!layer) return;
    // By id: the instances' events may change the layer's list meanwhile.
    std::vector<int32_t> ids;
    // Collecting finishes before the first destruction, so no next pointer is followed after its
    // element may have gone.
    for (LayerElement* e = layer->first; e; e = e->next)
        if (e->kind == LAYER_ELEMENT_INSTANCE) ids.push_back(e->id);
    CRoom* room = Layer_GetTargetRoom();
    // The first flag is false so that the layer itself stays even when its last element goes.
    for (int32_t id : ids) Layer_DestroyElement(room, id, false, true);
}

// Another room's element for the instance id goes; the new one waits for the instance there.
void AddInstanceToOtherRoom(CRoom* room, CLayer* layer, int32_t instanceId)
{
    // The map gives the element that already stands for this instance in the room. An entry
    // without a layer is not linked anywhere, so there is nothing to take off.
    LayerInstanceElement** held = room->instanceElementMap.Find(instanceId);
    if (held && (*held)->layer) {
        // Copies the pointer out of the map slot, since the slot should not be relied on once the
        // element is being destroyed.
        LayerInstanceElement* old = *held;
        // The layer is looked up again by its id and compared with the stored pointer. The old
        // element is destroyed only when both agree; otherwise it is left alone, with a log line
        // if the id leads to a different layer.
        if (CLayer* mapped = Layer_FindById(room, old->layer->id)) {
            if (mapped != old->layer)
                g_ReleaseLog->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId,
                                     mapped->id);
            else  // The layer it joins stays, even when that was the only element on it.
                Layer_DestroyElement(room, old->id, mapped != layer, false);
        }
    }
    // The new element carries only the instance id, because the instance is not looked up for a
    // room that is not running.
    LayerInstanceElement* element = Layer_NewInstanceElement();
    element->id = Layer_NextElementId();
    element->instanceId = instanceId;
    Layer_LinkElement(room, layer, element, false);
}

// Puts an instance on a layer. In the running room this works on the live instance; in another
// target room only an element holding its id is placed.
BUILTIN(F_LayerAddInstance)
{
    if (!Layer_BuiltinStart(result, Real(-1.0), argc, 2, "layer_add_instance() - wrong number of arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindFromArg(room, args, 0);
    // Also catches a missing target room, since the lookup answers null for it. The code below can
    // therefore rely on a room.
    if (!layer) {
        VM_Error("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t instanceId = Arg_GetInt32(args, 1);
    // The live instance map is consulted only for the running room, so for another room the id is
    // taken without checking that such an instance exists.
    if (room != g_CurrentRoom) {
        AddInstanceToOtherRoom(room, layer, instanceId);
        return;
    }
    CInstance* instance = InstanceById(instanceId);
    if (!instance) {
        VM_Error("layer_add_instance() - could not find specified instance");
        return;
    }
    // Removal comes first so that the instance is not held by two layers at once.
    Layer_RemoveInstance(room, instance);
    Layer_AddInstance(room, layer, instance);
}

// Answers 1 for a match and leaves -1 otherwise, not 0. The second argument can be an object index
// or an instance id.
BUILTIN(F_LayerHasInstance)
{
    CLayer* layer = LayerOf(result, Real(-1.0), argc, 2, args, "layer_has_instance() - wrong number of arguments",
                            "layer_has_instance() - could not find specified layer in current room\n");
    if (!layer) return;
    const int32_t which = Arg_GetInt32(args, 1);
    // For an object the whole layer is walked, and an instance of the object itself or of one of
    // its descendants is enough.
    if (which < kInstanceIdBase) {
        for (LayerElement* e = layer->first; e; e = e->next) {
            if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
            const CInstance* i = static_cast<LayerInstanceElement*>(e)->instance;
            // Elements can be without an instance, and instances without an object, so both
            // pointers are tested before use.
            if (i && (i->objectIndex == which || (i->object && i->object->IsDescendantOf(which)))) {
                *result = Real(1.0);
                return;
            }
        }
        return;
    }
    const CInstance* instance = InstanceById(which);
    if (!instance) {
        Warn("layer_has_instance() - could not find specified instance\n");
        return;
    }
    // For a single instance the layer's list is not walked: the instance's own layer id answers,
    // and it counts only while the on-layer flag is set.
    if ((instance->instanceFlags & INSTANCE_ON_LAYER) && instance->layer == layer->id) *result = Real(1.0);
}

BUILTIN(F_LayerSetVisible)
{
    if (CLayer* layer = LayerOf(result, Real(-1.0), argc, 2, args, "layer_set_visible() - wrong number of arguments",
                                "layer_set_visible() - could not find specified layer in current room\n"))
        layer->visible = Arg_GetBool(args, 1) ? 1 : 0;
}

BUILTIN(F_LayerGetVisible)
{
    if (CLayer* layer = LayerOf(result, Real(0.0), argc, 1, args, "layer_get_visible() - wrong number of arguments",
                                "layer_get_visible() - could not find specified layer in current room\n"))
        *result = Real(layer->visible ? 1.0 : 0.0);
}

// Passes no warning text, because a missing layer is an ordinary answer here and gives 0.
BUILTIN(F_LayerExists)
{
    if (LayerOf(result, Real(0.0), argc, 1, args, "layer_exists() - wrong number of arguments")) *result = Real(1.0);
}

// The float fields the plain setters and getters reach.
template <float CLayer::*Field>
void SetField(const char* countError, RValue* result, int argc, RValue* args)
{
    // The field is a template argument, so each built-in gets its own instantiation. The script's
    // number is narrowed to float, and a missing layer is ignored silently.
    if (CLayer* layer = LayerOf(result, Real(-1.0), argc, 2, args, countError))
        layer->*Field = float(Arg_GetFloat(args, 1));
}

template <float CLayer::*Field>
void GetField(const char* countError, RValue* result, int argc, RValue* args)
{
    // A missing layer answers 0, which a script cannot tell from a field that really is 0.
    if (CLayer* layer = LayerOf(result, Real(0.0), argc, 1, args, countError)) *result = Real(layer->*Field);
}

BUILTIN(F_LayerX) { SetField<&CLayer::x>("layer_x() - wrong number of arguments", result, argc, args); }
BUILTIN(F_LayerY) { SetField<&CLayer::y>("layer_y() - wrong number of arguments", result, argc, args); }
BUILTIN(F_LayerGetX) { GetField<&CLayer::x>("layer_get_x() - wrong number of arguments", result, argc, args); }
BUILTIN(F_LayerGetY) { GetField<&CLayer::y>("layer_get_y() - wrong number of arguments", result, argc, args); }
BUILTIN(F_LayerHspeed) { SetField<&CLayer::hspeed>("layer_hspeed() - wrong number of arguments", result, argc, args); }
BUILTIN(F_LayerVspeed) { SetField<&CLayer::vspeed>("layer_vspeed() - wrong number of arguments", result, argc, args); }
BUILTIN(F_LayerGetHspeed)
{
    GetField<&CLayer::hspeed>("layer_get_hspeed() - wrong number of arguments", result, argc, args);
}
BUILTIN(F_LayerGetVspeed)
{
    GetField<&CLayer::vspeed>("layer_get_vspeed() - wrong number of arguments", result, argc, args);
}

// Stores the begin script as the raw argument value. The end script's built-in works the same way
// on its own slot.
BUILTIN(F_LayerScriptBegin)
{
    CLayer* layer = LayerOf(result, Real(-1.0), argc, 2, args, "layer_script_begin() - wrong number of arguments");
    if (!layer) return;
    Layer_SetBeginScript(layer, &args[1]);
    // Runs after the script is stored, because the test looks at the layer's new state.
    // Layer_GetScriptInstance is called for its effect alone, and only when no script instance is
    // found.
    if (Layer_HasBeginScript(layer) && !Layer_FindScriptInstance()) Layer_GetScriptInstance();
}

BUILTIN(F_LayerScriptEnd)
{
    CLayer* layer = LayerOf(result, Real(-1.0), argc, 2, args, "layer_script_end() - wrong number of arguments");
    if (!layer) return;
    Layer_SetEndScript(layer, &args[1]);
    if (Layer_HasEndScript(layer) && !Layer_FindScriptInstance()) Layer_GetScriptInstance();
}

BUILTIN(F_LayerShader)
{
    if (CLayer* layer = LayerOf(result, Real(-1.0), argc, 2, args, "layer_shader() - wrong number of arguments"))
        layer->shader = Arg_GetInt32(args, 1);
}

BUILTIN(F_LayerGetScriptBegin)
{
    const char* countError = "layer_get_script_begin() - wrong number of arguments";
    // The result holds only the plain number -1 here, so it can be constructed over without being
    // released first.
    if (CLayer* layer = LayerOf(result, Real(-1.0), argc, 1, args, countError))
        RValue_CopyConstruct(result, &layer->beginScript);
}

BUILTIN(F_LayerGetScriptEnd)
{
    const char* countError = "layer_get_script_end() - wrong number of arguments";
    if (CLayer* layer = LayerOf(result, Real(-1.0), argc, 1, args, countError))
        RValue_CopyConstruct(result, &layer->endScript);
}

BUILTIN(F_LayerGetShader)
{
    if (CLayer* layer = LayerOf(result, Real(-1.0), argc, 1, args, "layer_get_shader() - wrong number of arguments"))
        *result = Real(layer->shader);
}

// Changes the room that later layer calls search. Without an argument it does nothing, and the
// result value is not touched.
BUILTIN(F_LayerSetTargetRoom)
{
    if (argc > 0) Layer_SetTargetRoomIndex(Arg_GetInt32(args, 0));
}

BUILTIN(F_LayerGetTargetRoom)
{
    RValue_Free(result);
    *result = Real(Layer_GetTargetRoomIndex());
}

// Stores -1 in place of a room index, undoing layer_set_target_room.
BUILTIN(F_LayerResetTargetRoom) { Layer_SetTargetRoomIndex(-1); }

// Answers the ids in the order of the room's list, leaving out managed layers. Without a target
// room the answer is the number -1 instead of an array.
BUILTIN(F_LayerGetAll)
{
    RValue_Free(result);
    *result = Real(-1.0);
    if (argc != 0) {
        VM_Error("layer_get_all() - doesn't take any arguments");
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    std::vector<int32_t> ids;
    for (CLayer* l = room->layers; l; l = l->next)
        if (!l->managed) ids.push_back(l->id);
    AnswerIds(result, ids);
}

BUILTIN(F_LayerGetAllElements)
{
    CLayer* layer = LayerOf(result, Real(-1.0), argc, 1, args, "layer_get_all_elements() - takes one argument",
                            "layer_get_all_elements() - can't find specified layer\n");
    if (!layer) return;
    std::vector<int32_t> ids;
    // Elements of all kinds are included; scripts can sort them out with layer_get_element_type.
    for (LayerElement* e = layer->first; e; e = e->next) ids.push_back(e->id);
    AnswerIds(result, ids);
}

BUILTIN(F_LayerGetName)
{
    // A layer without a name answers an empty string, while a layer that is not found answers the
    // number -1.
    if (CLayer* layer = LayerOf(result, Real(-1.0), argc, 1, args, "layer_get_name() - takes a layer name or ID"))
        RValue_SetString(result, layer->name ? layer->name : "");
}

// Moves a layer to another depth and takes the instances on it along.
BUILTIN(F_LayerDepth)
{
    CLayer* layer = LayerOf(result, Real(-1.0), argc, 2, args, "layer_depth() - wrong number of parameters",
                            "layer_depth() - can't find specified layer\n");
    if (!layer) return;
    const int32_t depth = Arg_GetInt32(args, 1);
    // An unchanged depth returns early, so the instances are neither rewritten nor queued.
    if (layer->depth == depth) return;
    Layer_SetDepth(Layer_GetTargetRoom(), layer, depth, false);
    for (LayerElement* e = layer->first; e; e = e->next) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        // Elements still waiting for their instance are skipped, as there is no depth to write
        // yet.
        CInstance* instance = static_cast<LayerInstanceElement*>(e)->instance;
        if (!instance) continue;
        instance->depth = float(depth);
        // The instance's depth is already changed here; the queue only notes that it still has to
        // be dealt with. Adding uniquely keeps an instance from being queued twice when its layer
        // moves several times.
        PointerList_AddUnique(&g_PendingDepthChanges, instance);
    }
}

// An element can exist without a layer, so that case gets its own warning and leaves -1.
BUILTIN(F_LayerGetElementLayer)
{
    CRoom* room = nullptr;
    LayerElement* element = ElementOf(result, argc, 1, args, "layer_get_element_layer",
                                      "layer_get_element_layer() - takes a single parameter", &room);
    if (!element) return;
    if (!element->layer) {
        Warn("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    *result = Real(element->layer->id);
}

BUILTIN(F_LayerGetElementType)
{
    CRoom* room = nullptr;
    if (LayerElement* element = ElementOf(result, argc, 1, args, "layer_get_element_type",
                                             "layer_get_element_type() - takes a single parameter", &room))
        *result = Real(element->kind);
}

// Moves an element of any kind to another layer of the target room. The result stays -1 on success
// as well.
BUILTIN(F_LayerElementMove)
{
    CRoom* room = nullptr;
    LayerElement* element = ElementOf(result, argc, 2, args, "layer_element_move",
                                      "layer_element_move() - takes two parameters", &room);
    if (!element) return;
    // Ids only: a name raises the argument's type error.
    CLayer* target = Layer_FindById(room, Arg_GetInt32(args, 1));
    if (!target) {
        Warn("layer_element_move() - can't find target layer\n");
        return;
    }
    // Without this test the element would be unlinked and linked again, which could change its
    // place in the list.
    if (element->layer == target) return;
    // A depth-managed layer left empty stays.
    if (element->layer) Layer_UnlinkElement(element->layer, element);
    // Stays null for other kinds and for an instance element whose instance is not there; then
    // only the element itself moves.
    CInstance* instance = nullptr;
    if (element->kind == LAYER_ELEMENT_INSTANCE) instance = static_cast<LayerInstanceElement*>(element)->instance;
    if (instance) {
        // The layer id and the flag are what layer_has_instance reads for a single instance, so
        // they must follow the element.
        instance->layer = target->id;
        instance->instanceFlags |= INSTANCE_ON_LAYER;
    }
    // The element carries its own next and prev links and can be in only one list, so linking must
    // come after the unlinking above. The reordering in turn needs the element to be in its new
    // list.
    Layer_LinkElement(room, target, element, false);
    if (instance) Layer_ReorderInstanceElement(room, instance);
}

// Sets two globals rather than a field of a layer, so no layer argument is taken. The result value
// is not written.
BUILTIN(F_LayerForceDrawDepth)
{
    if (argc != 2) {
        VM_Error("layer_force_draw_depth() - takes two parameters");
        return;
    }
    g_LayerForceDepth = Arg_GetBool(args, 0);
    // Limits the depth to -16000 through 16000: 20000 is stored as 16000. The value is stored even
    // when forcing is being switched off.
    g_LayerForcedDepth = std::clamp(float(Arg_GetFloat(args, 1)), -16000.0f, 16000.0f);
}

BUILTIN(F_LayerIsDrawDepthForced)
{
    RValue_Free(result);
    *result = Real(g_LayerForceDepth ? 1.0 : 0.0);
}

BUILTIN(F_LayerGetForcedDepth)
{
    RValue_Free(result);
    *result = Real(g_LayerForcedDepth);
}

// Deactivation walks from the head, activation from the tail, where deactivated instances sit;
// each stops at the first instance already as wanted. The lists change after the phase.
void SetActivation(CLayer* layer, bool deactivate)
{
    for (LayerElement* e = deactivate ? layer->first : layer->last; e; e = deactivate ? e->next : e->prev) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        CInstance* instance = static_cast<LayerInstanceElement*>(e)->instance;
        if (!instance) continue;
        // The flag is turned into a bool and compared with the wanted state: when deactivating, a
        // set flag ends the walk, and when activating, a clear one does.
        if (((instance->instanceFlags & INSTANCE_DEACTIVATED) != 0) == deactivate) break;
        // The flag changes at once, while the instance is queued for the list changes that follow
        // later.
        instance->SetDeactivated(deactivate);
        PointerList_AddUnique(&g_PendingActivations, instance);
    }
}

BUILTIN(F_InstanceDeactivateLayer)
{
    if (CLayer* layer =
            LayerOf(result, Real(0.0), argc, 1, args, "instance_deactivate_layer() - wrong number of arguments"))
        SetActivation(layer, true);
}

BUILTIN(F_InstanceActivateLayer)
{
    if (CLayer* layer =
            LayerOf(result, Real(0.0), argc, 1, args, "instance_activate_layer() - wrong number of arguments"))
        SetActivation(layer, false);
}

// Answers the id stored in the element, so it also works for an element whose instance is not
// there. An unknown element or one of another kind leaves -4.
BUILTIN(F_LayerInstanceGetInstance)
{
    if (!Layer_BuiltinStart(result, Real(-4.0), argc, 1, "layer_instance_get_instance() - wrong number of arguments"))
        return;
    LayerElement* element =
        Layer_FindElementOfKind(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), LAYER_ELEMENT_INSTANCE);
    if (element) *result = Real(static_cast<LayerInstanceElement*>(element)->instanceId);
}

}  // namespace

BUILTIN(F_LayerSetFx)
{
    CLayer* layer = LayerOf(result, Real(-1.0), argc, 2, args, "layer_set_fx() - wrong number of arguments");
    if (!layer) return;
    // Checked before anything is stored, so a wrong value leaves the layer's current effect and
    // the room's list as they were.
    if (!RValue_IsEffectInstance(&args[1])) {
        VM_Error("layer_set_fx() - second parameter should be an FX object");
        return;
    }
    Layer_SetEffect(layer, &args[1]);
    // The room keeps its own list of layers with effects, which has to change together with the
    // layer; layer_clear_fx takes the id out again.
    Room_AddEffectLayer(Layer_GetTargetRoom(), layer->id);
}

BUILTIN(F_LayerGetFx)
{
    CLayer* layer = LayerOf(result, Real(-1.0), argc, 1, args, "layer_get_fx() - wrong number of arguments");
    // A layer without an effect leaves -1, so the script never receives the empty value stored in
    // the field.
    if (layer && RValue_IsEffectInstance(&layer->effect)) RValue_CopyConstruct(result, &layer->effect);
}

BUILTIN(F_LayerClearFx)
{
    CLayer* layer = LayerOf(result, Real(-1.0), argc, 1, args, "layer_clear_fx() - wrong number of arguments");
    if (!layer) return;
    const RValue none = RValue_Undefined();
    // Clearing is done by storing undefined through the same setter, which layer_get_fx then no
    // longer accepts as an effect.
    Layer_SetEffect(layer, &none);
    Room_RemoveEffectLayer(Layer_GetTargetRoom(), layer->id);
}

// Switches only the flag; the effect stays on the layer and can be enabled again without being set
// anew.
BUILTIN(F_LayerEnableFx)
{
    if (CLayer* layer = LayerOf(result, Real(-1.0), argc, 2, args, "layer_enable_fx() - wrong number of arguments"))
        layer->effectEnabled = Arg_GetBool(args, 1) ? 1 : 0;
}

// The default is 1, so a layer that is not found is reported as enabled.
BUILTIN(F_LayerFxIsEnabled)
{
    if (CLayer* layer = LayerOf(result, Real(1.0), argc, 1, args, "layer_fx_is_enabled() - wrong number of arguments"))
        *result = Real(layer->effectEnabled ? 1.0 : 0.0);
}

// These rows carry the NewFormat condition, which the other tables in this file do not, and
// InitLayerFunctions does not add them.
static const BuiltinFunctionRow kLayerFxRows[] = {
    {"layer_set_fx", 2, F_LayerSetFx, BuiltinWhen::NewFormat},
    {"layer_get_fx", 1, F_LayerGetFx, BuiltinWhen::NewFormat},
    {"layer_clear_fx", 1, F_LayerClearFx, BuiltinWhen::NewFormat},
    {"layer_enable_fx", 2, F_LayerEnableFx, BuiltinWhen::NewFormat},
    {"layer_fx_is_enabled", 1, F_LayerFxIsEnabled, BuiltinWhen::NewFormat},
};

void Layer_AddFxRows() { Function_AddTable(kLayerFxRows); }

static const BuiltinFunctionRow kLayerRows[] = {
    {"layer_get_id", 1, F_LayerGetId},
    {"layer_get_id_at_depth", 1, F_LayerGetIdAtDepth},
    {"layer_get_depth", 1, F_LayerGetDepth},
    {"layer_create", 2, F_LayerCreate},
    {"layer_destroy", 1, F_LayerDestroy},
    {"layer_destroy_instances", 1, F_LayerDestroyInstances},
    {"layer_add_instance", 2, F_LayerAddInstance},
    {"layer_has_instance", 2, F_LayerHasInstance},
    {"layer_set_visible", 2, F_LayerSetVisible},
    {"layer_get_visible", 1, F_LayerGetVisible},
    {"layer_exists", 1, F_LayerExists},
    {"layer_x", 2, F_LayerX},
    {"layer_y", 2, F_LayerY},
    {"layer_get_x", 1, F_LayerGetX},
    {"layer_get_y", 1, F_LayerGetY},
    {"layer_hspeed", 2, F_LayerHspeed},
    {"layer_vspeed", 2, F_LayerVspeed},
    {"layer_get_hspeed", 1, F_LayerGetHspeed},
    {"layer_get_vspeed", 1, F_LayerGetVspeed},
    {"layer_script_begin", 2, F_LayerScriptBegin},
    {"layer_script_end", 2, F_LayerScriptEnd},
    {"layer_shader", 2, F_LayerShader},
    {"layer_get_script_begin", 1, F_LayerGetScriptBegin},
    {"layer_get_script_end", 1, F_LayerGetScriptEnd},
    {"layer_get_shader", 1, F_LayerGetShader},
    {"layer_set_target_room", 1, F_LayerSetTargetRoom},
    {"layer_get_target_room", 0, F_LayerGetTargetRoom},
    {"layer_reset_target_room", 0, F_LayerResetTargetRoom},
    {"layer_get_all", 0, F_LayerGetAll},
    {"layer_get_all_elements", 1, F_LayerGetAllElements},
    {"layer_get_name", 1, F_LayerGetName},
    {"layer_depth", 2, F_LayerDepth},
    {"layer_get_element_layer", 1, F_LayerGetElementLayer},
    {"layer_get_element_type", 1, F_LayerGetElementType},
    {"layer_element_move", 2, F_LayerElementMove},
    {"layer_force_draw_depth", 2, F_LayerForceDrawDepth},
    {"layer_is_draw_depth_forced", 0, F_LayerIsDrawDepthForced},
    {"layer_get_forced_depth", 0, F_LayerGetForcedDepth},
};

// Kept apart from kLayerRows because the background and sprite rows are registered between the
// two.
static const BuiltinFunctionRow kLayerActivationRows[] = {
    {"instance_activate_layer", 1, F_InstanceActivateLayer},
    {"instance_deactivate_layer", 1, F_InstanceDeactivateLayer},
};

// A table for a single row, since its place is between the tile and the sequence rows.
static const BuiltinFunctionRow kLayerInstanceRows[] = {
    {"layer_instance_get_instance", 1, F_LayerInstanceGetInstance},
};

// The runs of background, sprite, tilemap, tileset, tile and sequence elements come from the
// files that own their routines.
void InitLayerFunctions()
{
    // The order of these calls is the order of the rows, so a new row belongs in the table that
    // holds its neighbours. The tilemap rows come in two parts because the tileset rows stand
    // between them.
    Function_AddTable(kLayerRows);
    LayerBackground_AddRows();
    LayerSprite_AddRows();
    Function_AddTable(kLayerActivationRows);
    LayerTilemap_AddRows();
    Tileset_AddRows();
    LayerTilemap_AddRowsAfterTilesets();
    LayerTile_AddRows();
    Function_AddTable(kLayerInstanceRows);
    LayerSequence_AddRows();
}
