/*
 * Queues buffer saves and loads as file nodes and hands them to requests that do the file work
 * later and report through a save/load event. Outside a group each call starts its own request;
 * inside one the nodes collect in s_group until the group ends and a single request takes them
 * all. A group runs in one direction, saving or loading. Saves copy their bytes when queued, while
 * loads raise the target buffer's reference count until the result is processed, the group is
 * refused or everything is reset.
 */
#include "runner/Buffer/Buffer_Async.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "runner/Networking/Async_Requests.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/RefString.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Support/LoadSave.h"
#include "runner/Support/Whitelist.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"

namespace {
// Owns its file name and bytes. The allocation has to come back zeroed: a load doesn't set bytes,
// yet FreeNodes frees that field.
struct AsyncFileNode {
    AsyncFileNode* next;
    char* fileName;
    uint8_t* bytes;  // saves: the copy to write
    int32_t count;
    int32_t offset;       // saves: where the copy came from; loads: where the bytes go
    int32_t bufferIndex;  // loads
};

void FreeNodes(AsyncFileNode* node)
{
    while (node) {
        AsyncFileNode* next = node->next;
        MEM_FREE(node->fileName);
        MEM_FREE(node->bytes);
        MEM_FREE(node);
        node = next;
    }
}

int32_t CountNodes(const AsyncFileNode* node)
{
    int32_t n = 0;
    for (; node; node = node->next) ++n;
    return n;
}

// Lowers the reference count that a pending load raised; on the main thread.
void ReleaseLoadBuffer(int32_t index)
{
    int32_t capacity = 0;
    // Asked for the table's capacity, which bounds the index check below.
    Buffer_CountLive(&capacity);
    if (index < 0 || index >= capacity) {
        g_ReleaseLog->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
        return;
    }
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        g_ReleaseLog->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
        return;
    }
    // One release too many is logged and the count put back to 0, so that later loads count from a
    // sound base.
    if (--buffer->m_RefCount < 0) {
        g_ReleaseLog->Output("Decrementing buffer ref count to less than zero\n");
        buffer->m_RefCount = 0;
    }
}

// Leaves the nodes allocated; it has to run before FreeNodes, because the buffer indexes are in
// them.
void ReleaseLoads(AsyncFileNode* node)
{
    for (; node; node = node->next) ReleaseLoadBuffer(node->bufferIndex);
}

// Declared ahead because the constructor below passes it to the base class.
int32_t Process(HTTP_REQ_CONTEXT* base, void* userData, int32_t* mapIndex);

// Owns the nodes and the group name from StartRequest on. Its destructor frees memory but doesn't
// lower buffer counts; Process does that for loads.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT final : HTTP_REQ_CONTEXT {
    ASYNC_SAVE_LOAD_REQ_CONTEXT() : HTTP_REQ_CONTEXT(nullptr, 0, Process, nullptr, nullptr) {}
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override
    {
        FreeNodes(nodes);
        MEM_FREE(groupName);
    }

    AsyncFileNode* nodes = nullptr;
    char* groupName = nullptr;
    bool save = false;
    // Stays 1 only if every file succeeds; one failure makes it 0 for the whole request.
    int32_t status = 1;
    int32_t error = 0;
    bool fromGroup = false;
    bool done = false;
};

// The pending lists pass through here even when no group is open. The options keep their values
// until Reset, except accountIndex, which the group's end puts back to -1.
struct GroupState {
    char* name = nullptr;  // null while no group is open
    AsyncFileNode* saves = nullptr;
    AsyncFileNode* loads = nullptr;
    char* subtitle = nullptr;
    char* slotTitle = nullptr;
    bool showDialog = false;
    int32_t savePadIndex = 0;
    int32_t saveSlotSize = 0;
    int32_t vitaOutOfSpaceMessage = 0;
    int32_t accountIndex = -1;
    int32_t psCreateBackup = 0;
};
GroupState s_group;

// The prefix "\\?\" marks a complete Windows path, which a folder in front would break.
bool IsLongPath(const char* name) { return std::strncmp(name, "\\\\?\\", 4) == 0; }

std::string JoinPath(const char* folder, const char* fileName)
{
    if (IsLongPath(fileName) || !folder || !*folder) return fileName;
    return std::string(folder) + "/" + fileName;
}

// The save area comes first, so a saved file hides a bundled one of the same name. The caller
// frees the bytes.
char* ReadAnywhere(const char* name, size_t* length)
{
    char* bytes = LoadSave_ReadSaveFile(name, length);
    return bytes ? bytes : LoadSave_ReadBundleFile(name, length);
}

// A failed file doesn't stop the ones after it.
void SaveWork(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    char folder[2048];
    LoadSave_ResolveSavePath(folder, sizeof folder, request->groupName);
    for (AsyncFileNode* node = request->nodes; node; node = node->next) {
        const std::string path = JoinPath(folder, node->fileName);
        if (!LoadSave_WriteSaveFile(path.c_str(), node->bytes, static_cast<size_t>(node->count))) request->status = 0;
    }
}

