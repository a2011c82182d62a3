/*
 * Turns values into primitives, text, booleans and 32-bit integers. To become a primitive or text,
 * an object has its valueOf or toString member called, and text is then made from the returned
 * primitive as from a plain value. Failure is reported by a nonzero answer, while an exception
 * thrown by a called method passes on to the caller. The integer conversions store a number in out
 * even when their answer is nonzero.
 */
#include "runner/Object/JSConvert.h"

#include <cmath>
#include <cstring>

#include "runner/Base/NumberText.h"
#include "runner/Code/JSNumber.h"
#include "runner/Code/MethodCall.h"
#include "runner/Code/RefString.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Code/ScriptError.h"

namespace {
constexpr int kNumberTextSize = 256;

bool IsStringHint(int hint, const QBObjectBase* object)
{
    if (hint == PRIMITIVE_HINT_STRING) return true;
    if (hint == PRIMITIVE_HINT_NUMBER || hint == 7 || hint == 10) return false;
    return object->className && std::strcmp(object->className, "Date") == 0;
}

// Calls the named member as a method of the object; true with a primitive in out.
bool TryMember(QBObjectBase* object, const char* name, RValue* out)
{
    RValue function = RValue_Undefined();
    JS_GetValue(object, &function, name);
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } release{&function};
    // Passing this test is what makes the cast to CScriptRef below valid. A member that is missing
    // or not a function gives false, and the caller goes on to its next name.
    if (!JS_IsCallable(&function)) return false;
    RValue result = RValue_Undefined();
    CInstance* self = reinterpret_cast<CInstance*>(object);
    try {
        Method_Invoke(self, self, &result, static_cast<CScriptRef*>(function.pObj), 0, nullptr);
    } catch (...) {
        // result has no releasing guard, because on success its contents move to out; this path
        // has to free it by hand.
        RValue_Free(&result);
        throw;
    }
    // A method that returns an object counts as no answer: the object is dropped and the caller
    // may try the other method.
    if (!JS_IsPrimitive(&result)) {
        RValue_Free(&result);
        return false;
    }
    // out takes over what result holds, so result must not be freed after this.
    RValue_Free(out);
    *out = result;
    return true;
}

void SetNumberText(RValue* out, double x)
{
    if (std::isnan(x)) {
        RValue_SetString(out, "NaN");
    } else if (std::isinf(x)) {
        RValue_SetString(out, x > 0 ? "Infinity" : "-Infinity");
    } else if (x == 0) {
        RValue_SetString(out, "0");
    } else {
        char text[kNumberTextSize];
        if (!NumberText_Format(text, &x, 0, sizeof text)) text[0] = 0;
        RValue_SetString(out, text);
    }
}
}  // namespace

bool JS_IsPrimitive(const RValue* value)
{
    switch (RValue_GetKind(value)) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_NULL:
    case KIND_BOOL: return true;
    default: return false;
    }
}

// The second method runs only if the first is not callable or returns something other than a
// primitive: with a number hint, a valueOf that returns its own object leads on to toString. No
// error is raised when both fail; the caller sees only the 1.
int JS_DefaultValue(RValue* out, QBObjectBase* object, int hint)
{
    if (!object) return 1;
    const bool text = IsStringHint(hint, object);
    const char* first = text ? "toString" : "valueOf";
    const char* second = text ? "valueOf" : "toString";
    if (TryMember(object, first, out) || TryMember(object, second, out)) return 0;
    return 1;
}

