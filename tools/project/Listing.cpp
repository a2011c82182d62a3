// The listing of a data file. Every offset is checked against the file before it is read; a
// damaged part is reported and the listing goes on with the next chunk.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "runner/Base/DataFormat.h"
#include "tools/project/ListingContext.h"
#include "tools/project/Project.h"

using namespace DataFormat;

namespace project {
namespace {

// Walks the chunks of one file and writes a line or more for each. The inherited context holds the
// shared state: the reader, the text in out, the version and the ok flag. The asset routines
// outside this class receive the same object, so their lines land in the same text and their
// damage reports clear the same flag.
class Lister : public ListingContext {
public:
    using ListingContext::ListingContext;
    bool Run();

private:
    void Header(uint64_t body, uint64_t size);
    void Objects(uint64_t body, uint64_t end);
    void Scripts(uint64_t body, uint64_t end);
    void Rooms(uint64_t body, uint64_t end);
    void IndexList(uint64_t body, uint64_t end);
    void Code(uint64_t body, uint64_t end);
    void Variables(uint64_t body, uint64_t end);
    void Functions(uint64_t body, uint64_t end);
    void Strings(uint64_t body, uint64_t end);
};

// Reinterprets the bits of a word rather than converting its value: 0x3F800000 becomes 1.0, where
// a plain cast would give 1065353216.0.
float AsFloat(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Makes two passes over the chunk chain: the first looks only for the header chunk to learn the
// version, the second lists every chunk in file order. A broken container ends the walk with false
// at once; damage inside a chunk clears ok and the walk goes on.
bool Lister::Run()
{
    uint32_t tag = 0, size = 0;
    // The tests run left to right, so the size word at offset 4 is read only after the tag at
    // offset 0 has matched.
    if (!r.U32(0, &tag) || tag != FORM.Word() || !r.U32(4, &size)) {
        Line("not a data file: no FORM header");
        return false;
    }
    Line("FORM %zu bytes", r.Size());
    // The sum is made in 64 bits because a size word near 4 GiB would wrap in 32 and could then
    // match a small file.
    if (uint64_t(size) + CONTAINER_HEADER_BYTES != r.Size()) {
        Line("  damaged: the size word says %u, the file holds %zu bytes after it", size,
             r.Size() - CONTAINER_HEADER_BYTES);
        return false;
    }
    // The header gives the version the other chunks are laid out by; find it first.
    for (uint64_t at = CONTAINER_HEADER_BYTES; r.Has(at, CHUNK_HEADER_BYTES);
         at += CHUNK_HEADER_BYTES + uint64_t(r.U32Or(at + 4))) {
        // This pass reports nothing. If the chain is broken, the loop ends by itself and the
        // second pass names the place.
        const uint32_t w = r.U32Or(at);
        Tag t{};
        std::memcpy(t.text, &w, 4);
        // The first header chunk settles the layout. Without one, the context keeps its starting
        // values, version 17 and the newer format.
        if (IsHeaderChunk(t)) {
            const uint64_t body = at + CHUNK_HEADER_BYTES;
            version = HeaderVersion(r.U32Or(body + HEADER_FLAGS.word * 4));
            // The major version is read only when this bytecode version has the field; in an older
            // header that word would belong to something else. Without the field the file counts
            // as the older format.
            newFormat = Holds(uint32_t(version), HEADER_MAJOR) && r.U32Or(body + HEADER_MAJOR.word * 4) >= 2;
            break;
        }
    }
    // The condition is at < Size and not a test for a whole header, so a few stray bytes after the
    // last chunk are reported instead of passing unnoticed. Each round moves past at least one
    // chunk header, so the walk ends even when chunk sizes are 0.
    for (uint64_t at = CONTAINER_HEADER_BYTES; at < r.Size();) {
        uint32_t word = 0, chunkSize = 0;
        if (!r.U32(at, &word) || !r.U32(at + 4, &chunkSize)) {
            Line("damaged: a chunk header at %" PRIu64 " runs past the end", at);
            return false;
        }
        // Four bytes of tag and a fifth that stays zero, so the array can be printed as a string.
        char tag4[5] = {};
        std::memcpy(tag4, &word, 4);
        for (char& c : tag4) {
            // Zero bytes are kept, among them the terminator. Bytes from 0x80 up become '?'
            // whether char is signed (negative, so below 0x20) or unsigned (above 0x7E).
            if (c != 0 && (c < 0x20 || c > 0x7E)) c = '?';
        }
        const uint64_t body = at + CHUNK_HEADER_BYTES;
        const uint64_t end = body + chunkSize;
        Line("%s at %" PRIu64 ", %u bytes", tag4, at, chunkSize);
        // The next chunk is found from this one's size, so once the size is wrong there is nowhere
        // reliable to go on from, and the walk stops.
        if (end > r.Size()) {
            Line("  damaged: the chunk runs past the end of the file");
            return false;
        }
        Tag t{};
        std::memcpy(t.text, &word, 4);
        // An empty chunk gets its heading line and nothing more. Passed on to a table routine, it
        // would be reported as damaged, since it lacks even a count.
        if (chunkSize == 0) {
        } else if (IsHeaderChunk(t)) {
            Header(body, chunkSize);
        } else if (t == CHUNK_OBJT) {
            Objects(body, end);
        } else if (t == CHUNK_SCPT) {
            Scripts(body, end);
        } else if (t == CHUNK_ROOM) {
            Rooms(body, end);
        } else if (t == CHUNK_GLOB || t == CHUNK_CLEN) {
            IndexList(body, end);
        } else if (t == CHUNK_CODE) {
            Code(body, end);
        } else if (t == CHUNK_VARI) {
            Variables(body, end);
        } else if (t == CHUNK_FUNC) {
            Functions(body, end);
        } else if (t == CHUNK_STRG) {
            Strings(body, end);
        } else if (t == CHUNK_TXTR) {
            ListTexturePages(*this, body, end);
        } else if (t == CHUNK_TPAG) {
            ListPageEntries(*this, body, end);
        } else if (t == CHUNK_SPRT) {
            ListSprites(*this, body, end);
        } else if (t == CHUNK_FONT) {
            ListFonts(*this, body, end);
        } else if (t == CHUNK_BGND) {
            ListBackgrounds(*this, body, end);
        } else if (t == CHUNK_TGIN) {
            ListTextureGroups(*this, body, end);
        } else if (t == CHUNK_EMBI) {
            ListEmbeddedImages(*this, body, end);
        } else if (t == CHUNK_FEDS) {
            ListEffects(*this, body, end);
        } else if (t == CHUNK_ACRV) {
            ListCurves(*this, body, end);
        } else if (t == CHUNK_TAGS) {
            ListTags(*this, body, end);
        } else if (t == CHUNK_LANG) {
            ListLanguages(*this, body, end);
        } else if (t == CHUNK_SOND) {
            ListSounds(*this, body, end);
        } else if (t == CHUNK_AGRP) {
            ListAudioGroups(*this, body, end);
        } else if (t == CHUNK_AUDO) {
            ListAudioData(*this, body, end);
        } else if (t == CHUNK_PATH) {
            ListPaths(*this, body, end);
        } else if (t == CHUNK_SHDR) {
            ListShaders(*this, body, end);
        } else if (t == CHUNK_SEQN) {
            ListSequences(*this, body, end);
        } else if (t == CHUNK_TMLN) {
            ListTimeLines(*this, body, end);
        } else if (t == CHUNK_EXTN) {
            ListExtensions(*this, body, end);
        }
        // The next position comes from the chunk header alone, not from how far a routine read.
        // That is what lets the listing carry on after damage inside a chunk, and what carries it
        // past a tag the chain above does not know.
        at = end;
    }
    return ok;
}

// The room order is the first part whose place depends on the version, so its position is worked
// out first and used to check that all fixed fields before it are present.
void Lister::Header(uint64_t body, uint64_t size)
{
    // Fields are numbered in 32-bit words from the chunk body; k steps to the words after the
    // field, which the room order uses for its entries.
    auto word = [&](const HeaderField& field, uint32_t k = 0) { return r.U32Or(body + (field.word + k) * 4); };
    // Taken from this chunk's own flags word. The local name hides the inherited version and is
    // unsigned.
    const uint32_t version = HeaderVersion(word(HEADER_FLAGS));
    const uint32_t orderAt = RoomOrderWord(version);
    // orderAt is the word index of the room count, which must itself fit: an index of 32 would
    // need 33 words, 132 bytes.
    if (size < uint64_t(orderAt + 1) * 4) {
        Damaged("the header is shorter than its version's layout");
        return;
    }
    Line("  bytecode version %u, debug flag %u", version, HeaderDebugFlag(word(HEADER_FLAGS)));
    Line("  file name %s, configuration %s", Text(word(HEADER_FILE_NAME)).c_str(),
         Text(word(HEADER_CONFIG_NAME)).c_str());
    Line("  last instance id %u, last tile id %u, game id %u", word(HEADER_LAST_INSTANCE_ID),
         word(HEADER_LAST_TILE_ID), word(HEADER_GAME_ID));
    // Which fields exist depends on the version. Those the layout lacks are left out, as their
    // words would hold other data.
    if (Holds(version, HEADER_PROJECT_NAME)) {
        Line("  project name %s, version %u.%u.%u.%u", Text(word(HEADER_PROJECT_NAME)).c_str(), word(HEADER_MAJOR),
             word(HEADER_MINOR), word(HEADER_RELEASE), word(HEADER_BUILD));
        Line("  window %ux%u, info flags 0x%X", word(HEADER_WINDOW_WIDTH), word(HEADER_WINDOW_HEIGHT),
             word(HEADER_INFO_FLAGS));
        if (Holds(version, HEADER_DISPLAY_NAME)) Line("  display name %s", Text(word(HEADER_DISPLAY_NAME)).c_str());
        if (Holds(version, HEADER_STEAM_APP_ID)) Line("  steam app id %u", word(HEADER_STEAM_APP_ID));
    }
    const HeaderField order{orderAt, 1, 0};
    const uint32_t count = word(order);
    // The count comes from the file and is widened before it is multiplied: 0x40000000 entries
    // times 4 bytes would be 0 in 32 bits and pass the test.
    if (uint64_t(orderAt + 1 + uint64_t(count)) * 4 > size) {
        Damaged("the room order does not fit the header");
        return;
    }
    std::string text;
    for (uint32_t i = 0; i < count; ++i) text += " " + std::to_string(int32_t(word(order, 1 + i)));
    Line("  room order (%u):%s", count, text.c_str());
    // The count has just been checked against the chunk, so this sum of words cannot wrap. With
    // orderAt 32 and 3 rooms the order ends at word 36, byte 144, and the skipped bytes are added
    // to that.
    const uint64_t speedAt = uint64_t(orderAt + 1 + count) * 4 + GAME_SPEED_SKIPPED_BYTES;
    // A chunk that ends before the speed field simply has no such line; it does not count as
    // damage.
    if (version >= GAME_SPEED_SINCE && speedAt + 4 <= size)
        Line("  game speed %g", double(AsFloat(r.U32Or(body + speedAt))));
}

// Follows each table entry to its object record, then past the optional physics block to the event
// table, its lists and the event records. Damage gives up the smallest part it can: a bad event
// record ends its list, a bad event list ends the object, and a bad object record leads to the
// next object.
void Lister::Objects(uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!Table(body, end, &count)) return;
    Line("  %u objects", count);
    for (uint32_t i = 0; i < count; ++i) {
        // Entries follow the 4-byte count and hold offsets from the start of the file, not of the
        // chunk. Zero marks an empty slot, which still uses up its index.
        const uint32_t rec = r.U32Or(body + 4 + uint64_t(i) * 4);
        if (rec == 0) {
            Line("  object %u: (none)", i);
            continue;
        }
        if (!r.Has(rec, OBJECT_RECORD_BYTES)) {
            Damaged("an object record lies outside the file");
            continue;
        }
        auto w = [&](uint32_t n) { return r.U32Or(uint64_t(rec) + n * 4); };
        Line("  object %u %s: sprite %d, visible %u, solid %u, depth %d, persistent %u, parent %d, mask %d", i,
             Text(w(0)).c_str(), int32_t(w(1)), w(2), w(3), int32_t(w(4)), w(5), int32_t(w(6)), int32_t(w(7)));
        // ObjectPhysicsBytes gives 0 for versions without the block, and then the event table
        // comes straight after the fixed record. Otherwise the points start here and table is
        // moved past them further down.
        uint64_t table = uint64_t(rec) + OBJECT_RECORD_BYTES + ObjectPhysicsBytes(version);
        if (ObjectPhysicsBytes(version)) {
            const uint64_t points = w((OBJECT_RECORD_BYTES + OBJECT_PHYSICS_POINT_COUNT) / 4);
            // The count decides both the loop over the points and where the event table is looked
            // for, so a wrong one must not get past this test.
            if (points > r.Size() / OBJECT_PHYSICS_POINT_BYTES || !r.Has(table, points * OBJECT_PHYSICS_POINT_BYTES)) {
                Damaged("an object's physics points run past the end");
                continue;
            }
            auto f = [&](uint32_t n) { return double(AsFloat(w(n))); };
            std::string line = "    physics: enabled " + std::to_string(w(8)) + ", sensor " + std::to_string(w(9)) +
                               ", shape " + std::to_string(w(10));
            char numbers[256];
            std::snprintf(numbers, sizeof numbers, ", density %g, restitution %g, group %d, damping %g,%g", f(11), f(12),
                          int32_t(w(13)), f(14), f(15));
            line += numbers;
            // Later versions store these extra fields; for an earlier one they are left off the
            // line.
            if (version >= int32_t(OBJECT_PHYSICS_EXTRA_SINCE)) {
                std::snprintf(numbers, sizeof numbers, ", friction %g, awake %u, kinematic %u", f(17), w(18), w(19));
                line += numbers;
            }
            line += ", points";
            for (uint64_t k = 0; k < points; ++k) {
                const uint64_t at = table + k * OBJECT_PHYSICS_POINT_BYTES;
                std::snprintf(numbers, sizeof numbers, " %g,%g", double(AsFloat(r.U32Or(at))), double(AsFloat(r.U32Or(at + 4))));
                line += numbers;
            }
            Line("%s", line.c_str());
            // Now table stands at the event table, as it already does for versions without
            // physics.
            table += points * OBJECT_PHYSICS_POINT_BYTES;
        }
        uint32_t types;
        if (!r.U32(table, &types) || !r.Has(table + 4, uint64_t(types) * 4)) {
            Damaged("an object's event table lies outside the file");
            continue;
        }
        for (uint32_t t = 0; t < types; ++t) {
            // The position in this outer table is the event type: list t holds the events of type
            // t, and the records themselves supply only the number.
            const uint32_t list = r.U32Or(table + 4 + uint64_t(t) * 4);
            uint32_t n;
            if (!r.U32(list, &n) || !r.Has(uint64_t(list) + 4, uint64_t(n) * 4)) {
                Damaged("an event list lies outside the file");
                break;
            }
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t event = r.U32Or(uint64_t(list) + 4 + uint64_t(k) * 4);
                uint32_t number, actions, action, code;
                if (!r.U32(uint64_t(event) + EVENT_NUMBER, &number) ||
                    !r.U32(uint64_t(event) + EVENT_ACTION_COUNT, &actions)) {
                    Damaged("an event record lies outside the file");
                    break;
                }
                // Only the first action is followed. An event with no actions, or whose first
                // action cannot be read, is listed as having none and is not treated as damage.
                if (actions == 0 || !r.U32(uint64_t(event) + EVENT_FIRST_ACTION, &action) ||
                    !r.U32(uint64_t(action) + ACTION_CODE_INDEX, &code)) {
                    Line("    event %s,%d: no action", EventTypeName(int32_t(t)).c_str(), int32_t(number));
                    continue;
                }
                Line("    event %s,%d: code %d", EventTypeName(int32_t(t)).c_str(), int32_t(number), int32_t(code));
            }
        }
    }
}

// A script record is read field by field, and a record that fails costs only its own line; the
// index i still advances, so later scripts keep their numbers.
void Lister::Scripts(uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!Table(body, end, &count)) return;
    Line("  %u scripts", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = r.U32Or(body + 4 + uint64_t(i) * 4);
        uint32_t name, code;
        if (rec == 0) {
            Line("  script %u: (none)", i);
        } else if (!r.U32(uint64_t(rec) + SCRIPT_NAME, &name) || !r.U32(uint64_t(rec) + SCRIPT_CODE_INDEX, &code)) {
            Damaged("a script record lies outside the file");
        } else {
            // The code word is printed as stored, with no bits masked off.
            Line("  script %u %s: code %d", i, Text(name).c_str(), int32_t(code));
        }
    }
}

