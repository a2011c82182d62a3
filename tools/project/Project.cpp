/*
 * Builds the bytes of a data file from a JSON project, and names event types for the other tools.
 * BuildFromJson parses the text, runs a Builder used once and turns thrown errors into a message.
 * The Builder numbers objects and rooms by name first, then reads each section into descriptions
 * while collecting code entries that point back at the fields awaiting an index. AssignCode sorts,
 * numbers and assembles those entries, and only then are the chunks written. The pointers mean
 * that the description vectors must not be resized once code has been taken from them.
 */
#include "tools/project/Project.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "runner/Base/DataFormat.h"
#include "runner/Option/Option_Main.h"
#include "runner/Script/Script_Main.h"
#include "tools/assembler/Assembler.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/DebugFileWriter.h"
#include "tools/datawriter/EventTypes.h"
#include "tools/datawriter/RoomWriter.h"
#include "tools/project/AssetProject.h"
#include "tools/project/JsonFields.h"
#include "tools/project/ExtensionProject.h"
#include "tools/project/PathProject.h"
#include "tools/project/ShaderProject.h"
#include "tools/project/SoundProject.h"

namespace project {
namespace {

using namespace datawriter;

// Instance ids start here; ids given in the project may not lie below it.
constexpr int32_t kFirstInstanceId = 100000;

// A code entry before indices are given out.
struct CodeSource {
    // The sort key that decides the code index, so it must be unique among the entries. For a
    // compiled entry it is the routine's name.
    std::string name;
    std::string path;  // the JSON field, for messages
    // Set when a compiled routine supplies the code: there is no text to assemble, and the entry
    // is put out without bytecode.
    bool compiled = false;
    std::string text;
    uint16_t argumentWord = 0;
    // Null for an entry of the "code" list, which belongs to no single field.
    int32_t* index = nullptr;  // filled with the code index
    // Per source line that emits words: (bytecode offset, character position).
    std::vector<std::pair<int32_t, int32_t>> lines;
};

// Good for one Run: the members gather state as the sections are read and are not reset.
class Builder {
public:
    explicit Builder(std::string baseDir) : m_baseDir(std::move(baseDir)) {}
    void Run(json_object* root, std::vector<uint8_t>* file, std::vector<SideFile>* sideFiles,
             std::vector<uint8_t>* debugFile);

private:
    void Header(json_object* h, const std::string& path);
    void Objects(json_object* list, const std::string& path);
    void Scripts(json_object* list, const std::string& path);
    void Rooms(json_object* list, const std::string& path);
    void TimeLines(json_object* list, const std::string& path);
    void ListedCode(json_object* list, const std::string& path);
    void Code(json_object* v, const std::string& path, const std::string& name, int32_t* index,
              uint16_t argumentWord = 0);
    // An object or room named or given by index.
    int32_t Index(json_object* v, const std::string& path, const std::map<std::string, int32_t>& names,
                  size_t count, const char* what);
    void AssignCode(DataWriter& w, CodeChunksDesc* code);

