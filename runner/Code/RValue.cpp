/*
 * Looks after the references held by script values and converts values to C++ types. Copying moves
 * the raw bits first and then calls RValue_CopyRef, which takes whatever the new copy needs: a
 * count for strings and arrays, a write barrier for arrays and objects. RValue_FreeSlow is the
 * counterpart that gives counts back. The conversions switch on the masked kind, send objects
 * through JS_ToNumber for numeric results, and report kinds they cannot handle with VM_Error,
 * followed by a zero, false or null result.
 */
#include "runner/Code/RValue.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "runner/Base/CLocale.h"
#include "runner/Code/GC.h"
#include "runner/Code/JSNumber.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Code/ScriptError.h"
#include "runner/Base/Crc32.h"

double RValue_NaN()
{
    constexpr uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double x;
    // Copying the bytes keeps this exact pattern: exponent bits all set and a nonzero fraction,
    // which is a NaN.
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Gives up what the value holds and nulls the pointer it gave up, so a repeated call finds nothing
// to release. The kind is left as it is.
void RValue_FreeSlow(RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case KIND_STRING:
        if (v->pString) RefCountedString_Release(v->pString);
        v->pString = nullptr;
        break;
    case KIND_ARRAY:
        if (v->pArray) {
            RefDynamicArrayOfRValue* a = v->pArray;
            // Only the count is lowered; reaching zero does not delete the array here.
            a->refCount -= 1;
            Array_SetOwnerIfNone(a);
            v->pArray = nullptr;
        }
        break;
    case KIND_PTR:
        // A pointer value without the owned flag merely refers to its object and must not delete
        // it.
        if ((v->flags & RVALUE_FLAG_OWNED) && v->ptr) {
            delete static_cast<CInstanceBase*>(v->ptr);
            v->ptr = nullptr;
        }
        break;
    default:
        break;
    }
}

// Expects the target to hold the source's bits already, and works from the target alone. Objects
// are not counted, so they get only the barrier.
void RValue_CopyRef(RValue* target, const RValue*)
{
    switch (target->kind & KIND_MASK) {
    case KIND_STRING:
        if (target->pString) RefCountedString_AddRef(target->pString);
        break;
    case KIND_ARRAY:
        if (target->pArray) {
            RefDynamicArrayOfRValue* a = target->pArray;
            a->refCount += 1;
            Array_SetOwnerIfNone(a);
            // The collector must learn that the object now being written to refers to this array,
            // or a marked or older object could point at something it has not seen.
            GC_WriteBarrier(GC_GetWriteTarget(), a);
        }
        break;
    case KIND_OBJECT:
        if (target->pObj) GC_WriteBarrier(GC_GetWriteTarget(), target->pObj);
        break;
    case KIND_PTR:
        // One owner only: a copy that also owned the object would delete it a second time.
        target->flags &= ~RVALUE_FLAG_OWNED;
        break;
    default:
        break;
    }
}

void RValue_Copy(RValue* target, const RValue* source)
{
    // Freeing the target first would release the very value about to be copied.
    if (target == source) return;
    // The target is gone before the source is read, so the source must not live inside what the
    // target holds; RValue_Assign covers that case for arrays.
    RValue_Free(target);
    target->v64 = source->v64;
    target->flags = source->flags;
    target->kind = source->kind;
    RValue_CopyRef(target, source);
}

// Treats the target as raw memory and frees nothing. Used on a target that still holds a string or
// array, it would lose that reference.
void RValue_CopyConstruct(RValue* target, const RValue* source)
{
    target->v64 = 0;
    target->v64 = source->v64;
    target->flags = source->flags;
    target->kind = source->kind;
    RValue_CopyRef(target, source);
}