// Lists the room's own fields, then its physics, then what ListRoomWorld adds, then the instances;
// that call order is the order of the output lines.
void Lister::Rooms(uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!Table(body, end, &count)) return;
    Line("  %u rooms", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = r.U32Or(body + 4 + uint64_t(i) * 4);
        if (rec == 0) {
            Line("  room %u: (none)", i);
            continue;
        }
        // Covers the fields up to and including the ROOM_TILES word. The longer record of later
        // versions is tested separately before the physics fields are read.
        if (!r.Has(rec, ROOM_TILES + 4)) {
            Damaged("a room record lies outside the file");
            continue;
        }
        auto w = [&](uint32_t n) { return r.U32Or(uint64_t(rec) + n * 4); };
        Line("  room %u %s: caption %s, %dx%d, speed %d, persistent %u, colour 0x%06X, creation code %d", i,
             Text(w(0)).c_str(), Text(w(1)).c_str(), int32_t(w(2)), int32_t(w(3)), int32_t(w(4)), w(5), w(6),
             int32_t(w(ROOM_CREATION_CODE / 4)));
        if (version >= int32_t(ROOM_PHYSICS_SINCE) && r.Has(rec, RoomRecordBytes(version)))
            Line("    physics: enabled %u, gravity %g,%g, pixels to metres %g", r.U32Or(uint64_t(rec) + ROOM_PHYSICS_WORLD),
                 double(AsFloat(r.U32Or(uint64_t(rec) + ROOM_GRAVITY_X))),
                 double(AsFloat(r.U32Or(uint64_t(rec) + ROOM_GRAVITY_Y))),
                 double(AsFloat(r.U32Or(uint64_t(rec) + ROOM_PIXELS_TO_METRES))));
        ListRoomWorld(*this, rec);
        // The ROOM constants are byte offsets while w counts words, hence the division by 4.
        const uint32_t list = w(ROOM_INSTANCES / 4);
        uint32_t n;
        if (!r.U32(list, &n) || !r.Has(uint64_t(list) + 4, uint64_t(n) * 4)) {
            Damaged("a room's instance list lies outside the file");
            continue;
        }
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t inst = r.U32Or(uint64_t(list) + 4 + uint64_t(k) * 4);
            if (!r.Has(inst, ROOM_INSTANCE_BYTES)) {
                Damaged("an instance record lies outside the file");
                // Ends this room's instances only; the outer loop goes on with the next room.
                break;
            }
            auto f = [&](size_t field) { return int32_t(r.U32Or(uint64_t(inst) + field)); };
            Line("    instance %d: object %d at %d,%d, creation code %d, pre-create code %d", f(INSTANCE_ID),
                 f(INSTANCE_OBJECT), f(INSTANCE_X), f(INSTANCE_Y), f(INSTANCE_CREATION_CODE),
                 f(INSTANCE_PRE_CREATE_CODE));
        }
    }
}