    std::string m_baseDir;
    std::unique_ptr<AssetProject> m_assets;
    int32_t m_version = 17;
    GameHeaderDesc m_header;
    // Tells Rooms that the project chose the last instance id, so the computed one must not
    // replace it.
    bool m_hasLastInstanceId = false;
    // Borrowed from the JSON tree, which must outlive the Run. Kept until the rooms are read,
    // because entries given by number are checked against the room count.
    json_object* m_roomOrder = nullptr;
    std::vector<ObjectDesc> m_objects;
    std::vector<ScriptDesc> m_scripts;
    std::vector<RoomDesc> m_rooms;
    std::vector<TimeLineDesc> m_timeLines;
    std::map<std::string, int32_t> m_objectIndex;
    std::map<std::string, int32_t> m_roomIndex;
    // Codes point into the descriptions above; those vectors are sized before codes are taken.
    std::vector<CodeSource> m_codes;
    // The project's "code" list: compiled entries by name, which references share.
    std::set<std::string> m_listedCode;
    // Code name and the field that wants its index, for references to routines in the "code" list.
    // Several fields may wait for the same name.
    std::vector<std::pair<std::string, int32_t*>> m_sharedCode;
    // Scripts flagged as constructors, and the "global_init" list (GLOB), by code name.
    std::vector<size_t> m_constructors;
    // JSON path for messages, then code name. Names become indices only after the codes are
    // sorted.
    std::vector<std::pair<std::string, std::string>> m_globalInit;
    // By room and instance: the names the debug side file gives them ("" for none).
    std::vector<std::vector<std::string>> m_instanceNames;
};

// The order of the steps matters: names before references, the header before the assets, the
// "code" list before anything that may refer to it, all code before AssignCode, and AssignCode
// before any chunk that stores a code index.
void Builder::Run(json_object* root, std::vector<uint8_t>* file, std::vector<SideFile>* sideFiles,
                  std::vector<uint8_t>* debugFile)
{
    if (!json_object_is_type(root, json_type_object)) {
        Fail("", std::string("the project must be a JSON object, not ") + TypeName(root));
    }
    // Unknown members are refused, so a misspelt key is an error instead of a setting silently
    // ignored. A new section must be added to this test as well as read below.
    json_object_object_foreach(root, key, value)
    {
        (void)value;
        const std::string k = key;
        if (k != "bytecode_version" && k != "header" && k != "objects" && k != "scripts" && k != "rooms" && k != "timelines" &&
            k != "debug_file" && k != "code" && k != "global_init" && k != "options" &&
            !AssetProject::IsAssetKey(k) && !SoundProject::IsSoundKey(k) && !PathProject::IsPathKey(k) &&
            !ShaderProject::IsShaderKey(k) && !ExtensionProject::IsExtensionKey(k))
            Fail(k, "unknown field");
    }
    if (json_object* v = Member(root, "bytecode_version"))
        m_version = int32_t(Int(v, "bytecode_version", DataFormat::OLDEST_VERSION, DataFormat::NEWEST_VERSION));
    m_header.bytecodeVersion = uint8_t(m_version);

    // Names first: code and references may name any object or room.
    json_object* objects = Member(root, "objects");
    json_object* rooms = Member(root, "rooms");
    if (objects) {
        const size_t n = NeedArray(objects, "objects");
        for (size_t i = 0; i < n; ++i) {
            json_object* o = json_object_array_get_idx(objects, i);
            NeedObject(o, At("objects", i));
            // emplace leaves an existing name alone and says so in second, which is how duplicates
            // show. The value is the position in the list, and that is the object's index in the
            // file.
            if (!m_objectIndex.emplace(Name(o, At("objects", i)), int32_t(i)).second) {
                Fail(At("objects", i) + ".name", "is used twice");
            }
        }
    }
    // This pass also proves that the list is an array of objects, which Rooms relies on later; the
    // pass above does the same for Objects.
    if (rooms) {
        const size_t n = NeedArray(rooms, "rooms");
        for (size_t i = 0; i < n; ++i) {
            json_object* r = json_object_array_get_idx(rooms, i);
            NeedObject(r, At("rooms", i));
            if (!m_roomIndex.emplace(Name(r, At("rooms", i)), int32_t(i)).second) {
                Fail(At("rooms", i) + ".name", "is used twice");
            }
        }
    }
    if (json_object* h = Member(root, "header")) Header(h, "header");
    // Needs the header already read, since the major version selects the format the assets are
    // written for.
    m_assets = std::make_unique<AssetProject>(m_baseDir, m_header.major >= 2, m_version);
    m_assets->ReadNames(root);
    m_assets->Read(root, m_objectIndex, m_roomIndex);
    SoundProject sounds(m_baseDir);
    sounds.Read(root);
    PathProject paths;
    paths.Read(root);
    ExtensionProject extensions;
    extensions.Read(root);
    ShaderProject shaders(m_baseDir);
    shaders.Read(root);
    // Before every section that holds code: Code looks in this list to decide whether a compiled
    // routine is shared or gets an entry of its own.
    if (json_object* c = Member(root, "code")) ListedCode(c, "code");
    if (json_object* g = Member(root, "global_init")) {
        const size_t n = NeedArray(g, "global_init");
        for (size_t i = 0; i < n; ++i)
            m_globalInit.emplace_back(At("global_init", i), String(json_object_array_get_idx(g, i), At("global_init", i)));
    }
    // Comes before the rooms, whose instances check numeric object references against the size of
    // m_objects.
    if (objects) Objects(objects, "objects");
    if (json_object* s = Member(root, "scripts")) Scripts(s, "scripts");
    if (rooms) Rooms(rooms, "rooms");
    if (json_object* t = Member(root, "timelines")) TimeLines(t, "timelines");

    m_header.roomOrder.clear();
    if (m_roomOrder) {
        const size_t n = NeedArray(m_roomOrder, "header.room_order");
        for (size_t i = 0; i < n; ++i) {
            m_header.roomOrder.push_back(Index(json_object_array_get_idx(m_roomOrder, i), At("header.room_order", i),
                                               m_roomIndex, m_rooms.size(), "room"));
        }
    } else {
        // Without an explicit order the rooms run as listed: three rooms give 0, 1, 2.
        for (size_t i = 0; i < m_rooms.size(); ++i) m_header.roomOrder.push_back(int32_t(i));
    }

    DataWriter w;
    CodeChunksDesc code;
    // Fills in every waiting code index. The writer is passed along because the assembler takes
    // its string indices from it.
    AssignCode(w, &code);
    // Must follow AssignCode, because both the code order and the line records come from there.
    // Nothing is made when the caller passes no place for it.
    if (json_object* v = Member(root, "debug_file"); v && Bool(v, "debug_file") && debugFile) {
        // By code index: the assembly text is the source, its lines the line records.
        std::vector<DebugCodeDesc> sources(m_codes.size());
        for (size_t i = 0; i < m_codes.size(); ++i) {
            // Compiled entries keep an empty record, so a position in sources stays equal to the
            // code index.
            if (m_codes[i].compiled) continue;
            sources[i].source = m_codes[i].text;
            for (const auto& [offset, position] : m_codes[i].lines) sources[i].lines.push_back({offset, position});
        }
        std::vector<DebugInstanceDesc> names;
        for (size_t r = 0; r < m_instanceNames.size(); ++r)
            for (size_t k = 0; k < m_instanceNames[r].size(); ++k)
                if (!m_instanceNames[r][k].empty()) names.push_back({m_rooms[r].instances[k].id, m_instanceNames[r][k]});
        *debugFile = WriteDebugFile(sources, names);
    }
    WriteGen8(w, m_header);
    if (json_object* o = Member(root, "options")) {
        // The runner's switches as it has them without a block, and those the project turns on.
        NeedObject(o, "options");
        OnlyKeys(o, "options", {"audio"});
        OptionsDesc options;
        // Starts from the flags a default block has and only adds to them; "audio": false
        // therefore leaves them as they are.
        options.flags = OptionsBlock{}.flags;
        if (json_object* audio = Member(o, "audio"); audio && Bool(audio, "options.audio")) options.flags |= OPTION_AUDIO;
        WriteOptn(w, options);
    }
    extensions.Write(w);
    sounds.WriteTables(w);
    m_assets->WriteAssets(w);
    paths.Write(w);
    shaders.Write(w);
    if (!m_timeLines.empty()) WriteTmln(w, m_timeLines);
    WriteScpt(w, m_scripts);
    if (!m_globalInit.empty()) {
        std::map<std::string, int32_t> byName;
        // m_codes is in its final order by now, so a position here is the index the runner will
        // see. The list itself keeps the project's order, not the sorted one.
        for (size_t i = 0; i < m_codes.size(); ++i) byName.emplace(m_codes[i].name, int32_t(i));
        std::vector<int32_t> indices;
        for (const auto& [path, name] : m_globalInit) {
            const auto found = byName.find(name);
            if (found == byName.end()) Fail(path, "names no code entry ('" + name + "')");
            indices.push_back(found->second);
        }
        WriteCodeIndexList(w, "GLOB", indices);
    }
    WriteObjt(w, m_objects, m_version);
    WriteRoom(w, m_rooms, m_version);
    bool bytecode = false;
    for (const CodeSource& c : m_codes) bytecode = bytecode || !c.compiled;
    // When every entry is a compiled routine there is no bytecode to store, and the code chunks
    // are left out altogether. One assembled entry is enough to write them for all.
    if (bytecode) WriteCodeChunks(w, code, m_version);
    m_assets->WriteTextures(w);
    sounds.WriteData(w);
    *file = w.Finish();
    *sideFiles = sounds.SideFiles();
}

// Copies the fields into m_header with a range for each integer. Absent fields keep the
// description's defaults; the room order is only noted here and resolved in Run.
void Builder::Header(json_object* h, const std::string& path)
{
    NeedObject(h, path);
    OnlyKeys(h, path,
             {"debug_flag", "file_name", "config_name", "project_name", "display_name", "game_id", "major", "minor",
              "release", "build", "window_width", "window_height", "info_flags", "steam_app_id", "last_instance_id",
              "last_tile_id", "game_speed", "option_mask", "room_order"});
    GameHeaderDesc& g = m_header;
    Opt(h, path, "debug_flag", &g.debugFlag, 0, 255);
    OptString(h, path, "file_name", &g.fileName);
    OptString(h, path, "config_name", &g.configName);
    OptString(h, path, "project_name", &g.projectName);
    OptString(h, path, "display_name", &g.displayName);
    Opt(h, path, "game_id", &g.gameId, 0, UINT32_MAX);
    Opt(h, path, "major", &g.major, 0, UINT32_MAX);
    Opt(h, path, "minor", &g.minor, 0, UINT32_MAX);
    Opt(h, path, "release", &g.release, 0, UINT32_MAX);
    Opt(h, path, "build", &g.build, 0, UINT32_MAX);
    Opt(h, path, "window_width", &g.windowWidth, 1, INT32_MAX);
    Opt(h, path, "window_height", &g.windowHeight, 1, INT32_MAX);
    Opt(h, path, "info_flags", &g.infoFlags, 0, UINT32_MAX);
    Opt(h, path, "steam_app_id", &g.steamAppId, 0, UINT32_MAX);
    // Presence is tested separately because the value alone cannot tell a given id from the
    // default.
    if (Member(h, "last_instance_id")) {
        Opt(h, path, "last_instance_id", &g.lastInstanceId, 0, INT32_MAX);
        m_hasLastInstanceId = true;
    }
    Opt(h, path, "last_tile_id", &g.lastTileId, 0, INT32_MAX);
    Opt(h, path, "option_mask", &g.optionMask, INT64_MIN, INT64_MAX);
    OptFloat(h, path, "game_speed", &g.gameSpeed);
    m_roomOrder = Member(h, "room_order");
}

// Resolves a reference given as a name or as a number. Names go through the map; numbers must lie
// in 0 to count - 1, so a count of 3 accepts 0, 1 and 2. Anything else fails with the field's
// path.
int32_t Builder::Index(json_object* v, const std::string& path, const std::map<std::string, int32_t>& names,
                       size_t count, const char* what)
{
    if (json_object_is_type(v, json_type_string)) {
        const std::string name = String(v, path);
        auto found = names.find(name);
        if (found == names.end()) Fail(path, std::string("names no ") + what + " ('" + name + "')");
        return found->second;
    }
    if (!json_object_is_type(v, json_type_int)) {
        Fail(path, std::string("must be a ") + what + " name or index, not " + TypeName(v));
    }
    // With nothing to refer to, the range would be 0 to -1; this message is clearer than a range
    // error.
    if (count == 0) Fail(path, std::string("names no ") + what + " (there are none)");
    return int32_t(Int(v, path, 0, int64_t(count) - 1));
}

// Queues one code entry and remembers where its index must go. The code may be a string, an array
// of lines or a reference to a compiled routine. The field behind index must stay where it is
// until AssignCode has run.
void Builder::Code(json_object* v, const std::string& path, const std::string& name, int32_t* index,
                   uint16_t argumentWord)
{
    CodeSource c;
    c.name = name;
    c.path = path;
    c.index = index;
    c.argumentWord = argumentWord;
    if (json_object_is_type(v, json_type_string)) {
        c.text = String(v, path);
    } else if (json_object_is_type(v, json_type_array)) {
        const size_t n = json_object_array_length(v);
        // Every line gets its own newline, the last one too: the lines a and b become two complete
        // lines of text.
        for (size_t i = 0; i < n; ++i) c.text += String(json_object_array_get_idx(v, i), At(path, i)) + "\n";
    } else if (json_object_is_type(v, json_type_object)) {
        OnlyKeys(v, path, {"compiled"});
        json_object* routine = Member(v, "compiled");
        if (!routine) Fail(Join(path, "compiled"), "is missing");
        // The routine's own name replaces the one made up by the caller, so the entry sorts under
        // it.
        c.name = String(routine, Join(path, "compiled"));
        if (c.name.empty()) Fail(Join(path, "compiled"), "must name a compiled routine");
        c.compiled = true;
        // A listed routine already has its entry, and a second one of the same name would be
        // refused in AssignCode; so only the waiting field is recorded. An unlisted routine gets
        // its own entry here and can therefore be referred to once.
        if (m_listedCode.count(c.name)) {
            m_sharedCode.emplace_back(c.name, index);
            return;
        }
    } else {
        Fail(path, std::string("must be assembly text (a string or an array of lines) or {\"compiled\": name}, not ") +
                       TypeName(v));
    }
    m_codes.push_back(std::move(c));
}

namespace {
// Two numbers as an array ([x, y]).
void FloatPair(json_object* v, const std::string& p, float* a, float* b)
{
    // Exactly two elements are accepted, so a missing or extra number is an error, not a default.
    if (NeedArray(v, p) != 2) Fail(p, "must hold 2 numbers");
    *a = float(Real(json_object_array_get_idx(v, 0), At(p, 0)));
    *b = float(Real(json_object_array_get_idx(v, 1), At(p, 1)));
}

void OptFloatPair(json_object* o, const std::string& path, const char* key, float* a, float* b)
{
    if (json_object* v = Member(o, key)) FloatPair(v, Join(path, key), a, b);
}

// Changes only the physics fields the project gives; the others keep the defaults of the object
// description.
void ObjectPhysics(json_object* o, const std::string& p, ObjectDesc* d)
{
    NeedObject(o, p);
    OnlyKeys(o, p, {"enabled", "sensor", "shape", "density", "restitution", "group", "damping", "friction", "awake",
                    "kinematic", "points"});
    OptBool(o, p, "enabled", &d->physicsEnabled);
    OptBool(o, p, "sensor", &d->physicsSensor);
    if (json_object* shape = Member(o, "shape")) {
        static const char* const kShapes[] = {"circle", "box", "polygon"};
        const std::string s = String(shape, Join(p, "shape"));
        // -1 means no match yet. The stored number is the position in kShapes, so "box" becomes 1,
        // and reordering that array would change the files written.
        d->physicsShape = -1;
        for (int32_t k = 0; k < 3; ++k)
            if (s == kShapes[k]) d->physicsShape = k;
        if (d->physicsShape < 0) Fail(Join(p, "shape"), "must be \"circle\", \"box\" or \"polygon\"");
    }
    OptFloat(o, p, "density", &d->density);
    OptFloat(o, p, "restitution", &d->restitution);
    Opt(o, p, "group", &d->collisionGroup, INT16_MIN, INT16_MAX);
    OptFloatPair(o, p, "damping", &d->linearDamping, &d->angularDamping);
    OptFloat(o, p, "friction", &d->friction);
    OptBool(o, p, "awake", &d->physicsAwake);
    OptBool(o, p, "kinematic", &d->physicsKinematic);
    if (json_object* points = Member(o, "points")) {
        const std::string pp = Join(p, "points");
        const size_t n = NeedArray(points, pp);
        // Points in the project replace any the description started with.
        d->points.clear();
        for (size_t k = 0; k < n; ++k) {
            float x = 0.0f, y = 0.0f;
            FloatPair(json_object_array_get_idx(points, k), At(pp, k), &x, &y);
            // Points are stored flat as x, y, x, y, so two points make four floats.
            d->points.push_back(x);
            d->points.push_back(y);
        }
    }
}

void RoomPhysics(json_object* o, const std::string& p, RoomDesc* d)
{
    NeedObject(o, p);
    OnlyKeys(o, p, {"enabled", "gravity", "pixels_to_metres"});
    OptBool(o, p, "enabled", &d->physicsWorld);
    OptFloatPair(o, p, "gravity", &d->gravityX, &d->gravityY);
    OptFloat(o, p, "pixels_to_metres", &d->pixelsToMetres);
}
}  // namespace

// Assumes that Run has already checked the list and its elements, and that the names are in
// m_objectIndex; that is why an object can name a parent or collision partner that comes later in
// the list.
void Builder::Objects(json_object* list, const std::string& path)
{
    const size_t n = json_object_array_length(list);
    // Sized once for all objects, because Code keeps the addresses of fields inside these
    // elements.
    m_objects.resize(n);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        OnlyKeys(o, p, {"name", "sprite", "visible", "solid", "depth", "persistent", "parent", "mask", "physics", "events"});
        ObjectDesc& d = m_objects[i];
        d.name = Name(o, p);
        // A sprite by name, or by index (which may lie beyond the project's own sprites).
        for (const auto& [key, field] : {std::pair{"sprite", &d.sprite}, {"mask", &d.mask}}) {
            // Names are looked up among the project's sprites; a number or an absent member goes
            // to Opt, with -1 as the lowest value.
            json_object* v = Member(o, key);
            if (v && json_object_is_type(v, json_type_string))
                *field = m_assets->Sprite(v, Join(p, key));
            else
                Opt(o, p, key, field, -1, INT32_MAX);
        }
        OptBool(o, p, "visible", &d.visible);
        OptBool(o, p, "solid", &d.solid);
        Opt(o, p, "depth", &d.depth, INT32_MIN, INT32_MAX);
        OptBool(o, p, "persistent", &d.persistent);
        if (json_object* physics = Member(o, "physics")) ObjectPhysics(physics, Join(p, "physics"), &d);
        if (json_object* parent = Member(o, "parent")) {
            // -1 is accepted here because Index refuses negative numbers.
            if (json_object_is_type(parent, json_type_int) && json_object_get_int64(parent) == -1) {
                d.parent = -1;
            } else {
                d.parent = Index(parent, Join(p, "parent"), m_objectIndex, n, "object");
                if (d.parent == int32_t(i)) Fail(Join(p, "parent"), "is the object itself");
            }
        }
        json_object* events = Member(o, "events");
        if (!events) continue;
        const size_t m = NeedArray(events, Join(p, "events"));
        // Sized before the loop: &ev.codeIndex is handed to Code below, and growing the vector
        // later would leave that pointer dangling.
        d.events.resize(m);
        // An event is identified by type and number together. The code name is built from the same
        // pair, so a repeat would also give two entries with one name.
        std::set<std::pair<int32_t, int32_t>> seen;
        for (size_t k = 0; k < m; ++k) {
            json_object* e = json_object_array_get_idx(events, k);
            const std::string ep = At(Join(p, "events"), k);
            NeedObject(e, ep);
            OnlyKeys(e, ep, {"type", "number", "code"});
            EventDesc& ev = d.events[k];
            json_object* type = Member(e, "type");
            if (!type) Fail(Join(ep, "type"), "is missing");
            if (json_object_is_type(type, json_type_string)) {
                const std::string t = String(type, Join(ep, "type"));
                ev.type = datawriter::EventTypeByName(t);
                if (ev.type < 0) Fail(Join(ep, "type"), "unknown event type '" + t + "'");
            } else {
                // Numeric types allow events that have no entry in the name table; EventTypeName
                // then prints the number.
                ev.type = int32_t(Int(type, Join(ep, "type"), 0, 255));
            }
            if (json_object* number = Member(e, "number")) {
                // A collision event's number is the other object.
                ev.number = ev.type == 4 ? Index(number, Join(ep, "number"), m_objectIndex, n, "object")
                                         : int32_t(Int(number, Join(ep, "number"), INT32_MIN, INT32_MAX));
            }
            if (!seen.emplace(ev.type, ev.number).second) Fail(ep, "repeats an event of the object");
            json_object* code = Member(e, "code");
            if (!code) Fail(Join(ep, "code"), "is missing");
            // The name is made of the object, the event type and the number: event number 2 of
            // oBall is called ksl_Object_oBall_, then the type's name, then _2.
            Code(code, Join(ep, "code"),
                 "ksl_Object_" + d.name + "_" + EventTypeName(ev.type) + "_" + std::to_string(ev.number), &ev.codeIndex);
        }
    }
}

// Nothing resolves script names beforehand, so duplicates are looked for here and not in Run.
void Builder::Scripts(json_object* list, const std::string& path)
{
    const size_t n = NeedArray(list, path);
    m_scripts.resize(n);
    std::set<std::string> names;
    for (size_t i = 0; i < n; ++i) {
        json_object* s = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        NeedObject(s, p);
        OnlyKeys(s, p, {"name", "arguments", "code", "constructor"});
        ScriptDesc& d = m_scripts[i];
        d.name = Name(s, p);
        if (!names.insert(d.name).second) Fail(Join(p, "name"), "is used twice");
        // Becomes the argument word of the script's code entry.
        uint16_t arguments = 0;
        Opt(s, p, "arguments", &arguments, 0, UINT16_MAX);
        json_object* code = Member(s, "code");
        if (!code) Fail(Join(p, "code"), "is missing");
        // The script record keeps a code index; it is filled in with the others.
        Code(code, Join(p, "code"), "ksl_Script_" + d.name, reinterpret_cast<int32_t*>(&d.codeIndex), arguments);
        bool constructor = false;
        OptBool(s, p, "constructor", &constructor);
        // Only the position is noted. AssignCode overwrites codeIndex, so a bit set now would be
        // lost.
        if (constructor) m_constructors.push_back(i);
    }
}

// Adds the compiled routines named directly by the project. They have no index pointer; fields
// that refer to them wait in m_sharedCode. An entry is made even if nothing refers to it.
void Builder::ListedCode(json_object* list, const std::string& path)
{
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) {
        const std::string p = At(path, i);
        CodeSource c;
        c.name = String(json_object_array_get_idx(list, i), p);
        if (c.name.empty()) Fail(p, "must name a compiled routine");
        if (!m_listedCode.insert(c.name).second) Fail(p, "names '" + c.name + "' twice");
        c.path = p;
        c.compiled = true;
        m_codes.push_back(std::move(c));
    }
}

