/*
 * Converts between runner values, DS maps and lists, and JSON text, with json-c trees as the
 * middle form. Encoding sends JSON_FromValue down through containers and structs, sharing
 * t_treeLevel and the visit set to stop at cycles and excess depth, and Write turns the tree into
 * text. Decoding tries a direct reader where it can and otherwise uses ParseTree, whose tree
 * becomes DS containers through FillMap and ToStored, or arrays and structs through JSON_ToValue.
 * Whoever gets a tree releases it with json_object_put.
 */
#include "runner/Support/Json_Codec.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ValueText.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Json_Reader.h"
#include "runner/Support/Json_Syntax.h"
#include "runner/Support/Json_Walk.h"
#include "runner/Support/Json_Writer.h"
#include "runner/Variable/Variable_Names.h"

namespace {

// Objects and arrays open around the value the tree path is building on this thread.
thread_local int t_treeLevel = 0;

json_object* FromList(CDS_List* list)
{
    // The check comes before JsonVisit, or the list would find itself. A null pointer is JSON null
    // to json-c, so a list that contains itself ends as null at the inner place.
    if (VisitSet_Contains(list)) return nullptr;
    JsonNest nest(t_treeLevel);
    if (!nest.ok()) return nullptr;
    JsonVisit visit(list);
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->count; ++i) json_object_array_add(array, JSON_FromValue(&list->items[i]));
    return array;
}

json_object* FromArray(RefDynamicArrayOfRValue* a)
{
    // A missing array becomes an empty JSON array, not null.
    if (!a) return json_object_new_array();
    if (VisitSet_Contains(a)) return nullptr;
    JsonNest nest(t_treeLevel);
    if (!nest.ok()) return nullptr;
    JsonVisit visit(a);
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < a->length; ++i) json_object_array_add(array, JSON_FromValue(&a->items[i]));
    return array;
}

void AddStructMember(json_object* object, int32_t id, const RValue* cell)
{
    // Unset cells, methods and ids without a name are left out altogether instead of appearing as
    // null.
    if (RValue_GetKind(cell) == KIND_UNSET || Json_IsMethod(cell)) return;
    const char* name = Variable_GetName(id);
    if (!name) return;
    json_object_object_add(object, name, JSON_FromValue(cell));
}

json_object* FromStruct(QBObjectBase* s)
{
    if (VisitSet_Contains(s)) return nullptr;
    JsonNest nest(t_treeLevel);
    if (!nest.ok()) return nullptr;
    JsonVisit visit(s);
    json_object* object = json_object_new_object();
    // A slot's index is itself the variable id, while members carry theirs as the key. A name met
    // in both ends with the member's value, since json_object_object_add replaces an existing
    // entry.
    if (s->slots)
        for (uint32_t i = 0; i < s->slotCount; ++i) AddStructMember(object, static_cast<int32_t>(i), &s->slots[i]);
    if (s->members)
        for (auto& element : *s->members) AddStructMember(object, element.key, element.value);
    return object;
}

