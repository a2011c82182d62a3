#pragma once
// Code entries: each script, object event or creation code the runner can run, either a
// routine of the compiled code table or bytecode for the interpreter; and the code table that
// holds the creation code of rooms and their instances.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/Object/ScriptRef.h"

class VMBuffer;
struct BuiltinSlotEntry;
struct ScriptFrame;
struct VariableNameEntry;

// Object events and creation code take (self, other); scripts take the script signature.
using CodeEventRoutine = void (*)(CInstance* self, CInstance* other);

struct CodeTableEntry {
    const char* name;
    // A ScriptRoutine when the name begins with "ksl_Script" or "ksl_GlobalScript", else a
    // CodeEventRoutine.
    void (*routine)();
    VariableNameEntry* pair;
};

// What the compiled code hands to the loader.
struct CompiledCodeDescriptor {
    const uint8_t* embeddedData;  // null: the data file is read from disk
    int32_t embeddedSize;
    int32_t globalCount;
    int32_t variableCount;
    int32_t codeCount;
    VariableNameEntry** variables;  // null-terminated
    BuiltinSlotEntry** builtins;    // null-terminated
    CodeTableEntry* codeTable;
    ScriptFrame** frameHead;
};

// What bytecode reads from its data file besides its instruction words. The loader hands it
// over with the bytecode; every code entry of the game keeps it, so that the interpreter
// asks the code it runs rather than the loader.
struct RefCountedString;
struct BytecodeConstants {
    std::vector<const char*> strings;  // the string constants, pushed by index
    // The shared record of each string constant, made at its first push, so that a push takes
    // a reference instead of copying the text (texts are immutable). Released with the strings.
    mutable std::vector<RefCountedString*> records;
    int32_t maxLocals = 0;             // the slots of the locals made for a run given none
    int32_t version = 0;               // the bytecode version of the CODE chunk
};

class CCode {
public:
    // Bit 31 of the index is a flag (a constructor's code) kept in flags.
    CCode(uint32_t index, uint8_t kindByte);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    // The list of all entries, newest first; linked both ways so freeing one costs no walk.
    CCode* next = nullptr;
    CCode* prev = nullptr;
    int32_t kind = 0;
    const char* sourceText = "";
    VMBuffer* codeBuffer = nullptr;
    VMBuffer* debugBuffer = nullptr;
    const char* name = nullptr;
    int32_t index = 0;
    const CodeTableEntry* compiledEntry = nullptr;
    // Set: the destructor leaves the list of all entries alone.
    bool unlisted = false;
    // Compiled code: 1 for the script signature. Bytecode: the start within shared bytecode.
    int32_t signatureOrStart = 0;
    int32_t localsCount = 0;
    int32_t argumentCount = 0;
    // The most bytes its bytecode keeps on the value stack (found by the load's check), which
    // each run and call reserves on entering so that the loop never checks for room.
    uint32_t stackBytes = 0;
    uint32_t flags = 0;
    QBObjectBase* statics = nullptr;
    // The game's constants; the same record for every entry.
    const BytecodeConstants* constants = nullptr;
};

// Every code entry, newest first.
extern CCode* g_CodeList;
extern int32_t g_CodeListCount;

// Off ("-oldexec"): no code entry runs.
extern bool g_CodeRunEnabled;

// The compiled code table; null while the game runs bytecode.
void Code_SetCompiled(const CodeTableEntry* table, int32_t count);
bool Code_HasCompiled();
int32_t Code_CompiledCount();
// The compiled routine a code index binds to, or null. With a CODE chunk an index binds only
// when its entry has no bytecode and the same name as the compiled table's entry there; without
// one the data file names no code and the index binds as it stands.
const CodeTableEntry* Code_GetCompiledEntry(int32_t index);

// The data file's CODE chunk, for entries made from bytecode. The count and every entry
// (name, header and bytecode range) are checked against the file first; on a bad entry the
// source is left unset and the answer is false. An entry offset of 0 is an entry without
// bytecode.
bool Code_SetBytecode(uint8_t* file, size_t fileSize, const uint8_t* body, size_t bodySize, int32_t version);
// The bytecode of a CODE entry, as the load's check reads it (VM_VerifyBytecode): the
// instruction words it shares with other entries, their length in bytes, where the entry starts
// in them, and its name. False for an index without bytecode (none, or a length of 0).
struct CodeBytecode {
    const uint32_t* words;
    int32_t length;
    int32_t start;
    const char* name;
};
bool Code_GetBytecode(int32_t index, CodeBytecode* out);
// The value stack bytes each CODE entry needs, by index, as the check found them; entries made
// before and after take theirs.
void Code_SetStackBytes(std::vector<uint32_t> bytes);
// Tests of the chunk binding load code fragments that are never run; with the check off,
// VM_VerifyBytecode passes everything. On by default.
void Code_SetBytecodeCheck(bool on);
bool Code_BytecodeCheck();
// Clears the constants too.
void Code_ClearBytecode();
// The string constants and locals count that go with the bytecode; the version is
// Code_SetBytecode's.
void Code_SetConstants(std::vector<const char*> strings, int32_t maxLocals);
bool Code_HasBytecode();
int32_t Code_BytecodeCount();
// The name of the code index in the compiled table or the CODE chunk; null when none.
const char* Code_GetName(int32_t index);
// Whether the CODE entry of the index has bytecode of its own (a length above 0).
bool Code_HasBytecodeAt(int32_t index);
// The CODE entry's name; null for no entry or an unnamed one.
const char* Code_EntryName(int32_t index);
// Whether the address lies inside the data file given to Code_SetBytecode.
bool Code_IsInDataFile(const void* address);

// Appends a slot and answers its position; index -1 gives a null slot. Slot 0 when storage
// fails.
int32_t Code_Add(int32_t index, uint8_t kindByte);
CCode* Code_Get(int32_t slot);
int32_t Code_Count();
// Deletes the code of every slot and empties the table (the game is freed: the code refers to
// the data file's bytecode).
void Code_FreeTable();

// The interpreter, above the code entries, runs their bytecode and the bytecode scripts of
// method values (Method_Invoke); it installs itself at start-up (VM_InstallInterpreter). Until
// then a bytecode run raises "not implemented: <name>".
struct CodeInterpreter {
    void (*executeCode)(CCode* code, CInstance* self, CInstance* other, RValue* result, QBObjectBase* locals,
                        int argc, RValue* args);
    void (*runMethodScript)(CScriptRef* method, CInstance* self, CInstance* other, RValue* result, int argc,
                            RValue* args);
    // Ends the process for an exception nothing caught (VM_HandleUncaughtException); events
    // raised below the interpreter end there too.
    void (*handleUncaughtException)(const RValue* exception);
};
extern CodeInterpreter g_CodeInterpreter;

// Runs the code (nothing for null code or with the run gate off); answers true.
bool Code_Run(CInstance* self, CInstance* other, CCode* code, RValue* result, int extra);
bool Code_RunChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int extra);
bool Code_RunOrError(CInstance* self, CInstance* other, CCode* code, RValue* result, int extra);
void Code_Shutdown();
