#pragma once
// What happens to a script exception nothing caught.
#include "runner/Code/RValue.h"

// Registers "exception_unhandled_handler", which installs the handler an uncaught exception runs.
void UnhandledException_AddRows();

// Ends the process for an exception nothing caught: the installed handler's result is the
// exit code; without a handler the exception is reported and the exit code is 1.
[[noreturn]] void VM_HandleUncaughtException(const RValue* exception);