void RValue_Assign(RValue* target, const RValue* source)
{
    if (target == source) return;
    // The source may live inside what the target holds now.
    RValue taken = *source;
    // Keeps a source array's count above zero while the target is freed. For an inner array with
    // count 1 it goes to 2; if freeing the target drops the inner reference it is 1, unpinning
    // makes it 0, and RValue_CopyRef brings it to 1 for the target.
    RefDynamicArrayOfRValue* pinned = RValue_GetKind(&taken) == KIND_ARRAY ? taken.pArray : nullptr;
    if (pinned) pinned->refCount += 1;
    RValue_Free(target);
    if (pinned) pinned->refCount -= 1;
    *target = taken;
    // The plain struct copy takes no reference, so the target's own is taken here.
    RValue_CopyRef(target, &taken);
}

const char* RValue_KindName(const RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case KIND_NUMBER: return "number";
    case KIND_STRING: return "string";
    case KIND_ARRAY: return "array";
    case KIND_PTR: return "ptr";
    case KIND_VEC3: return "vec3";
    case KIND_UNDEFINED: return "undefined";
    // A null object pointer is named "struct" as well.
    case KIND_OBJECT: return v->pObj && v->pObj->kind == OBJECT_KIND_SCRIPTREF ? "method" : "struct";
    case KIND_INT32: return "int32";
    case KIND_VEC4: return "vec4";
    case KIND_VEC44: return "vec44";
    case KIND_INT64: return "int64";
    case KIND_ACCESSOR: return "accessor";
    case KIND_NULL: return "null";
    case KIND_BOOL: return "bool";
    case KIND_ITERATOR: return "iterator";
    default: return "unknown";
    }
}

int32_t RValue_Hash(const RValue* v)
{
    switch (v->kind & KIND_MASK) {
    // Numbers that convert to the same 32-bit integer share a hash, so equal hashes do not prove
    // equal values.
    case KIND_NUMBER: return Double_ToInt32(v->val);
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        return text ? static_cast<int32_t>(Crc32_String(text)) : 0;
    }
    case KIND_ARRAY:
        // Arrays hash by the address of their items, not by content: two arrays with equal
        // elements differ, and the hash changes if the items move.
        return v->pArray ? static_cast<int32_t>(reinterpret_cast<uintptr_t>(v->pArray->items)) : 0;
    case KIND_UNDEFINED: return 1;
    case KIND_UNSET: VM_Error("HASH argument is unset"); return 0;
    // Keeps the low 32 bits: the Int64 values 5 and 0x100000005 both hash to 5.
    default: return static_cast<int32_t>(v->v64);
    }
}

// The text is borrowed from the string, so it is valid only while the string lives. Null stands
// for both another kind and a string value without a string.
const char* RValue_StringText(const RValue* v)
{
    return RValue_GetKind(v) == KIND_STRING && v->pString ? v->pString->text : nullptr;
}

const char* RValue_GetStringOrEmpty(const RValue* v)
{
    const char* text = RValue_StringText(v);
    return text ? text : "";
}

namespace {
// The number that JS_ToNumber makes of an object, as a plain value.
RValue ObjectToNumber(const RValue* v)
{
    RValue n = RValue_Real(0.0);
    // The answer can be ignored, because a failed conversion leaves NaN in n.
    JS_ToNumber(&n, v, false);
    return n;
}

// The leading base-10 integer, as a 32-bit long reads it (out-of-range texts clamp).
bool LeadingInt32(const char* text, int32_t* out)
{
    char* end = nullptr;
    long long n = strtoll_l(text, &end, 10, CLocale_Get());
    // An unmoved end means no digits were found. Text after the digits is accepted: "12px" gives
    // 12, "px" fails.
    if (end == text) return false;
    *out = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
    return true;
}

bool LeadingReal(const char* text, double* out)
{
    char* end = nullptr;
    // Looser than TextToNumber, which gives NaN for "12px" where this gives 12. It also reads
    // hexadecimal: "0x1F" is 31 here, but 0 in the base-10 integer readers, which stop at the x.
    double x = strtod_l(text, &end, CLocale_Get());
    if (end == text) return false;
    *out = x;
    return true;
}
}  // namespace

