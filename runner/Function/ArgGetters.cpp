/*
 * Turns script values into the C++ types built-ins ask for and reports a value of the wrong kind
 * with the built-in's name and the argument's position. Objects and suitable texts go through
 * Converted and are then read again as numbers. Texts made for Arg_GetString live in a scratch
 * area: one current block plus a list of retired ones. Pointers into it hold until
 * ArgScratch_Reset or a matching ArgScratch_ReleaseChanged gives the space back.
 */
#include "runner/Function/ArgGetters.h"

#include <cmath>
#include <cstring>

#include "runner/Code/JSNumber.h"
#include "runner/Code/ValueText.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"

const char* g_CurrentBuiltinName = nullptr;

ArgScratchArea g_ArgScratch = {nullptr, 0, 0, nullptr, 0, 0};

namespace {
// Keeps a replaced block alive instead of freeing it, as texts handed out earlier still point into
// it. The list itself grows 4, 8, 16 and so on.
void Retire(char* block)
{
    ArgScratchArea& s = g_ArgScratch;
    if (s.retiredCount == s.retiredCapacity) {
        size_t grown = s.retiredCapacity ? s.retiredCapacity * 2 : 4;
        s.retired = static_cast<char**>(MEM_REALLOC(s.retired, grown * sizeof(char*)));
        s.retiredCapacity = grown;
    }
    s.retired[s.retiredCount++] = block;
}

// Gives the messages an empty name when no built-in is recorded.
const char* Name() { return g_CurrentBuiltinName ? g_CurrentBuiltinName : ""; }

void TypeError(const RValue* v, int index, const char* expecting)
{
    // Indices count from 0, the message from 1.
    VM_Error("%s argument %d incorrect type (%s) expecting a %s", Name(), index + 1, RValue_KindName(v), expecting);
}

bool StartsWithDigit(const char* text) { return text && text[0] >= '0' && text[0] <= '9'; }
bool StartsWithSignedDigit(const char* text)
{
    return StartsWithDigit(text) || (text && text[0] == '-' && StartsWithDigit(text + 1));
}

// The number of an object or a text, as JS_ToNumber makes it.
RValue Converted(const RValue* v, bool keepInt64)
{
    RValue n = RValue_Undefined();
    JS_ToNumber(&n, v, keepInt64);
    return n;
}

// A text must begin with a digit to be converted, so "abc" and ".5" are type errors. With
// signedText a minus before the digit is accepted too: Arg_GetFloatConverted takes "-3",
// Arg_GetRealConverted refuses it. The second pass sees the converted value.
double ReadFloat(const RValue* v, int index, bool signedText, const char* expecting)
{
    switch (RValue_GetKind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: return v->val;
    case KIND_INT32: return v->v32;
    case KIND_INT64: return static_cast<double>(v->v64);
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        if (!(signedText ? StartsWithSignedDigit(text) : StartsWithDigit(text))) break;
        RValue n = Converted(v, false);
        return ReadFloat(&n, index, signedText, expecting);
    }
    case KIND_OBJECT: {
        RValue n = Converted(v, false);
        return ReadFloat(&n, index, signedText, expecting);
    }
    default: break;
    }
    TypeError(v, index, expecting);
    return 0.0;
}

int32_t ReadInt32(const RValue* v, int index)
{
    switch (RValue_GetKind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: return Double_ToInt32(v->val);
    case KIND_INT32: return v->v32;
    // Keeps the low 32 bits: 4294967297 becomes 1.
    case KIND_INT64: return static_cast<int32_t>(v->v64);
    case KIND_STRING:
    case KIND_OBJECT: {
        const char* text = RValue_StringText(v);
        bool isString = RValue_GetKind(v) == KIND_STRING;
        if (isString && !StartsWithDigit(text)) break;
        RValue n = Converted(v, false);
        // The first-digit test does not rule out NaN, as a text like "12abc" passes it, so the
        // result is checked as well.
        if (RValue_GetKind(&n) == KIND_NUMBER && std::isnan(n.val)) {
            if (isString)
                VM_Error("%s argument %d unable to convert to integer from provided string (%s), result is nan", Name(),
                         index + 1, text);
            else
                VM_Error("%s argument %d unable to convert to integer, result is nan", Name(), index + 1);
        }
        return ReadInt32(&n, index);
    }
    default: break;
    }
    TypeError(v, index, "Number (QBGI32)");
    return 0;
}

