/*
 * Turns code indices into CCode entries and runs them, either as compiled routines or as bytecode
 * through a replaceable interpreter. Code_SetBytecode checks the CODE chunk once and keeps
 * pointers into the data file; the CCode constructor then looks its index up, in the compiled
 * table first, and links the entry into a global list. Code_Add files entries by slot, and
 * Code_Run chooses the way to run one from what its constructor found. The compiled table and the
 * bytecode must therefore be set before entries are made, and the data file must stay in memory as
 * long as they do.
 */
#include "runner/Code/Code_Main.h"
#include "runner/Code/Code_DebugInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Code/RefString.h"
#include "runner/Code/VMBuffer.h"
#include "runner/Base/Profiler.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_Access.h"

using DataFormat::ReadU16;
using DataFormat::ReadU32;

CCode* g_CodeList = nullptr;
int32_t g_CodeListCount = 0;
bool g_CodeRunEnabled = true;

namespace {
const CodeTableEntry* s_compiled = nullptr;
int32_t s_compiledCount = 0;

// Borrowed pointers: the file's memory is not freed here, and names and bytecode words are used in
// place.
struct BytecodeSource {
    uint8_t* file;
    size_t fileSize;
    const uint8_t* offsets;  // the CODE chunk's offset table
    int32_t count;
    int32_t version;
};
BytecodeSource s_bytecode = {nullptr, 0, nullptr, 0, 0};
// Each CCode keeps the address of this object, so a reload changes its content in place and the
// entries see the new strings.
BytecodeConstants s_constants;
// Per CODE entry: the stack bytes the check found its bytecode needs.
std::vector<uint32_t> s_stackBytes;

// The slots Code_Add hands out. A slot can hold null, whereas g_CodeList links just the entries
// that exist.
CCode** s_table = nullptr;
int32_t s_tableCount = 0;
int32_t s_tableCapacity = 0;

// Tests what later readers take for granted, so that they can follow an entry's offsets without
// range checks. The sums are made in 64 bits: an offset near the top of 32 bits would otherwise
// wrap round to a small number and pass.
bool EntryFits(const uint8_t* file, size_t fileSize, uint32_t entry, int32_t version)
{
    using namespace DataFormat;
    if (uint64_t(entry) + CodeEntryBytes(version) > fileSize) return false;
    const uint32_t name = ReadU32(file + entry + CODE_NAME);
    // Offset 0 means no name. Any other name must have its closing zero byte inside the file,
    // because it is later compared as a C string.
    if (name != 0 && (name >= fileSize || !std::memchr(file + name, 0, fileSize - name))) return false;
    const uint32_t length = ReadU32(file + entry + CODE_LENGTH);
    // The length counts bytes while bytecode is read in 4-byte words, so 12 is three words and 10
    // is refused.
    if (length % 4 != 0) return false;
    const int64_t words = CodeBytecodeAt(file, entry, version);
    if (words < 0 || uint64_t(words) + length > fileSize) return false;
    // The address is tested, not the offset, as the words are read in place through a uint32_t
    // pointer and the file itself may start anywhere.
    if (reinterpret_cast<uintptr_t>(file + words) % alignof(uint32_t) != 0) return false;
    if (NewCodeLayout(version) && uint64_t(words) + ReadU32(file + entry + CODE_SHARED_START) > fileSize) return false;
    return true;
}

// The CODE entry of an index, or 0 (none, or outside the table).
uint32_t EntryAt(int32_t index)
{
    if (!s_bytecode.file || index < 0 || index >= s_bytecode.count) return 0;
    return ReadU32(s_bytecode.offsets + size_t(index) * 4);
}

const char* FileString(uint32_t offset)
{
    return offset ? reinterpret_cast<const char*>(s_bytecode.file + offset) : nullptr;
}

CodeDebugInfoHook s_debugInfoHook = nullptr;

void MakeBytecodeBuffer(CCode* code, uint32_t entry)
{
    uint8_t* const file = s_bytecode.file;
    const uint8_t* const e = file + entry;
    VMBuffer* buffer = new VMBuffer();
    using namespace DataFormat;
    code->name = FileString(ReadU32(e + CODE_NAME));
    buffer->length = int32_t(ReadU32(e + CODE_LENGTH));
    buffer->words = reinterpret_cast<uint32_t*>(file + DataFormat::CodeBytecodeAt(file, entry, s_bytecode.version));
    if (NewCodeLayout(s_bytecode.version)) {
        // In the old layout these bytes are already bytecode, so nothing is taken from them.
        buffer->localsCount = ReadU16(e + CODE_LOCALS_WORD);
        buffer->argumentWord = ReadU16(e + CODE_LOCALS_WORD + 2);
        code->localsCount = buffer->localsCount;
        // The low 13 bits are the argument count and the top three become the lowest flag bits:
        // 0x2003 gives three arguments and sets flag bit 0.
        code->argumentCount = buffer->argumentWord & 0x1FFF;
        code->flags |= uint32_t(buffer->argumentWord) >> 13;
        code->signatureOrStart = int32_t(ReadU32(e + CODE_SHARED_START));
    }
    code->codeBuffer = buffer;
}

// Frees what the routine's caller did not ask for, when it gave no result.
struct ScratchResult {
    RValue value = RValue_Undefined();
    ~ScratchResult() { RValue_Free(&value); }
};
}  // namespace