double RValue_ToReal(const RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL: return v->val;
    case KIND_INT32: return v->v32;
    case KIND_INT64: return static_cast<double>(v->v64);
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        // A string value without a string converts to 0 with no error, unlike a text that holds no
        // number.
        if (!text) return 0.0;
        double x;
        if (LeadingReal(text, &x)) return x;
        VM_Error("unable to convert string \"%s\" to number", text);
        return 0.0;
    }
    case KIND_OBJECT: {
        // The number made from the object may itself be an Int64 or undefined, so it goes through
        // the same switch again and is freed afterwards.
        RValue n = ObjectToNumber(v);
        double x = RValue_ToReal(&n);
        RValue_Free(&n);
        return x;
    }
    case KIND_UNSET: VM_Error("REAL argument is unset"); return 0.0;
    default: VM_Error("REAL argument incorrect type %s", RValue_KindName(v)); return 0.0;
    }
}

int32_t RValue_ToInt32(const RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL: return Double_ToInt32(v->val);
    case KIND_INT32: return v->v32;
    // An Int64 is cut to its low 32 bits, while a text is clamped: 4294967297 gives 1 as an Int64
    // but 2147483647 as a text.
    case KIND_INT64: return static_cast<int32_t>(v->v64);
    case KIND_PTR: return static_cast<int32_t>(reinterpret_cast<intptr_t>(v->ptr));
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        if (!text) return 0;
        int32_t n;
        if (LeadingInt32(text, &n)) return n;
        VM_Error("unable to convert string \"%s\" to integer", text);
        return 0;
    }
    case KIND_OBJECT: {
        RValue n = ObjectToNumber(v);
        int32_t r = RValue_ToInt32(&n);
        RValue_Free(&n);
        return r;
    }
    case KIND_ARRAY: VM_Error("I32 argument is array"); return 0;
    case KIND_UNDEFINED: VM_Error("I32 argument is undefined"); return 0;
    case KIND_UNSET: VM_Error("I32 argument is unset"); return 0;
    default: VM_Error("I32 argument incorrect type %d", static_cast<int>(v->kind & KIND_MASK)); return 0;
    }
}

int64_t RValue_ToInt64(const RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL: return Double_ToInt64(v->val);
    case KIND_INT32: return v->v32;
    case KIND_INT64: return v->v64;
    case KIND_PTR: return static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr));
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        if (!text) return 0;
        char* end = nullptr;
        // No clamping to 32 bits here; strtoll_l itself limits texts beyond the 64-bit range to
        // the nearest end of it.
        long long n = strtoll_l(text, &end, 10, CLocale_Get());
        if (end != text) return n;
        VM_Error("unable to convert string \"%s\" to int64", text);
        return 0;
    }
    case KIND_OBJECT: {
        RValue n = ObjectToNumber(v);
        int64_t r = RValue_ToInt64(&n);
        RValue_Free(&n);
        return r;
    }
    case KIND_ARRAY: VM_Error("INT64 argument is array"); return 0;
    case KIND_UNDEFINED: VM_Error("I64 argument is undefined"); return 0;
    case KIND_UNSET: VM_Error("I64 argument is unset"); return 0;
    default: VM_Error("I64 argument incorrect type %d", static_cast<int>(v->kind & KIND_MASK)); return 0;
    }
}

bool RValue_ToBool(const RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case KIND_NUMBER:
    // The threshold is strict: 0.5 is false and 0.51 is true. Integers must be above zero, so -1
    // is false in the number kinds as well as the integer ones.
    case KIND_BOOL: return v->val > 0.5;
    case KIND_INT32: return v->v32 > 0;
    case KIND_INT64: return v->v64 > 0;
    case KIND_PTR: return v->ptr != nullptr;
    // An object is judged by its pointer alone and is not converted to a number, unlike in the
    // numeric conversions.
    case KIND_OBJECT: return v->pObj != nullptr;
    case KIND_UNDEFINED: return false;
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        if (!text) return false;
        bool failed = false;
        return String_ParseBool(text, true, &failed);
    }
    case KIND_ARRAY: VM_Error("bool argument is array"); return false;
    case KIND_UNSET: VM_Error("bool argument is unset"); return false;
    default: VM_Error("bool argument incorrect type %d", static_cast<int>(v->kind & KIND_MASK)); return false;
    }
}

