/*
 * Runs the push and pop instructions of a stack machine whose stack grows downward, along with the
 * instructions that reach into nested arrays. A variable access is decoded from the instruction
 * word and its operand into a VarRef, any target and key are taken off the stack, and a switch on
 * the scope does the read, write or delete. Ahead of this general route stand shortcuts for plain
 * values, which give up before touching the stack or frame, so the general route can start afresh.
 * The routines share the global error flags, which are cleared before an access because they
 * choose the error message after it. Values are moved to and from the stack by hand, so each path
 * must release or pass on what it took.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Code/Statics.h"
#include "runner/VM/VM_Breakpoints.h"
#include "runner/VM/VM_ExecInternal.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Object/JSConvert.h"
#include "runner/Object/JSElements.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/Object_Main.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_Access.h"

namespace {
// Bytes one variable value takes on the stack: sp -= V makes room for one, sp += V drops one.
constexpr uint32_t V = VM_VARIABLE_ENTRY_SIZE;

// A decoded variable access. The scope is either one of the VM_SCOPE_ selectors or a number naming
// an object or instance, which the switches handle in their default case.
struct VarRef {
    int32_t id;
    int32_t index;
    int32_t scope;
    uint32_t operand;
    // Tells an index that came off the stack from the ARRAY_NO_INDEX default; the element reads
    // are given both.
    bool indexPopped;
};

// Index first, then the scope, as the operand word says.
uint8_t* DecodeVariable(uint32_t word, const uint8_t* operand, uint8_t* sp, VarRef* r)
{
    r->index = ARRAY_NO_INDEX;
    r->indexPopped = false;
    // A word without an operand names no variable: the id becomes -1, the scope comes from the
    // word, and nothing is popped.
    if (!VM_WordHasOperand(word)) {
        r->id = -1;
        r->scope = VM_WordLow16(word);
        r->operand = 0;
        return sp;
    }
    const uint32_t op = VM_Read<uint32_t>(operand);
    r->operand = op;
    // An array reference carries an index on the stack even when the no-index flag is set as well,
    // so either condition pops one.
    if (!(op & VM_VAR_NO_INDEX) || (op & VM_VAR_ARRAY_REF)) {
        r->index = VM_Read<int32_t>(sp);
        r->indexPopped = true;
        sp += 4;
    }
    // The scope costs stack space only when it is not in the word. With both on the stack, the
    // index is read at sp and the scope at sp + 4, and sp ends 8 bytes higher.
    if (op & VM_VAR_SCOPE_IN_WORD) {
        r->scope = VM_WordLow16(word);
    } else {
        r->scope = VM_Read<int32_t>(sp);
        sp += 4;
    }
    // Shifts the number into the range of instance ids, so that the lookups by target take it for
    // an instance and not for an object index.
    if (op & VM_VAR_INSTANCE_ID) r->scope += VM_INSTANCE_ID_BASE;
    r->id = VM_VariableOperandId(op);
    return sp;
}

// The two types are views of the same address here: nothing is adjusted or checked, and a null
// stays null.
QBObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<QBObjectBase*>(instance); }
CInstance* AsInstance(QBObjectBase* object) { return reinterpret_cast<CInstance*>(object); }


// Built-in ids from `argument_relative` up to 9999 are read through their routines; the others
// (instance variables) live on self.
bool IsRoutineBuiltin(int32_t id)
{
    int32_t first = Variable_FindBuiltin("argument_relative");
    // If the name is not registered, the routine range is taken to start right after the instance
    // variables.
    if (first < 0) first = g_InstanceVariableCount;
    return id >= first && id <= 9999;
}

// Kinds that own nothing and call nothing when stored or copied.
bool IsPlainKind(uint32_t kind)
{
    // For these kinds a bitwise copy is a complete copy and overwriting one leaks nothing. All the
    // shortcuts below rest on this, so a kind that holds a reference must not be added.
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL ||
           kind == KIND_UNDEFINED;
}

bool IsNumberKind(uint32_t kind)
{
    // The plain kinds without undefined: these can stand for an object or instance id, which
    // undefined cannot.
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

const char* ValueTargetName(const RValue* target)
{
    const uint32_t kind = RValue_GetKind(target);
    if ((kind == KIND_OBJECT || kind == KIND_PTR) && target->ptr) {
        QBObjectBase* object = static_cast<QBObjectBase*>(target->ptr);
        if (object->className) return object->className;
    }
    return "<unknown_object>";
}

// The object a target value names: structs and pointers themselves, numbers as ids.
QBObjectBase* ObjectOfValue(const RValue* target, CInstance* self, CInstance* other, bool iterate)
{
    const uint32_t kind = RValue_GetKind(target);
    // A null pointer comes back as null with no message here, so callers must test the result; a
    // failed id lookup has already been reported.
    if (kind == KIND_OBJECT || kind == KIND_PTR) return static_cast<QBObjectBase*>(target->ptr);
    const int32_t id = RValue_ToInt32(target);
    QBObjectBase* object = Instance_FirstForTarget(id, self, other);
    if (!object) {
        // The iterate flag changes only which error is raised, not how the object is searched for.
        if (iterate && kind != KIND_UNDEFINED)
            VM_ExecError(nullptr, "Unable to find instance for object index %d", id);
        else
            VM_Error("Unable to get object for index %d\n", id);
    }
    return object;
}

bool ReadCellOf(QBObjectBase* holder, RValue* cell, const VarRef& r, RValue* out)
{
    // The holder is the collector's write target while the element is read. The result is kept in
    // a variable so that the pop matches the push on failure too.
    GC_PushWriteTarget(holder);
    const bool read = RValue_ReadElement(out, cell, AsInstance(holder), r.index, (r.operand & VM_VAR_ARRAY_REF) != 0,
                                         r.indexPopped);
    GC_PopWriteTarget();
    return read;
}

void MakeArrayCell(QBObjectBase* holder, RValue* cell)
{
    // An array is kept as it is. Any other value is lost: taking an array reference to a variable
    // that holds 5 turns it into an empty array.
    if (RValue_GetKind(cell) == KIND_ARRAY) return;
    // The old value must be released before the cell is overwritten, or the reference it held
    // would leak.
    RValue_Free(cell);
    *cell = RValue_Undefined();
    cell->pArray = Array_Create();
    cell->kind = KIND_ARRAY;
    // The collector has to be told that the holder now points at the new array.
    GC_WriteBarrier(holder, cell->pArray);
}

// Bytecode names a global by its variable id; ids below the first user id are slots of the
// global name list (games whose globals were declared by compiled code).
RValue* GlobalCell(int32_t id)
{
    if (id < VARIABLE_FIRST_USER_ID) return Variable_GlobalCell(id);
    return g_GlobalObject ? g_GlobalObject->GetMapSlot(id) : nullptr;
}

// Cells of the global object by user id, so that finding a global costs an index: valid while
// the global object is the one they came from and its lookupCache still names this table
// (removing a member, freeing the variables or remaking the object resets it). Member cells
// stay put while the map grows.
struct GlobalCellTable {
    // Compared with the current global object, so a remade one makes the whole table stale.
    QBObjectBase* owner = nullptr;
    // Indexed by id minus VARIABLE_FIRST_USER_ID; null marks an id that has not been looked up
    // yet.
    std::vector<RValue*> cells;
};
// Allocated once and not deleted, so no static destructor can take the table away while globals
// are still being read at exit.
GlobalCellTable& s_globalCells = *new GlobalCellTable();
// Ids past this many names are looked up each time rather than growing the table without bound.
constexpr size_t kGlobalCellLimit = size_t(1) << 20;

__attribute__((noinline)) RValue* GlobalCellSlow(int32_t id)
{
    QBObjectBase* global = g_GlobalObject;
    // Ids below the first user id have no place in the table, and without a global object there is
    // nothing to cache.
    if (id < VARIABLE_FIRST_USER_ID || !global) return GlobalCell(id);
    const size_t n = size_t(id - VARIABLE_FIRST_USER_ID);
    GlobalCellTable& table = s_globalCells;
    // Made first: making the member map resets the object's lookupCache.
    RValue* cell = global->GetMapSlot(id);
    // Either mismatch means the stored cells may belong to another object or to members since
    // removed, so all are dropped before the table is claimed again for this object.
    if (table.owner != global || global->lookupCache != static_cast<void*>(&table)) {
        std::fill(table.cells.begin(), table.cells.end(), nullptr);
        table.owner = global;
        global->lookupCache = &table;
    }
    // An id past the limit still gets its cell, it is just not remembered. Growing fills the gaps
    // with null, which sends those ids through this routine on their first use.
    if (n < kGlobalCellLimit) {
        if (n >= table.cells.size()) table.cells.resize(n + 1, nullptr);
        table.cells[n] = cell;
    }
    return cell;
}

VM_INLINE RValue* GlobalCellById(int32_t id)
{
    const GlobalCellTable& table = s_globalCells;
    // The subtraction is unsigned, so an id below the first user id wraps to a huge number and
    // fails the size test below; one comparison covers both ends of the range.
    const size_t n = size_t(id) - size_t(VARIABLE_FIRST_USER_ID);
    QBObjectBase* global = g_GlobalObject;
    // The order of the tests matters. Cells are stored only after an owner is set, and a null
    // global object cannot equal that owner, so lookupCache is not read through null.
    if (n < table.cells.size() && table.owner == global && global->lookupCache == static_cast<const void*>(&table))
        if (RValue* cell = table.cells[n]) return cell;
    return GlobalCellSlow(id);
}

bool ReadGlobal(const VarRef& r, RValue* out)
{
    RValue* cell = GlobalCellById(r.id);
    if (!cell) return false;
    // The cell must be an array before a reference to it is taken, so it is converted ahead of the
    // read.
    if (r.operand & VM_VAR_ARRAY_REF) MakeArrayCell(g_GlobalObject, cell);
    return ReadCellOf(g_GlobalObject, cell, r, out);
}

void WriteGlobal(const VarRef& r, const RValue* value)
{
    RValue* cell = GlobalCellById(r.id);
    if (!cell) return;
    // Both the kind and the flags are noted before the write, because storing the value can change
    // them.
    const bool wasUnset = RValue_GetKind(cell) == KIND_UNSET;
    const uint32_t flags = cell->flags;
    GC_PushWriteTarget(g_GlobalObject);
    RValue_WriteElement(cell, value, reinterpret_cast<CInstance*>(g_GlobalObject), r.index);
    GC_PopWriteTarget();
    // Attribute flags belong to the global and not to the value: a first assignment gives the
    // defaults, and later ones put back what was there before.
    cell->flags = wasUnset ? (MEMBER_CONFIGURABLE | MEMBER_WRITABLE | 1) : flags;
}

// The "Arguments" elements of the call D scope links out, or null.
RValue* OuterArgument(VMFrame* f, int32_t n, int32_t depth)
{
    QBObjectBase* scope = f->locals;
    // Depth 1 is the scope directly outside the current locals. A chain shorter than the depth
    // ends in null.
    for (int32_t i = 0; i < depth && scope; ++i) scope = scope->outerScope;
    if (!scope) return nullptr;
    // Cell 0 of a scope holds its arguments object, and cell 1 of that object holds the elements.
    RValue* holder = scope->FindOwnCell(0);
    if (!holder || RValue_GetKind(holder) != KIND_OBJECT || !holder->pObj) return nullptr;
    RValue* elements = holder->pObj->FindOwnCell(1);
    if (!elements) return nullptr;
    // The elements may be stored as an array, where n is checked against the length, or as an
    // object whose cells are keyed by n.
    if (RValue_GetKind(elements) == KIND_ARRAY && elements->pArray)
        return n >= 0 && n < elements->pArray->length ? &elements->pArray->items[n] : nullptr;
    if (RValue_GetKind(elements) == KIND_OBJECT && elements->pObj) return elements->pObj->FindOwnCell(n);
    return nullptr;
}

// A read through an undefined or unset target: undefined, after the error unless bad
// references are ignored.
bool UnresolvedRead(const RValue* target, uint32_t kind, const VarRef& r, RValue* out)
{
    *out = RValue_Undefined();
    // The answer is true on every path, because the read has been dealt with: the caller pushes
    // undefined and adds no second message.
    if (g_VMBadRefsIgnore) return true;
    char text[1024];
    std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", ValueTargetName(target),
                  Variable_GetName(r.id), r.id, r.index);
    // An undefined target raises a type error, an unset one a reference error.
    if (kind == KIND_UNDEFINED) VM_ReportTypeError(text);
    else VM_ThrowReferenceError(text);
    return true;
}

// Reads the variable; false when the read failed (the messages come from the caller).
bool ReadVariable(VMFrame* f, const VarRef& r, RValue* target, RValue* key, RValue* out)
{
    // There are two ways to fail. False makes PushVariable report a failed get, while true with
    // `out` still unset makes it report a variable that was not set before reading.
    const bool asRef = (r.operand & VM_VAR_ARRAY_REF) != 0;
    switch (r.scope) {
    case VM_SCOPE_SELF:
    case VM_SCOPE_OTHER: {
        QBObjectBase* object = AsObject(r.scope == VM_SCOPE_SELF ? f->self : f->other);
        return object && Variable_GetFromObject(object, r.id, r.index, out, asRef, r.indexPopped);
    }
    // The flag makes the caller choose the message about a missing instance over the general one.
    case VM_SCOPE_NOONE: g_InstanceNotFound = true; return false;
    case VM_SCOPE_GLOBAL: return ReadGlobal(r, out);
    case VM_SCOPE_BUILTIN:
        // Three sources share this scope: ids registered as globals live on the global object, ids
        // outside the routine range live on self, and the rest are computed by their routines.
        if (Variable_IsGlobalVar(r.id)) return ReadGlobal(r, out);
        if (!IsRoutineBuiltin(r.id))
            return f->self && Variable_GetFromObject(AsObject(f->self), r.id, r.index, out, asRef, r.indexPopped);
        return Variable_GetBuiltin(f->self, r.id, r.index, out);
    case VM_SCOPE_LOCAL: {
        if (!f->locals) return false;
        RValue* cell = f->locals->GetSlot(r.id);
        if (!cell) return false;
        if (asRef) MakeArrayCell(f->locals, cell);
        return ReadCellOf(f->locals, cell, r, out);
    }
    case VM_SCOPE_LOCAL_OR_SELF:
        // A local hides the member of self with the same id, but an unset local counts as absent
        // and the read moves on to self.
        if (r.id >= VARIABLE_FIRST_USER_ID && f->locals) {
            RValue* cell = f->locals->FindOwnCell(r.id);
            if (cell && RValue_GetKind(cell) != KIND_UNSET && ReadCellOf(f->locals, cell, r, out)) return true;
        }
        return f->self && Variable_GetFromObject(AsObject(f->self), r.id, r.index, out, asRef, r.indexPopped);
    case VM_SCOPE_STACKTOP: {
        const uint32_t kind = RValue_GetKind(target);
        if (kind == KIND_UNDEFINED || kind == KIND_UNSET) {
            return UnresolvedRead(target, kind, r, out);
        }
        // Numbers and strings are looked up as ids, so a miss is reported as a missing instance;
        // other kinds get the plainer message.
        QBObjectBase* object = ObjectOfValue(target, f->self, f->other, IsNumberKind(kind) || kind == KIND_STRING);
        return object && Variable_GetFromObject(object, r.id, r.index, out, asRef, r.indexPopped);
    }
    case VM_SCOPE_MEMBER: {
        const uint32_t kind = RValue_GetKind(target);
        if (kind == KIND_ARRAY) {
            // On an array the key is an element index, converted from a real to an int32.
            const int32_t at = Double_ToInt32(RValue_ToReal(key));
            if (!RValue_ReadElement(out, target, f->self, at, false, false)) return false;
        } else if (kind == KIND_UNDEFINED || kind == KIND_UNSET) {
            return UnresolvedRead(target, kind, r, out);
        } else {
            QBObjectBase* object = ObjectOfValue(target, f->self, f->other, false);
            if (!object || JS_GetByKey(object, out, key) != 0) return false;
        }
        // A missing element or member reads as undefined. Left unset, it would make the caller
        // raise the error for variables not set before reading.
        if (RValue_GetKind(out) == KIND_UNSET) *out = RValue_Undefined();
        return true;
    }
    case VM_SCOPE_GLOBAL_CHAIN: return Variable_GetInGlobalScope(r.id, r.index, out);
    case VM_SCOPE_LOCALS_CHAIN:
        // The innermost scope that has the variable set wins, and unset cells do not hide outer
        // ones. When no scope has it, `out` stays unset and the caller reports that.
        for (QBObjectBase* scope = f->locals; scope; scope = scope->outerScope) {
            RValue* cell = scope->FindOwnCell(r.id);
            if (!cell || RValue_GetKind(cell) == KIND_UNSET) continue;
            if (ReadCellOf(scope, cell, r, out) && RValue_GetKind(out) != KIND_UNSET) return true;
        }
        return true;
    case VM_SCOPE_ARGUMENT: {
        // The id packs two numbers: the low byte is the argument, the next byte the number of
        // scope links outward. Thus 0x0102 is argument 2 of the scope one link out.
        const int32_t n = r.id & 0xFF, depth = (r.id >> 8) & 0xFF;
        RValue* cell = nullptr;
        RValue argument;
        if (depth == 0) {
            // An argument that was not passed leaves `out` unset, which the caller reports as an
            // error. The VM_SCOPE_ARGUMENTS case below gives undefined instead.
            if (n < f->argc) {
                argument = VM_ReadValue(f->args + size_t(n) * V);
                cell = &argument;
            }
        } else {
            cell = OuterArgument(f, n, depth);
        }
        // The argument still belongs to the stack or to the outer scope, so the result needs a
        // copy of its own.
        if (cell) RValue_Copy(out, cell);
        return true;
    }
    case VM_SCOPE_UNSET: return true;
    case VM_SCOPE_ARGUMENTS: {
        const int32_t a = Variable_FindBuiltin("argument");
        if (a < 0) return false;
        int32_t n;
        int32_t index = ARRAY_NO_INDEX;
        // The id of `argument` itself takes the argument number from the index. The ids after it
        // name one argument each, and the index then applies inside that value: if `argument` is
        // 100, id 103 is argument 2.
        if (r.id == a) {
            n = r.index;
        } else {
            n = r.id - a - 1;
            index = r.index;
        }
        if (n < 0 || n >= f->argc) {
            *out = RValue_Undefined();
            return true;
        }
        RValue argument = VM_ReadValue(f->args + size_t(n) * V);
        return RValue_ReadElement(out, &argument, f->self, index, false, false);
    }
    case VM_SCOPE_STATIC: {
        // The running code's own statics are searched first, then the prototype of self.
        QBObjectBase* statics = Statics_OfCode(f->code);
        if (!statics) return false;
        if (RValue* cell = statics->FindOwnCell(r.id)) return ReadCellOf(statics, cell, r, out);
        QBObjectBase* prototype = f->self ? AsObject(f->self)->prototype : nullptr;
        return prototype && Variable_GetFromObject(prototype, r.id, r.index, out, asRef, r.indexPopped);
    }
    default:
        if (r.scope >= 0 || r.scope == VM_SCOPE_ALL) {
            if (Variable_GetFromTarget(r.scope, r.id, r.index, out, asRef, r.indexPopped)) return true;
            return false;
        }
        return false;
    }
}

// A variable named by id alone: scope in the word, no index, no reference, a user id (never a
// built-in).
VM_INLINE bool IsPlainNamedVariable(uint32_t word, const uint8_t* operand)
{
    // Tested first, because a word without an operand has no operand to read. The mask then asks
    // for two flags set and two clear, and the id limit keeps out the built-ins.
    if (!VM_WordHasOperand(word)) return false;
    const uint32_t op = VM_Read<uint32_t>(operand);
    return (op & (VM_VAR_SCOPE_IN_WORD | VM_VAR_NO_INDEX | VM_VAR_ARRAY_REF | VM_VAR_INSTANCE_ID)) ==
               (VM_VAR_SCOPE_IN_WORD | VM_VAR_NO_INDEX) &&
           VM_VariableOperandId(op) >= VARIABLE_FIRST_USER_ID;
}

// The own cell a read or write of a member of self or of a struct on the stack finds first, or
// null where the general routines must decide (no own cell: the prototype, a new cell).
VM_INLINE RValue* OwnMemberCell(QBObjectBase* object, int32_t id) { return object ? object->FindOwnCell(id) : nullptr; }

// The cell of a global, self or stack-top struct member for the fast read and write, or null.
// For the stack top, the target must be a struct or instance value.
VM_INLINE RValue* PlainNamedCell(int32_t scope, int32_t id, VMFrame* f, const uint8_t* sp)
{
    // The shortcut callers work on the cell returned here directly, so they must check its kind: a
    // global that was never assigned can give an unset cell.
    switch (scope) {
    case VM_SCOPE_GLOBAL: return GlobalCellById(id);
    case VM_SCOPE_SELF: return OwnMemberCell(AsObject(f->self), id);
    case VM_SCOPE_STACKTOP: {
        // The target is only looked at, not popped. The caller accounts for its place on the
        // stack.
        const RValue target = VM_ReadValue(sp);
        return RValue_GetKind(&target) == KIND_OBJECT ? OwnMemberCell(target.pObj, id) : nullptr;
    }
    default: return nullptr;
    }
}

// A number read from a global, a member of self or a member of a struct on the stack: what the
// general read gives for a cell that holds one, without its set-up; null when the general read
// must run (anything but a plain value in an own cell).
VM_INLINE uint8_t* PushPlainNamed(uint32_t word, uint8_t* sp, uint32_t op, VMFrame* f)
{
    const int32_t scope = VM_WordLow16(word);
    const RValue* cell = PlainNamedCell(scope, VM_VariableOperandId(op), f, sp);
    // Strings, arrays and structs need a counted copy, and unset cells need an error, so all of
    // these go to the general read.
    if (!cell || !IsPlainKind(RValue_GetKind(cell))) return nullptr;
    g_InstanceNotFound = false;
    g_IndexError.set = 0;
    // Through the stack top, the value takes the place of the struct, so sp does not move: one
    // entry off, one on.
    if (scope != VM_SCOPE_STACKTOP) sp -= V;
    // The struct value on the stack top owns nothing to release.
    VM_WriteValue(sp, *cell);
    return sp;
}

// The matching write of a plain value over a cell that holds nothing to release or to call.
VM_INLINE uint8_t* PopPlainNamed(uint32_t word, uint8_t* sp, uint32_t op, VMFrame* f)
{
    const int32_t scope = VM_WordLow16(word);
    // A struct target lies on top with the value right under it, so the value starts at sp + V.
    // The return then drops both entries, or just the value for the other scopes.
    uint8_t* at = scope == VM_SCOPE_STACKTOP ? sp + V : sp;
    const RValue value = VM_ReadValue(at);
    if (!IsPlainKind(RValue_GetKind(&value))) return nullptr;
    RValue* cell = PlainNamedCell(scope, VM_VariableOperandId(op), f, sp);
    if (!cell) return nullptr;
    const uint32_t kind = RValue_GetKind(cell);
    // Overwriting a string, array or struct would need a release first. Each null return comes
    // before any change to the stack or flags, so PopVariable starts from the same state.
    if (!IsPlainKind(kind) && kind != KIND_UNSET) return nullptr;
    g_IndexError.set = 0;
    g_InstanceNotFound = false;
    // A global keeps its attribute flags (a new one gets the defaults); a member takes the value's.
    uint32_t flags = value.flags;
    if (scope == VM_SCOPE_GLOBAL) flags = kind == KIND_UNSET ? (MEMBER_CONFIGURABLE | MEMBER_WRITABLE | 1) : cell->flags;
    *cell = value;
    cell->flags = flags;
    return at + V;
}

// A global or a member of self, the places a named update may read and write in one step.
bool IsNamedUpdatePlace(uint32_t word, const uint32_t* operand)
{
    // The stack top is left out, since access through it would also take a target entry off the
    // stack.
    const int32_t scope = VM_WordLow16(word);
    return VM_WordType1(word) == VM_TYPE_VARIABLE && (scope == VM_SCOPE_GLOBAL || scope == VM_SCOPE_SELF) &&
           IsPlainNamedVariable(word, reinterpret_cast<const uint8_t*>(operand));
}

// push.v of a global or self member, a source, add/sub/mul/div, pop.v.v to a global or self
// member (`global.g = global.g + i`): when both operands are plain numbers, not both int32,
// and the place written holds a plain value, the double Binary gives is stored as the pop
// would store it; otherwise the push runs on its own and the rest follow one by one.
template <int kSource>
uint8_t* FusedNamedUpdate(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    // Position of the arithmetic word counted from the push: two words of push, then the source.
    // With a one-word source it is 3, so the pop word is at 4 and its operand at 5.
    constexpr int kArith = 2 + VM_SourceWords(kSource);
    // The operand directly follows its instruction word, so one step back gives the start of the
    // whole sequence.
    const uint32_t* push = reinterpret_cast<const uint32_t*>(operand) - 1;
    const RValue* read = PlainNamedCell(VM_WordLow16(push[0]), VM_VariableOperandId(push[1]), frame, sp);
    double a, b;
    bool aDouble, bDouble;
    // Two int32 operands are refused because the result below is computed in doubles, while the
    // ordinary instructions may keep an integer.
    if (read && VM_ReadPlainNumber(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(read), &a, &aDouble) &&
        VM_ReadSource<kSource>(frame, push + 2, &b, &bDouble) && (aDouble || bDouble)) {
        const uint32_t* pop = push + kArith + 1;
        const int32_t scope = VM_WordLow16(pop[0]);
        // Mostly the place read (nothing between the read and the write changes where it is).
        RValue* cell = (pop[0] & 0xFFFF) == (push[0] & 0xFFFF) && pop[1] == push[1]
                           ? const_cast<RValue*>(read)
                           : PlainNamedCell(scope, VM_VariableOperandId(pop[1]), frame, sp);
        // A null cell is given the unset kind just to have a value; the test below still refuses
        // it.
        const uint32_t kind = cell ? RValue_GetKind(cell) : KIND_UNSET;
        if (cell && (IsPlainKind(kind) || kind == KIND_UNSET)) {
            const uint8_t op = VM_WordOpcode(push[kArith]);
            // Worked out before the cell is overwritten, since a global that is already set keeps
            // its own flags. A member takes those of the value, and an arithmetic result has none.
            const uint32_t flags = scope != VM_SCOPE_GLOBAL ? 0
                                   : kind == KIND_UNSET     ? (MEMBER_CONFIGURABLE | MEMBER_WRITABLE | 1)
                                                            : cell->flags;
            *cell = RValue_Real(op == VM_OP_ADD ? a + b : op == VM_OP_SUB ? a - b : op == VM_OP_MUL ? a * b : a / b);
            cell->flags = flags;
            g_InstanceNotFound = false;
            g_IndexError.set = 0;
            // Leaves the frame as if the pop were the current instruction: three instructions
            // further, with pc just after the pop's two words. For a one-word source and a push at
            // offset 0, instrOffset becomes 16 and pc 24.
            frame->instrIndex += 3;
            frame->instrOffset += (kArith + 1) * 4;
            frame->pc = frame->instrOffset + 8;
            return sp;
        }
    }
    // Neither the stack nor the frame has moved yet, so running the push alone is enough and the
    // following instructions are then executed one by one.
    return g_VMOpcodeHandlers[VM_WordOpcode(word)](word, sp, operand, frame);
}

// pushloc.v of a local holding a struct, push.v of a member of it (`s.px`): a plain value in
// the struct's own cell is pushed as the two would leave it, without the struct's copy.
uint8_t* FusedLocalMember(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    // Word 0 is the push of the local and word 1 its operand; word 2 is the push of the member and
    // word 3 its operand.
    const uint32_t* local = reinterpret_cast<const uint32_t*>(operand) - 1;
    const RValue* cell = frame->locals ? VM_LocalCell(frame, VM_VariableOperandId(local[1]), false) : nullptr;
    const RValue* member =
        cell && RValue_GetKind(cell) == KIND_OBJECT ? OwnMemberCell(cell->pObj, VM_VariableOperandId(local[3])) : nullptr;
    // A member found through the prototype, a value that needs a counted copy or a local that is
    // not a struct takes the ordinary two steps.
    if (!member || !IsPlainKind(RValue_GetKind(member))) return g_VMOpcodeHandlers[VM_WordOpcode(word)](word, sp, operand, frame);
    g_InstanceNotFound = false;
    g_IndexError.set = 0;
    // Skips the second push, which is 8 bytes long: from offset 40 the frame moves to 48, and pc
    // to 56.
    frame->instrIndex += 1;
    frame->instrOffset += 8;
    frame->pc = frame->instrOffset + 8;
    sp -= V;
    VM_WriteValue(sp, *member);
    return sp;
}

// The general push of a variable. Two shortcuts come first; after them the operands are popped,
// the value is read, and either one value is pushed or an error is raised with nothing pushed.
__attribute__((noinline)) uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    // The current call's own argument, the most common read of all.
    if (VM_WordHasOperand(word) && VM_WordLow16(word) == VM_SCOPE_ARGUMENT) {
        const uint32_t op = VM_Read<uint32_t>(operand);
        // Putting 0xFF00 in the mask requires a depth of zero, so arguments of outer scopes are
        // left to ReadVariable.
        if ((op & (VM_VAR_SCOPE_IN_WORD | VM_VAR_NO_INDEX | VM_VAR_ARRAY_REF | VM_VAR_INSTANCE_ID | 0xFF00u)) ==
                (VM_VAR_SCOPE_IN_WORD | VM_VAR_NO_INDEX) &&
            int32_t(op & 0xFF) < f->argc) {
            const RValue argument = VM_ReadValue(f->args + size_t(op & 0xFF) * V);
            RValue copy;
            // The pushed value needs a reference of its own, because the argument stays in place
            // and is released separately.
            RValue_CopyConstruct(&copy, &argument);
            sp -= V;
            VM_WriteValue(sp, copy);
            return sp;
        }
    }
    // A number element of a local array: what the general read gives, without its set-up.
    if (f->locals && VM_IsLocalElementPush(word, VM_Read<uint32_t>(operand))) {
        const int32_t index = VM_Read<int32_t>(sp);
        const RValue* cell = VM_LocalCell(f, VM_VariableOperandId(VM_Read<uint32_t>(operand)), false);
        RefDynamicArrayOfRValue* array = cell && RValue_GetKind(cell) == KIND_ARRAY ? cell->pArray : nullptr;
        // A negative or too large index falls through, so that the general read raises its error
        // with the operands still on the stack.
        if (array && index >= 0 && index < array->length && IsPlainKind(RValue_GetKind(&array->items[index]))) {
            // Even a read claims an array that has no owner yet. The owner is compared on later
            // writes, where an array held by another owner is not written in place.
            Array_SetOwnerIfNone(array);
            const RValue element = array->items[index];
            // The 4-byte index comes off and one value goes on.
            sp = sp + 4 - V;
            VM_WriteValue(sp, element);
            return sp;
        }
    }
    VarRef r;
    sp = DecodeVariable(word, operand, sp, &r);
    RValue target = RValue_Unset(), key = RValue_Unset();
    // The target lies above the key on the stack, so it has to be popped first.
    if (r.scope == VM_SCOPE_STACKTOP || r.scope == VM_SCOPE_MEMBER) {
        target = VM_ReadValue(sp);
        sp += V;
        if (r.scope == VM_SCOPE_MEMBER) {
            key = VM_ReadValue(sp);
            sp += V;
        }
    }
    // Frees the popped target and key on every way out, error returns included. The value read is
    // not in here, because it passes to the stack.
    struct Release {
        RValue* a;
        RValue* b;
        ~Release()
        {
            RValue_Free(a);
            RValue_Free(b);
        }
    } release{&target, &key};

    RValue out = RValue_Unset();
    // Both flags are reset right before the read, as a leftover from an earlier instruction would
    // select the wrong message below.
    g_InstanceNotFound = false;
    g_IndexError.set = 0;
    const bool read = ReadVariable(f, r, &target, &key, &out);
    if (!read) {
        // For self the message shows the instance's id instead of the scope selector.
        const int32_t shown = r.scope == VM_SCOPE_SELF && f->self ? Instance_GetId(f->self) : r.scope;
        if (g_IndexError.set)
            VM_ExecError(f, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                         g_IndexError.index, g_IndexError.length, r.scope, Variable_GetName(r.id), r.id, r.index);
        else if (g_InstanceNotFound)
            VM_ExecError(f, "Unable to find any instance for object index '%d' name '%s'", r.scope,
                         r.scope >= 0 ? Object_GetName(r.scope) : "<undefined>");
        else
            VM_ExecError(f, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, Variable_GetName(r.id), r.id,
                         r.index);
        // The error stops the run after this instruction: its operands are released and
        // nothing is pushed, so the run's end releases what lies below them.
        RValue_Free(&out);
        return sp;
    } else if (RValue_GetKind(&out) == KIND_UNSET) {
        VM_ExecError(f, "Variable %s.%s(%d, %d) not set before reading it.",
                     Variable_TargetName(f->self, f->other, r.scope), Variable_GetName(r.id), r.id, r.index);
        return sp;
    }
    sp -= V;
    // The stack takes over the value as it is, so `out` must not be freed after this.
    VM_WriteValue(sp, out);
    return sp;
}

// The value a pop stores, by the instruction's types; false for a type it cannot store.
bool PopValue(uint8_t type1, uint8_t type2, uint8_t* at, RValue* out)
{
    // The value is moved and not copied: for strings and variables the caller takes over the
    // reference the stack entry held and has to free it.
    switch (type2) {
    case VM_TYPE_DOUBLE: *out = RValue_Real(VM_Read<double>(at)); return true;
    // An int32 on the stack is stored in a variable as a real.
    case VM_TYPE_INT32: *out = RValue_Real(VM_Read<int32_t>(at)); return true;
    case VM_TYPE_INT64:
        *out = type1 == VM_TYPE_INT32 ? RValue_Real(double(VM_Read<int64_t>(at))) : RValue_Int64(VM_Read<int64_t>(at));
        return true;
    case VM_TYPE_BOOL: *out = RValue_Bool(VM_Read<int32_t>(at) != 0); return true;
    case VM_TYPE_VARIABLE: *out = VM_ReadValue(at); return true;
    case VM_TYPE_STRING: {
        RValue v = RValue_Undefined();
        v.kind = KIND_STRING;
        v.pString = VM_ReadString(at);
        *out = v;
        return true;
    }
    case VM_TYPE_UNDEFINED:
        // Undefined has no bytes on the stack to read, and it is accepted only in the variable
        // form of pop.
        if (type1 != VM_TYPE_VARIABLE) return false;
        *out = RValue_Undefined();
        return true;
    default: return false;
    }
}

bool WriteLocalCell(QBObjectBase* holder, int32_t id, int32_t index, const RValue* value)
{
    GC_PushWriteTarget(holder);
    // GetSlot makes the cell if the holder has none, so the first assignment to a local creates
    // it.
    RValue_WriteElement(holder->GetSlot(id), value, AsInstance(holder), index);
    GC_PopWriteTarget();
    return true;
}

bool WriteVariable(VMFrame* f, const VarRef& r, RValue* target, RValue* key, RValue* value, bool undefinedForm)
{
    // False makes PopVariable report a failed set. Cases that raise their own error, or drop the
    // write on purpose, answer true so that no second message follows.
    switch (r.scope) {
    case VM_SCOPE_SELF:
    case VM_SCOPE_OTHER: {
        QBObjectBase* object = AsObject(r.scope == VM_SCOPE_SELF ? f->self : f->other);
        return object && Variable_SetOnObject(object, r.id, r.index, value);
    }
    case VM_SCOPE_GLOBAL: WriteGlobal(r, value); return true;
    case VM_SCOPE_BUILTIN:
        if (Variable_IsGlobalVar(r.id)) {
            WriteGlobal(r, value);
            return true;
        }
        if (!IsRoutineBuiltin(r.id)) return f->self && Variable_SetOnObject(AsObject(f->self), r.id, r.index, value);
        // Without a setter the built-in is read only; that is reported here and the write counts
        // as handled.
        if (Variable_BuiltinHasSetter(r.id)) return Variable_SetBuiltin(f->self, r.id, r.index, value);
        VM_Error("unable to set built in variable %s\n", Variable_GetName(r.id));
        return true;
    case VM_SCOPE_LOCAL:
        if (f->locals) WriteLocalCell(f->locals, r.id, r.index, value);
        return true;
    case VM_SCOPE_LOCAL_OR_SELF:
        if (Variable_IsGlobalVar(r.id)) {
            WriteGlobal(r, value);
            return true;
        }
        return f->self && Variable_SetOnObject(AsObject(f->self), r.id, r.index, value);
    case VM_SCOPE_STACKTOP: {
        const uint32_t kind = RValue_GetKind(target);
        // A number is an id and can name an object or instance, so the lookup by target is used.
        // Structs and pointers are written directly.
        if (IsNumberKind(kind)) return Variable_SetOnTarget(RValue_ToInt32(target), r.id, r.index, value);
        if ((kind == KIND_OBJECT || kind == KIND_PTR) && target->ptr)
            return Variable_SetOnObject(static_cast<QBObjectBase*>(target->ptr), r.id, r.index, value);
        if (!g_VMBadRefsIgnore) {
            char text[1024];
            std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", ValueTargetName(target),
                          Variable_GetName(r.id), r.id, r.index);
            VM_ReportTypeError(text);
        }
        return true;
    }
    case VM_SCOPE_MEMBER: {
        const uint32_t kind = RValue_GetKind(target);
        if (kind == KIND_ARRAY) {
            RValue array = *target;
            if (array.pArray) Array_DecRef(array.pArray);
            *target = RValue_Undefined();
            RValue_WriteElement(&array, value, f->self, Double_ToInt32(RValue_ToReal(key)));
            return true;
        }
        if (kind == KIND_OBJECT && target->pObj) {
            RValue name = RValue_Undefined();
            // Struct members are found by name, so any key is turned into text first. The name is
            // freed on the failure path too.
            if (JS_ToString(&name, key) != 0) {
                RValue_Free(&name);
                VM_ReportTypeError("could not convert array-style access key to a string");
                return true;
            }
            const char* text = RValue_GetStringOrEmpty(&name);
            RValue member = RValue_Unset();
            // What the member holds now decides how to write: an accessor pair has its setter
            // called, anything else is replaced by a plain put.
            JS_GetProperty(target->pObj, &member, text);
            if (JS_IsAccessorPair(&member))
                Accessor_Set(target->pObj, value, &member);
            else
                JS_PutValue(target->pObj, value, text, false);
            RValue_Free(&name);
            return true;
        }
        if (!g_VMBadRefsIgnore) {
            // The key is converted here just for the message.
            RValue keyText = RValue_Undefined();
            JS_ToString(&keyText, key);
            char text[1024];
            std::snprintf(text, sizeof text, "Variable %s[%s](%d, %d) cannot be resolved.", ValueTargetName(target),
                          RValue_GetStringOrEmpty(&keyText), r.id, r.index);
            RValue_Free(&keyText);
            VM_ReportTypeError(text);
        }
        return true;
    }
    case VM_SCOPE_GLOBAL_CHAIN: Variable_SetInGlobalScope(r.id, r.index, value); return true;
    case VM_SCOPE_LOCALS_CHAIN:
        if (!f->locals) return true;
        // The undefined form stores in the innermost scope without searching outward, so it does
        // not touch an outer variable with the same id.
        if (undefinedForm) {
            if (r.id != VARIABLE_FIRST_USER_ID) WriteLocalCell(f->locals, r.id, r.index, value);
            return true;
        }
        // An ordinary assignment goes to the nearest scope where the variable is already set. If
        // there is none, the answer is false and the caller reports it; no new variable is made.
        for (QBObjectBase* scope = f->locals; scope; scope = scope->outerScope) {
            RValue* cell = scope->FindOwnCell(r.id);
            if (cell && RValue_GetKind(cell) != KIND_UNSET) return WriteLocalCell(scope, r.id, r.index, value);
        }
        return false;
    case VM_SCOPE_ARGUMENT: {
        const int32_t n = r.id & 0xFF, depth = (r.id >> 8) & 0xFF;
        RValue* cell = nullptr;
        RValue argument;
        uint8_t* at = nullptr;
        if (depth == 0) {
            // Writing to an argument that was not passed does nothing and raises no error.
            if (n >= f->argc) return true;
            at = f->args + size_t(n) * V;
            argument = VM_ReadValue(at);
            cell = &argument;
        } else {
            QBObjectBase* scope = f->locals;
            for (int32_t i = 0; i < depth && scope; ++i) scope = scope->outerScope;
            // Checked before OuterArgument, whose null does not tell a missing scope from a
            // missing argument. Only the missing scope is an error.
            if (!scope) {
                VM_ExecError(f, "Unable to find any instance for argument scope '%d / %d'", n, depth);
                return true;
            }
            cell = OuterArgument(f, n, depth);
            if (!cell) return true;
        }
        RValue_Assign(cell, value);
        // In the current call the assignment changed a local copy of the stack entry, so it must
        // be written back. An outer argument was changed in place.
        if (at) VM_WriteValue(at, argument);
        return true;
    }
    case VM_SCOPE_ARGUMENTS: {
        const int32_t a = Variable_FindBuiltin("argument");
        if (a < 0) return false;
        // True for `argument[n]`, where the index picks the argument and the whole value is
        // replaced. For an id that names one argument, the index selects an element inside it.
        const bool whole = r.id == a;
        const int32_t n = whole ? r.index : r.id - a - 1;
        // A write outside the passed arguments fails, although a read there gives undefined.
        if (n < 0 || n >= f->argc) return false;
        uint8_t* at = f->args + size_t(n) * V;
        RValue argument = VM_ReadValue(at);
        if (whole)
            RValue_Assign(&argument, value);
        else
            RValue_WriteElement(&argument, value, f->self, r.index);
        VM_WriteValue(at, argument);
        return true;
    }
    case VM_SCOPE_STATIC: {
        QBObjectBase* statics = Statics_OfCode(f->code);
        if (!statics) return false;
        // An existing static is written straight into its cell; otherwise the general object write
        // decides.
        if (statics->FindOwnCell(r.id)) return WriteLocalCell(statics, r.id, r.index, value);
        return Variable_SetOnObject(statics, r.id, r.index, value);
    }
    default:
        if (r.scope >= 0) return Variable_SetOnTarget(r.scope, r.id, r.index, value);
        VM_ExecError(f, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.scope,
                     Variable_GetName(r.id));
        return true;
    }
}

bool DeleteVariable(VMFrame* f, const VarRef& r, RValue* target, RValue* key)
{
    switch (r.scope) {
    case VM_SCOPE_LOCAL: {
        RValue* cell = f->locals ? f->locals->FindOwnCell(r.id) : nullptr;
        // Nothing is removed here: a local only answers whether it exists and is already
        // undefined.
        return cell && RValue_GetKind(cell) == KIND_UNDEFINED;
    }
    case VM_SCOPE_LOCALS_CHAIN:
        for (QBObjectBase* scope = f->locals; scope; scope = scope->outerScope) {
            RValue* cell = scope->FindOwnCell(r.id);
            if (!cell || RValue_GetKind(cell) == KIND_UNSET) continue;
            // A variable whose flags do not mark it configurable refuses to be deleted, and the
            // search stops there instead of trying outer scopes.
            if (!(cell->flags & MEMBER_CONFIGURABLE)) return false;
            // The cell stays in the scope with undefined in it, so a later read finds undefined
            // and does not reach an outer variable with the same id.
            RValue_Free(cell);
            *cell = RValue_Undefined();
            return true;
        }
        return false;
    case VM_SCOPE_GLOBAL_CHAIN: return Variable_DeleteInGlobalScope(r.id, r.index);
    case VM_SCOPE_MEMBER:
        if (RValue_GetKind(target) == KIND_OBJECT && target->pObj) {
            RValue name = RValue_Undefined();
            if (JS_ToString(&name, key) != 0) {
                RValue_Free(&name);
                return false;
            }
            RValue answer = RValue_Undefined();
            // The object's own delete hook does the removal, and its answer is turned into the
            // bool that PopVariable pushes.
            JS_FindDeleteHook(target->pObj)(target->pObj, &answer, RValue_GetStringOrEmpty(&name), false);
            RValue_Free(&name);
            return RValue_ToBool(&answer);
        }
        return false;
    default: return false;
    }
}

// The general pop of a variable. The operands are taken off in an order that depends on the first
// type, then the write or delete runs, and everything popped is released on return.
__attribute__((noinline)) uint8_t* PopVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    const uint8_t type1 = VM_WordType1(word), type2 = VM_WordType2(word);
    RValue value = RValue_Undefined();
    const bool deleting = type1 == VM_TYPE_VARIABLE && type2 == VM_TYPE_DELETE;
    // A value of a type pop cannot store: every operand is still taken off and released before
    // the report.
    bool malformed = false;
    if (type1 == VM_TYPE_INT32) {
        // The value lies above the index and scope words.
        if (!PopValue(type1, type2, sp, &value)) {
            // Only noted for now: the index, scope, target and key still have to be popped, so
            // that sp ends up where a good instruction would leave it.
            malformed = true;
            VM_ReleaseEntry(type2, sp);
        }
        sp += VM_StackEntrySize(type2);
    }
    VarRef r;
    sp = DecodeVariable(word, operand, sp, &r);
    RValue target = RValue_Unset(), key = RValue_Unset();
    if (r.scope == VM_SCOPE_STACKTOP || r.scope == VM_SCOPE_MEMBER) {
        target = VM_ReadValue(sp);
        sp += V;
        if (r.scope == VM_SCOPE_MEMBER) {
            key = VM_ReadValue(sp);
            sp += V;
        }
    }
    // In this form the value comes last. With the index and scope on the stack, they are at sp and
    // sp + 4, and the value at sp + 8. A delete has no value to pop.
    if (type1 == VM_TYPE_VARIABLE && !deleting) {
        if (!PopValue(type1, type2, sp, &value)) {
            malformed = true;
            VM_ReleaseEntry(type2, sp);
        }
        sp += VM_StackEntrySize(type2);
    }
    // The value is freed along with the target and key, as the write routines leave the popped
    // reference with this method.
    struct Release {
        RValue* a;
        RValue* b;
        RValue* c;
        ~Release()
        {
            RValue_Free(a);
            RValue_Free(b);
            RValue_Free(c);
        }
    } release{&target, &key, &value};
    if (malformed) {
        VM_ExecError(f, "Pop :: Execution Engine");
        return sp;
    }
    if (r.operand & VM_VAR_ARRAY_REF) value.flags &= ~MEMBER_CONFIGURABLE;

    g_IndexError.set = 0;
    g_InstanceNotFound = false;
    bool written;
    if (deleting) {
        // There is no object to delete from, so this is reported and no answer is pushed.
        if ((r.scope == VM_SCOPE_STACKTOP || r.scope == VM_SCOPE_MEMBER) && RValue_GetKind(&target) == KIND_UNSET) {
            VM_ThrowReferenceError("Cannot find variable to delete");
            return sp;
        }
        const bool answer = DeleteVariable(f, r, &target, &key);
        // Only a failed search through the local scopes counts as an error. In the other scopes a
        // refused delete is a normal result and pushes false.
        written = r.scope != VM_SCOPE_LOCALS_CHAIN || answer;
        // A failed delete reports with nothing pushed.
        if (written) {
            sp -= V;
            VM_WriteValue(sp, RValue_Bool(answer));
        }
    } else {
        written = WriteVariable(f, r, &target, &key, &value, type2 == VM_TYPE_UNDEFINED);
    }
    if (!written) {
        // An index failure is the more exact cause, so it is checked before the general message.
        if (g_IndexError.set)
            VM_ExecError(f, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                         g_IndexError.index, g_IndexError.length, r.scope, Variable_GetName(r.id), r.id, r.index);
        else
            VM_ExecError(f, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                         Variable_GetName(r.id));
    }
    return sp;
}

// Moves the top entry below the next D bytes, then moves the stack pointer by S.
uint8_t* RearrangeStack(uint32_t word, uint8_t* sp)
{
    const uint32_t width = VM_StackEntrySize(VM_WordType2(word));
    // Both distances are signed bytes counted in 4-byte words, so S can move the pointer either
    // way.
    const int32_t d = int32_t(int8_t(word & 0xFF)) * 4;
    const int32_t s = int32_t(int8_t((word >> 8) & 0xFF)) * 4;
    // With a 4-byte width and D = 2 words, the entries a, b, c from the top become b, c, a. The
    // ranges overlap, hence memmove.
    if (width > 0 && d > 0) {
        uint8_t saved[16];
        std::memcpy(saved, sp, width);
        std::memmove(sp, sp + width, size_t(d));
        std::memcpy(sp + d, saved, width);
    }
    return sp + s;
}
}  // namespace

// Releases what an entry holds, then writes null or undefined in its place, so releasing the same
// entry again does nothing. Other types own nothing and are left alone.
void VM_ReleaseEntry(uint8_t type, uint8_t* entry)
{
    if (type == VM_TYPE_STRING || type == VM_TYPE_DEBUG_STRING) {
        if (RefCountedString* s = VM_ReadString(entry)) RefCountedString_Release(s);
        VM_Write<RefCountedString*>(entry, nullptr);
    } else if (type == VM_TYPE_VARIABLE) {
        RValue v = VM_ReadValue(entry);
        RValue_Free(&v);
        VM_WriteValue(entry, RValue_Undefined());
    }
}

// Reads an entry of the given type and returns the address just after it. No reference is added: a
// string or variable in `out` is the same reference the stack holds, so it must not be freed
// twice.
const uint8_t* VM_ReadStackValue(RValue* out, uint32_t type, const uint8_t* at)
{
    switch (type) {
    case VM_TYPE_DOUBLE: *out = RValue_Real(VM_Read<double>(at)); return at + 8;
    case VM_TYPE_FLOAT: *out = RValue_Real(VM_Read<float>(at)); return at + 4;
    case VM_TYPE_INT32: *out = RValue_Real(VM_Read<int32_t>(at)); return at + 4;
    // Int64 entries become reals here, so values beyond 2^53 can lose their low digits.
    case VM_TYPE_INT64: *out = RValue_Real(double(VM_Read<int64_t>(at))); return at + 8;
    case VM_TYPE_BOOL: {
        // The number is kept as it is and only the kind changes, so a stored 2 stays 2 and is not
        // turned into 1.
        RValue v = RValue_Real(VM_Read<int32_t>(at));
        v.kind = KIND_BOOL;
        *out = v;
        return at + 4;
    }
    case VM_TYPE_VARIABLE: *out = VM_ReadValue(at); return at + VM_VARIABLE_ENTRY_SIZE;
    case VM_TYPE_STRING: {
        RValue v = RValue_Undefined();
        v.kind = KIND_STRING;
        v.pString = VM_ReadString(at);
        *out = v;
        return at + VM_STRING_ENTRY_SIZE;
    }
    // Undefined takes no stack space, so the address does not move.
    case VM_TYPE_UNDEFINED: *out = RValue_Undefined(); return at;
    default: return at;
    }
}

namespace {
// String constants are pushed often (member names of every struct made, texts added in
// loops): each constant keeps one shared record. Out of line, so that the other pushes of
// VM_Push keep their short path.
__attribute__((noinline)) RefCountedString* ConstantString(const BytecodeConstants& constants, uint32_t index)
{
    // An index outside the table or an empty entry gives a null string and no error.
    if (index >= constants.strings.size() || !constants.strings[index]) return nullptr;
    if (index >= constants.records.size()) constants.records.resize(size_t(index) + 1, nullptr);
    // Taken by reference, so that a newly created record lands in the table and the next push
    // finds it.
    RefCountedString*& shared = constants.records[index];
    if (!shared) shared = RefCountedString_Create(constants.strings[index]);
    // Each push adds a reference for the stack on top of the one the table keeps, so popping the
    // string does not destroy the shared record.
    RefCountedString_AddRef(shared);
    return shared;
}
}  // namespace

// Pushes the operand by its type. Numbers are copied as raw bytes, while strings and variables
// need a reference of their own.
VM_HANDLER(VM_Push)
{
    switch (VM_WordType1(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
        sp -= 8;
        std::memcpy(sp, operand, 8);
        return sp;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
        sp -= 4;
        std::memcpy(sp, operand, 4);
        return sp;
    case VM_TYPE_INT16:
        sp -= 4;
        // The 16-bit number held in the word is widened, so it takes 4 bytes on the stack like any
        // int32.
        VM_Write<int32_t>(sp, VM_WordLow16(word));
        return sp;
    case VM_TYPE_STRING:
        sp -= VM_STRING_ENTRY_SIZE;
        VM_Write<RefCountedString*>(sp, ConstantString(*frame->code->constants, VM_Read<uint32_t>(operand)));
        return sp;
    case VM_TYPE_DEBUG_STRING: {
        // The running watch's own table; an empty entry stays a null string.
        const auto index = VM_Read<int32_t>(operand);
        const char* text =
            index >= 0 && index < Debug_StringTable.count ? Debug_StringTable.strings[index] : nullptr;
        sp -= VM_STRING_ENTRY_SIZE;
        // Each push makes a new string here; these texts have no shared records as the constants
        // do.
        VM_Write<RefCountedString*>(sp, text && *text ? RefCountedString_Create(text) : nullptr);
        return sp;
    }
    case VM_TYPE_VARIABLE:
        // A null from the shortcut means nothing was changed, and the general push then does the
        // whole job.
        if (IsPlainNamedVariable(word, operand))
            if (uint8_t* moved = PushPlainNamed(word, sp, VM_Read<uint32_t>(operand), frame)) return moved;
        return PushVariable(word, sp, operand, frame);
    default: return sp;
    }
}

// Reads an element of a local array whose index is another local, as in `a[i]`, in one step for
// three instructions. Anything unusual runs only the first of them through its normal handler.
uint8_t* VM_DoFusedLocalElement(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    // Word 1 is the operand of the index variable. Word 2 is an instruction of its own, and words
    // 3 and 4 are the push of the element, so word 4 names the array.
    const uint32_t* local = reinterpret_cast<const uint32_t*>(operand) - 1;
    const RValue* cell = frame->locals ? VM_LocalCell(frame, VM_VariableOperandId(local[1]), false) : nullptr;
    const uint32_t kind = cell ? RValue_GetKind(cell) : KIND_UNSET;
    if (kind == KIND_NUMBER || kind == KIND_BOOL || kind == KIND_INT32) {
        const int32_t index = kind == KIND_INT32 ? cell->v32 : Double_ToInt32(cell->val);
        const RValue* holder = VM_LocalCell(frame, VM_VariableOperandId(local[4]), false);
        RefDynamicArrayOfRValue* array = holder && RValue_GetKind(holder) == KIND_ARRAY ? holder->pArray : nullptr;
        if (array && index >= 0 && index < array->length && IsPlainKind(RValue_GetKind(&array->items[index]))) {
            Array_SetOwnerIfNone(array);
            // Moves on to the third instruction, past 8 bytes of the first and 4 of the second.
            // Starting at offset 0, instrOffset becomes 12 and pc 20.
            frame->instrIndex += 2;
            frame->instrOffset += 12;
            frame->pc = frame->instrOffset + 8;
            sp -= V;
            VM_WriteValue(sp, array->items[index]);
            return sp;
        }
    }
    return g_VMOpcodeHandlers[VM_WordOpcode(word)](word, sp, operand, frame);
}

uint8_t* VM_DoPushArgument(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    // Only the argument number is taken from the operand; a depth in the next byte is not looked
    // at, so this suits just the current call's arguments.
    const uint32_t n = VM_Read<uint32_t>(operand) & 0xFF;
    // A missing argument goes to the general push, which raises the error.
    if (int32_t(n) >= frame->argc) return PushVariable(word, sp, operand, frame);
    const RValue argument = VM_ReadValue(frame->args + size_t(n) * V);
    RValue copy;
    if (IsPlainKind(RValue_GetKind(&argument)))
        copy = argument;
    else
        RValue_CopyConstruct(&copy, &argument);
    sp -= V;
    VM_WriteValue(sp, copy);
    return sp;
}

VM_HANDLER(VM_DoPushLocal)
{
    (void)word;
    const int32_t id = VM_VariableOperandId(VM_Read<uint32_t>(operand));
    RValue out = RValue_Unset();
    if (frame->locals)
        if (RValue* cell = VM_LocalCell(frame, id, false)) {
            // Plain values skip the counted copy. An unset cell takes the other branch and is
            // caught by the test below.
            if (IsPlainKind(RValue_GetKind(cell)))
                out = *cell;
            else
                RValue_Copy(&out, cell);
        }
    if (RValue_GetKind(&out) == KIND_UNSET) {
        // The error stops the run after this instruction: nothing is pushed.
        VM_ExecError(frame, "local variable %s(%d) not set before reading it.", Variable_GetName(id), id);
        return sp;
    }
    sp -= V;
    VM_WriteValue(sp, out);
    return sp;
}

VM_HANDLER(VM_DoPushGlobal)
{
    (void)word;
    const int32_t id = VM_VariableOperandId(VM_Read<uint32_t>(operand));
    RValue out = RValue_Unset();
    // The copy gives the stack its own reference. A missing cell leaves `out` unset, which is
    // reported in the same way as a global that was never assigned.
    if (RValue* cell = GlobalCell(id)) RValue_Copy(&out, cell);
    if (RValue_GetKind(&out) == KIND_UNSET) {
        const char* name = Variable_GlobalName(id);
        VM_ExecError(frame, "global variable name '%s' index (%d) not set before reading it.",
                     name ? name : Variable_GetName(id), id);
        return sp;
    }
    sp -= V;
    VM_WriteValue(sp, out);
    return sp;
}

VM_HANDLER(VM_DoPushBuiltin)
{
    (void)word;
    const int32_t id = VM_VariableOperandId(VM_Read<uint32_t>(operand));
    // Zero is what gets pushed if the built-in's routine stores nothing.
    RValue out = RValue_Real(0.0);
    if (id >= Variable_BuiltinCount()) {
        VM_ExecError(frame, "DoPushBuiltin :: variable index is out of range %d max is %d", id, Variable_BuiltinCount());
        return sp;
    }
    Variable_GetBuiltin(frame->self, id, ARRAY_NO_INDEX, &out);
    sp -= V;
    VM_WriteValue(sp, out);
    return sp;
}

// The number is in the instruction word itself, so there is no operand to read.
VM_HANDLER(VM_DoPushImmediate)
{
    (void)operand;
    (void)frame;
    sp -= 4;
    VM_Write<int32_t>(sp, VM_WordLow16(word));
    return sp;
}

// The first type decides the form: a variable or int32 stores a value, while int16 marks an
// instruction that only rearranges the stack.
VM_HANDLER(VM_Pop)
{
    switch (VM_WordType1(word)) {
    case VM_TYPE_VARIABLE:
        // The shortcut takes only whole variable values going to a plain name. Null means nothing
        // was changed.
        if (VM_WordType2(word) == VM_TYPE_VARIABLE && IsPlainNamedVariable(word, operand))
            if (uint8_t* moved = PopPlainNamed(word, sp, VM_Read<uint32_t>(operand), frame)) return moved;
        return PopVariable(word, sp, operand, frame);
    case VM_TYPE_INT32: return PopVariable(word, sp, operand, frame);
    case VM_TYPE_INT16: return RearrangeStack(word, sp);
    default: VM_ExecError(frame, "Pop :: Execution Error - Instruction malformed"); return sp;
    }
}

// Finds a local's cell and remembers it in the frame's small cache. The frame must have a locals
// object, as it is used without a test.
RValue* VM_LocalCellSlow(VMFrame* f, int32_t id, bool make)
{
    QBObjectBase* locals = f->locals;
    // Both sides must agree: the frame remembers which locals it cached and the locals remember
    // which frame did so. If either differs, the old cell addresses cannot be relied on and all
    // are cleared.
    if (f->localCacheOwner != locals || locals->lookupCache != static_cast<void*>(f)) {
        std::memset(f->localCache, 0, sizeof f->localCache);
        f->localCacheOwner = locals;
        locals->lookupCache = f;
    }
    RValue* cell = make ? locals->GetSlot(id) : locals->FindOwnCell(id);
    // A missing cell is not remembered, because a later write may create it.
    if (cell) {
        // Each set keeps two ids, chosen by the low four bits, so 5 and 21 share set 5. The newest
        // goes in front; if 37 comes next, 21 moves to second place and 5 drops out.
        VMFrame::LocalCell* set = f->localCache[id & 15];
        if (set[0].id != id) set[1] = set[0];
        set[0] = {id, cell};
    }
    return cell;
}

// Picks a combined handler from the shape of the code alone, or null when the instructions do not
// match. The values are tested by the handler on every run, as they can change between runs.
VMHandlerFn VM_FusedNamedHandler(const uint32_t* at, const uint32_t* end)
{
    if (end - at >= 4 && VM_SourceKind(at, end) == VM_SOURCE_LOCAL && VM_WordOpcode(at[2]) == VM_OP_PUSH &&
        VM_WordType1(at[2]) == VM_TYPE_VARIABLE && VM_WordLow16(at[2]) == VM_SCOPE_STACKTOP &&
        IsPlainNamedVariable(at[2], reinterpret_cast<const uint8_t*>(at + 3)))
        return FusedLocalMember;
    // The length is checked first, so that no word past the end is read.
    if (end - at < 4 || VM_WordOpcode(at[0]) != VM_OP_PUSH || !IsNamedUpdatePlace(at[0], at + 1)) return nullptr;
    const VMSourceKind source = VM_SourceKind(at + 2, end);
    if (source == VM_SOURCE_NONE) return nullptr;
    const uint32_t* arith = at + 2 + VM_SourceWords(source);
    // Three more words are needed: the arithmetic word, the pop and the pop's operand.
    if (end - arith < 3) return nullptr;
    const uint8_t op = VM_WordOpcode(arith[0]);
    // The types in the arithmetic word must match what was pushed: the source on top and a
    // variable under it. Otherwise the combined step would compute something else.
    if ((op != VM_OP_ADD && op != VM_OP_SUB && op != VM_OP_MUL && op != VM_OP_DIV) || VM_WordHasOperand(arith[0]) ||
        VM_WordMode(arith[0]) != 0 || VM_WordType2(arith[0]) != VM_TYPE_VARIABLE ||
        VM_WordType1(arith[0]) != VM_SourceType(source))
        return nullptr;
    const uint32_t pop = arith[1];
    if (VM_WordOpcode(pop) != VM_OP_POP || VM_WordType2(pop) != VM_TYPE_VARIABLE || !IsNamedUpdatePlace(pop, arith + 2))
        return nullptr;
    // Indexed by the source kind, so the order here must follow the values of the VM_SOURCE_
    // names.
    static const VMHandlerFn handlers[3] = {FusedNamedUpdate<VM_SOURCE_LOCAL>, FusedNamedUpdate<VM_SOURCE_IMMEDIATE>,
                                            FusedNamedUpdate<VM_SOURCE_ARGUMENT>};
    return handlers[source];
}

// Stores a plain value in an array element without the general write. False means nothing was
// changed and the caller must use the general way.
bool VM_WritePlainElement(RValue* cell, int32_t index, const RValue* value)
{
    if (!cell || RValue_GetKind(cell) != KIND_ARRAY || !cell->pArray || !IsPlainKind(RValue_GetKind(value)) ||
        index < 0)
        return false;
    RefDynamicArrayOfRValue* a = cell->pArray;
    // A shared array another owner holds is copied first, an immutable one refuses: the general way.
    if ((a->owner != g_CurrentArrayOwner && a->refCount != 1) || (a->arrayFlags & ARRAY_FLAG_IMMUTABLE)) return false;
    // An element that holds a reference needs a release before it is replaced, which is left to
    // the general write.
    if (index < a->length && !IsPlainKind(RValue_GetKind(&a->items[index]))) return false;
    Array_SetOwnerIfNone(a);
    // Writing at index 5 of an array of length 3 grows it to 6. A failed growth still answers
    // true, so the caller does not try the same write again.
    if (index >= a->length && !Array_Grow(a, index + 1)) return true;
    a->items[index] = *value;
    return true;
}

uint8_t* VM_DoPopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    (void)word;
    const uint32_t op = VM_Read<uint32_t>(operand);
    int32_t index = ARRAY_NO_INDEX;
    if (!(op & VM_VAR_NO_INDEX)) {
        index = VM_Read<int32_t>(sp);
        sp += 4;
    }
    // The scope word is dropped unread, because this handler writes to locals whatever it says.
    if (!(op & VM_VAR_SCOPE_IN_WORD)) sp += 4;
    RValue value = VM_ReadValue(sp);
    if (frame->locals) {
        const int32_t id = VM_VariableOperandId(op);
        RValue* cell;
        // A number over a cell that holds nothing to release or to call needs no more than a copy.
        if (index == ARRAY_NO_INDEX && IsPlainKind(RValue_GetKind(&value)) && (cell = VM_LocalCell(frame, id, true)) &&
            (IsPlainKind(RValue_GetKind(cell)) || RValue_GetKind(cell) == KIND_UNSET)) {
            *cell = value;
            return sp + V;
        }
        // Looks the cell up without making it: a variable that does not exist yet or is not an
        // array is handled by the general write below.
        if (index != ARRAY_NO_INDEX && VM_WritePlainElement(VM_LocalCell(frame, id, false), index, &value))
            return sp + V;
        WriteLocalCell(frame->locals, id, index, &value);
    }
    // The general write does not take over the popped value, so its reference is released here.
    // This also covers a frame without locals, where the value is just dropped.
    RValue_Free(&value);
    return sp + V;
}

namespace {
// Room for one saved array only, so a second save before the restore replaces the first.
RefDynamicArrayOfRValue* s_savedArrayBackup = nullptr;

// The cell a stack entry stands for: the cell a reference points at, else the entry's value.
RValue* FollowReference(RValue* entryValue)
{
    // When the entry is not a reference, the result points at the caller's own copy, so it may be
    // used only until that copy is freed.
    if (RValue_GetKind(entryValue) == KIND_PTR && entryValue->ptr) return static_cast<RValue*>(entryValue->ptr);
    return entryValue;
}
}  // namespace

// Handles nested element access one level at a time. VM_BREAK_PUSHAC turns an array and index into
// a pointer to the inner array; VM_BREAK_PUSHAF then reads the last element, or VM_BREAK_POPAF
// writes it. g_SavedArray carries the array last stepped through to the write, as the collector's
// write target.
uint8_t* VM_BreakArray(int16_t op, uint8_t* sp, VMFrame* f)
{
    switch (op) {
    case VM_BREAK_CHKINDEX: {
        // The index is only looked at and stays on the stack for the next instruction. The
        // accepted range is 0 to 31999.
        const int32_t index = VM_Read<int32_t>(sp);
        if (index < 0)
            VM_ExecError(f, "Array index must be positive");
        else if (index > 31999)
            VM_ExecError(f, "Array index must be < %d", 32000);
        return sp;
    }
    case VM_BREAK_PUSHAF: {
        const int32_t index = VM_Read<int32_t>(sp);
        sp += 4;
        RValue entry = VM_ReadValue(sp);
        RValue* cell = FollowReference(&entry);
        RValue out = RValue_Unset();
        g_IndexError.set = 0;
        const bool read = RValue_ReadElement(&out, cell, f->self, index, false, false);
        if (!read || RValue_GetKind(&out) == KIND_UNSET) {
            // The length is taken before the entry is freed, since the cell may be the entry
            // itself.
            const int32_t length =
                RValue_GetKind(cell) == KIND_ARRAY && cell->pArray ? cell->pArray->length : 0;
            RValue_Free(&out);
            out = RValue_Undefined();
            VM_WriteValue(sp, out);
            RValue_Free(&entry);
            VM_Error("Variable Index [%d] out of range [%d]", index, length);
            return sp;
        }
        // Freed only after the read, because the element was read through it.
        RValue_Free(&entry);
        VM_WriteValue(sp, out);
        return sp;
    }
    case VM_BREAK_POPAF: {
        const int32_t index = VM_Read<int32_t>(sp);
        // From the top lie the index, the reference and the value, 4 + 2 * V bytes in all, and all
        // are removed whether the write succeeds or not.
        RValue reference = VM_ReadValue(sp + 4);
        RValue value = VM_ReadValue(sp + 4 + V);
        sp += 4 + 2 * V;
        // Only a pointer left by the step into an array can be written through.
        if (RValue_GetKind(&reference) != KIND_PTR || !reference.ptr) {
            RValue_Free(&value);
            RValue_Free(&reference);
            VM_Error("Array setup incorrect");
            return sp;
        }
        GC_PushWriteTarget(g_SavedArray);
        RValue_WriteElement(static_cast<RValue*>(reference.ptr), &value, f->self, index);
        GC_PopWriteTarget();
        // Cleared once used, so that a later write does not name an array it has nothing to do
        // with.
        g_SavedArray = nullptr;
        RValue_Free(&value);
        return sp;
    }
    case VM_BREAK_PUSHAC: {
        const int32_t index = VM_Read<int32_t>(sp);
        RValue entry = VM_ReadValue(sp + 4);
        RValue* cell = FollowReference(&entry);
        // A failure releases the entry before the error; where the error is held back the
        // instruction leaves undefined in its place.
        auto fail = [&](const char* text) {
            RValue_Free(&entry);
            VM_WriteValue(sp + 4, RValue_Undefined());
            VM_Error("%s", text);
            return sp + 4;
        };
        if (RValue_GetKind(cell) != KIND_ARRAY || !cell->pArray) return fail("variable is not an array");
        RefDynamicArrayOfRValue* array = cell->pArray;
        if (index < 0) {
            char text[96];
            std::snprintf(text, sizeof text, "Variable Index [%d] out of range [%d]", index, array->length);
            return fail(text);
        }
        Array_SetOwnerIfNone(array);
        if (index >= array->length) Array_Grow(array, index + 1);
        // Taken after the growth, because growing may move the elements.
        RValue* element = &array->items[index];
        // An element that is not yet an array is replaced by an empty one: if a[2] holds 5,
        // stepping into a[2] discards the 5.
        if (RValue_GetKind(element) != KIND_ARRAY) {
            RValue_Free(element);
            *element = RValue_Undefined();
            element->pArray = Array_Create();
            element->kind = KIND_ARRAY;
            GC_WriteBarrier(array, element->pArray);
        }
        // Remembered for the store that may follow, since the pointer pushed below does not say
        // which array the element belongs to.
        g_SavedArray = array;
        if (&entry == cell) RValue_Free(&entry);
        sp += 4;
        VM_WriteValue(sp, RValue_Ptr(element));
        return sp;
    }
    case VM_BREAK_SETOWNER:
        // This number is compared with an array's owner to decide whether it may be written in
        // place; the int32 from the stack is widened for that.
        g_CurrentArrayOwner = int64_t(VM_Read<int32_t>(sp));
        return sp + 4;
    case VM_BREAK_SAVEAREF: s_savedArrayBackup = g_SavedArray; return sp;
    case VM_BREAK_RESTOREAREF:
        // Puts back the array noted by the save, so that array steps run in between do not disturb
        // an outer write still waiting. The backup is then emptied.
        g_SavedArray = s_savedArrayBackup;
        s_savedArrayBackup = nullptr;
        return sp;
    default: return sp;
    }
}
