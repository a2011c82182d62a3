#pragma once
// Crash handling: a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) prints the script
// call stack, writes a crash record "<uuid>.dmp" into the "-minidumpdir" folder (else the save
// area) and ends the process with exit code 1. The handler runs on an alternate stack and uses
// only async-signal-safe calls; all it prints goes to standard output through write(2).
#include <signal.h>

#include <string>

namespace os {
class SignalSafeText;
}

// Set from the command line.
extern bool g_CrashHandling;       // "-minidump", "-fullminidump" or "-headless": write a record
extern bool g_FullMinidump;        // "-fullminidump"
extern const char* g_MinidumpDir;  // "-minidumpdir"; null when not given

// Writes the script call stack for the report, from inside the handler: async-signal-safe
// calls only.
using CrashStackWriter = void (*)(os::SignalSafeText& out);

// Installs the handler for the five signals; installing again only takes the new arguments.
// saveArea is the record's folder when no "-minidumpdir" is given; without a writer the report
// names no frames.
void Crash_Install(const std::string& saveArea, CrashStackWriter writeStack);

// The signal handler. Never returns.
[[noreturn]] void Crash_ExceptionFilter(int signal, siginfo_t* info, void* context);

// Writes the crash record; info and context may be null. True when the record was written.
bool CreateMiniDump(int signal, const siginfo_t* info, const void* context);