void LoadWork(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    for (AsyncFileNode* node = request->nodes; node; node = node->next) {
        size_t length = 0;
        // For "a.sav" in group "default" this tries default/a.sav in the save area and the bundle,
        // and the next line tries plain a.sav in both.
        char* bytes = ReadAnywhere(JoinPath(request->groupName, node->fileName).c_str(), &length);
        if (!bytes) bytes = ReadAnywhere(node->fileName, &length);
        // Looked up again by index, since the buffer may be gone by the time the work runs.
        IBuffer* buffer = Buffer_Get(node->bufferIndex);
        // The length is narrowed to 32 bits for the copy, so longer files are refused. An empty
        // file counts as success and leaves the buffer as it was.
        if (!bytes || !buffer || length > INT32_MAX) {
            request->status = 0;
        } else if (length > 0 &&
                   Buffer_CopyFromMemory(buffer, bytes, static_cast<int32_t>(length), 0, node->count, node->offset,
                                         true, buffer->Kind() == BUFFER_WRAP, false) < 0) {
            request->status = 0;
        }
        MEM_FREE(bytes);
    }
}

// The pump's frame callback: all the file work on the first pass, then the result is ready.
void Work(HTTP_REQ_CONTEXT* base)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (request->done) return;
    // The callback can be called on several frames; setting this first keeps the file work to a
    // single pass.
    request->done = true;
    if (request->save) SaveWork(request);
    else LoadWork(request);
    // Stored last, so that the status and the loaded bytes are in place once the request reads as
    // finished.
    request->state.store(ASYNC_STATE_FINISHED);
}

// Turns the finished request into the map for the event. Loads give back their buffer references
// here; saves hold none, as they work on copies.
int32_t Process(HTTP_REQ_CONTEXT* base, void*, int32_t* mapIndex)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (!request->save) ReleaseLoads(request->nodes);
    CDS_Map* map = new CDS_Map;
    map->AddStringKey("id", request->id);
    map->AddStringKey("status", request->status);
    map->AddStringKey("error", request->error);
    *mapIndex = g_DsMaps.Add(map);
    return ASYNC_EVENT_SAVE_LOAD;
}

// Files the read side has: those a group load would take from the program folder.
bool InBundle(const char* groupName, const char* fileName)
{
    return LoadSave_FileExists(JoinPath(groupName, fileName).c_str()) || LoadSave_FileExists(fileName);
}

// Takes the pending list of one direction and starts it as one request.
int32_t StartRequest(bool save, const char* groupName, bool fromGroup)
{
    // Taking the list and clearing the slot moves ownership here, so a refused request leaves
    // nothing behind for the next group.
    AsyncFileNode*& pending = save ? s_group.saves : s_group.loads;
    AsyncFileNode* nodes = pending;
    pending = nullptr;

    // A load of one file skips this check. With two or more, a single file that InBundle finds is
    // enough to refuse them all.
    if (!save && nodes && nodes->next) {
        int32_t bundleFiles = 0;
        for (AsyncFileNode* node = nodes; node; node = node->next) {
            g_ReleaseLog->Output("LOAD: checking file %s\n", node->fileName);
            if (InBundle(groupName, node->fileName)) ++bundleFiles;
        }
        g_ReleaseLog->Output("LOAD: numFiles %d, numBundleFiles %d\n", CountNodes(nodes), bundleFiles);
        if (bundleFiles > 0) {
            // The loads will never run: their buffers are released before the error unwinds.
            ReleaseLoads(nodes);
            FreeNodes(nodes);
            VM_Error("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }

    auto request = std::make_unique<ASYNC_SAVE_LOAD_REQ_CONTEXT>();
    request->nodes = nodes;
    // Copied because BufferAsync_GroupEnd frees its own name as soon as this function returns.
    request->groupName = String_Duplicate(groupName);
    request->save = save;
    request->fromGroup = fromGroup;
    request->frameCallback = Work;
    return Async_StartRequest(std::move(request));
}

void SetOptionText(char** slot, RValue* value)
{
    // Drops the earlier text, so that setting an option again replaces it without a leak.
    MEM_FREE(*slot);
    *slot = String_Duplicate(Arg_GetString(value, 0));
}
}  // namespace

int32_t BufferAsync_Save(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t count)
{
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) return -1;
    if (s_group.loads) {
        VM_Error("mixing async save and loads in the same group");
        return -1;
    }
    const int32_t size = buffer->Size();
    offset = std::clamp(offset, 0, size);
    // Comparing with size - offset avoids overflow in offset + count. With size 100 and offset 30,
    // a count of 90 or -1 becomes 70; an offset of 120 is first clamped to 100 and leaves 0.
    if (count < 0 || count > size - offset) count = size - offset;

    auto* node = static_cast<AsyncFileNode*>(MEM_ALLOC(sizeof(AsyncFileNode)));
    node->fileName = String_Duplicate(fileName ? fileName : "");
    if (count > 0) {
        // A private copy lets the script change or delete the buffer before the file is written.
        node->bytes = static_cast<uint8_t*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(count)));
        if (node->bytes) std::memcpy(node->bytes, buffer->Data() + offset, static_cast<size_t>(count));
        else count = 0;
    }
    node->count = count;
    node->offset = offset;
    node->bufferIndex = bufferIndex;
    // Added at the front, so files are worked through newest first.
    node->next = s_group.saves;
    s_group.saves = node;
    // Inside a group there is no request yet, hence -1; BufferAsync_GroupEnd answers the id for
    // all its files.
    return s_group.name ? -1 : StartRequest(true, "default", false);
}

