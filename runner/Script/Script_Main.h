#pragma once
// Script resources: the functions of the game's script files, by index. A script's function
// id is 100000 plus its index.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/Code/Code_Main.h"

constexpr int32_t SCRIPT_ID_BASE = 100000;
// Bit 31 of a script's code index marks a constructor.
constexpr uint32_t SCRIPT_CONSTRUCTOR_BIT = 0x80000000u;

class CScript {
public:
    CScript() = default;
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Reads the record {name offset, code index} at recordOffset of the data file; false when
    // the record or its name lies outside the file. Bytecode games get the code entry here.
    bool Load(const uint8_t* file, size_t fileSize, uint32_t recordOffset);
    // Binds the compiled routine of the code index (bit 31 aside); answers true.
    bool Prepare();
    // The bytecode code entry; null for compiled scripts.
    CCode* GetCode() const { return code; }

    CCode* code = nullptr;
    const CodeTableEntry* compiledEntry = nullptr;
    QBObjectBase* statics = nullptr;
    uint32_t codeIndex = 0;
    const char* name = nullptr;
    uint32_t spare = 0;
};

// Frees any table there is; it is empty afterwards.
void Script_Init();
// Builds the table from the SCPT chunk body {count; count record offsets, 0 for none}; the
// count and every offset are checked against the body and the file first. False, with an
// empty table, when any does not fit.
bool Script_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
// The code indices of GLOB (global initialisation scripts, which Script_Prepare runs) and CLEN
// (game-end scripts): the loader fills them, and empties them with the game.
std::vector<int32_t>& Script_GlobalInitScripts();
std::vector<int32_t>& Script_GameEndScripts();
// Binds every script to the compiled code table.
bool Script_Prepare();
// Only the table's own preparation, without the data file's global initialisation scripts: for
// a script table loaded beside a game (the in-process game loader runs its own).
void Script_PrepareTable();
// Run first by Script_Prepare: the debugger link holds start-up there until a debugger has
// resumed and sent its breakpoints. Null: no wait.
void Script_SetPrepareWait(void (*wait)());
void Script_Free();

CScript* Script_Get(int32_t index);
// Takes an index or an id.
bool Script_Exists(int32_t indexOrId);
int32_t Script_Count();
// Exact name, searched from the last script back; -1 when none.
int32_t Script_FindByName(const char* name);
// An id for a plain function name or its "ksl_Script_" name; -1 when none.
int32_t Script_FindIdByName(const char* name);
CScript* Script_FindByCompiledRoutine(ScriptRoutine routine);
CScript* Script_FindByCodeIndex(int32_t codeIndex);
// The script's name without "ksl_Script_", or "<undefined>".
const char* Script_NameOf(const CScript* script);
// Takes an index or an id; the name without "ksl_Script_", or "<undefined>".
const char* Script_GetName(int32_t indexOrId);

// Calls the script (an index or an id) with the argc values of args as the current arguments
// (what argument reads see), restored afterwards. A compiled script gets pointers to the
// values; a bytecode script runs in the interpreter and its argument values are released
// (left undefined) after a run that ends normally. False for an empty or unknown entry.
bool Script_Run(int32_t indexOrId, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);
// Script_Run of a script id (100000 + index) into a result that is not null, whose old contents
// are released first; false, the result untouched, when the id names no script.
bool Script_RunInPlace(int32_t id, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);
