/*
 * Connects the runner's message boxes, error form and clipboard functions to the platform's
 * dialogs. The hooks are handed over as functions, while the error form and clipboard calls go
 * straight through.
 */
#include "runner/IO/Window_Dialogs.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/dialogs/Dialogs.h"
#include "runner/Base/DebugMessages.h"
#include "runner/IO/Display_Mode.h"
#include "runner/IO/Window_Main.h"
#include "runner/Platform/Timing.h"
#include "runner/Platform/Window_Message.h"
#include "runner/IO/IO_Input.h"

namespace {
// A break stops only in a debugger that is there to catch it.
bool DebuggerAttached()
{
    // On Linux this file's TracerPid line holds the id of the tracing process, or 0 when there is
    // none.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    // An unreadable status counts as no debugger, since an unhandled SIGTRAP would end the
    // process.
    if (!status) return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "TracerPid:", 10) == 0) tracer = std::strtol(line + 10, nullptr, 10);
    std::fclose(status);
    return tracer != 0;
}
}  // namespace

void Window_InstallMessageHooks()
{
    WindowMessageHooks hooks;
    hooks.caption = Window_GetCaption;
    hooks.beforeModalDialog = Display_BeforeModalDialog;
    Window_SetMessageHooks(hooks);
}

int Window_ShowErrorForm(const ErrorForm& form)
{
    // Raised before the waits and the form, so the debugger stops with the failing call still on
    // the stack.
    if (g_BreakOnError && DebuggerAttached()) std::raise(SIGTRAP);
    // Key releases of the moment are taken before the form holds the game.
    Timing_SleepMs(100);
    IO_PumpMessages();
    Timing_SleepMs(100);
    IO_PumpMessages();
    return dialogs::ShowErrorForm("Code Error", form.text, form.canIgnore);
}

bool Clipboard_HasText() { return dialogs::ClipboardHasText(); }
// Null is passed on as an empty string.
void Clipboard_SetText(const char* utf8) { dialogs::ClipboardSetText(utf8 ? utf8 : ""); }
std::string Clipboard_GetText() { return dialogs::ClipboardGetText(); }