int32_t BufferAsync_Load(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t count)
{
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) return -1;
    if (s_group.saves) {
        VM_Error("mixing async save and loads in the same group");
        return -1;
    }
    // Raised after the checks, so that a refused load leaves the count alone. Each queued load is
    // matched by one ReleaseLoadBuffer.
    ++buffer->m_RefCount;
    auto* node = static_cast<AsyncFileNode*>(MEM_ALLOC(sizeof(AsyncFileNode)));
    node->fileName = String_Duplicate(fileName ? fileName : "");
    // Offset and count are kept as given; they are handed to the copy once the file's length is
    // known.
    node->count = count;
    node->offset = offset;
    node->bufferIndex = bufferIndex;
    node->next = s_group.loads;
    s_group.loads = node;
    return s_group.name ? -1 : StartRequest(false, "default", false);
}

void BufferAsync_GroupBegin(const char* name)
{
    if (s_group.name) {
        VM_Error("only one buffer group at a time");
        return;
    }
    // With an empty name JoinPath adds no folder, so loads use the plain file names.
    if (!name) name = "";
    // The name becomes a single folder in front of each file name, so separators can't be part of
    // it.
    if (std::strpbrk(name, " \t\r\n\\/")) {
        VM_Error("Group name should not contain whitespace or slash characters.");
        return;
    }
    s_group.name = String_Duplicate(name);
}

int32_t BufferAsync_GroupEnd()
{
    if (!s_group.name) {
        VM_Error("no matching buffer_group_begin");
        return -1;
    }
    // The group closes whatever happens next, so a failed end does not leave it open for good.
    char* name = s_group.name;
    s_group.name = nullptr;
    s_group.accountIndex = -1;
    // At most one of the two is set, because saving and loading each refuse to join the other's
    // list.
    const bool loads = s_group.loads != nullptr;
    const bool saves = s_group.saves != nullptr;
    int32_t id = -1;
    // VM_Error can leave by an exception, and the detached name has no other owner to free it.
    try {
        if (loads) id = StartRequest(false, name, true);
        else if (saves) id = StartRequest(true, name, true);
        else VM_Error("no content in group to save");
    } catch (...) {
        MEM_FREE(name);
        throw;
    }
    MEM_FREE(name);
    return id;
}

// Answers 1 for the two titles and the dialog flag, 0 for the rest, unknown names included. It
// doesn't require an open group.
int32_t BufferAsync_GroupOption(const char* option, RValue* value)
{
    if (!option) option = "";
    if (std::strcmp(option, "subtitle") == 0) {
        SetOptionText(&s_group.subtitle, value);
        return 1;
    }
    if (std::strcmp(option, "slottitle") == 0) {
        SetOptionText(&s_group.slotTitle, value);
        return 1;
    }
    if (std::strcmp(option, "showdialog") == 0) {
        s_group.showDialog = Arg_GetBool(value, 0);
        return 1;
    }
    if (std::strcmp(option, "temprloc") == 0) {
        // Goes to the shared write list, not the group, so neither the group's end nor Reset takes
        // it back.
        Whitelist_Add(&g_WriteAllowList, Arg_GetString(value, 0), true);
        return 0;
    }
    struct IntegerOption {
        const char* name;
        int32_t* slot;
    };
    const IntegerOption integers[] = {
        {"savepadindex", &s_group.savePadIndex},
        {"saveslotsize", &s_group.saveSlotSize},
        {"vita_outofspace_msg", &s_group.vitaOutOfSpaceMessage},
        {"accountindex", &s_group.accountIndex},
        {"ps_create_backup", &s_group.psCreateBackup},
    };
    for (const IntegerOption& o : integers) {
        if (std::strcmp(option, o.name) == 0) {
            *o.slot = Arg_GetInt32(value, 0);
            return 0;
        }
    }
    g_ReleaseLog->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    return 0;
}

int32_t BufferAsync_AccountIndex() { return s_group.accountIndex; }

bool BufferAsync_GroupOpen() { return s_group.name != nullptr; }

void BufferAsync_Reset()
{
    // Pending loads give back their references before their nodes are freed. Requests already
    // started own their nodes and are not touched.
    ReleaseLoads(s_group.loads);
    FreeNodes(s_group.loads);
    FreeNodes(s_group.saves);
    MEM_FREE(s_group.name);
    MEM_FREE(s_group.subtitle);
    MEM_FREE(s_group.slotTitle);
    // Also clears the pointers freed above, which a later save or Reset would otherwise use again.
    s_group = GroupState{};
}