int JS_ToPrimitive(RValue* out, const RValue* value, int hint)
{
    if (JS_IsPrimitive(value)) {
        RValue_Copy(out, value);
        return 0;
    }
    if (RValue_GetKind(value) == KIND_OBJECT) return JS_DefaultValue(out, value->pObj, hint);
    VM_Error("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(RValue_GetKind(value)));
    return 1;
}

int JS_ToString(RValue* out, const RValue* value)
{
    switch (RValue_GetKind(value)) {
    case KIND_NUMBER: SetNumberText(out, value->val); return 0;
    case KIND_INT32: SetNumberText(out, value->v32); return 0;
    case KIND_INT64: SetNumberText(out, static_cast<double>(value->v64)); return 0;
    case KIND_STRING: RValue_Copy(out, value); return 0;
    case KIND_UNDEFINED: RValue_SetString(out, "undefined"); return 0;
    case KIND_NULL: RValue_SetString(out, "null"); return 0;
    case KIND_BOOL: RValue_SetString(out, value->val != 0.0 ? "true" : "false"); return 0;
    case KIND_OBJECT: {
        RValue primitive = RValue_Undefined();
        struct Release {
            RValue* v;
            ~Release() { RValue_Free(v); }
        } release{&primitive};
        if (JS_ToPrimitive(&primitive, value, PRIMITIVE_HINT_STRING) != 0) return 1;
        // A successful JS_ToPrimitive leaves a primitive, so this recursion goes one level deep.
        return JS_ToString(out, &primitive);
    }
    default: RValue_SetString(out, "[[unknown]]"); return 0;
    }
}

bool JS_ToBoolean(const RValue* value)
{
    switch (RValue_GetKind(value)) {
    case KIND_NUMBER: return value->val != 0.0 && !std::isnan(value->val);
    case KIND_INT32: return value->v32 != 0;
    case KIND_INT64: return value->v64 != 0;
    case KIND_UNDEFINED:
    case KIND_NULL: return false;
    // Only emptiness counts, so "0" and "false" are both true.
    case KIND_STRING: return value->pString && value->pString->text && value->pString->text[0] != 0;
    case KIND_BOOL: return value->val != 0.0;
    // No method of the object is run.
    case KIND_OBJECT: return true;
    default:
        VM_Error("unhandled type (%d) for JS_ToBoolean", static_cast<int>(RValue_GetKind(value)));
        return false;
    }
}

namespace {
// The number of the value as a double, NaN when it has none; the answer of JS_ToNumber.
int NumberFor(const RValue* value, double* x)
{
    RValue n = RValue_Undefined();
    const int answer = JS_ToNumber(&n, value, false);
    switch (RValue_GetKind(&n)) {
    case KIND_NUMBER: *x = n.val; break;
    case KIND_INT64: *x = static_cast<double>(n.v64); break;
    case KIND_INT32: *x = n.v32; break;
    // A result without a numeric kind becomes NaN, which both callers turn into 0.
    default: *x = std::nan(""); break;
    }
    RValue_Free(&n);
    return answer;
}

// sign(x) * floor(|x|) truncated to 64 bits; the low 32 bits as an unsigned number.
uint32_t Low32(double x)
{
    const double whole = std::trunc(x);
    // Out of the 64-bit range the conversion is undefined; the low 32 bits of such a double
    // are all zero anyway, because its value is a multiple of 2^32.
    if (!(whole > -9223372036854775808.0 && whole < 9223372036854775808.0)) return 0;
    // Going through int64 first gives negatives their two's complement bits: -1.5 becomes -1 and
    // then 4294967295. Converting a negative double straight to unsigned would be undefined.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(whole)));
}
}  // namespace

int JS_ToInt32(RValue* out, const RValue* value)
{
    double x;
    const int answer = NumberFor(value, &x);
    double result = 0;
    if (std::isfinite(x) && x != 0) {
        const uint32_t u = Low32(x);
        // The upper half wraps to negative: 3000000000 - 4294967296 = -1294967296. 4294967301 has
        // the low bits 5 and stays 5.
        result = u >= 0x80000000u ? static_cast<double>(u) - 4294967296.0 : static_cast<double>(u);
    }
    // Freed only once value has been read, so out may be the same cell as value.
    RValue_Free(out);
    *out = RValue_Real(result);
    return answer;
}

int JS_ToUint32(RValue* out, const RValue* value)
{
    double x;
    const int answer = NumberFor(value, &x);
    RValue_Free(out);
    *out = RValue_Real(std::isfinite(x) ? static_cast<double>(Low32(x)) : 0.0);
    return answer;
}
