/*
 * Gives the project readers checked access to json-c values. Each helper takes the value and its
 * path, and on a mismatch throws a ProjectError through Fail, so callers need no error results.
 * Join and At extend the path as a reader goes down. The usual order is NeedObject, then OnlyKeys,
 * then Member or one of the Opt helpers for each field.
 */
#pragma once
// Reading a JSON project: typed members with the path of each field in every message, and
// unknown members refused.
#include <json-c/json.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace project {

// A bad field: its path and what is wrong with it.
struct ProjectError {
    // Where the field is, as in "fonts[0].glyphs[3].x".
    std::string path;
    std::string message;
};

// Being noreturn lets callers use a value right after its check, and lets functions end on a
// failure without a return.
[[noreturn]] inline void Fail(const std::string& path, const std::string& message) { throw ProjectError{path, message}; }

inline const char* TypeName(json_object* v)
{
    // json-c represents a JSON null as a null pointer, and asking for the type of one is allowed,
    // so v may be null here.
    switch (json_object_get_type(v)) {
    case json_type_null: return "null";
    case json_type_boolean: return "a boolean";
    case json_type_double: return "a real number";
    case json_type_int: return "an integer";
    case json_type_object: return "an object";
    case json_type_array: return "an array";
    case json_type_string: return "a string";
    }
    return "a value";
}