// Works in two passes over the instances. The first reads the fields and settles all ids, the
// second queues the instance code, whose names contain those ids. Lists and elements were checked
// in Run.
void Builder::Rooms(json_object* list, const std::string& path)
{
    const size_t n = json_object_array_length(list);
    m_rooms.resize(n);
    m_instanceNames.resize(n);
    std::set<int32_t> ids;
    // The path and address of each instance without an id. The addresses hold because each room's
    // instances are sized once, before any is read.
    std::vector<std::pair<std::string, RoomInstanceDesc*>> unnumbered;
    // Starting at kFirstInstanceId means that a project without instances gets 100000 as its last
    // instance id.
    int32_t highest = kFirstInstanceId;
    for (size_t i = 0; i < n; ++i) {
        json_object* r = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        OnlyKeys(r, p, {"name", "caption", "width", "height", "speed", "persistent", "colour", "show_colour",
                        "creation_code", "instances", "format", "views_enabled", "clear_view_background", "views",
                        "backgrounds", "layers", "sequence_data", "sequences", "physics"});
        RoomDesc& d = m_rooms[i];
        d.name = Name(r, p);
        OptString(r, p, "caption", &d.caption);
        Opt(r, p, "width", &d.width, 1, INT32_MAX);
        Opt(r, p, "height", &d.height, 1, INT32_MAX);
        Opt(r, p, "speed", &d.speed, 1, INT32_MAX);
        OptBool(r, p, "persistent", &d.persistent);
        Opt(r, p, "colour", &d.colour, 0, UINT32_MAX);
        OptBool(r, p, "show_colour", &d.showColour);
        m_assets->RoomWorld(r, p, m_objectIndex, &d);
        if (json_object* physics = Member(r, "physics")) RoomPhysics(physics, Join(p, "physics"), &d);
        if (json_object* code = Member(r, "creation_code")) {
            Code(code, Join(p, "creation_code"), "ksl_RoomCreate_" + d.name, &d.creationCode);
        }
        json_object* instances = Member(r, "instances");
        if (!instances) continue;
        const size_t m = NeedArray(instances, Join(p, "instances"));
        d.instances.resize(m);
        // Kept parallel to d.instances, so the debug file can pair a name with its id by position.
        m_instanceNames[i].resize(m);
        for (size_t k = 0; k < m; ++k) {
            json_object* o = json_object_array_get_idx(instances, k);
            const std::string ip = At(Join(p, "instances"), k);
            NeedObject(o, ip);
            OnlyKeys(o, ip, {"object", "x", "y", "id", "creation_code", "pre_create_code", "scale_x", "scale_y",
                             "image_speed", "image_index", "colour", "angle", "name"});
            RoomInstanceDesc& inst = d.instances[k];
            if (json_object* name = Member(o, "name")) m_instanceNames[i][k] = String(name, Join(ip, "name"));
            json_object* object = Member(o, "object");
            if (!object) Fail(Join(ip, "object"), "is missing");
            inst.object = Index(object, Join(ip, "object"), m_objectIndex, m_objects.size(), "object");
            Opt(o, ip, "x", &inst.x, INT32_MIN, INT32_MAX);
            Opt(o, ip, "y", &inst.y, INT32_MIN, INT32_MAX);
            OptFloat(o, ip, "scale_x", &inst.xscale);
            OptFloat(o, ip, "scale_y", &inst.yscale);
            OptFloat(o, ip, "image_speed", &inst.imageSpeed);
            Opt(o, ip, "image_index", &inst.imageIndex, INT32_MIN, INT32_MAX);
            Opt(o, ip, "colour", &inst.colour, 0, UINT32_MAX);
            OptFloat(o, ip, "angle", &inst.angle);
            if (Member(o, "id")) {
                // The lowest id allowed is 100001, one above kFirstInstanceId.
                Opt(o, ip, "id", &inst.id, kFirstInstanceId + 1, INT32_MAX);
                if (!ids.insert(inst.id).second) Fail(Join(ip, "id"), "is used twice");
                highest = std::max(highest, inst.id);
            } else {
                // Numbering waits until all rooms are read, since a later instance may claim an id
                // explicitly.
                unnumbered.emplace_back(ip, &inst);
            }
        }
    }
    // Instances without an id take the next free ones, in file order.
    int32_t next = kFirstInstanceId + 1;
    for (auto& [ip, inst] : unnumbered) {
        while (ids.count(next)) ++next;
        // With 100001 and 100003 given in the project, two instances without ids receive 100002
        // and 100004, and highest ends at 100004.
        inst->id = next;
        ids.insert(next);
        highest = std::max(highest, next);
    }
    // Creation code is named by instance id, so ids come first.
    for (size_t i = 0; i < n; ++i) {
        json_object* r = json_object_array_get_idx(list, i);
        json_object* instances = Member(r, "instances");
        // A room without an "instances" member has an empty vector, so the loop does not run and
        // the null pointer is not used.
        for (size_t k = 0; k < m_rooms[i].instances.size(); ++k) {
            json_object* o = json_object_array_get_idx(instances, k);
            const std::string ip = At(Join(At(path, i), "instances"), k);
            RoomInstanceDesc& inst = m_rooms[i].instances[k];
            const std::string id = std::to_string(inst.id);
            if (json_object* code = Member(o, "creation_code")) {
                Code(code, Join(ip, "creation_code"), "ksl_InstanceCreate_" + id, &inst.creationCode);
            }
            if (json_object* code = Member(o, "pre_create_code")) {
                Code(code, Join(ip, "pre_create_code"), "ksl_InstancePreCreate_" + id, &inst.preCreateCode);
            }
        }
    }
    // The highest id in use, given or handed out, unless the header set its own.
    if (!m_hasLastInstanceId) m_header.lastInstanceId = uint32_t(highest);
}

