/*
 * Answers the push-notification calls with constants. Asking for a local notification logs a line
 * and gives 0; the queries, cancelling and the badge calls give -1 silently through the shared
 * stub.
 */
#include "runner/Function/Function_Push.h"

#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"

namespace {

// The final behaviour here, not a placeholder: these services do not exist on this platform.
BUILTIN(PushUnsupported)
{
    g_ReleaseLog->Output("Push notification functionality not supported on this platform\n");
    RValue_SetReal(result, 0);
}

}  // namespace

// The rows must stay even though they do nothing useful, because each one holds an index that
// later built-ins are counted from.
static const BuiltinFunctionRow kPushRows[] = {
    {"push_local_notification", 4, PushUnsupported},
    {"push_get_first_local_notification", 1, Function_StubMinusOne},
    {"push_get_next_local_notification", 1, Function_StubMinusOne},
    {"push_cancel_local_notification", 1, Function_StubMinusOne},
    {"push_get_application_badge_number", 0, Function_StubMinusOne},
    {"push_set_application_badge_number", 1, Function_StubMinusOne},
};

void InitPushFunctions()
{
    g_DebugLog->Output("InitPushFunctions...");
    Function_AddTable(kPushRows);
}