CCode::CCode(uint32_t givenIndex, uint8_t kindByte)
{
    // The top bit of the given index is a flag and not part of the number: 0x80000005 gives index
    // 5 with that flag set.
    index = int32_t(givenIndex & 0x7FFFFFFFu);
    flags = givenIndex & 0x80000000u;
    if ((compiledEntry = Code_GetCompiledEntry(index))) {
        name = compiledEntry->name;
        // For a compiled entry the value 1 tells Code_Run that the routine has the script
        // signature; other compiled routines are called as events. For bytecode the same field
        // holds the start read from the entry.
        if (name && (std::strncmp(name, "ksl_Script", 10) == 0 || std::strncmp(name, "ksl_GlobalScript", 16) == 0))
            signatureOrStart = 1;
    } else if (const uint32_t entry = EntryAt(index)) {
        MakeBytecodeBuffer(this, entry);
        // Until Code_SetStackBytes has run the vector is empty; it then fills in the entries made
        // before it.
        if (size_t(index) < s_stackBytes.size()) stackBytes = s_stackBytes[size_t(index)];
        if (s_debugInfoHook) s_debugInfoHook(this);
    }
    kind = kindByte + 1;
    constants = &s_constants;
    // New entries go to the head, and the back link lets the destructor take one out without
    // walking the list.
    next = g_CodeList;
    if (next) next->prev = this;
    g_CodeList = this;
    ++g_CodeListCount;
}

CCode::~CCode()
{
    // An unlisted entry has no neighbours to join up and is not in the count.
    if (!unlisted) {
        (prev ? prev->next : g_CodeList) = next;
        if (next) next->prev = prev;
        --g_CodeListCount;
    }
    delete codeBuffer;
    if (debugBuffer) {
        // The debug words belong to the side file, so the buffer must let go of them before it is
        // deleted.
        debugBuffer->words = nullptr;
        delete debugBuffer;
    }
}

void Code_SetDebugInfoHook(CodeDebugInfoHook hook) { s_debugInfoHook = hook; }
const BytecodeConstants& Code_Constants() { return s_constants; }
int32_t Code_SourceIndex(const CCode* code) { return code->sourceText && *code->sourceText ? code->index + 1 : 0; }

void Code_SetCompiled(const CodeTableEntry* table, int32_t count)
{
    s_compiled = table;
    // Zero for a missing table or a negative count, which makes the range test in
    // Code_GetCompiledEntry refuse each index.
    s_compiledCount = table && count > 0 ? count : 0;
}

bool Code_HasCompiled() { return s_compiled != nullptr; }
int32_t Code_CompiledCount() { return s_compiledCount; }

// With a data file loaded, a compiled routine is used only if the file's entry for that index has
// no bytecode and bears the same name. Anything else gives null, so a table that does not match
// the file cannot run the wrong routine under an index.
const CodeTableEntry* Code_GetCompiledEntry(int32_t index)
{
    if (!s_compiled || index < 0 || index >= s_compiledCount) return nullptr;
    const CodeTableEntry* compiled = &s_compiled[index];
    // Without a CODE chunk the file names no code, and its indices are the compiled table's.
    if (!s_bytecode.file) return compiled;
    const uint32_t entry = EntryAt(index);
    if (entry == 0 || Code_HasBytecodeAt(index)) return nullptr;
    const char* name = FileString(ReadU32(s_bytecode.file + entry));
    return name && compiled->name && std::strcmp(name, compiled->name) == 0 ? compiled : nullptr;
}

bool Code_HasBytecodeAt(int32_t index)
{
    const uint32_t entry = EntryAt(index);
    return entry != 0 && ReadU32(s_bytecode.file + entry + 4) != 0;
}