uint32_t ReadUInt32(const RValue* v, int index)
{
    switch (RValue_GetKind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // Negative numbers go through the signed conversion and wrap, so -1 gives 4294967295. The
        // others need the unsigned one, as values above 2147483647 do not fit int32_t.
        return v->val < 0 ? static_cast<uint32_t>(Double_ToInt32(v->val)) : Double_ToUInt32(v->val);
    case KIND_INT32: return static_cast<uint32_t>(v->v32);
    case KIND_INT64: return static_cast<uint32_t>(v->v64);
    case KIND_STRING:
    case KIND_OBJECT: {
        if (RValue_GetKind(v) == KIND_STRING && !StartsWithDigit(RValue_StringText(v))) break;
        RValue n = Converted(v, false);
        return ReadUInt32(&n, index);
    }
    default: break;
    }
    TypeError(v, index, "Number (QBGU32)");
    return 0;
}

int64_t ReadInt64(const RValue* v, int index)
{
    switch (RValue_GetKind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: return Double_ToInt64(v->val);
    case KIND_INT32: return v->v32;
    case KIND_INT64: return v->v64;
    case KIND_STRING:
    case KIND_OBJECT: {
        if (RValue_GetKind(v) == KIND_STRING && !StartsWithDigit(RValue_StringText(v))) break;
        RValue n = Converted(v, true);
        return ReadInt64(&n, index);
    }
    default: break;
    }
    TypeError(v, index, "Number");
    return 0;
}
}  // namespace

// Hands out the next piece of the current block. When it does not fit, a block half as large
// again, or larger for a big request, takes over and the old one is retired, not copied. With
// capacity 256 and fill 240, a need of 32 makes a block of 384; a first request for 1000 bytes
// needs 1008 and makes one of 1512.
void* ArgScratch_Alloc(size_t bytes)
{
    ArgScratchArea& s = g_ArgScratch;
    // Blocks are handed out on 16-byte boundaries so that values may live there too.
    size_t need = (bytes + 15) & ~static_cast<size_t>(15);
    if (s.fill + need > s.capacity) {
        size_t grown = s.capacity + s.capacity / 2;
        if (grown < need + need / 2) grown = need + need / 2;
        if (grown < 256) grown = 256;
        char* block = static_cast<char*>(MemoryManager::AllocAligned(grown, 16, __FILE__, __LINE__, false));
        // Leaves before any field changes, so the old block stays in use after a failed
        // allocation.
        if (!block) return nullptr;
        if (s.start) Retire(s.start);
        s.start = block;
        s.capacity = grown;
        s.fill = 0;
    }
    void* at = s.start + s.fill;
    s.fill += need;
    return at;
}

// Frees the retired blocks but keeps the current one for reuse. Every pointer handed out before
// becomes invalid.
void ArgScratch_Reset()
{
    ArgScratchArea& s = g_ArgScratch;
    for (size_t i = 0; i < s.retiredCount; ++i) MEM_FREE(s.retired[i]);
    s.retiredCount = 0;
    s.fill = 0;
}

