/*
 * Turns JSON text into an owned json-c tree, or into null plus a reason fit for a log line. The
 * text passes a check of syntax and depth before json-c builds anything, and the object variant
 * adds a type test on top.
 */
#include "game/scripts/util/json_file.h"

#include <json-c/json.h>

#include "game/ksl/Formats.h"

namespace gamefiles {

void JsonPut::operator()(json_object* tree) const { json_object_put(tree); }

JsonTree ParseJson(std::string_view text, std::string* reason)
{
    // Without a zero byte, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::string body(text);
    switch (JsonSyntax_Check(body.c_str(), body.size())) {
    case JsonSyntax::Valid: break;
    case JsonSyntax::Invalid: *reason = body.find_first_not_of(" \t\r\n") == std::string::npos ? "it is empty" : "it is not JSON"; return nullptr;
    case JsonSyntax::TooDeep: *reason = "it nests deeper than " + std::to_string(kJsonDepthLimit) + " levels"; return nullptr;
    }
    json_object* tree = nullptr;
    if (!JSON_Parse(body.c_str(), &tree)) {
        *reason = "it is not JSON";
        return nullptr;
    }
    // json-c represents the JSON value null as a null pointer, so a successful parse can still
    // leave no tree.
    if (!tree) *reason = "it holds null";
    return JsonTree(tree);
}

JsonTree ParseJsonObject(std::string_view text, std::string* reason)
{
    JsonTree tree = ParseJson(text, reason);
    if (tree && !json_object_is_type(tree.get(), json_type_object)) {
        *reason = "it is no JSON object";
        tree.reset();
    }
    return tree;
}

// The result is borrowed: it lives as long as the tree and must not be put. A key holding null
// looks the same as a missing key.
json_object* Member(json_object* object, const char* name)
{
    json_object* value = nullptr;
    if (!json_object_is_type(object, json_type_object) || !json_object_object_get_ex(object, name, &value)) return nullptr;
    return value;
}

std::string Shown(json_object* value)
{
    std::string text = value ? json_object_to_json_string_ext(value, JSON_C_TO_STRING_PLAIN) : "null";
    constexpr size_t kShown = 40;
    if (text.size() > kShown) text.replace(kShown, std::string::npos, "...");
    return text;
}

}  // namespace gamefiles