// Reads each timeline with its moments; a timeline without moments is kept, as its index counts.
void Builder::TimeLines(json_object* list, const std::string& path)
{
    const size_t n = NeedArray(list, path);
    m_timeLines.resize(n);
    std::set<std::string> names;
    for (size_t i = 0; i < n; ++i) {
        json_object* t = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        NeedObject(t, p);
        OnlyKeys(t, p, {"name", "moments"});
        TimeLineDesc& d = m_timeLines[i];
        d.name = Name(t, p);
        if (!names.insert(d.name).second) Fail(Join(p, "name"), "is used twice");
        json_object* moments = Member(t, "moments");
        if (!moments) continue;
        const size_t m = NeedArray(moments, Join(p, "moments"));
        // Sized before the loop, because the address of each codeIndex is kept.
        d.moments.resize(m);
        for (size_t k = 0; k < m; ++k) {
            json_object* o = json_object_array_get_idx(moments, k);
            const std::string mp = At(Join(p, "moments"), k);
            NeedObject(o, mp);
            OnlyKeys(o, mp, {"step", "code"});
            MomentDesc& moment = d.moments[k];
            for (const char* key : {"step", "code"})
                if (!Member(o, key)) Fail(Join(mp, key), "is missing");
            // Steps must rise strictly, so 0, 10, 10 fails at the third moment. This also keeps
            // the code names below distinct within the timeline.
            Opt(o, mp, "step", &moment.step, 0, INT32_MAX);
            // The runner finds moments by step in a sorted list.
            if (k > 0 && moment.step <= d.moments[k - 1].step) Fail(Join(mp, "step"), "must follow the step before");
            Code(Member(o, "code"), Join(mp, "code"), "ksl_TimeLine_" + d.name + "_" + std::to_string(moment.step),
                 &moment.codeIndex);
        }
    }
}

