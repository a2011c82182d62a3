/*
 * Turns the JSON text of one device's bindings into a list of codes per verb, without touching
 * live bindings. ReadBindingFile parses the text and looks up each known verb by name, and
 * ReadCodes accepts or refuses that verb's list as a whole. One bad verb costs only its own
 * bindings; text that yields no tree, or names no known verb, makes the whole result unusable.
 */
#include "game/scripts/input/binding_file.h"

#include <json-c/json.h>

#include <cmath>

#include "game/scripts/util/json_file.h"

namespace input {

namespace {

// The verb's codes, or nothing with the reason.
std::optional<std::vector<int>> ReadCodes(json_object* list, bool gamepad, std::string* reason)
{
    if (!json_object_is_type(list, json_type_array)) {
        *reason = gamepad ? "its buttons are no list" : "its keys are no list";
        return std::nullopt;
    }
    const size_t count = json_object_array_length(list);
    if (count > kMostSlots) {
        *reason = std::to_string(count) + " bindings, more than " + std::to_string(kMostSlots);
        return std::nullopt;
    }
    const int first = gamepad ? kFirstButton : kFirstKey, last = gamepad ? kLastButton : kLastKey;
    std::vector<int> codes;
    for (size_t i = 0; i < count; ++i) {
        json_object* item = json_object_array_get_idx(list, i);
        const bool number = json_object_is_type(item, json_type_int) || json_object_is_type(item, json_type_double);
        const double code = number ? json_object_get_double(item) : 0;
        // A whole-valued double passes, so 65.0 reads as 65 while 65.5 is refused. The range test
        // must precede the cast below, which is undefined for doubles outside int.
        if (!number || code != std::floor(code) || code < first || code > last) {
            *reason = (gamepad ? "button " : "key code ") + gamefiles::Shown(item) + " is not a code from " +
                      std::to_string(first) + " to " + std::to_string(last);
            return std::nullopt;
        }
        codes.push_back(static_cast<int>(code));
    }
    return codes;
}

}  // namespace

BindingFile ReadBindingFile(std::string_view text, bool gamepad)
{
    BindingFile file;
    const gamefiles::JsonTree tree = gamefiles::ParseJsonObject(text, &file.unusable);
    if (!tree) return file;
    bool any = false;
    for (int verb = 0; verb < kVerbCount; ++verb) {
        json_object* member = gamefiles::Member(tree.get(), kVerbNames[verb]);
        if (!member) {
            ++file.defaulted;
            continue;
        }
        // Set before the codes are checked: a damaged member still counts as naming a verb.
        any = true;
        std::string reason;
        file.verbs[size_t(verb)] = ReadCodes(member, gamepad, &reason);
        // An empty list is still a value, so that verb stays without codes instead of counting as
        // defaulted.
        if (file.verbs[size_t(verb)]) continue;
        ++file.defaulted;
        if (file.damage.empty()) file.damage = std::string("verb \"") + kVerbNames[verb] + "\": " + reason;
    }
    if (!any) {
        file.unusable = "it binds no verb";
        // The loop counted every verb as missing; the count describes only usable files.
        file.defaulted = 0;
    }
    return file;
}

}  // namespace input
