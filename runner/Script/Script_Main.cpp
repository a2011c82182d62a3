/*
 * Holds the script table built from the data file and runs its entries, either as compiled
 * routines or through the bytecode interpreter. Script_Load fills two parallel arrays, the scripts
 * and copies of their names, and Script_Prepare then binds compiled routines and runs the global
 * initialisation scripts, so loading has to come first. Script_Run and Script_RunInPlace look an
 * entry up and share RunFound for the call itself. FreeTable is the one place that tears the
 * arrays down, and it moves the generation counter on so that remembered lookups lapse.
 */
#include "runner/Script/Script_Main.h"

#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/MethodCall.h"
#include "runner/Code/RefString.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Base/ErrorState.h"
#include "runner/Script/Script_RunCompiled.h"
#include "runner/Variable/Variable_Builtin.h"

using DataFormat::ReadU32;

CScript** g_Scripts = nullptr;
int32_t g_ScriptCount = 0;
uint32_t g_ScriptTableGeneration = 1;

namespace {
// Copies owned by the table, index for index with g_Scripts; the name lookups skip a null entry.
char** s_names = nullptr;

constexpr char kScriptPrefix[] = "ksl_Script_";
constexpr size_t kScriptPrefixLength = sizeof(kScriptPrefix) - 1;

// Offset 0 stands for no name and passes. Any other offset needs a zero byte before the end of the
// file, so that later reads of the name as a C string stay inside it: offset 90 of a 100-byte file
// has 10 bytes to find one in.
bool StringFits(const uint8_t* file, size_t fileSize, uint32_t offset)
{
    return offset == 0 || (offset < fileSize && std::memchr(file + offset, 0, fileSize - offset));
}

void FreeTable()
{
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        delete g_Scripts[i];
        MEM_FREE(s_names[i]);
    }
    MEM_FREE(g_Scripts);
    MEM_FREE(s_names);
    g_Scripts = nullptr;
    s_names = nullptr;
    g_ScriptCount = 0;
    ++g_ScriptTableGeneration;
}

// 100003 and 3 both give 3. Negative values pass through and are turned away by Script_Get.
int32_t ToIndex(int32_t indexOrId) { return indexOrId >= SCRIPT_ID_BASE ? indexOrId - SCRIPT_ID_BASE : indexOrId; }
}  // namespace

CScript::~CScript() { delete code; }

bool CScript::Load(const uint8_t* file, size_t fileSize, uint32_t recordOffset)
{
    using namespace DataFormat;
    // Added in 64 bits, since an offset near 2^32 could wrap in 32 bits and pass the test.
    if (uint64_t(recordOffset) + SCRIPT_RECORD_BYTES > fileSize) return false;
    const uint32_t nameOffset = ReadU32(file + recordOffset + SCRIPT_NAME);
    if (!StringFits(file, fileSize, nameOffset)) return false;
    // Released only after both checks, so a failed load leaves the object as it was.
    delete code;
    code = nullptr;
    // Points into the file buffer, which must stay in place as long as this name is read; the
    // table's own name copies do not depend on it.
    name = nameOffset ? reinterpret_cast<const char*>(file + nameOffset) : nullptr;
    codeIndex = ReadU32(file + recordOffset + SCRIPT_CODE_INDEX);
    // Compiled scripts are called through their routine (Prepare); every other entry of a CODE
    // chunk is the script's bytecode.
    if (Code_HasBytecode() && !Code_GetCompiledEntry(int32_t(codeIndex & ~SCRIPT_CONSTRUCTOR_BIT)))
        code = new CCode(codeIndex, 0);
    return true;
}

bool CScript::Prepare()
{
    // With the constructor bit cleared, 0x80000005 looks up entry 5; codeIndex itself keeps the
    // bit for Method_Make to test.
    compiledEntry = Code_GetCompiledEntry(int32_t(codeIndex & ~SCRIPT_CONSTRUCTOR_BIT));
    return true;
}

void Script_Init()
{
    if (!g_Scripts) return;
    g_DebugLog->Output("Script_Init called with Script_Main_number %d\n", g_ScriptCount);
    FreeTable();
}

bool Script_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    FreeTable();
    if (!body || !file || bodySize < 4) return false;
    const uint32_t count = ReadU32(body);
    // Dividing the body size cannot overflow as multiplying the count could: a 12-byte body has
    // room for 2 offsets.
    if (count > (bodySize - 4) / 4) return false;
    // Zero-length arrays are still allocated, so that a loaded empty table is told apart
    // from no table.
    g_Scripts = static_cast<CScript**>(MEM_ALLOC((count ? count : 1) * sizeof(CScript*)));
    s_names = static_cast<char**>(MEM_ALLOC((count ? count : 1) * sizeof(char*)));
    if (!g_Scripts || !s_names) {
        FreeTable();
        return false;
    }
    // Set only once both arrays exist, because FreeTable walks this many slots of each; the
    // failure path above runs it with a count of 0.
    g_ScriptCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = ReadU32(body + 4 + size_t(i) * 4);
        // The slot gets no script but keeps its index, so later scripts do not shift.
        if (record == 0) continue;
        CScript* script = new CScript();
        // Stored before loading, so that FreeTable also deletes a script whose load fails.
        g_Scripts[i] = script;
        if (!script->Load(file, fileSize, record)) {
            g_ReleaseLog->Output("SCPT chunk: script %u lies outside the data file\n", i);
            FreeTable();
            return false;
        }
        s_names[i] = String_Duplicate(script->name);
    }
    return true;
}