void AppendString(std::string& out, const char* s, size_t n)
{
    out += '"';
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that UTF-8 bytes of 128 and above do not compare as less than 32 and get
        // escaped.
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '/': out += "\\/"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 32) {
                char esc[8];
                snprintf(esc, sizeof esc, "\\u00%02x", c);
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void AppendNumber(std::string& out, double x)
{
    // JSON has no number for these, so they become strings. They must be caught before snprintf,
    // whose nan or inf would not be valid JSON.
    if (std::isnan(x)) {
        out += "\"nan\"";
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "\"infinity\"" : "\"-infinity\"";
        return;
    }
    char text[64];
    snprintf(text, sizeof text, "%.32g", x);
    out += text;
    // A whole number gets a fraction, which keeps it apart from json_type_int: 5 gives 5.0, while
    // 0.5 stays as it is.
    if (!strchr(text, '.')) out += ".0";
}

void Write(std::string& out, json_object* o)
{
    switch (json_object_get_type(o)) {
    case json_type_null:
        out += "null";
        break;
    case json_type_boolean:
        out += json_object_get_boolean(o) ? "true" : "false";
        break;
    case json_type_int: {
        char text[32];
        snprintf(text, sizeof text, "%" PRId64, json_object_get_int64(o));
        out += text;
        break;
    }
    case json_type_double:
        AppendNumber(out, json_object_get_double(o));
        break;
    case json_type_string:
        // The stored length is used instead of strlen, so a zero byte inside the string is escaped
        // and does not end it.
        AppendString(out, json_object_get_string(o), static_cast<size_t>(json_object_get_string_len(o)));
        break;
    case json_type_array: {
        size_t n = json_object_array_length(o);
        if (n == 0) {
            out += "[ ]";
            break;
        }
        out += "[";
        for (size_t i = 0; i < n; ++i) {
            out += i ? ", " : " ";
            Write(out, json_object_array_get_idx(o, i));
        }
        out += " ]";
        break;
    }
    case json_type_object: {
        bool first = true;
        out += "{";
        json_object_iterator it = json_object_iter_begin(o), end = json_object_iter_end(o);
        for (; !json_object_iter_equal(&it, &end); json_object_iter_next(&it)) {
            out += first ? " " : ", ";
            first = false;
            const char* name = json_object_iter_peek_name(&it);
            AppendString(out, name, strlen(name));
            out += ": ";
            Write(out, json_object_iter_peek_value(&it));
        }
        out += " }";
        break;
    }
    }
}

// The stored value of a JSON member or element; null gives nullValue.
void ToStored(json_object* o, RValue* out, const RValue& nullValue)
{
    // out is assigned without being freed, so it must hold nothing that needs releasing. Integers
    // become reals, and so do booleans, as 1 or 0.
    switch (json_object_get_type(o)) {
    case json_type_null:
        *out = nullValue;
        break;
    case json_type_boolean:
        *out = RValue_Real(json_object_get_boolean(o) ? 1 : 0);
        break;
    case json_type_int:
        *out = RValue_Real(static_cast<double>(json_object_get_int64(o)));
        break;
    case json_type_double:
        *out = RValue_Real(json_object_get_double(o));
        break;
    case json_type_string: {
        int64_t n;
        if (JSON_ReadInt64Text(json_object_get_string(o), static_cast<size_t>(json_object_get_string_len(o)), &n))
            *out = RValue_Int64(n);
        else
            RValue_InitString(out, json_object_get_string(o));
        break;
    }
    case json_type_object:
        *out = RValue_Real(JSON_ToDsMap(o));
        // The value is a real holding the new map's index. The mark makes JSON_FromValue follow it
        // as a map instead of writing the index as a number.
        out->kind |= DS_MARK_MAP;
        break;
    case json_type_array:
        *out = RValue_Real(JSON_ToDsList(o));
        out->kind |= DS_MARK_LIST;
        break;
    }
}

// Adds to the map without clearing it first. A JSON null is stored as a null pointer here, while
// JSON_ToDsList stores undefined.
void FillMap(CDS_Map* map, json_object* object)
{
    json_object_iterator it = json_object_iter_begin(object), end = json_object_iter_end(object);
    for (; !json_object_iter_equal(&it, &end); json_object_iter_next(&it)) {
        RValue key, value;
        RValue_InitString(&key, json_object_iter_peek_name(&it));
        ToStored(json_object_iter_peek_value(&it), &value, RValue_Ptr(nullptr));
        map->Add(&key, &value);
        RValue_Free(&key);
        RValue_Free(&value);
    }
}

// The tree of a text that is strictly one JSON value; the answer says why there is none. The
// text is checked first, so the tokener never meets its lenient forms or a depth it refuses.
JsonSyntax ParseTree(const char* text, json_object** tree, int limit = kJsonDepthLimit)
{
    *tree = nullptr;
    size_t length = strlen(text);
    // The tokener takes its length as an int, and the terminator adds one more below.
    if (length >= INT32_MAX) return JsonSyntax::Invalid;
    JsonSyntax syntax = JsonSyntax_Check(text, length, limit);
    if (syntax != JsonSyntax::Valid) return syntax;
    json_tokener* tok = json_tokener_new_ex(kJsonDepthLimit + 1);
    if (!tok) return JsonSyntax::Invalid;
    json_tokener_set_flags(tok, JSON_TOKENER_STRICT);
    // The terminator ends a number standing alone.
    *tree = json_tokener_parse_ex(tok, text, static_cast<int>(length + 1));
    if (json_tokener_get_error(tok) != json_tokener_success) {
        json_object_put(*tree);
        *tree = nullptr;
        syntax = JsonSyntax::Invalid;
    }
    json_tokener_free(tok);
    // Valid can come with a null tree, since json-c gives a null pointer for the text null. The
    // answer, not the tree, tells success.
    return syntax;
}

// Takes over the caller's reference to value, which then lives and dies with the new object.
json_object* WrapDefault(json_object* value)
{
    json_object* object = json_object_new_object();
    json_object_object_add(object, "default", value);
    return object;
}

// Text that is no JSON value of its own is read as if it stood between two quotes, escapes
// and all. A bare quote could end that string and add members of the text's choosing, so such
// text, like a broken escape, is no string: the caller answers that it cannot be decoded.
json_object* StringBodyTree(const char* text)
{
    std::string quoted = std::string("\"") + text + "\"";
    if (quoted.size() >= INT32_MAX) return nullptr;
    json_tokener* tok = json_tokener_new();
    if (!tok) return nullptr;
    json_object* value = json_tokener_parse_ex(tok, quoted.c_str(), static_cast<int>(quoted.size()));
    // For a"b the quoted form has 5 characters but the string ends after 3, so the parse end
    // differs from the size and the text is refused.
    bool whole = json_tokener_get_error(tok) == json_tokener_success &&
                 json_tokener_get_parse_end(tok) == quoted.size() && json_object_get_type(value) == json_type_string;
    json_tokener_free(tok);
    if (!whole) {
        json_object_put(value);
        return nullptr;
    }
    return WrapDefault(value);
}

}  // namespace

