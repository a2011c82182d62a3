/*
 * Reads JSON descriptions of filters and effects into EffectInfo records and keeps them in one map
 * by name. EffectInfo_Get is the usual way in: it asks the map, then parses the game's
 * "<name>_info" global, then builds a default from the name, and stores what it made so that the
 * next call finds it. Parsing runs from EffectInfo_ParseText through ReadParam to ReadValues and
 * Append, which convert each value by the type read just before. Stored descriptions are shared
 * and const, so holders of a reference outlive a replaced or freed map.
 */
#include "runner/Shader/EffectInfo.h"

#include <json-c/json.h>

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "runner/Object/ObjectBase.h"
#include "runner/Platform/Console.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/Json_Codec.h"
#include "runner/Variable/Variable_Access.h"

namespace {

using InfoMap = std::unordered_map<std::string, std::shared_ptr<const EffectInfo>>;
// A plain pointer: the engine-globals row frees it at exit, after static destructors ran.
InfoMap* s_infos = nullptr;

// The result is borrowed from the object and must not be put by the caller. A missing key and a
// JSON null both give null.
json_object* Member(json_object* object, const char* name)
{
    json_object* out = nullptr;
    return json_object_object_get_ex(object, name, &out) ? out : nullptr;
}

// The type test matters because json-c would turn a number or an object into its JSON text; here
// these give an empty string.
std::string TextMember(json_object* object, const char* name)
{
    json_object* m = Member(object, name);
    const char* text = m && json_object_is_type(m, json_type_string) ? json_object_get_string(m) : nullptr;
    return text ? text : "";
}

// A missing member reads as 0. Without "arraysize" a parameter is thus no array, and without
// "elements" its value count is 0 and no values are read for it.
int32_t IntMember(json_object* object, const char* name)
{
    json_object* m = Member(object, name);
    return m ? json_object_get_int(m) : 0;
}

int32_t ParamType(const std::string& text)
{
    if (text == "float") return EFFECT_PARAM_FLOAT;
    if (text == "int") return EFFECT_PARAM_INT;
    if (text == "bool") return EFFECT_PARAM_BOOL;
    if (text == "sampler") return EFFECT_PARAM_SAMPLER;
    return EFFECT_PARAM_UNKNOWN;
}

// The cast through float gives the value a shader would see: 0.1 is kept as about 0.1000000015.
double Number(int32_t type, json_object* value)
{
    switch (type) {
    case EFFECT_PARAM_FLOAT: return double(float(json_object_get_double(value)));
    case EFFECT_PARAM_INT: return double(json_object_get_int(value));
    case EFFECT_PARAM_BOOL: return json_object_get_boolean(value) ? 1.0 : 0.0;
    default: return 0.0;
    }
}

// Fills just one of the two lists, names for samplers and numbers for the rest. A null value still
// adds an entry, so later values keep their positions.
void Append(int32_t type, json_object* value, EffectValues* out)
{
    if (type == EFFECT_PARAM_SAMPLER) {
        const char* text = value ? json_object_get_string(value) : nullptr;
        out->names.emplace_back(text && json_object_is_type(value, json_type_string) ? text : "");
    } else {
        out->numbers.push_back(value ? Number(type, value) : 0.0);
    }
}

// An array gives the first values of a zero-filled list of the value count; a single value
// stands only for a non-array parameter of one element.
void ReadValues(const EffectParam& p, json_object* value, EffectValues* out)
{
    if (!value) return;
    if (json_object_is_type(value, json_type_array)) {
        const size_t length = json_object_array_length(value);
        // With 3 elements and [1, 2] the list becomes 1, 2, 0; a fourth array entry would be
        // ignored. A plain 5 for the same parameter adds nothing.
        for (int64_t k = 0; k < p.ValueCount(); ++k)
            Append(p.type, size_t(k) < length ? json_object_array_get_idx(value, size_t(k)) : nullptr, out);
    } else if (p.elements == 1 && p.arraySize == 0) {
        Append(p.type, value, out);
    }
}

// Words are split at '|' and compared whole, with no trimming: "repeat|filter" sets both flags,
// and unknown words are passed over.
void ReadOptions(const std::string& options, EffectParam* p)
{
    std::string_view rest = options;
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        const std::string_view word = rest.substr(0, bar);
        if (word == "repeat") p->repeat = true;
        if (word == "filter") p->filter = true;
        // Needed to end the loop: npos + 1 wraps to 0, so the last word would otherwise never be
        // removed.
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
}

bool ReadParam(json_object* object, const std::string& effectName, EffectParam* p)
{
    p->name = TextMember(object, "name");
    p->displayName = TextMember(object, "displayname");
    p->type = ParamType(TextMember(object, "type"));
    p->elements = IntMember(object, "elements");
    p->arraySize = IntMember(object, "arraysize");
    // Must come before ReadValues, which appends one entry per counted value even when the JSON
    // array is shorter. 4 elements with array size 20000 make 80000 and are refused. The product
    // is formed in 64 bits, so two large 32-bit factors cannot overflow it.
    if (p->ValueCount() < 0 || p->ValueCount() > EFFECT_MAX_PARAM_VALUES) {
        g_ReleaseLog->Output("Malformed parameter in filter/effect %s\n", effectName.c_str());
        return false;
    }
    json_object* defaults = Member(object, "defaults");
    // "default" is read only when "defaults" is missing or null.
    if (!defaults) defaults = Member(object, "default");
    ReadValues(*p, defaults, &p->defaults);
    if (p->type == EFFECT_PARAM_FLOAT || p->type == EFFECT_PARAM_INT) {
        ReadValues(*p, Member(object, "min"), &p->minimum);
        ReadValues(*p, Member(object, "max"), &p->maximum);
    }
    if (p->type == EFFECT_PARAM_SAMPLER) ReadOptions(TextMember(object, "options"), p);
    return true;
}

// Derived from name and kind, so it has to run after both are set. A filter "_filter_tint" runs
// the shader "_filter_tint_shader"; an effect's name is its script's name as it stands.
void SetProgramName(EffectInfo* info)
{
    if (info->kind == EFFECT_KIND_FILTER) info->programName = info->name + "_shader";
    else if (info->kind == EFFECT_KIND_EFFECT) info->programName = info->name;
    else info->programName.clear();
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

std::shared_ptr<EffectInfo> DefaultInfo(const char* name)
{
    auto info = std::make_shared<EffectInfo>();
    info->name = info->displayName = name;
    // "effect_rain" and "_effect_rain" become effects; a name with neither prefix counts as a
    // filter. No parameters are declared either way.
    info->kind = StartsWith(name, "effect_") || StartsWith(name, "_effect_") ? EFFECT_KIND_EFFECT : EFFECT_KIND_FILTER;
    SetProgramName(info.get());
    return info;
}

// The text of the game's "<name>_info" global when it holds a string.
const char* InfoString(const char* name)
{
    if (!g_GlobalObject) return nullptr;
    const int32_t id = Variable_FindSlotForName((std::string(name) + "_info").c_str());
    const RValue* cell = id < 0 ? nullptr : g_GlobalObject->FindOwnCell(id);
    return cell && RValue_GetKind(cell) == KIND_STRING ? RValue_StringText(cell) : nullptr;
}

}  // namespace

const EffectParam* EffectInfo::FindParam(const char* paramName) const
{
    for (const EffectParam& p : params)
        if (paramName && p.name == paramName) return &p;
    return nullptr;
}

bool EffectInfo_ParseText(EffectInfo* info, const char* text)
{
    json_object* tree = nullptr;
    if (!JSON_Parse(text ? text : "", &tree)) return false;
    // Releases the tree on each return below. Members read from it are borrowed, which is why
    // their texts are copied into strings.
    struct Put {
        json_object* tree;
        ~Put() { json_object_put(tree); }
    } put{tree};
    if (!tree || !json_object_is_type(tree, json_type_object)) return true;
    // A name set by the caller survives when the text has none, whereas the display name is
    // overwritten, with an empty string if need be.
    if (json_object* name = Member(tree, "name"); name && json_object_is_type(name, json_type_string))
        info->name = json_object_get_string(name);
    info->displayName = TextMember(tree, "displayname");
    const std::string type = TextMember(tree, "type");
    info->kind = type == "filter" ? EFFECT_KIND_FILTER : type == "effect" ? EFFECT_KIND_EFFECT : EFFECT_KIND_UNKNOWN;
    SetProgramName(info);
    json_object* params = Member(tree, "parameters");
    if (!params || !json_object_is_type(params, json_type_array)) return true;
    const size_t count = json_object_array_length(params);
    for (size_t k = 0; k < count; ++k) {
        json_object* object = json_object_array_get_idx(params, k);
        // A bad entry is logged and left out, and the remaining parameters are still read.
        if (!object || !json_object_is_type(object, json_type_object)) {
            g_ReleaseLog->Output("Malformed parameter in filter/effect %s\n", info->name.c_str());
            continue;
        }
        // A fresh record for each entry, since ReadValues appends to the lists it is given.
        EffectParam p;
        if (ReadParam(object, info->name, &p)) info->params.push_back(std::move(p));
    }
    return true;
}

void EffectInfo_Parse(EffectInfo* info, const char* text)
{
    if (!EffectInfo_ParseText(info, text)) VM_ErrorMessage("JSON parse error");
}

void EffectInfo_MakeMap()
{
    delete s_infos;
    s_infos = new InfoMap();
}

void EffectInfo_FreeMap()
{
    delete s_infos;
    // The null lets EffectInfo_Find answer with nothing afterwards and EffectInfo_Store make a new
    // map.
    s_infos = nullptr;
}

void EffectInfo_Store(const char* name, std::shared_ptr<EffectInfo> info)
{
    if (!s_infos) EffectInfo_MakeMap();
    (*s_infos)[name ? name : ""] = std::move(info);
}

EffectInfoRef EffectInfo_Find(const char* name)
{
    if (!s_infos || !name) return nullptr;
    const auto found = s_infos->find(name);
    return found == s_infos->end() ? nullptr : found->second;
}

EffectInfoRef EffectInfo_Get(const char* name)
{
    if (!name) return nullptr;
    if (EffectInfoRef found = EffectInfo_Find(name)) return found;
    std::shared_ptr<EffectInfo> info;
    if (const char* text = InfoString(name)) {
        g_ReleaseLog->Output("Info string found for filter/effect \"%s\":\n%s\n", name, text);
        info = std::make_shared<EffectInfo>();
        info->name = name;
        EffectInfo_Parse(info.get(), text);
    } else {
        info = DefaultInfo(name);
    }
    // Stored under the name asked for, even if the text gave the description another one;
    // otherwise the next lookup would miss and parse again.
    EffectInfo_Store(name, info);
    return info;
}