const char* Code_EntryName(int32_t index)
{
    const uint32_t entry = EntryAt(index);
    return entry ? FileString(ReadU32(s_bytecode.file + entry)) : nullptr;
}

bool Code_SetBytecode(uint8_t* file, size_t fileSize, const uint8_t* body, size_t bodySize, int32_t version)
{
    // The former source goes first, so a refused chunk leaves no bytecode at all rather than the
    // old one. This also empties the constants, which is why Code_SetConstants has to be called
    // afterwards.
    Code_ClearBytecode();
    if (!file || !body || bodySize < 4) return false;
    const uint32_t count = ReadU32(body);
    // Divided rather than multiplied, so that a huge count cannot overflow: a chunk of 20 bytes
    // has room for (20 - 4) / 4 = 4 entries.
    if (count > (bodySize - 4) / 4) {
        g_ReleaseLog->Output("CODE chunk: %u entries do not fit its %zu bytes\n", count, bodySize);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32(body + 4 + size_t(i) * 4);
        // An offset of 0 is allowed and means that the index has no entry; EntryAt gives the same
        // 0 for an index out of range.
        if (entry != 0 && !EntryFits(file, fileSize, entry, version)) {
            g_ReleaseLog->Output("CODE chunk: entry %u lies outside the data file\n", i);
            return false;
        }
    }
    // Stored only once each entry has passed, so a half-checked chunk is never in use.
    s_bytecode = BytecodeSource{file, fileSize, body + 4, int32_t(count), version};
    s_constants.version = version;
    return true;
}

namespace {
bool s_bytecodeCheck = true;
}  // namespace

void Code_SetBytecodeCheck(bool on) { s_bytecodeCheck = on; }

bool Code_BytecodeCheck() { return s_bytecodeCheck; }

bool Code_GetBytecode(int32_t index, CodeBytecode* out)
{
    using namespace DataFormat;
    const uint32_t entry = EntryAt(index);
    if (entry == 0) return false;
    const uint8_t* e = s_bytecode.file + entry;
    const int32_t length = int32_t(ReadU32(e + CODE_LENGTH));
    // A length of 2^31 or more turns negative in the cast and is refused together with an empty
    // one.
    if (length <= 0) return false;
    out->words = reinterpret_cast<const uint32_t*>(s_bytecode.file + CodeBytecodeAt(s_bytecode.file, entry, s_bytecode.version));
    out->length = length;
    // The old layout has no such field; its bytes there are already bytecode, so the start is 0.
    out->start = NewCodeLayout(s_bytecode.version) ? int32_t(ReadU32(e + CODE_SHARED_START)) : 0;
    out->name = FileString(ReadU32(e + CODE_NAME));
    return true;
}

void Code_SetStackBytes(std::vector<uint32_t> bytes)
{
    s_stackBytes = std::move(bytes);
    // Entries made before the check learn their needs now.
    for (CCode* code = g_CodeList; code; code = code->next)
        if (code->codeBuffer && !code->compiledEntry && size_t(code->index) < s_stackBytes.size())
            code->stackBytes = s_stackBytes[size_t(code->index)];
}

namespace {
void ReleaseStringRecords()
{
    for (RefCountedString* record : s_constants.records)
        if (record) RefCountedString_Release(record);
    s_constants.records.clear();
}
}  // namespace

void Code_ClearBytecode()
{
    s_bytecode = BytecodeSource{nullptr, 0, nullptr, 0, 0};
    s_stackBytes.clear();
    // Must come before the constants are reset, which would drop the record pointers without
    // giving up the references they hold.
    ReleaseStringRecords();
    s_constants = BytecodeConstants{};
}

void Code_SetConstants(std::vector<const char*> strings, int32_t maxLocals)
{
    // Released first, so that no record of the old strings stays beside the new ones.
    ReleaseStringRecords();
    s_constants.strings = std::move(strings);
    s_constants.maxLocals = maxLocals;
}

bool Code_HasBytecode() { return s_bytecode.file != nullptr; }
int32_t Code_BytecodeCount() { return s_bytecode.count; }

// The compiled name if the index resolves to a compiled routine, else the name in the data file;
// null if neither has one.
const char* Code_GetName(int32_t index)
{
    if (const CodeTableEntry* entry = s_compiled ? Code_GetCompiledEntry(index) : nullptr) return entry->name;
    return Code_EntryName(index);
}

bool Code_IsInDataFile(const void* address)
{
    const uint8_t* p = static_cast<const uint8_t*>(address);
    return s_bytecode.file && p >= s_bytecode.file && p < s_bytecode.file + s_bytecode.fileSize;
}

