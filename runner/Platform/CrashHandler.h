#pragma once
// Crash handling: a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) prints the script
// call stack, writes a crash record "<uuid>.dmp" into the "-minidumpdir" folder (else the save
// area) and ends the process with exit code 1. The handler runs on an alternate stack and uses
// only async-signal-safe calls; all it prints goes to standard output through write(2).
#include <signal.h>

// Installs the handler for the five signals; installing again changes nothing.
void Crash_Install();

// The signal handler. Never returns.
[[noreturn]] void Crash_ExceptionFilter(int signal, siginfo_t* info, void* context);

// Writes the crash record; info and context may be null. True when the record was written.
bool CreateMiniDump(int signal, const siginfo_t* info, const void* context);
