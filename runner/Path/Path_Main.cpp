// The table of paths: slots by index, never reused; deleting empties a slot.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Object/Instance.h"
#include "runner/Path/Path.h"
#include "runner/Path/Path_Follow.h"
#include "runner/Base/GameHeader.h"
#include "runner/Code/ScriptError.h"

using DataFormat::ReadU32;

namespace {

// An index is a path's id. A null path marks an empty slot, and a slot can hold a path without a
// name.
struct PathSlot {
    std::unique_ptr<CPath> path;
    std::optional<std::string> name;
};
std::vector<PathSlot> s_paths;

// Returns false so that the loader can report and fail in one statement.
bool Damaged(const char* what, uint32_t i)
{
    LoadGame_Fail("PATH chunk: %s of path %u\n", what, i);
    return false;
}

std::string NewName(size_t index) { return "__newpath" + std::to_string(index); }

}  // namespace

bool Path_Load(const uint8_t* body, size_t size, const uint8_t* file, size_t fileSize)
{
    // The old table goes first, so a failed load leaves no paths rather than the previous ones.
    Path_FreeAll();
    if (size < 4) return LoadGame_Fail("PATH chunk: too short for its count\n");
    const uint32_t count = ReadU32(body);
    // Dividing the size instead of multiplying the count avoids overflow; a 12-byte chunk has room
    // for at most 2 entries.
    if (count > (size - 4) / 4) return LoadGame_Fail("PATH chunk: %u paths do not fit in the chunk\n", count);
    std::vector<PathSlot> table(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ref = ReadU32(body + 4 + size_t(i) * 4);
        // A zero offset still takes up its slot, so later paths keep their indices.
        if (ref == 0) continue;
        // Offsets count from the start of the file, not the chunk. The first test keeps the
        // subtraction from wrapping below zero.
        if (ref >= fileSize || fileSize - ref < 4) return Damaged("the record lies outside the data file", i);
        const uint8_t* record = file + ref;
        const uint32_t nameRef = ReadU32(record + DataFormat::PATH_NAME);
        // The terminator must lie inside the file, because the name is copied below as a C string.
        if (nameRef == 0 || nameRef >= fileSize || !std::memchr(file + nameRef, 0, fileSize - nameRef))
            return Damaged("the name lies outside the data file", i);
        auto path = std::make_unique<CPath>();
        if (!path->Load(record, fileSize - ref)) return Damaged("the points run past the data file", i);
        table[i].path = std::move(path);
        table[i].name = reinterpret_cast<const char*>(file + nameRef);
    }
    // Only a fully read table is installed.
    s_paths = std::move(table);
    // Instances follow paths from the table's first one on.
    Instance_SetPathStep(Path_StepInstance);
    return true;
}

// The table keeps ownership. The pointer survives growth of the table, since slots hold paths by
// pointer, but not deletion of the path.
CPath* Path_Get(int32_t index)
{
    return index >= 0 && size_t(index) < s_paths.size() ? s_paths[size_t(index)].path.get() : nullptr;
}

bool Path_Exists(int32_t index) { return Path_Get(index) != nullptr; }

// The text belongs to the slot; adding a path can move it, so use or copy it at once.
const char* Path_GetName(int32_t index)
{
    if (!Path_Exists(index)) return "<undefined>";
    const PathSlot& slot = s_paths[size_t(index)];
    return slot.name ? slot.name->c_str() : "<undefined>";
}

// The lowest matching index wins when names repeat.
int32_t Path_FindByName(const char* name)
{
    for (size_t i = 0; i < s_paths.size(); ++i)
        if (s_paths[i].path && s_paths[i].name && *s_paths[i].name == name) return int32_t(i);
    return -1;
}

int32_t Path_Add()
{
    const size_t index = s_paths.size();
    s_paths.push_back({std::make_unique<CPath>(), NewName(index)});
    // Needed here too, for when no path was loaded. Duplicating can skip it, as its source already
    // came through the table.
    Instance_SetPathStep(Path_StepInstance);
    return int32_t(index);
}

int32_t Path_Duplicate(int32_t index)
{
    const CPath* source = Path_Get(index);
    if (!source) return -1;
    auto copy = std::make_unique<CPath>();
    copy->Assign(*source);
    const size_t added = s_paths.size();
    // The copy gets a fresh name from its own index, not the source's: added at index 5 it is
    // "__newpath5".
    s_paths.push_back({std::move(copy), NewName(added)});
    return int32_t(added);
}

bool Path_Assign(int32_t target, int32_t source)
{
    const CPath* from = Path_Get(source);
    if (!from || target < 0 || size_t(target) >= s_paths.size()) return false;
    if (target == source) {
        VM_Error("ERROR: Can not assign a path to itself!");
        return false;
    }
    PathSlot& slot = s_paths[size_t(target)];
    // Assigning to a deleted slot revives it without a name, so it cannot be found by name.
    if (!slot.path) slot.path = std::make_unique<CPath>();
    slot.path->Assign(*from);
    return true;
}

bool Path_Delete(int32_t index)
{
    if (!Path_Exists(index)) return false;
    // Clears path and name but keeps the slot, so other indices hold. An instance still following
    // this index gets a null path and stops advancing.
    s_paths[size_t(index)] = {};
    return true;
}

// Swapping with a temporary releases the storage as well; indices then start again from 0.
void Path_FreeAll() { std::vector<PathSlot>().swap(s_paths); }

int32_t Path_CountUsed()
{
    int32_t used = 0;
    for (const PathSlot& slot : s_paths) used += slot.path ? 1 : 0;
    return used;
}

// Deleted slots count too, so this is the upper bound for indices, not the number of live paths.
int32_t Path_Count() { return int32_t(s_paths.size()); }