int32_t Code_Add(int32_t index, uint8_t kindByte)
{
    if (s_tableCount + 1 > s_tableCapacity) {
        // The first block is sized for the known number of codes, and later ones grow by half,
        // rounded up: 5 slots become 8.
        int32_t capacity = s_tableCapacity == 0 ? (s_compiled ? s_compiledCount : s_bytecode.count)
                                                : (s_tableCapacity * 3 + 1) / 2;
        // With no code entries the rule above would leave no room at all.
        if (capacity < s_tableCount + 1) capacity = s_tableCount + 1;
        // Held apart from s_table, so that a failed allocation leaves the old table in place.
        void* grown = MEM_REALLOC(s_table, size_t(capacity) * sizeof(CCode*));
        if (!grown) return 0;
        s_table = static_cast<CCode**>(grown);
        s_tableCapacity = capacity;
    }
    CCode* code = nullptr;
    if (index != -1 && (s_compiled || s_bytecode.file)) code = new CCode(uint32_t(index), kindByte);
    // The slot is used up even when no code was made, which keeps slot numbers in step with the
    // calls; Code_Get answers null for it.
    s_table[s_tableCount] = code;
    return s_tableCount++;
}

CCode* Code_Get(int32_t slot) { return slot >= 0 && slot < s_tableCount ? s_table[slot] : nullptr; }
int32_t Code_Count() { return s_tableCount; }

void Code_FreeTable()
{
    // Each destructor also takes its entry out of g_CodeList, so entries made outside this table
    // stay linked.
    for (int32_t i = 0; i < s_tableCount; ++i) delete s_table[i];
    MEM_FREE(s_table);
    s_table = nullptr;
    s_tableCount = 0;
    s_tableCapacity = 0;
}

namespace {
void ExecuteCodePlaceholder(CCode*, CInstance*, CInstance*, RValue*, QBObjectBase*, int, RValue*)
{
    VM_Error("not implemented: %s", "VM_ExecuteCode");
}

void RunMethodScriptPlaceholder(CScriptRef*, CInstance*, CInstance*, RValue*, int, RValue*)
{
    VM_Error("not implemented: %s", "VM_RunMethodScript");
}

void HandleUncaughtExceptionPlaceholder(const RValue*)
{
    VM_Error("not implemented: %s", "VM_HandleUncaughtException");
}
}  // namespace

// Code_Run reaches the interpreter through this table. Its first functions raise an error, so
// bytecode run before an interpreter is installed is reported instead of passed over.
CodeInterpreter g_CodeInterpreter = {ExecuteCodePlaceholder, RunMethodScriptPlaceholder,
                                     HandleUncaughtExceptionPlaceholder};

// Runs the entry by the form its constructor found and answers true on each path, also when
// running is switched off or there is nothing to run. The profiler scope is opened only once there
// is something to execute.
bool Code_Run(CInstance* self, CInstance* other, CCode* code, RValue* result, int /*extra*/)
{
    if (!g_CodeRunEnabled || !code) return true;
    if (code->compiledEntry) {
        if (!code->compiledEntry->routine) return true;
        const ProfilerScope profile(kProfileCode, uint32_t(code->index));
        if (code->signatureOrStart == 1) {
            // A script routine is given somewhere to write even if the caller wants no result; the
            // scratch value is freed on leaving this block.
            ScratchResult scratch;
            reinterpret_cast<ScriptRoutine>(code->compiledEntry->routine)(self, other, result ? result : &scratch.value,
                                                                          0, nullptr);
        } else {
            // The event form takes no result pointer, so the caller's value stays as it was.
            reinterpret_cast<CodeEventRoutine>(code->compiledEntry->routine)(self, other);
        }
    } else if (code->codeBuffer && code->codeBuffer->length > 0) {
        const ProfilerScope profile(kProfileCode, uint32_t(code->index));
        // The arguments come from the global argument area; without one the count is passed as 0,
        // whatever g_ArgumentCount still holds, so that no argument is read through a null
        // pointer.
        g_CodeInterpreter.executeCode(code, self, other, result, nullptr, g_ArgumentArea ? g_ArgumentCount : 0,
                                      g_ArgumentArea);
    }
    return true;
}

bool Code_RunChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int extra)
{
    return Code_Run(self, other, code, result, extra);
}

bool Code_RunOrError(CInstance* self, CInstance* other, CCode* code, RValue* result, int extra)
{
    return Code_Run(self, other, code, result, extra);
}

void Code_Shutdown() {}
