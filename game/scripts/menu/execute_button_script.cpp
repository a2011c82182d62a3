// A script button activated: its script called with the arguments stored at build time, with
// the caller's self and other (a method bound to another self runs on that one).
#include "game/scripts/menu/menu.h"

using ksl::Value;

KSL_VAR(execute_button_script)

namespace {
// A button holds at most this many arguments that a call passes; a longer one calls nothing.
constexpr int kMostArguments = 8;
}  // namespace

// (button); answers undefined whatever the script answers.
KSL_SCRIPT_DECLARED(execute_button_script)
{
    const Value button = c.arg(0);
    const Value length = ksl::array_length(c, button);
    for (int n = 0; n <= kMostArguments; ++n) {
        if (!(length == Value(menu::kArguments + n))) continue;
        Value arguments[kMostArguments];
        RValue* pointers[kMostArguments];
        for (int i = 0; i < n; ++i) {
            arguments[i] = button[menu::kArguments + i];
            pointers[i] = &arguments[i].v;
        }
        c.setLine(KSL_LINE);
        ksl::CallValue(c, button[menu::kScript], nullptr, n, pointers);
        break;
    }
    return {};
}

KSL_GLOBAL_SCRIPT(execute_button_script)
{
    // Unbound: it runs on the page script's self, the menu object.
    c.global()[v::execute_button_script] = c.method(ksl_Script_execute_button_script);
    return {};
}