// A root member has an empty path and gets no leading dot: "fonts" alone, but "fonts[0].name"
// further down.
inline std::string Join(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }
inline std::string At(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

inline void NeedObject(json_object* v, const std::string& path)
{
    if (!json_object_is_type(v, json_type_object)) Fail(path, std::string("must be an object, not ") + TypeName(v));
}

inline size_t NeedArray(json_object* v, const std::string& path)
{
    // Handing back the length lets a caller test the type and get its loop bound in one call.
    if (!json_object_is_type(v, json_type_array)) Fail(path, std::string("must be an array, not ") + TypeName(v));
    return json_object_array_length(v);
}

// Unknown keys are mistakes (a misspelt field would silently keep its default).
inline void OnlyKeys(json_object* o, const std::string& path, std::initializer_list<const char*> allowed)
{
    // The macro reads o as an object without testing it, so NeedObject must have passed first.
    json_object_object_foreach(o, key, value)
    {
        (void)value;
        bool known = false;
        for (const char* a : allowed) known = known || std::string(a) == key;
        if (!known) Fail(Join(path, key), "unknown field");
    }
}

inline json_object* Member(json_object* o, const char* key)
{
    json_object* v = nullptr;
    // A member that is present but null also comes back as a null pointer. To callers it is the
    // same as an absent one, so "size": null keeps the default.
    return json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

inline int64_t Int(json_object* v, const std::string& path, int64_t min, int64_t max)
{
    // A number written with a fraction is refused even when it is whole: 3.0 is a real number to
    // json-c.
    if (!json_object_is_type(v, json_type_int)) Fail(path, std::string("must be an integer, not ") + TypeName(v));
    // json-c reports a failed conversion through errno but does not clear it, so an older error
    // would otherwise be taken for this one.
    errno = 0;
    const int64_t i = json_object_get_int64(v);
    if (errno != 0 || i < min || i > max) {
        Fail(path, "must lie between " + std::to_string(min) + " and " + std::to_string(max));
    }
    return i;
}

inline double Real(json_object* v, const std::string& path)
{
    // Integers are welcome here, so 1 and 1.0 read the same.
    if (!json_object_is_type(v, json_type_int) && !json_object_is_type(v, json_type_double)) {
        Fail(path, std::string("must be a number, not ") + TypeName(v));
    }
    const double d = json_object_get_double(v);
    // A literal too large for a double can turn into infinity, which would spread through later
    // arithmetic.
    if (!std::isfinite(d)) Fail(path, "must be a finite number");
    return d;
}

inline bool Bool(json_object* v, const std::string& path)
{
    if (!json_object_is_type(v, json_type_boolean)) Fail(path, std::string("must be true or false, not ") + TypeName(v));
    return json_object_get_boolean(v);
}

inline std::string String(json_object* v, const std::string& path)
{
    if (!json_object_is_type(v, json_type_string)) Fail(path, std::string("must be a string, not ") + TypeName(v));
    const char* s = json_object_get_string(v);
    // The length comes from json-c because a JSON string may hold an escaped zero, at which a
    // plain C string would end early.
    const size_t n = size_t(json_object_get_string_len(v));
    if (std::string(s, n).find('\0') != std::string::npos) Fail(path, "must not hold a zero character");
    return std::string(s, n);
}

// Optional members keep the value they are given when absent.
template <class T>
void Opt(json_object* o, const std::string& path, const char* key, T* out, int64_t min, int64_t max)
{
    // The cast to T comes after the range test, so min and max must themselves fit T; otherwise
    // the value could be cut.
    if (json_object* v = Member(o, key)) *out = T(Int(v, Join(path, key), min, max));
}
inline void OptBool(json_object* o, const std::string& path, const char* key, bool* out)
{
    if (json_object* v = Member(o, key)) *out = Bool(v, Join(path, key));
}
inline void OptFloat(json_object* o, const std::string& path, const char* key, float* out)
{
    if (json_object* v = Member(o, key)) *out = float(Real(v, Join(path, key)));
}
inline void OptString(json_object* o, const std::string& path, const char* key, std::string* out)
{
    if (json_object* v = Member(o, key)) *out = String(v, Join(path, key));
}

// A colour as a number, or as "#RRGGBBAA" / "#RRGGBB" text (alpha 0xFF when left out).
inline uint32_t Rgba(json_object* v, const std::string& path)
{
    // A number is taken as the complete 32-bit value with alpha in its low byte; no alpha is added
    // to it.
    if (!json_object_is_type(v, json_type_string)) return uint32_t(Int(v, path, 0, UINT32_MAX));
    const std::string t = String(v, path);
    // Testing each character first matters because stoul would accept signs and blanks, stop at a
    // bad digit, or throw its own exception.
    const bool ok = (t.size() == 7 || t.size() == 9) && t[0] == '#' &&
                    t.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!ok) Fail(path, "must be \"#RRGGBB\" or \"#RRGGBBAA\"");
    const uint32_t n = uint32_t(std::stoul(t.substr(1), nullptr, 16));
    // Six digits are moved up to make room for the alpha: "#102030" becomes 0x102030FF.
    return t.size() == 7 ? n << 8 | 0xFF : n;
}

inline std::vector<int32_t> Ints(json_object* v, const std::string& path, int64_t min, int64_t max)
{
    const size_t n = NeedArray(v, path);
    std::vector<int32_t> out;
    for (size_t i = 0; i < n; ++i) out.push_back(int32_t(Int(json_object_array_get_idx(v, i), At(path, i), min, max)));
    return out;
}

// A fixed number of integers in an array member ("origin": [x, y]).
inline void OptInts(json_object* o, const std::string& path, const char* key, std::initializer_list<int32_t*> out)
{
    json_object* v = Member(o, key);
    if (!v) return;
    // The whole array is read and its length compared before the first target is written, so a
    // failure leaves all targets as they were.
    const std::vector<int32_t> got = Ints(v, Join(path, key), INT32_MIN, INT32_MAX);
    if (got.size() != out.size()) Fail(Join(path, key), "must hold " + std::to_string(out.size()) + " integers");
    size_t i = 0;
    for (int32_t* p : out) *p = got[i++];
}

// A name as a resource name: letters, digits and '_' (it becomes part of code names and an
// assembler constant).
inline std::string Name(json_object* o, const std::string& path)
{
    json_object* v = Member(o, "name");
    if (!v) Fail(Join(path, "name"), "is missing");
    const std::string name = String(v, Join(path, "name"));
    // The ranges are spelled out so that the result does not depend on the locale. "_a1" passes,
    // while "1a" and an empty name fail.
    bool ok = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name) ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (!ok) Fail(Join(path, "name"), "must be letters, digits and '_', not starting with a digit");
    return name;
}

}  // namespace project