// Serves two chunks with the same layout, a count followed by the code indices themselves. They
// are values, not offsets, so nothing is followed; they print signed and in stored order.
void Lister::IndexList(uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!Table(body, end, &count)) return;
    std::string list;
    for (uint32_t i = 0; i < count; ++i) list += " " + std::to_string(int32_t(r.U32Or(body + 4 + uint64_t(i) * 4)));
    Line("  code indices (%u):%s", count, list.c_str());
}

void Lister::Code(uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!Table(body, end, &count)) return;
    Line("  %u code entries", count);
    for (uint32_t i = 0; i < count; ++i) {
        // An offset of 0 has no special meaning here, unlike in the object, script and room
        // tables: it is read like any other entry.
        const uint32_t e = r.U32Or(body + 4 + uint64_t(i) * 4);
        uint32_t name, length;
        if (!r.U32(uint64_t(e) + CODE_NAME, &name) || !r.U32(uint64_t(e) + CODE_LENGTH, &length)) {
            Damaged("a code entry lies outside the file");
            continue;
        }
        if (NewCodeLayout(version)) {
            // One word holds two 16-bit values, the local count in the low half and the argument
            // word in the high half: 0x00020005 lists 5 locals and argument word 2.
            const uint32_t w = r.U32Or(uint64_t(e) + CODE_LOCALS_WORD);
            Line("  code %u %s: %u bytes, %u locals, argument word %u", i, Text(name).c_str(), length, w & 0xFFFF,
                 w >> 16);
        } else {
            Line("  code %u %s: %u bytes", i, Text(name).c_str(), length);
        }
    }
}

