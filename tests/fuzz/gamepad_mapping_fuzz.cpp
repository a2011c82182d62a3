// Untrusted controller mapping text (files, the environment, scripts) through the row parser:
// every row it accepts prints to a form that parses back to the same printed form.
#include "runner/IO/GamepadMapping.h"

#include <cstdint>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    GamepadMapping_ClearTable();
    GamepadMapping_ParseRows(text.data(), text.size());
    GamepadMapping_AllRows();
    if (auto row = GamepadMapping_Parse(text.c_str())) {
        const std::string printed = GamepadMapping_ToString(*row);
        auto again = GamepadMapping_Parse(printed.c_str());
        Check(again && GamepadMapping_ToString(*again) == printed);
    }
    GamepadMapping_ClearTable();
    return 0;
}