// Code indices follow the sorted code names, as the compiled code table is sorted.
void Builder::AssignCode(DataWriter& w, CodeChunksDesc* code)
{
    // Positions after this sort are the code indices, so m_codes must not be reordered afterwards.
    // Sorting moves the entries but not the fields their index pointers lead to.
    std::sort(m_codes.begin(), m_codes.end(), [](const CodeSource& a, const CodeSource& b) { return a.name < b.name; });
    for (size_t i = 1; i < m_codes.size(); ++i) {
        // After the sort equal names are neighbours, so comparing each entry with the one before
        // finds every duplicate.
        if (m_codes[i].name == m_codes[i - 1].name) Fail(m_codes[i].path, "code named '" + m_codes[i].name + "' is given twice");
    }
    assembler::AssembleOptions options;
    options.bytecodeVersion = m_version;
    options.stringIndex = assembler::StringPool(w);
    // Assembly text may use object and room names as numbers. Objects go in first and emplace does
    // not replace, so a name shared by an object and a room means the object.
    options.constants = m_objectIndex;
    for (const auto& [name, index] : m_roomIndex) options.constants.emplace(name, index);
    for (size_t i = 0; i < m_codes.size(); ++i) {
        CodeSource& c = m_codes[i];
        // The field receives its index through the pointer; entries of the "code" list have none
        // and reach their fields through m_sharedCode.
        if (c.index) *c.index = int32_t(i);
        for (auto& [name, index] : m_sharedCode)
            if (name == c.name) *index = int32_t(i);
        if (c.compiled) {
            // An entry is added even without bytecode. Each entry of m_codes must add exactly one
            // here, or the indices just given out would point at the wrong code.
            code->code.push_back(CodeEntryDesc{c.name, {}, 0, 0});
            continue;
        }
        options.name = c.name;
        options.argumentWord = c.argumentWord;
        // The assembler fills the entry's own line records, which Run later copies to the debug
        // file.
        options.lineRecords = &c.lines;
        assembler::AssembleError error;
        if (assembler::Assemble(c.text, options, *code, &error) < 0) Fail(c.path, error.Text());
        // An entry without bytecode stands for a compiled routine: code with no instructions
        // still gets one, so the runner runs it as the nothing it is.
        if (code->code.back().words.empty()) {
            // The empty entry is removed before assembling again, so the count stays in step with
            // the indices.
            code->code.pop_back();
            assembler::Assemble("exit.i", options, *code, &error);
        }
    }
    // Must come last, after the loop has written the plain indices; the bit is added on top of the
    // index.
    for (size_t s : m_constructors) m_scripts[s].codeIndex |= SCRIPT_CONSTRUCTOR_BIT;
}

}  // namespace