// The chunk has no entry count that the loop relies on; entries run to the end of the chunk. Newer
// layouts put a head of totals in front and a kind and id in each entry.
void Lister::Variables(uint64_t body, uint64_t end)
{
    uint64_t at = body;
    const bool modern = NewCodeLayout(version);
    if (modern) {
        // A chunk too short for the head is listed as having no variables, and ok is left as it
        // was.
        if (end - body < VARIABLE_HEAD_BYTES) {
            Line("  no variables");
            return;
        }
        Line("  globals %u, instance variables %u, largest local count %u", r.U32Or(body), r.U32Or(body + 4),
             r.U32Or(body + 8));
        at += VARIABLE_HEAD_BYTES;
    }
    const uint64_t size = VariableEntryBytes(version);
    const uint64_t references = VariableChainOffset(version);
    // Stops when less than a whole entry is left, so a short tail is passed over in silence.
    for (; at + size <= end; at += size) {
        const uint32_t name = r.U32Or(at);
        if (modern) {
            Line("  variable %s: kind %d, id %d, references %u", Text(name).c_str(),
                 int32_t(r.U32Or(at + VARIABLE_KIND)), int32_t(r.U32Or(at + VARIABLE_STORED_ID)),
                 r.U32Or(at + references));
        } else {
            Line("  variable %s: references %u", Text(name).c_str(), r.U32Or(at + references));
        }
    }
}

