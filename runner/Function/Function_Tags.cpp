/*
 * Lets scripts find assets by tag and read, test, add, remove or clear the tags of one asset. Each
 * built-in first puts a default answer in the result, an empty array or 0, then checks the
 * argument count, reads its arguments and passes them to the tag manager. A tags argument that
 * cannot be read is logged and leaves that default standing. Tag texts travel as a list of plain
 * pointers that is used up before the built-in returns.
 */
#include "runner/Function/Function_Tags.h"

#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Asset_Lookup.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"
#include "runner/Tags/TagManager.h"

namespace {

// The tag argument: a text, or the texts of an array (other elements skipped). False, logged,
// for anything else.
bool ReadTags(RValue* args, int position, const char* name, std::vector<const char*>* out)
{
    RValue* value = &args[position];
    const int kind = RValue_GetKind(value);
    if (kind == KIND_STRING) {
        // No text is copied here: the list holds the pointer given back for the argument, so it
        // must not be kept beyond the call.
        out->push_back(RValue_GetStringOrEmpty(value));
        return true;
    }
    if (kind == KIND_ARRAY) {
        RefDynamicArrayOfRValue* array = value->pArray;
        if (!array || !array->items) {
            // The position counts from 0 and the message from 1, so argument 1 is logged as
            // parameter 2.
            g_ReleaseLog->Output("%s: array parameter %d invalid\n", name, position + 1);
            return false;
        }
        // ["a", 5, "b"] gives two tags. An array without any text gives an empty list and still
        // counts as read, so the operation then runs with no tags.
        for (int32_t i = 0; i < array->length; ++i)
            if (RValue_GetKind(&array->items[i]) == KIND_STRING)
                out->push_back(RValue_GetStringOrEmpty(&array->items[i]));
        return true;
    }
    g_ReleaseLog->Output("%s: parameter %d should be string or array of strings\n", name, position + 1);
    return false;
}

// Both bounds are included: least 2 and most 3 let a call leave out the asset kind or give it.
void CheckCount(const char* name, int argc, int least, int most)
{
    if (argc < least || argc > most) VM_Error("%s() - wrong number of arguments", name);
}

// The asset of argument 0: a name finds its kind itself; an index needs the kind argument,
// the last one (kindAt). Index -1 for an unknown name.
void ReadAsset(const char* name, int argc, RValue* args, int kindAt, int32_t* index, int32_t* kind)
{
    const bool byName = RValue_GetKind(&args[0]) == KIND_STRING;
    // With kindAt 2, a call of two arguments holds only args[0] and args[1], so there is no kind
    // to read.
    if (!byName && argc <= kindAt) VM_Error("%s() - asset type argument is required", name);
    *kind = ASSET_UNKNOWN;
    // The lookup by name fills in the kind, so a kind argument given along with a name is not
    // read.
    if (byName) {
        *index = Asset_FindByName(RValue_GetStringOrEmpty(&args[0]), kind);
        return;
    }
    *index = Arg_GetInt32(args, 0);
    *kind = Arg_GetInt32(args, kindAt);
}

// Makes a new empty array the result and hands it back, so that the caller fills it in place and
// can return early at any point with a valid answer.
RefDynamicArrayOfRValue* AnswerArray(RValue* result)
{
    RefDynamicArrayOfRValue* array = Array_Create();
    array->owner = g_CurrentArrayOwner;
    // What the result held is released before the slot is overwritten; after the assignment it
    // could no longer be reached.
    RValue_Free(result);
    *result = RValue_Undefined();
    result->pArray = array;
    result->kind = KIND_ARRAY;
    return array;
}

void FillNumbers(RefDynamicArrayOfRValue* array, const std::vector<int32_t>& numbers)
{
    // The slots exist only once the array has grown, so a failed growth leaves it without the
    // numbers rather than writing past its end.
    if (numbers.empty() || !Array_Grow(array, int32_t(numbers.size()))) return;
    for (size_t i = 0; i < numbers.size(); ++i) array->items[i] = RValue_Real(numbers[i]);
}

// The text counterpart of FillNumbers, under the same rule: nothing is written unless the array
// could grow to hold every text.
void FillTexts(RefDynamicArrayOfRValue* array, const std::vector<const char*>& texts)
{
    if (texts.empty() || !Array_Grow(array, int32_t(texts.size()))) return;
    for (size_t i = 0; i < texts.size(); ++i) RValue_SetString(&array->items[i], texts[i]);
}

using TagOperation = bool (*)(int32_t index, int32_t kind, const char** tags, int32_t n);

// asset, tags, [kind]: the operation's answer as 1 or 0. logName is what the tag reader logs.
void ChangeOrTest(const char* name, const char* logName, TagOperation operation, RValue* result, int argc,
                  RValue* args)
{
    // This 0 is the answer when the tags cannot be read.
    RValue_SetReal(result, 0);
    CheckCount(name, argc, 2, 3);
    int32_t index = -1, kind = ASSET_UNKNOWN;
    ReadAsset(name, argc, args, 2, &index, &kind);
    std::vector<const char*> tags;
    if (!ReadTags(args, 1, logName, &tags)) return;
    // With an empty list the pointer may be null, so an operation has to go by the count.
    RValue_SetReal(result, operation(index, kind, tags.data(), int32_t(tags.size())) ? 1 : 0);
}

// Tags_AssetHasTags takes one argument more than a TagOperation has; this wrapper fixes it to true
// and HasAny fixes it to false, so both fit ChangeOrTest.
bool HasAll(int32_t index, int32_t kind, const char** tags, int32_t n)
{
    return Tags_AssetHasTags(index, kind, tags, n, true);
}
bool HasAny(int32_t index, int32_t kind, const char** tags, int32_t n)
{
    return Tags_AssetHasTags(index, kind, tags, n, false);
}

}  // namespace

