/*
 * Wraps runtime text, log and stack calls so that results own their storage.
 */
#include "game/ksl/Runtime.h"

#include <cstring>

#include "runner/Base/NumberText.h"
#include "runner/Platform/Console.h"

namespace ksl {

Value concat(const char* a, const char* b)
{
    char* text = String_Concat(a, b);
    // The null case leaves before strlen, which cannot take null; the cast selects the text
    // constructor.
    if (!text) return Value(static_cast<const char*>(nullptr));
    RValue v = RValue_Undefined();
    v.kind = KIND_STRING;
    // The record takes over the buffer, so it is not freed here, and Adopt adds no reference.
    v.pString = RefCountedString_Adopt(text, static_cast<int32_t>(std::strlen(text)));
    return Value::Adopt(v);
}

std::string intText(int32_t value, int base)
{
    char text[TEXT_FROM_INT_SIZE];
    return Text_FromInt(value, text, base);
}

void logText(const std::string& text) { Log_Printf("%s", text.c_str()); }

Value readStackValue(uint32_t type, const uint8_t*& at)
{
    RValue raw = RValue_Undefined();
    at = VM_ReadStackValue(&raw, type, at);
    // The stack keeps what it holds; the value takes references of its own.
    return Value::Copy(raw);
}

}  // namespace ksl
