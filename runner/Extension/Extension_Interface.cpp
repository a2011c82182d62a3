/*
 * Builds the table of function pointers through which native extensions use the runner. Some
 * entries point straight at runner functions; the rest are small adapters that fix default
 * arguments, check for null, take locks or turn a result into the form the table promises.
 * Extension_RunnerInterface fills the table at its first call and then returns the same object.
 * Four functions are also visible outside the file, because a library can receive them directly as
 * callbacks. Memory crosses the border through the table's own Alloc and Free, so both sides use
 * one memory manager.
 */
#include "runner/Extension/Extension_Interface.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Networking/LoadSave_Http.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Platform/Base64.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Mutex.h"
#include "runner/Platform/Timing.h"
#include "runner/Platform/Window_Message.h"
#include "runner/Base/FrameLoopState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Main.h"
#include "runner/Sprite/Sprite_Download.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/LoadSave.h"
#include "runner/Support/Whitelist.h"

namespace {

// Formats in two passes: the first only measures, the second writes into a string of that size. A
// failed or empty format gives an empty string.
std::string Format(const char* format, va_list ap)
{
    // vsnprintf uses up the list it is given, so the measuring pass works on a copy and leaves ap
    // for the second pass.
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    // The size includes the terminator, which lands on the string's own closing null.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, ap);
    return text;
}

// Uses a fixed buffer, so text beyond 1023 characters is cut off. DebugOutput and RaiseError go
// through Format and keep the full length.
void ReleaseOutput(const char* format, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // The finished text is passed as an argument and not as a format, so a percent sign in it is
    // not interpreted a second time.
    g_ReleaseLog->Output("%s", text);
}

void DebugOutput(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = Format(format, ap);
    va_end(ap);
    g_DebugLog->Output("%s", text.c_str());
}

void RaiseError(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = Format(format, ap);
    va_end(ap);
    VM_Error("%s", text.c_str());
}

// Blocks from Alloc, Realloc, StrDup and BufferGetContent come from the runner's memory manager,
// so an extension must give them back through Free, not through the C library.
void* Alloc(size_t size) { return MEM_ALLOC(size); }
void* Realloc(void* block, size_t size) { return MEM_REALLOC(block, size); }
void Free(void* block) { MEM_FREE(block); }

char* StrDup(const char* text)
{
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    // The block needs no clearing, because the copy fills every byte of it, terminator included.
    char* copy = static_cast<char*>(MEM_ALLOC_NOCLEAR(n));
    std::memcpy(copy, text, n);
    return copy;
}

float ArgFloat(RValue* args, int index) { return float(Arg_GetFloat(args, index)); }
double ArgReal(RValue* args, int index) { return Arg_GetReal(args, index); }
int32_t ArgInt32(RValue* args, int index) { return Arg_GetInt32(args, index); }

double ValueReal(const RValue* v)
{
    // A plain number is read directly; other kinds take the general conversion.
    return RValue_GetKind(v) == KIND_NUMBER ? v->val : RValue_ToReal(v);
}

int32_t ValueHash(const RValue* v)
{
    // An unset value raises an error; the 0 after it is just a return value and does not mean a
    // valid hash.
    if (RValue_GetKind(v) == KIND_UNSET) {
        VM_Error("HASH argument is unset");
        return 0;
    }
    return RValue_Hash(v);
}

void ArraySet(RValue* array, RValue* value, int index) { Array_WriteElement(array, value, nullptr, index); }

// Returns false for an element that does not exist and then leaves out untouched, so the caller
// must not read or free out in that case.
bool ArrayGet(RValue* out, RValue* array, int index)
{
    const RValue* cell = RValue_ElementOrNull(array, index);
    if (!cell) return false;
    RValue_CopyConstruct(out, cell);
    return true;
}

void ValueCopy(RValue* target, const RValue* source) { RValue_Copy(target, source); }
int32_t ValueKind(const RValue* v) { return int32_t(RValue_GetKind(v)); }

void ValueFree(RValue* v)
{
    // The value is made undefined after its contents are released, so it holds no stale pointer
    // and can be used again.
    RValue_Free(v);
    *v = RValue_Undefined();
}

void ValueSetString(RValue* v, const char* text) { RValue_SetString(v, text); }
void ValueSetRealArray(RValue* v, int count, const double* values) { RValue_MakeRealArrayFrom(v, count, values); }

// Scripts are numbered from SCRIPT_ID_BASE inside the runner, but extensions see them from 0: the
// id SCRIPT_ID_BASE + 7 comes back as 7. An unknown name gives -1.
int32_t ScriptFind(const char* name)
{
    const int32_t id = Script_FindIdByName(name);
    return id >= 0 ? id - SCRIPT_ID_BASE : -1;
}

void SleepMicros(int64_t micros) { Timing_Sleep(micros, false); }

// The lock keeps a pointer to its label, so the name lives beside it.
struct NamedMutex {
    explicit NamedMutex(const char* text) : name(text ? text : "ExtensionMutex") { mutex.Init(name.c_str()); }
    // Members are destroyed in reverse order, so with name declared before mutex the label
    // outlives the lock that points to it.
    std::string name;
    Mutex mutex;
};
// The extension sees the lock as an opaque pointer and owns it until it calls MutexDestroy. The
// other three functions cast it back without a check, so they accept only pointers from here.
void* MutexCreate(const char* name) { return new NamedMutex(name); }
void MutexDestroy(void* mutex) { delete static_cast<NamedMutex*>(mutex); }
void MutexLock(void* mutex) { static_cast<NamedMutex*>(mutex)->mutex.Lock(); }
void MutexUnlock(void* mutex) { static_cast<NamedMutex*>(mutex)->mutex.Unlock(); }

void PostMapEventWithBuffer(int32_t map, int32_t buffer, int32_t event)
{
    Async_PostMapEventWithBuffer(map, buffer, event);
}

// Hands out a copy of the used bytes, so the extension can work on them after the locks are
// released; the caller frees it. False means there is no such buffer. An empty buffer gives true
// with a null pointer and length 0.
bool BufferGetContent(int32_t index, void** bytes, int32_t* length)
{
    // The game lock comes before the buffer lock, here and in BufferWriteContent. Taking them in
    // the opposite order in one place could deadlock two threads.
    ScopedLock game(Runner_GameLock());
    ScopedLock buffers(*g_pBufferMutex);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return false;
    if (bytes) *bytes = nullptr;
    if (length) *length = 0;
    const int32_t used = buffer->UsedSize();
    // A caller that passes no bytes pointer learns only that the buffer exists; its length stays
    // 0.
    if (used <= 0 || !bytes) return true;
    void* copy = MEM_ALLOC_NOCLEAR(size_t(used));
    std::memcpy(copy, buffer->Data(), size_t(used));
    *bytes = copy;
    if (length) *length = used;
    return true;
}

int32_t BufferWriteContent(int32_t index, int32_t offset, const void* bytes, int32_t length, bool grow, bool wrap)
{
    ScopedLock game(Runner_GameLock());
    ScopedLock buffers(*g_pBufferMutex);
    IBuffer* buffer = Buffer_Get(index);
    // -1 means that there is no such buffer; otherwise the answer is whatever
    // Buffer_CopyFromMemory returns.
    if (!buffer) return -1;
    return Buffer_CopyFromMemory(buffer, bytes, length, 0, length, offset, grow, wrap, false);
}

// Extensions receive the address of this word through the table, so it must have static storage.
volatile uint32_t s_extensionWord = 0;

void MapAddList(int32_t map, const char* key, int32_t list) { DsMap_AddListChecked(map, key, list); }
void MapClear(int32_t map) { DsMap_ClearChecked(map); }

bool ResolveInto(int (*resolve)(char*, size_t, const char*), char* out, int32_t size, const char* name)
{
    // A negative size must be stopped before the cast, which would turn it into a huge size_t.
    if (!out || size <= 0) return false;
    // The resolvers answer 0 for success. An empty path counts as failure too, so true means that
    // out holds a usable name.
    return resolve(out, size_t(size), name) == 0 && out[0] != '\0';
}
bool ProgramFilePath(char* out, int32_t size, const char* name)
{
    return ResolveInto(LoadSave_ResolveBundlePath, out, size, name);
}
bool SaveFilePath(char* out, int32_t size, const char* name)
{
    return ResolveInto(LoadSave_ResolveSavePath, out, size, name);
}

bool Base64Encode(const void* input, size_t length, char* out, size_t outSize)
{
    // Base64_Encode is not told the size of out, so the bound is checked here. Every three input
    // bytes, rounded up, take four characters, and four more leave room for the terminator: 5
    // bytes need 4 * (2 + 1) = 12, of which 8 are text.
    if (!out || outSize < 4 * ((length + 2) / 3 + 1)) return false;
    Base64_Encode(input, length, out);
    return true;
}

// Adds a path unless the list already has it, so an extension may repeat its request without
// growing the list. Folders and files are looked up in different ways, hence the flag.
void AllowOnce(FileAllowList* list, const char* path, bool directory)
{
    if (!path || !*path) return;
    const bool held = directory ? Whitelist_HasDirectory(list, path) : Whitelist_Contains(list, path);
    if (!held) Whitelist_Add(list, path, directory);
}
void AllowReadFolder(const char* path) { AllowOnce(&g_ReadAllowList, path, true); }
void AllowReadFile(const char* path) { AllowOnce(&g_ReadAllowList, path, false); }
void AllowWriteFolder(const char* path) { AllowOnce(&g_WriteAllowList, path, true); }
void AllowWriteFile(const char* path) { AllowOnce(&g_WriteAllowList, path, false); }

// False covers a null key, an unknown map and an entry the map did not add.
bool MapAddBool(int32_t map, const char* key, bool value)
{
    if (!key) return false;
    RValue k = RValue_Undefined();
    RValue_InitString(&k, key);
    const RValue v = RValue_Bool(value);
    bool added = false;
    {
        // The lock covers both finding the map and adding to it, so the map cannot be destroyed
        // between the two by code that takes the same lock. The key is built before and freed
        // after, which keeps the locked part short.
        ScopedLock hold(DsMutex());
        if (CDS_Map* m = DsMap_Get(map)) added = m->Add(&k, &v);
    }
    RValue_Free(&k);
    return added;
}

void MapAddValue(int32_t map, const char* key, const RValue* value)
{
    if (!key || !value) return;
    RValue k = RValue_Undefined();
    RValue_InitString(&k, key);
    {
        ScopedLock hold(DsMutex());
        if (CDS_Map* m = DsMap_Get(map)) m->Add(&k, value);
    }
    RValue_Free(&k);
}

void MapDestroy(int32_t map) { DsMap_DestroyIndex(map); }

void StructCreate(RValue* out) { VM_NewStruct(out); }

// Gives null for a null pointer or a value that is not an object, which makes the StructAdd
// functions below do nothing in those cases.
QBObjectBase* StructOf(RValue* v)
{
    return v && RValue_GetKind(v) == KIND_OBJECT ? v->pObj : nullptr;
}
void StructAddBool(RValue* o, const char* name, bool value)
{
    if (QBObjectBase* s = StructOf(o)) Struct_SetBool(s, name, value, 0);
}
void StructAddReal(RValue* o, const char* name, double value)
{
    if (QBObjectBase* s = StructOf(o)) Struct_SetReal(s, name, value, 0);
}
void StructAddInt(RValue* o, const char* name, int32_t value)
{
    if (QBObjectBase* s = StructOf(o)) Struct_SetInt(s, name, value, 0);
}
void StructAddValue(RValue* o, const char* name, const RValue* value)
{
    if (QBObjectBase* s = StructOf(o)) Struct_SetValue(s, name, value, 0);
}
void StructAddString(RValue* o, const char* name, const char* text)
{
    if (QBObjectBase* s = StructOf(o)) Struct_SetString(s, name, text, 0);
}

QBRunnerInterface MakeInterface()
{
    // Starts with every entry null, so an entry without an assignment below is a null pointer and
    // not garbage.
    QBRunnerInterface r{};
    r.ReleaseOutput = ReleaseOutput;
    r.DebugOutput = DebugOutput;
    r.ShowMessage = Window_ShowMessage;
    r.RaiseError = RaiseError;
    r.Alloc = Alloc;
    r.Realloc = Realloc;
    r.Free = Free;
    r.StrDup = StrDup;
    r.ArgBool = Arg_GetBool;
    r.ArgFloat = ArgFloat;
    r.ArgReal = ArgReal;
    r.ArgInt32 = ArgInt32;
    r.ArgUInt32 = Arg_GetUInt32;
    r.ArgInt64 = Arg_GetInt64;
    r.ArgPointer = Arg_GetPointer;
    r.ArgPointerOrNumber = Arg_GetPointerOrNumber;
    r.ArgString = Arg_GetString;
    r.ValueBool = RValue_ToBool;
    r.ValueReal = ValueReal;
    r.ValuePointer = RValue_ToPointer;
    r.ValueInt64 = RValue_ToInt64;
    r.ValueInt32 = RValue_ToInt32;
    r.ValueHash = ValueHash;
    r.ArraySet = ArraySet;
    r.ArrayGet = ArrayGet;
    r.ValueCopy = ValueCopy;
    r.ValueKind = ValueKind;
    r.ValueFree = ValueFree;
    r.ValueSetString = ValueSetString;
    r.ValueSetRealArray = ValueSetRealArray;
    r.ScriptFind = ScriptFind;
    // This entry is empty but must keep its place: extensions are compiled against the table's
    // layout, and removing it would shift every later entry.
    r.Reserved31 = nullptr;
    r.FunctionFind = Function_FindByName;
    r.HttpGet = LoadSave_HttpGet;
    r.HttpPost = LoadSave_HttpPost;
    r.HttpRequest = LoadSave_HttpRequest;
    r.UrlSpriteProcess = Sprite_OnImageLoaded;
    r.UrlSpriteCleanup = Sprite_ReleaseImageRequest;
    r.SpriteAddFromImage = Sprite_AddFromImageData;
    r.TimeMicros = Timing_GetMicros;
    r.SleepMicros = SleepMicros;
    r.MutexCreate = MutexCreate;
    r.MutexDestroy = MutexDestroy;
    r.MutexLock = MutexLock;
    r.MutexUnlock = MutexUnlock;
    r.PostMapEvent = Extension_PostMapEvent;
    r.PostMapEventWithBuffer = PostMapEventWithBuffer;
    r.MapCreate = Extension_CreateMap;
    r.MapAddReal = Extension_MapAddReal;
    r.MapAddString = Extension_MapAddString;
    r.MapAddInt64 = DsMap_AddInt64Locked;
    r.BufferGetContent = BufferGetContent;
    r.BufferWriteContent = BufferWriteContent;
    r.BufferCreate = Buffer_Create;
    r.ExtensionWord = &s_extensionWord;
    // Stores the result of a call made once, while the table is built, and not the function
    // itself.
    r.RequestIdCounter = Async_IdCounter();
    r.ListCreate = DsList_Create;
    r.MapAddList = MapAddList;
    r.ListAddMap = DsList_AddMarkedMap;
    r.MapClear = MapClear;
    r.ListClear = DsList_ClearChecked;
    r.FileExists = LoadSave_FileExists;
    r.ProgramFilePath = ProgramFilePath;
    r.SaveFileExists = LoadSave_SaveFileExists;
    r.SaveFilePath = SaveFilePath;
    r.Base64Encode = Base64Encode;
    r.ListAddInt64 = DsList_AddInt64;
    r.AllowReadFolder = AllowReadFolder;
    r.AllowReadFile = AllowReadFile;
    r.AllowWriteFolder = AllowWriteFolder;
    r.AllowWriteFile = AllowWriteFile;
    r.ValueKindName = RValue_KindName;
    r.MapAddBool = MapAddBool;
    r.MapAddValue = MapAddValue;
    r.MapDestroy = MapDestroy;
    r.StructCreate = StructCreate;
    r.StructAddBool = StructAddBool;
    r.StructAddReal = StructAddReal;
    r.StructAddInt = StructAddInt;
    r.StructAddValue = StructAddValue;
    r.StructAddString = StructAddString;
    return r;
}

}  // namespace

const QBRunnerInterface& Extension_RunnerInterface()
{
    // A function-local static is filled once, even if several threads arrive together, and its
    // address stays the same, so extensions may keep the pointer.
    static const QBRunnerInterface table = MakeInterface();
    return table;
}

void Extension_PostMapEvent(int32_t map, int32_t event) { Async_PostMapEvent(map, event); }

int32_t Extension_CreateMap(int32_t count, const QBMapPair* pairs)
{
    std::vector<DsMapPair> copy;
    // A null list or a count of 0 or less copies nothing. The size of the copy is passed on, not
    // count, so those cases ask for a map with no pairs.
    for (int32_t i = 0; pairs && i < count; ++i) copy.push_back({pairs[i].key, pairs[i].number, pairs[i].text});
    return DsMap_CreateWithPairs(int32_t(copy.size()), copy.data());
}

bool Extension_MapAddReal(int32_t map, const char* key, double value) { return DsMap_AddRealLocked(map, key, value); }

bool Extension_MapAddString(int32_t map, const char* key, const char* value)
{
    return DsMap_AddStringLocked(map, key, value);
}