void Json_RaiseTooDeep() { VM_Error("%s", kJsonTooDeepMessage); }

std::string Json_KeyName(const RValue* key)
{
    uint32_t k = RValue_GetKind(key);
    if (k == KIND_STRING) return RValue_GetStringOrEmpty(key);
    char text[64];
    if (k == KIND_NUMBER || k == KIND_BOOL || k == KIND_INT32 || k == KIND_INT64) {
        double x = RValue_ToReal(key);
        // A 64-bit key prints from v64, because a double cannot hold every such integer. Otherwise
        // whole values below 1e18 print without a fraction, so 3 gives 3 and 2.5 gives 2.50.
        if (k == KIND_INT64) snprintf(text, sizeof text, "%" PRId64, key->v64);
        else if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e18) snprintf(text, sizeof text, "%.0f", x);
        else snprintf(text, sizeof text, "%.2f", x);
        return text;
    }
    char* buffer = nullptr;
    int capacity = 0;
    RValue copy = *key;
    RValue_AppendText(&buffer, &capacity, &copy);
    std::string out = buffer ? buffer : "";
    MEM_FREE(buffer);
    return out;
}

std::string JSON_Int64Text(int64_t value)
{
    // 255 gives @i64@ff$i64$. Negative values print as their unsigned bits, so -1 gives sixteen f
    // digits and JSON_ReadInt64Text turns them back into -1.
    char text[48];
    snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(value));
    return text;
}

bool JSON_ReadInt64Text(const char* text, size_t length, int64_t* out)
{
    // The two markers take 10 characters, so a longer text has something between them. If that is
    // not hexadecimal, the value is 0 and the answer is still true.
    if (!text || length <= 10 || strncmp(text, "@i64@", 5) != 0 || strncmp(text + length - 5, "$i64$", 5) != 0)
        return false;
    unsigned long long v = 0;
    if (sscanf(text, "@i64@%llx", &v) != 1) v = 0;
    *out = static_cast<int64_t>(v);
    return true;
}

