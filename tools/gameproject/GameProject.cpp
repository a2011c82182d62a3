/*
 * Joins JSON pieces into one project tree in memory, changing the project object in place.
 * AddFragment sends array-valued "sprites" and "fonts" through AddIndexed, which rebuilds that
 * list slot by slot, and takes other members over by reference. GeneratedPart only builds a tree
 * of its own, which is then joined by AddFragment like a fragment read from a file. Reference
 * counts carry the ownership: adding a value to an object or array hands over one reference, so a
 * value that keeps another holder is first given a second one. Relative paths are resolved while
 * the folder of the file that named them is still known.
 */
#include "tools/gameproject/GameProject.h"

#include <cstring>
#include <map>

#include "tools/datawriter/EventTypes.h"
#include "tools/datawriter/ObjectEvents.h"

namespace gameproject {
namespace {

// Compares only as many characters as the prefix has, so a text shorter than the prefix fails at
// its terminator.
bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Builds {"compiled": name}. The caller owns the answer and passes it on by adding it to a record.
json_object* Compiled(const char* name)
{
    json_object* code = json_object_new_object();
    json_object_object_add(code, "compiled", json_object_new_string(name));
    return code;
}

// A type that the table does not hold is written as its decimal number, so the event is kept
// rather than dropped.
std::string EventTypeName(int32_t type)
{
    for (const datawriter::EventTypeName& e : datawriter::kEventTypes)
        if (e.type == type) return e.name;
    return std::to_string(type);
}

// Always answers false, so that a caller can store the message and leave in one return statement.
// The error pointer is written without a test and must not be null.
bool Fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

// A relative file path made absolute against baseDir; anything else kept.
json_object* Absolute(json_object* v, const std::string& baseDir)
{
    // JSON null arrives as a null pointer. The type test comes first, so file[0] is read for
    // strings only.
    const char* file = json_object_get_string(v);
    // Both ways out give the caller a reference of its own: a kept value is counted once more, a
    // rewritten one is new.
    if (!json_object_is_type(v, json_type_string) || file[0] == '/') return json_object_get(v);
    return json_object_new_string((baseDir + "/" + file).c_str());
}

// Adding under a key that exists releases the old value. This also works when Absolute keeps the
// value, since that took its extra reference before the release.
void AbsoluteMember(json_object* entry, const char* key, const std::string& baseDir)
{
    if (json_object* value = nullptr; json_object_object_get_ex(entry, key, &value))
        json_object_object_add(entry, key, Absolute(value, baseDir));
}

// "image" and each of "images" made absolute.
void AbsoluteImages(json_object* entry, const std::string& baseDir)
{
    const auto absolute = [&](json_object* v) { return Absolute(v, baseDir); };
    // An absent "image" is left absent, and an "images" member that is no array is left as it
    // stands.
    AbsoluteMember(entry, "image", baseDir);
    if (json_object* images = nullptr; json_object_object_get_ex(entry, "images", &images) &&
                                         json_object_is_type(images, json_type_array)) {
        // The list is rebuilt and put in place of the old one; kept elements live on through the
        // reference Absolute took.
        json_object* list = json_object_new_array();
        for (size_t i = 0; i < json_object_array_length(images); ++i)
            json_object_array_add(list, absolute(json_object_array_get_idx(images, i)));
        json_object_object_add(entry, "images", list);
    }
}

// The entries of an indexed list placed at their slots in the project's list of that name.
bool AddIndexed(json_object* project, const char* key, json_object* entries, const std::string& baseDir, std::string* error)
{
    json_object* list = nullptr;
    if (!json_object_object_get_ex(project, key, &list)) {
        list = json_object_new_array();
        json_object_object_add(project, key, list);
    }
    // Maps slot to entry, with a reference held for each. The project's present entries take slots
    // 0 to n - 1, so an index in a later fragment must be at or above the present length. That
    // includes slots an earlier call filled with free sprites.
    std::map<size_t, json_object*> slots;
    for (size_t i = 0; i < json_object_array_length(list); ++i) slots[i] = json_object_get(json_object_array_get_idx(list, i));
    for (size_t i = 0; i < json_object_array_length(entries); ++i) {
        json_object* entry = json_object_array_get_idx(entries, i);
        json_object* index = nullptr;
        if (!json_object_is_type(entry, json_type_object)) return Fail(error, std::string(key) + ": an entry is no object");
        // An entry without "index" goes after the highest slot so far: with slots 0, 1 and 5 taken
        // it gets 6. The order of entries in the fragment therefore matters.
        size_t slot = slots.empty() ? 0 : slots.rbegin()->first + 1;
        if (json_object_object_get_ex(entry, "index", &index)) {
            if (!json_object_is_type(index, json_type_int) || json_object_get_int64(index) < 0)
                return Fail(error, std::string(key) + ": an index is no slot number");
            slot = size_t(json_object_get_int64(index));
        }
        if (slots.count(slot)) return Fail(error, std::string(key) + ": slot " + std::to_string(slot) + " is taken twice");
        json_object* copy = nullptr;
        // The fragment still belongs to the caller, so "index" is removed and the paths are
        // changed on a deep copy.
        json_object_deep_copy(entry, &copy, nullptr);
        json_object_object_del(copy, "index");
        AbsoluteImages(copy, baseDir);
        slots[slot] = copy;
    }
    json_object* placed = json_object_new_array();
    // The map is ordered, so its last key is the highest slot. Slots 0, 1 and 5 give a count of 6,
    // with 2, 3 and 4 to be filled.
    const size_t count = slots.empty() ? 0 : slots.rbegin()->first + 1;
    for (size_t slot = 0; slot < count; ++slot) {
        const auto found = slots.find(slot);
        if (found != slots.end()) {
            // The map's reference passes to the new array here.
            json_object_array_add(placed, found->second);
            continue;
        }
        if (std::strcmp(key, "sprites") != 0) {
            for (auto& [s, entry] : slots) json_object_put(entry);
            json_object_put(placed);
            return Fail(error, std::string(key) + ": slot " + std::to_string(slot) + " is empty");
        }
        // A free sprite slot: nothing names it, but the sprites after it keep their numbers.
        json_object* free = json_object_new_object();
        // The name carries the slot number, so slot 7 becomes "free_spr_7".
        json_object_object_add(free, "name", json_object_new_string(("free_spr_" + std::to_string(slot)).c_str()));
        json_object* generate = json_object_new_object();
        json_object_object_add(generate, "width", json_object_new_int(1));
        json_object_object_add(generate, "height", json_object_new_int(1));
        json_object_object_add(generate, "colour", json_object_new_string("#00000000"));
        json_object_object_add(free, "generate", generate);
        json_object_array_add(placed, free);
    }
    // Replaces and releases the old list. Its entries survive because the map took a reference to
    // each of them.
    json_object_object_add(project, key, placed);
    return true;
}

}  // namespace

json_object* GeneratedPart(const ksl::CompiledGame& game, const std::vector<std::string>& objects)
{
    json_object* part = json_object_new_object();
    json_object* code = json_object_new_array();
    json_object* scripts = json_object_new_array();
    json_object* globalInit = json_object_new_array();
    // Runs parallel to game.code, one name for each entry in the same order, because the events
    // found below refer to code by position. The pointers are borrowed from the entries.
    std::vector<const char*> names;
    for (const ksl::CodeDef* entry : game.code) {
        names.push_back(entry->name);
        json_object_array_add(code, json_object_new_string(entry->name));
        const bool global = StartsWith(entry->name, "ksl_GlobalScript_");
        if (global) json_object_array_add(globalInit, json_object_new_string(entry->name));
        // An entry with the global prefix ends up in "code", "global_init" and "scripts", one with
        // the plain script prefix in "code" and "scripts", and the rest in "code" alone.
        if (!global && !StartsWith(entry->name, "ksl_Script_")) continue;
        json_object* script = json_object_new_object();
        json_object_object_add(script, "name", json_object_new_string(entry->name));
        json_object_object_add(script, "code", Compiled(entry->name));
        if (entry->constructor) json_object_object_add(script, "constructor", json_object_new_boolean(true));
        json_object_array_add(scripts, script);
    }
    json_object* list = json_object_new_array();
    // The answer is read by object position, so events[o] belongs to objects[o], and each
    // codeIndex is a position in names.
    const std::vector<std::vector<datawriter::EventDesc>> events = datawriter::BindObjectEvents(objects, names);
    for (size_t o = 0; o < objects.size(); ++o) {
        json_object* object = json_object_new_object();
        json_object_object_add(object, "name", json_object_new_string(objects[o].c_str()));
        json_object* bound = json_object_new_array();
        for (const datawriter::EventDesc& e : events[o]) {
            json_object* event = json_object_new_object();
            json_object_object_add(event, "type", json_object_new_string(EventTypeName(e.type).c_str()));
            json_object_object_add(event, "number", json_object_new_int(e.number));
            json_object_object_add(event, "code", Compiled(names[size_t(e.codeIndex)]));
            json_object_array_add(bound, event);
        }
        json_object_object_add(object, "events", bound);
        json_object_array_add(list, object);
    }
    json_object_object_add(part, "code", code);
    json_object_object_add(part, "scripts", scripts);
    json_object_object_add(part, "global_init", globalInit);
    json_object_object_add(part, "objects", list);
    return part;
}

void AbsoluteShaderSources(json_object* project, const std::string& baseDir)
{
    json_object* shaders = nullptr;
    // A project without a "shaders" array has nothing to resolve and is left alone.
    if (!json_object_object_get_ex(project, "shaders", &shaders) || !json_object_is_type(shaders, json_type_array)) return;
    for (size_t i = 0; i < json_object_array_length(shaders); ++i) {
        json_object* entry = json_object_array_get_idx(shaders, i);
        if (!json_object_is_type(entry, json_type_object)) continue;
        // Keys an entry does not have are passed over, so it may give any subset of the four.
        for (const char* key : {"vertex", "pixel", "vertex_blob", "pixel_blob"}) AbsoluteMember(entry, key, baseDir);
    }
}

// Members are joined one after the other and nothing is undone on failure, so a project for which
// this answers false may be half joined and should be dropped.
bool AddFragment(json_object* project, json_object* fragment, const std::string& baseDir, std::string* error)
{
    if (!json_object_is_type(fragment, json_type_object)) return Fail(error, "a fragment must be a JSON object");
    json_object_object_foreach(fragment, key, value)
    {
        const bool indexed = std::strcmp(key, "sprites") == 0 || std::strcmp(key, "fonts") == 0;
        if (indexed && json_object_is_type(value, json_type_array)) {
            if (!AddIndexed(project, key, value, baseDir, error)) return false;
            continue;
        }
        // With a null result pointer the lookup only tests whether the key is there.
        if (json_object_object_get_ex(project, key, nullptr)) return Fail(error, std::string(key) + ": given twice");
        // The value is shared, not copied. The extra reference lets the caller release the
        // fragment afterwards.
        json_object_object_add(project, key, json_object_get(value));
    }
    return true;
}

}  // namespace gameproject