void* RValue_ToPointer(const RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL: return reinterpret_cast<void*>(static_cast<intptr_t>(Double_ToInt64(v->val)));
    case KIND_INT32: return reinterpret_cast<void*>(static_cast<intptr_t>(v->v32));
    case KIND_INT64: return reinterpret_cast<void*>(static_cast<intptr_t>(v->v64));
    case KIND_PTR: return v->ptr;
    // The pointer is handed out without taking a reference or telling the collector.
    case KIND_OBJECT: return v->pObj;
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        if (!text) return nullptr;
        // Texts are read as hexadecimal with or without a prefix, so "1F" and "0x1F" both give
        // address 31. A text with no hexadecimal digits gives null and raises no error.
        return reinterpret_cast<void*>(static_cast<uintptr_t>(strtoull_l(text, nullptr, 16, CLocale_Get())));
    }
    case KIND_ARRAY: VM_Error("PTR argument is array"); return nullptr;
    case KIND_UNDEFINED: VM_Error("PTR argument is undefined"); return nullptr;
    case KIND_UNSET: VM_Error("PTR argument is unset"); return nullptr;
    default: VM_Error("PTR argument incorrect type %d", static_cast<int>(v->kind & KIND_MASK)); return nullptr;
    }
}

// Sets failed on both outcomes and so needs a valid pointer for it. With report false a bad text
// is signalled through failed alone.
bool String_ParseBool(const char* text, bool report, bool* failed)
{
    *failed = false;
    if (!text) text = "";
    double x;
    // A leading number decides before the words are tried: "0.7" is true and "0.2" is false. The
    // words match in either case of letters, but only as the whole text.
    if (LeadingReal(text, &x)) return x > 0.5;
    if (strcasecmp_l(text, "true", CLocale_Get()) == 0) return true;
    if (strcasecmp_l(text, "false", CLocale_Get()) == 0) return false;
    *failed = true;
    if (report) VM_Error("unable to convert string \"%s\" to bool", text);
    return false;
}

double String_ParseReal(const char* text, bool report, bool* failed)
{
    *failed = false;
    if (!text) text = "";
    double x;
    if (LeadingReal(text, &x)) return x;
    *failed = true;
    if (report) VM_Error("unable to convert string \"%s\" to float", text);
    return 0.0;
}

int64_t String_ParseInt64(const char* text, bool report, bool* failed)
{
    *failed = false;
    if (!text) text = "";
    char* end = nullptr;
    long long n = strtoll_l(text, &end, 10, CLocale_Get());
    // Digits up to the first other character count, so "42.9" gives 42.
    if (end != text) return n;
    *failed = true;
    if (report) VM_Error("unable to convert string \"%s\" to int64", text);
    return 0;
}

namespace {
// Turns a parser that reports through failed into one that answers success. The parser is called
// with report off, so a bad text raises no error, and out keeps its old value then.
template <class T>
bool TryParseWith(T (*parse)(const char*, bool, bool*), const char* text, T* out)
{
    bool failed = false;
    const T value = parse(text, false, &failed);
    if (!failed) *out = value;
    return !failed;
}
}  // namespace

bool String_TryParseBool(const char* text, bool* out) { return TryParseWith(String_ParseBool, text, out); }
bool String_TryParseReal(const char* text, double* out) { return TryParseWith(String_ParseReal, text, out); }
bool String_TryParseInt64(const char* text, int64_t* out) { return TryParseWith(String_ParseInt64, text, out); }

bool String_TryParseInt32(const char* text, int32_t* out)
{
    int64_t n;
    // n has no value unless the parse succeeded, so it must not be read before this check. Values
    // outside 32 bits are clamped rather than refused: "3000000000" succeeds with 2147483647.
    if (!String_TryParseInt64(text, &n)) return false;
    *out = static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
    return true;
}