namespace {
void (*s_prepareWait)() = nullptr;
std::vector<int32_t> s_globalInit;
std::vector<int32_t> s_gameEnd;
}  // namespace

std::vector<int32_t>& Script_GlobalInitScripts() { return s_globalInit; }
std::vector<int32_t>& Script_GameEndScripts() { return s_gameEnd; }

void Script_SetPrepareWait(void (*wait)()) { s_prepareWait = wait; }

void Script_PrepareTable()
{
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        if (g_Scripts[i]) g_Scripts[i]->Prepare();
    }
    // Routines may have changed under the same table, which makes lookups remembered by callers
    // out of date.
    ++g_ScriptTableGeneration;
}

bool Script_Prepare()
{
    if (s_prepareWait) s_prepareWait();
    // Routines are bound before the initialisation scripts run, as those may call other scripts.
    Script_PrepareTable();
    CInstance* global = reinterpret_cast<CInstance*>(g_GlobalObject);
    for (int32_t index : Script_GlobalInitScripts()) {
        if (g_PendingRoom == PENDING_ROOM_QUIT) break;
        CCode code(uint32_t(index), 0);
        Code_RunChecked(global, global, &code, nullptr, 0);
    }
    return true;
}

void Script_Free()
{
    // The global initialisation code objects live only while they run.
    g_DebugLog->Output("Script_Free called with %d and global %d\n", g_ScriptCount,
                       int(Script_GlobalInitScripts().size()));
    FreeTable();
}

CScript* Script_Get(int32_t index) { return index >= 0 && index < g_ScriptCount ? g_Scripts[index] : nullptr; }

bool Script_Exists(int32_t indexOrId) { return Script_Get(ToIndex(indexOrId)) != nullptr; }

int32_t Script_Count() { return g_ScriptCount; }

int32_t Script_FindByName(const char* name)
{
    if (!name) return -1;
    // Searching from the end makes the last of several equal names win.
    for (int32_t i = g_ScriptCount - 1; i >= 0; --i) {
        if (s_names[i] && std::strcmp(s_names[i], name) == 0) return i;
    }
    return -1;
}

int32_t Script_FindIdByName(const char* name)
{
    if (!name) return -1;
    const size_t length = std::strlen(name);
    for (int32_t i = g_ScriptCount - 1; i >= 0; --i) {
        const char* stored = s_names[i];
        if (!stored) continue;
        // Comparing length + 1 characters includes the terminator: "foo" matches "ksl_Script_foo"
        // but not "ksl_Script_foobar".
        const bool prefixed = std::strncmp(stored, kScriptPrefix, kScriptPrefixLength) == 0 &&
                              std::strncmp(stored + kScriptPrefixLength, name, length + 1) == 0;
        if (prefixed || std::strcmp(stored, name) == 0) return SCRIPT_ID_BASE + i;
    }
    return -1;
}

CScript* Script_FindByCompiledRoutine(ScriptRoutine routine)
{
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        CScript* script = g_Scripts[i];
        if (script && script->compiledEntry &&
            script->compiledEntry->routine == reinterpret_cast<void (*)()>(routine))
            return script;
    }
    return nullptr;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        CScript* script = g_Scripts[i];
        if (script && script->code && script->code->index == codeIndex) return script;
    }
    return nullptr;
}

const char* Script_GetName(int32_t indexOrId) { return Script_NameOf(Script_Get(ToIndex(indexOrId))); }

const char* Script_NameOf(const CScript* script)
{
    if (!script || !script->name) return "<undefined>";
    if (std::strncmp(script->name, kScriptPrefix, kScriptPrefixLength) == 0) return script->name + kScriptPrefixLength;
    return script->name;
}

namespace {
// Script_Run of a script already looked up, into a result that is not null.
[[gnu::always_inline]] inline void RunFound(CScript* script, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args)
{
    if (argc < 0 || !args) argc = 0;
    // The compiled routine wins when both are present; with neither, the result stays as the
    // caller set it and Script_Run still answers true.
    if (script->compiledEntry && script->compiledEntry->routine) {
        ArgumentPointers pointers(args, argc);
        Script_RunCompiled(reinterpret_cast<ScriptRoutine>(script->compiledEntry->routine), self, other, argc, result,
                           args, pointers.Get());
    } else if (script->code) {
        // The interpreter takes the current arguments as the run's own.
        const ScriptArgumentsScope current(args, argc);
        Code_Run(self, other, script->code, result, 0);
        for (int i = 0; i < argc; ++i) {
            RValue_Free(&args[i]);
            args[i] = RValue_Undefined();
        }
    }
}
}  // namespace

bool Script_Run(int32_t indexOrId, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args)
{
    CScript* script = Script_Get(ToIndex(indexOrId));
    if (!script) return false;
    if (!result) {
        RValue scratch = RValue_Undefined();
        // The run needs somewhere to write its result; this guard releases that value even when
        // the script throws.
        struct ReleaseScratch {
            RValue* v;
            ~ReleaseScratch() { RValue_Free(v); }
        } releaseScratch{&scratch};
        RunFound(script, self, other, argc, &scratch, args);
        return true;
    }
    RunFound(script, self, other, argc, result, args);
    return true;
}

bool Script_RunInPlace(int32_t id, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args)
{
    CScript* script = id >= SCRIPT_ID_BASE ? Script_Get(id - SCRIPT_ID_BASE) : nullptr;
    if (!script) return false;
    RValue_Free(result);
    *result = RValue_Undefined();
    RunFound(script, self, other, argc, result, args);
    return true;
}