json_object* JSON_FromValue(const RValue* value)
{
    // The marks are tested before the kind because the value is a number underneath, and its index
    // would be written instead of the contents. An index with no container gives null.
    if (value->kind & DS_MARK_MAP) {
        CDS_Map* map = g_DsMaps.Get(Double_ToInt32(value->val));
        return map ? JSON_FromDsMap(map) : nullptr;
    }
    if (value->kind & DS_MARK_LIST) {
        CDS_List* list = g_DsLists.Get(Double_ToInt32(value->val));
        return list ? FromList(list) : nullptr;
    }
    switch (RValue_GetKind(value)) {
    case KIND_NUMBER:
        return json_object_new_double(value->val);
    case KIND_STRING: {
        const char* text = RValue_StringText(value);
        return json_object_new_string(text ? text : "");
    }
    case KIND_ARRAY:
        return FromArray(value->pArray);
    case KIND_PTR: {
        if (!value->ptr) return nullptr;
        char text[32];
        snprintf(text, sizeof text, "%p", value->ptr);
        return json_object_new_string(text);
    }
    case KIND_OBJECT:
        return value->pObj ? FromStruct(value->pObj) : nullptr;
    case KIND_INT32:
        return json_object_new_int(value->v32);
    case KIND_INT64: {
        int64_t n = value->v64;
        // Small values are JSON integers. 4294967296 is exact as a double and is written as
        // 4294967296.0, while 9007199254740993 would be rounded and becomes the string
        // @i64@20000000000001$i64$.
        if (n >= -2147483647 && n <= 2147483646) return json_object_new_int(static_cast<int32_t>(n));
        double d = static_cast<double>(n);
        // The range is tested before the cast back: the largest int64 rounds up to 2 to the power
        // 63 as a double, and casting that to int64_t is undefined.
        if (d > -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == n)
            return json_object_new_double(d);
        return json_object_new_string(JSON_Int64Text(n).c_str());
    }
    case KIND_BOOL:
        return json_object_new_boolean(value->val != 0);
    default:
        return nullptr;
    }
}

json_object* JSON_FromDsMap(CDS_Map* map)
{
    // A nested map comes back here through JSON_FromValue while the outer call holds this lock, so
    // DsMutex has to let the same thread in again.
    ScopedLock lock(DsMutex());
    if (VisitSet_Contains(map)) return nullptr;
    JsonNest nest(t_treeLevel);
    if (!nest.ok()) return nullptr;
    JsonVisit visit(map);
    json_object* object = json_object_new_object();
    // Keys become names, so the number 1 and the string 1 meet in one member, and the later node's
    // value stays.
    for (CDS_MapNode* n = map->FirstNode(); n; n = map->NextNode(n))
        json_object_object_add(object, Json_KeyName(&n->entry.key).c_str(), JSON_FromValue(&n->entry.value));
    return object;
}

std::string JSON_WriteText(json_object* tree)
{
    std::string out;
    Write(out, tree);
    return out;
}

void JSON_EncodeMapText(int32_t mapIndex, RValue* holder)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = g_DsMaps.Get(mapIndex);
    if (!map) {
        RValue_SetString(holder, "{ }");
        return;
    }
    JsonWriter_Map(map, holder);
}

bool JSON_Parse(const char* text, json_object** tree) { return ParseTree(text, tree) == JsonSyntax::Valid; }

int32_t JSON_ParseIntoMap(const char* text, int32_t mapIndex)
{
    int32_t index;
    // The direct reader makes a new map, so it is tried just when no target is given. When it
    // declines, the tree path decides.
    if (text && mapIndex < 0 && JsonReader_ToDsMap(text, strlen(text), &index)) return index;
    json_object* tree = nullptr;
    if (text) JSON_Parse(text, &tree);
    if (!tree || json_object_get_type(tree) != json_type_object) {
        json_object_put(tree);
        return -1;
    }
    ScopedLock lock(DsMutex());
    int32_t result = -1;
    if (mapIndex < 0) {
        result = JSON_ToDsMap(tree);
    } else if (CDS_Map* map = g_DsMaps.Get(mapIndex)) {
        // Filling an existing map leaves the result at -1; an index comes back just for a map made
        // here.
        FillMap(map, tree);
    }
    json_object_put(tree);
    return result;
}

int32_t JSON_ToDsMap(json_object* object)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = new CDS_Map();
    // The map is stored before it is filled, so it takes its index before the maps nested in it,
    // which ToStored makes by calling back here.
    int32_t index = DsMap_Store(map);
    FillMap(map, object);
    return index;
}

int32_t JSON_ToDsList(json_object* array)
{
    ScopedLock lock(DsMutex());
    CDS_List* list = new CDS_List();
    int32_t index = g_DsLists.Add(list);
    size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        RValue value;
        ToStored(json_object_array_get_idx(array, i), &value, RValue_Undefined());
        list->Add(&value);
        RValue_Free(&value);
    }
    return index;
}

