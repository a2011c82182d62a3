#pragma once
// The script runtime's one value type: a 16-byte tagged value, its release and copy rules and
// its conversions to plain C types.
#include <cstdint>

struct RefCountedString;
class RefDynamicArrayOfRValue;
class QBObjectBase;

enum RValueKind : uint32_t {
    KIND_NUMBER = 0,
    KIND_STRING = 1,
    KIND_ARRAY = 2,
    KIND_PTR = 3,
    KIND_VEC3 = 4,
    KIND_UNDEFINED = 5,
    KIND_OBJECT = 6,
    KIND_INT32 = 7,
    KIND_VEC4 = 8,
    KIND_VEC44 = 9,
    KIND_INT64 = 10,
    KIND_ACCESSOR = 11,
    KIND_NULL = 12,
    KIND_BOOL = 13,
    KIND_ITERATOR = 14,
    KIND_UNSET = 0x00FFFFFF,
};

// The high 8 bits of the kind word carry other subsystems' markers; kind tests ignore them.
constexpr uint32_t KIND_MASK = 0x00FFFFFF;
// Bit (kind word & 31) set: String, Array and Object values hold something to release.
constexpr uint32_t KIND_RELEASE_MASK = 0x46;
// On a Ptr value: the value owns the object and deletes it when released.
constexpr uint32_t RVALUE_FLAG_OWNED = 8;

struct RValue {
    union {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        RefCountedString* pString;
        RefDynamicArrayOfRValue* pArray;
        QBObjectBase* pObj;
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");

inline uint32_t RValue_GetKind(const RValue* v) { return v->kind & KIND_MASK; }
// The test on a value's kind word and flags alone, for code that holds them apart from an RValue.
inline bool RValue_NeedsReleaseWords(uint32_t kind, uint32_t flags)
{
    return ((KIND_RELEASE_MASK >> (kind & 31)) & 1) != 0 || ((kind & KIND_MASK) == KIND_PTR && (flags & RVALUE_FLAG_OWNED) != 0);
}
inline bool RValue_NeedsRelease(const RValue* v) { return RValue_NeedsReleaseWords(v->kind, v->flags); }

// Plain values that own nothing.
inline RValue RValue_Real(double x) { RValue v; v.v64 = 0; v.val = x; v.flags = 0; v.kind = KIND_NUMBER; return v; }
inline RValue RValue_Bool(bool b) { RValue v; v.val = b ? 1.0 : 0.0; v.flags = 0; v.kind = KIND_BOOL; return v; }
inline RValue RValue_Int32(int32_t n) { RValue v; v.v64 = 0; v.v32 = n; v.flags = 0; v.kind = KIND_INT32; return v; }
inline RValue RValue_Int64(int64_t n) { RValue v; v.v64 = n; v.flags = 0; v.kind = KIND_INT64; return v; }
inline RValue RValue_Ptr(void* p) { RValue v; v.v64 = 0; v.ptr = p; v.flags = 0; v.kind = KIND_PTR; return v; }
inline RValue RValue_Undefined() { RValue v; v.v64 = 0; v.flags = 0; v.kind = KIND_UNDEFINED; return v; }
inline RValue RValue_Unset() { RValue v; v.v64 = 0; v.flags = 0; v.kind = KIND_UNSET; return v; }
inline RValue RValue_Object(QBObjectBase* o) { RValue v; v.v64 = 0; v.pObj = o; v.flags = 0; v.kind = KIND_OBJECT; return v; }

// The runtime's NaN: what failed number conversions answer.
double RValue_NaN();

// Double to integer with the range checked first: out of range and NaN give the minimum of the
// width, as the hardware conversion does, instead of undefined behaviour.
inline int32_t Double_ToInt32(double x)
{
    return (x > -2147483649.0 && x < 2147483648.0) ? static_cast<int32_t>(x) : INT32_MIN;
}
inline int64_t Double_ToInt64(double x)
{
    return (x >= -9223372036854775808.0 && x < 9223372036854775808.0) ? static_cast<int64_t>(x) : INT64_MIN;
}
inline uint32_t Double_ToUInt32(double x)
{
    return (x > -1.0 && x < 4294967296.0) ? static_cast<uint32_t>(x) : 0u;
}

void RValue_FreeSlow(RValue* v);
inline void RValue_Free(RValue* v)
{
    if (RValue_NeedsRelease(v)) RValue_FreeSlow(v);
}
void RValue_CopyRef(RValue* target, const RValue* source);
void RValue_Copy(RValue* target, const RValue* source);
void RValue_CopyConstruct(RValue* target, const RValue* source);
void RValue_Assign(RValue* target, const RValue* source);

double RValue_ToReal(const RValue* v);
int32_t RValue_ToInt32(const RValue* v);
int64_t RValue_ToInt64(const RValue* v);
bool RValue_ToBool(const RValue* v);
void* RValue_ToPointer(const RValue* v);

const char* RValue_KindName(const RValue* v);
// The hash handed to native extensions with the other value routines.
int32_t RValue_Hash(const RValue* v);
// The text of a String value; null for other kinds and for a string without text.
const char* RValue_StringText(const RValue* v);
const char* RValue_GetStringOrEmpty(const RValue* v);

// Releases the old contents and makes the value a new String holding a copy of the text
// (a null text gives a string without text). InitString is for a value that holds nothing.
void RValue_SetString(RValue* v, const char* text);
// The result setters of built-ins: each releases the old contents, then sets.
inline void RValue_SetReal(RValue* v, double x) { RValue_Free(v); *v = RValue_Real(x); }
inline void RValue_SetBool(RValue* v, bool b) { RValue_Free(v); *v = RValue_Bool(b); }
inline void RValue_SetInt64(RValue* v, int64_t n) { RValue_Free(v); *v = RValue_Int64(n); }
void RValue_InitString(RValue* v, const char* text);
// Releases the old contents and makes the value a String sharing an engine-held record (one
// more reference, as a copy takes); a null record gives the empty string.
void RValue_SetFromStringRecord(RValue* v, RefCountedString* record);

// Text conversions; with report set a failure raises its runtime error.
bool String_ParseBool(const char* text, bool report, bool* failed);
double String_ParseReal(const char* text, bool report, bool* failed);
int64_t String_ParseInt64(const char* text, bool report, bool* failed);
// The same without errors, for compiled code: true with *out set when the start of the text
// reads as the type (the rest is ignored); false with *out untouched otherwise. Integers are
// base 10 and saturate at the limits of their width.
bool String_TryParseBool(const char* text, bool* out);
bool String_TryParseReal(const char* text, double* out);
bool String_TryParseInt32(const char* text, int32_t* out);
bool String_TryParseInt64(const char* text, int64_t* out);
