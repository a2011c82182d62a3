#pragma once
// How a runtime error is reported: the report text, the error dialog, the decision to end the
// game, and the exception that carries the report to whoever catches it.
#include <cstdint>
#include <string>

#include "runner/Base/ErrorState.h"

struct RefCountedString;
namespace os {
class SignalSafeText;
}

// What scripts read as error_last: the text of the last report shown; null before any.
extern RefCountedString* g_ErrorLast;

// What the error dialog was last given.
struct ErrorDialogRecord {
    std::string text;
    bool continueAllowed = true;
};
extern ErrorDialogRecord g_ErrorDialogRecord;

// Composes the report of the message from the event being run, the interpreter's place and the
// script frames. With showNow the report is shown (and may end the game) and the call returns;
// otherwise it is thrown as a QBKSLException.
void Error_BuildAndRaise(const char* message, bool abort, bool showNow);
// Shows a finished report; with abort (or the abort-on-error option) the game ends.
void Error_ShowFatal(const char* text, bool abort);
// The error dialog; true when the player chose to abort.
bool Error_ShowDialog(const char* text, bool continueAllowed);
// Asks the game window to quit.
void Runner_PostQuit();

// The script frames' texts, innermost first: "name (line n)", or the name alone for a
// negative line. *texts is a memory-manager array of memory-manager texts; answers the count.
int32_t Error_CollectStackTexts(char*** texts);
// For the crash report, from inside the signal handler: the script frames innermost first,
// "name:line" (one-based) or the name alone, then the interpreter's failing function.
void Error_WriteCrashStack(os::SignalSafeText& out);