// Falls back to the number in decimal for a type outside the table, so 200 would give "200" if
// unlisted. The text appears in the listing and in generated code names, so a change here changes
// both.
std::string EventTypeName(int32_t type)
{
    for (const auto& e : datawriter::kEventTypes) {
        if (e.type == type) return e.name;
    }
    return std::to_string(type);
}

// Returns true when the file was built; otherwise error says why. file and sideFiles are assigned
// at the very end of the Run, but debugFile earlier, so the caller must go by the result and not
// by what the outputs hold.
bool BuildFromJson(const std::string& json, const std::string& baseDir, std::vector<uint8_t>* file,
                   std::vector<SideFile>* sideFiles, std::string* error, std::vector<uint8_t>* debugFile)
{
    // The argument limits how deeply the JSON may nest.
    json_tokener* tok = json_tokener_new_ex(64);
    if (!tok) {
        *error = "out of memory";
        return false;
    }
    json_object* root = json_tokener_parse_ex(tok, json.c_str(), int(json.size()));
    enum json_tokener_error status = json_tokener_get_error(tok);
    size_t end = json_tokener_get_parse_end(tok);
    // The parser reports this state when the input stops in the middle of a value, which deserves
    // its own message.
    if (status == json_tokener_continue) {
        *error = "the JSON text ends too early";
        json_tokener_free(tok);
        return false;
    }
    // json-c represents the JSON value null as a null pointer, so a successful parse can still
    // yield no tree.
    if (status != json_tokener_success || !root) {
        const size_t line = 1 + size_t(std::count(json.begin(), json.begin() + std::min(end, json.size()), '\n'));
        *error = "JSON error on line " + std::to_string(line) + ": " + json_tokener_error_desc(status);
        json_tokener_free(tok);
        if (root) json_object_put(root);
        return false;
    }
    json_tokener_free(tok);
    // The parser stops after the first complete value, so whatever follows must be looked at here.
    // White space may follow; anything else is an error.
    for (; end < json.size(); ++end) {
        if (!std::isspace(static_cast<unsigned char>(json[end]))) {
            const size_t line = 1 + size_t(std::count(json.begin(), json.begin() + end, '\n'));
            *error = "JSON error on line " + std::to_string(line) + ": text after the project object";
            json_object_put(root);
            return false;
        }
    }
    bool ok = false;
    try {
        // The Builder lives inside the try block and is gone before the tree is released below,
        // which matters because it keeps pointers into that tree.
        Builder b(baseDir);
        b.Run(root, file, sideFiles, debugFile);
        ok = true;
    } catch (const ProjectError& e) {
        *error = e.path.empty() ? e.message : e.path + ": " + e.message;
    } catch (const std::exception& e) {
        *error = std::string("the data file cannot be written: ") + e.what();
    }
    // Reached after success and after a caught error alike, so the tree is released once on either
    // way out.
    json_object_put(root);
    return ok;
}

}  // namespace project
