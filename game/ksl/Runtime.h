#pragma once
// The text, number and log helpers of the runtime interface, in the form game code holds them:
// results come back as values and standard types, so nothing is left for the caller to free.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "game/ksl/Value.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ScriptError.h"
#include "runner/VM/VM_Exec.h"

namespace ksl {

// a followed by b as a String value (String_Concat); null texts count as absent, and two absent
// texts give a string without text.
Value concat(const char* a, const char* b);

// The start of the text read as a bool, double, int32_t or int64_t (String_TryParse...); empty
// when it does not read as one.
template <class T>
std::optional<T> tryParse(const char* text)
{
    T out;
    bool read;
    if constexpr (std::is_same_v<T, bool>) read = String_TryParseBool(text, &out);
    else if constexpr (std::is_same_v<T, double>) read = String_TryParseReal(text, &out);
    else if constexpr (std::is_same_v<T, int32_t>) read = String_TryParseInt32(text, &out);
    else if constexpr (std::is_same_v<T, int64_t>) read = String_TryParseInt64(text, &out);
    else static_assert(sizeof(T) == 0, "tryParse reads bool, double, int32_t or int64_t");
    if (!read) return std::nullopt;
    return out;
}

// The integer in base 2 to 36 (Text_FromInt); only base 10 shows a minus sign.
std::string intText(int32_t value, int base = 10);

inline size_t boundedLength(const char* bytes, size_t limit) { return Text_BoundedLength(bytes, limit); }

// A finished text to the log (Log_Printf); game texts are never formats.
void logText(const std::string& text);

inline std::string callstackText() { return VM_GetCallstackText(); }

// One typed operand of the interpreter's stack (VM_ReadStackValue) as a value of its own, its
// references taken; at moves past the operand.
Value readStackValue(uint32_t type, const uint8_t*& at);

}  // namespace ksl
