#pragma once
// JSON files the player can edit or replace (bindings, track lists, sound packs), read in plain
// C++ so that the fuzz target reads exactly what the game reads: the one value of the text with
// blanks and a byte-order mark around it, strict and nested within the engine's limit, or the
// reason there is none.
#include <memory>
#include <string>
#include <string_view>

struct json_object;

namespace gamefiles {

struct JsonPut {
    void operator()(json_object* tree) const;
};
using JsonTree = std::unique_ptr<json_object, JsonPut>;

// Text that is no JSON value gives null and the reason; the text "null" gives null too, with
// the reason that it holds nothing. Read up to the first zero byte, as the game's texts are.
JsonTree ParseJson(std::string_view text, std::string* reason);
// The same for files that hold one object: any other value gives null and the reason.
JsonTree ParseJsonObject(std::string_view text, std::string* reason);

// The object member under name, or null.
json_object* Member(json_object* object, const char* name);
// A value as the log shows it: a short JSON text.
std::string Shown(json_object* value);

}  // namespace gamefiles