// In the older layout entries fill the whole chunk. The newer one has a count, the entries, and
// then a second table with the names of the locals of each code entry.
void Lister::Functions(uint64_t body, uint64_t end)
{
    uint64_t at = body;
    uint64_t stop = end;
    const bool modern = NewCodeLayout(version);
    if (modern) {
        const uint32_t count = r.U32Or(body);
        at += 4;
        if (uint64_t(count) * FUNCTION_ENTRY_BYTES > end - at) {
            Damaged("the function count is larger than the chunk");
            return;
        }
        // Ends the function entries and is also where the count of locals tables stands.
        stop = at + uint64_t(count) * FUNCTION_ENTRY_BYTES;
    }
    for (; at + FUNCTION_ENTRY_BYTES <= stop; at += FUNCTION_ENTRY_BYTES) {
        Line("  function %s: references %u", Text(r.U32Or(at)).c_str(), r.U32Or(at + FUNCTION_CHAIN_OFFSET));
    }
    // A newer chunk may end right after its functions; the locals part is then taken as absent,
    // not damaged.
    if (!modern || stop + 4 > end) return;
    const uint32_t tables = r.U32Or(stop);
    at = stop + 4;
    for (uint32_t i = 0; i < tables; ++i) {
        uint32_t n, code;
        const uint64_t locals = at + CODE_LOCALS_HEAD_BYTES;
        // locals > end is tested first because end - locals is unsigned and would turn into a huge
        // number if locals lay beyond the end.
        if (locals > end || !r.U32(at, &n) || !r.U32(at + CODE_LOCALS_CODE_NAME, &code) ||
            uint64_t(n) * CODE_LOCAL_BYTES > end - locals) {
            Damaged("a code-locals record does not fit the chunk");
            return;
        }
        std::string names;
        for (uint32_t k = 0; k < n; ++k)
            names += " " + Text(r.U32Or(locals + uint64_t(k) * CODE_LOCAL_BYTES + CODE_LOCAL_NAME));
        Line("  locals of %s:%s", Text(code).c_str(), names.c_str());
        // Records vary in length, so each one is found only from the size of the one before. For
        // the same reason damage above returns instead of trying the next record.
        at = locals + uint64_t(n) * CODE_LOCAL_BYTES;
    }
}

void Lister::Strings(uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!Table(body, end, &count)) return;
    Line("  %u strings", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = r.U32Or(body + 4 + uint64_t(i) * 4);
        // The table points at the string record, while Text wants the offset of its characters,
        // STRING_TEXT_OFFSET further on. A bad entry shows in its line and does not clear ok.
        Line("  string %u: %s", i,
             r.Has(rec, STRING_TEXT_OFFSET) ? Text(rec + uint32_t(STRING_TEXT_OFFSET)).c_str() : "(bad string)");
    }
}

}  // namespace

// The listing is handed over on failure as well, so the caller can show what was read up to the
// damage. The result tells whether anything was reported through ok or stopped the walk.
bool ListDataFile(const uint8_t* data, size_t size, std::string* listing)
{
    Lister l(data, size);
    const bool ok = l.Run();
    *listing = std::move(l.out);
    return ok;
}

}  // namespace project