BUILTIN(F_TagGetAssetIds)
{
    RefDynamicArrayOfRValue* array = AnswerArray(result);
    CheckCount("tag_get_asset_ids", argc, 2, 2);
    std::vector<const char*> tags;
    if (!ReadTags(args, 0, "tag_get_asset_ids", &tags)) return;
    const int32_t kind = Arg_GetInt32(args, 1);
    FillNumbers(array, Tags_GetAssetIds(tags.data(), int32_t(tags.size()), kind));
}

BUILTIN(F_TagGetAssets)
{
    RefDynamicArrayOfRValue* array = AnswerArray(result);
    CheckCount("tag_get_assets", argc, 1, 1);
    std::vector<const char*> tags;
    if (!ReadTags(args, 0, "tag_get_assets", &tags)) return;
    FillTexts(array, Tags_GetAssetNames(tags.data(), int32_t(tags.size())));
}

BUILTIN(F_AssetGetTags)
{
    RefDynamicArrayOfRValue* array = AnswerArray(result);
    CheckCount("asset_get_tags", argc, 1, 2);
    int32_t index = -1, kind = ASSET_UNKNOWN;
    ReadAsset("asset_get_tags", argc, args, 1, &index, &kind);
    // An unknown name has index -1 and is not looked up, which leaves the empty array as the
    // answer.
    const TagList* list = index >= 0 ? Tags_FindAsset(index, kind) : nullptr;
    if (list) FillTexts(array, std::vector<const char*>(list->tags, list->tags + list->count));
}

BUILTIN(F_AssetAddTags)
{
    ChangeOrTest("asset_add_tags", "asset_add_tags", Tags_AddToAsset, result, argc, args);
}

BUILTIN(F_AssetRemoveTags)
{
    ChangeOrTest("asset_remove_tags", "asset_remove_tags", Tags_RemoveFromAsset, result, argc, args);
}

// Both tests log as "asset_has_tag"; only the first raises under that name too.
BUILTIN(F_AssetHasTags)
{
    ChangeOrTest("asset_has_tag", "asset_has_tag", HasAll, result, argc, args);
}

BUILTIN(F_AssetHasAnyTag)
{
    ChangeOrTest("asset_has_any_tag", "asset_has_tag", HasAny, result, argc, args);
}

BUILTIN(F_AssetClearTags)
{
    RValue_SetReal(result, 0);
    CheckCount("asset_clear_tags", argc, 1, 2);
    int32_t index = -1, kind = ASSET_UNKNOWN;
    ReadAsset("asset_clear_tags", argc, args, 1, &index, &kind);
    RValue_SetReal(result, Tags_ClearAsset(index, kind) ? 1 : 0);
}

// The number in each row is the least count its routine accepts: asset_add_tags has 2, although a
// third argument may give the kind.
static const BuiltinFunctionRow kTagRows[] = {
    {"tag_get_asset_ids", 2, F_TagGetAssetIds},
    {"tag_get_assets", 1, F_TagGetAssets},
    {"asset_get_tags", 1, F_AssetGetTags},
    {"asset_add_tags", 2, F_AssetAddTags},
    {"asset_remove_tags", 2, F_AssetRemoveTags},
    {"asset_has_tags", 2, F_AssetHasTags},
    {"asset_has_any_tag", 2, F_AssetHasAnyTag},
    {"asset_clear_tags", 1, F_AssetClearTags},
};

void Tags_AddRows() { Function_AddTable(kTagRows); }