void JSON_ToValue(json_object* tree, RValue* out)
{
    // Unlike ToStored, this releases what out holds, so out must be a valid value on entry, as the
    // cells passed in the recursion have to be.
    RValue_Free(out);
    switch (json_object_get_type(tree)) {
    case json_type_array: {
        int32_t n = static_cast<int32_t>(json_object_array_length(tree));
        *out = RValue_Undefined();
        out->pArray = Array_Create();
        out->kind = KIND_ARRAY;
        RefDynamicArrayOfRValue* a = out->pArray;
        Array_Grow(a, n);
        for (int32_t i = n - 1; i >= 0; --i) {
            JSON_ToValue(json_object_array_get_idx(tree, static_cast<size_t>(i)), &a->items[i]);
            Json_Barrier(a, &a->items[i]);
        }
        break;
    }
    case json_type_object: {
        QBObjectBase* object = VM_NewStruct(out);
        Object_InitPlain(out);
        object->className = "___struct___";
        json_object_iterator it = json_object_iter_begin(tree), end = json_object_iter_end(tree);
        for (; !json_object_iter_equal(&it, &end); json_object_iter_next(&it)) {
            // The member exists before its value is built, so the new value is held by the
            // struct as soon as it is made. The cell is the one the name's id gives, built-in
            // variable names included.
            RValue* cell = object->GetOrAddMemberByName(json_object_iter_peek_name(&it));
            JSON_ToValue(json_object_iter_peek_value(&it), cell);
            // Set after the value is built, because building it can assign the whole cell.
            cell->flags = MEMBER_PLAIN;
            Json_Barrier(object, cell);
        }
        break;
    }
    default:
        // Arrays and objects have their own cases above, so ToStored gets scalars here and makes
        // no DS container.
        ToStored(tree, out, RValue_Ptr(nullptr));
        break;
    }
}

int32_t JSON_DecodeText(const char* text, bool* tooDeep)
{
    *tooDeep = false;
    if (!text || !*text) return -1;
    if (strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    // The trimmed ends serve to look at the outer characters; text itself goes on untrimmed. The
    // first loop tests for the terminator because strchr would find it too.
    const char* first = text;
    while (*first && strchr(" \t\r\n", *first)) ++first;
    const char* last = text + strlen(text);
    while (last > first && strchr(" \t\r\n", last[-1])) --last;
    char a = last > first ? *first : 0, z = last > first ? last[-1] : 0;
    int32_t index;
    if (a == '{' && z == '}' && JsonReader_ToDsMap(text, strlen(text), &index)) return index;
    if (a == '[' && z == ']' && JsonReader_ToDsDefaultList(text, strlen(text), &index)) return index;
    json_object* tree = nullptr;
    if ((a == '{' && z == '}') || (a == '[' && z == ']')) {
        // The whole text is the one value, so that text around an array cannot add members. The
        // map wrapping an array is a level of its own, so what is built encodes again.
        if (ParseTree(text, &tree, a == '[' ? kJsonDepthLimit - 1 : kJsonDepthLimit) == JsonSyntax::TooDeep) {
            *tooDeep = true;
            return -1;
        }
        if (a == '[' && tree) tree = WrapDefault(tree);
    }
    // Without a tree the text is tried as a string: hello, 12 or {a} gives a map with that text as
    // its default entry. Text that is too deep has already returned.
    if (!tree || json_object_get_type(tree) != json_type_object) {
        json_object_put(tree);
        if (!(tree = StringBodyTree(text))) return -1;
    }
    index = JSON_ToDsMap(tree);
    json_object_put(tree);
    return index;
}

JsonSyntax JSON_ParseValue(const char* text, RValue* out)
{
    RValue_Free(out);
    // JSON_ToValue frees out again below, so a reader that declines has to leave it in a state
    // that can be freed.
    if (JsonReader_ToValue(text, strlen(text), out)) return JsonSyntax::Valid;
    json_object* tree = nullptr;
    JsonSyntax syntax = ParseTree(text, &tree);
    if (syntax != JsonSyntax::Valid) return syntax;
    // A null tree is handled as well: the text null gives a null pointer value.
    JSON_ToValue(tree, out);
    json_object_put(tree);
    return syntax;
}

void JSON_StringifyValue(const RValue* value, RValue* out) { JsonWriter_Value(value, out); }