void ArgScratch_ReleaseChanged(const ArgScratchMark& mark)
{
    ArgScratchArea& s = g_ArgScratch;
    // A full reset in between already gave everything back.
    if (s.retiredCount < mark.retired) return;
    if (s.start == mark.block) {
        // Only ever lowers the fill, which a reset may already have put below the mark.
        if (s.fill > mark.fill) s.fill = mark.fill;
        return;
    }
    // The area grew in between: the marked block, retired first, still holds the outer texts;
    // every later block and the fill of the current one belong to the nested entry.
    const size_t keep = mark.block ? mark.retired + 1 : mark.retired;
    // With A retired and B current at the mark, growth to C and then D leaves A, B, C retired.
    // keep is 2, so only C is freed and D starts empty.
    for (size_t i = keep; i < s.retiredCount; ++i) MEM_FREE(s.retired[i]);
    // After a reset the count can be below keep, and it must not be raised over freed entries.
    if (s.retiredCount > keep) s.retiredCount = keep;
    s.fill = 0;
}

// Numbers are true above 0.5, so 0.5 and -1 are false, while integers need to be above 0.
// Undefined reads as false without an error; a text is a type error.
bool Arg_GetBool(RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (RValue_GetKind(v)) {
    case KIND_NUMBER: return v->val > 0.5;
    case KIND_BOOL: return v->val != 0.0;
    case KIND_INT32: return v->v32 > 0;
    case KIND_INT64: return v->v64 > 0;
    case KIND_PTR: return v->ptr != nullptr;
    case KIND_OBJECT: return v->pObj != nullptr;
    case KIND_UNDEFINED: return false;
    default: TypeError(v, index, "Boolean (QBGB)"); return false;
    }
}

double Arg_GetFloatConverted(RValue* args, int index) { return ReadFloat(&args[index], index, true, "Number (QBGF)"); }
double Arg_GetRealConverted(RValue* args, int index) { return ReadFloat(&args[index], index, false, "Number (QBGR)"); }
int32_t Arg_GetInt32Converted(RValue* args, int index) { return ReadInt32(&args[index], index); }
uint32_t Arg_GetUInt32(RValue* args, int index) { return ReadUInt32(&args[index], index); }
int64_t Arg_GetInt64(RValue* args, int index) { return ReadInt64(&args[index], index); }

// Strict: numbers are refused here, unlike in Arg_GetPointerOrNumber.
void* Arg_GetPointer(RValue* args, int index)
{
    const RValue* v = &args[index];
    if (RValue_GetKind(v) == KIND_PTR) return v->ptr;
    TypeError(v, index, "Pointer");
    return nullptr;
}

void* Arg_GetPointerOrNumber(RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (RValue_GetKind(v)) {
    case KIND_NUMBER: return reinterpret_cast<void*>(static_cast<intptr_t>(Double_ToInt64(v->val)));
    case KIND_PTR: return v->ptr;
    case KIND_INT32: return reinterpret_cast<void*>(static_cast<intptr_t>(v->v32));
    case KIND_INT64: return reinterpret_cast<void*>(static_cast<intptr_t>(v->v64));
    // A failed read gives -1, which a caller can tell from the null that the number 0 produces.
    default: TypeError(v, index, "Number or Pointer"); return reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    }
}

// Other kinds are written out as text and copied to the scratch area, so the caller has nothing to
// free but must not keep the pointer past the area's release.
const char* Arg_GetString(RValue* args, int index)
{
    RValue* v = &args[index];
    switch (RValue_GetKind(v)) {
    case KIND_STRING: return RValue_GetStringOrEmpty(v);
    case KIND_NUMBER:
    case KIND_OBJECT:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL: {
        int capacity = 16;
        // A separate heap buffer, because RValue_AppendText takes its address and capacity and may
        // replace it while the text grows.
        char* text = static_cast<char*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(capacity)));
        text[0] = 0;
        try {
            RValue_AppendText(&text, &capacity, v);
        } catch (...) {
            // The buffer belongs to this function, so it is freed before the exception goes on.
            MEM_FREE(text);
            throw;
        }
        // The count includes the terminating zero, which memcpy must carry over.
        size_t n = std::strlen(text) + 1;
        char* copy = static_cast<char*>(ArgScratch_Alloc(n));
        if (copy) std::memcpy(copy, text, n);
        MEM_FREE(text);
        return copy ? copy : "";
    }
    default: TypeError(v, index, "String (QBGS)"); return "";
    }
}
