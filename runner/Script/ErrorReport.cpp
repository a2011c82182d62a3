/*
 * Turns a runtime error into a report, then shows it or throws it. Error_BuildAndRaise composes
 * the text from the current event and the interpreter's location, and either passes it to
 * ShowReport or throws it with the stack texts. ShowReport gets the player's choice through
 * Error_ShowDialog, stores the text as the last error and, on abort, marks the game as ending.
 * g_FatalError links these calls: once it is set, further reports to be shown are dropped, though
 * exceptions are still thrown. Names and the interpreter's location come through g_RunStateHooks,
 * whose entries are tested before each use.
 */
#include "runner/Script/ErrorReport.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/CrashRecord.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Script/ErrorForm.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Object/Event_Names.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"

RefCountedString* g_ErrorLast = nullptr;
ErrorDialogRecord g_ErrorDialogRecord;

namespace {
ErrorForm s_form;
ErrorFormShowFn s_showForm = nullptr;
}  // namespace

void ErrorForm_Init() { s_form = ErrorForm(); }
ErrorForm& ErrorForm_Get() { return s_form; }
// Without a show function the answer is -1, which ShowErrorForm takes as a form that could not be
// shown.
int ErrorForm_Show() { return s_showForm ? s_showForm(s_form) : -1; }
void ErrorForm_SetShow(ErrorFormShowFn show) { s_showForm = show; }

namespace {
constexpr size_t kHeadSize = 32767;
// A frame chain that loops back on itself must not hang the report.
constexpr int32_t kMaxFrames = 100000;
// As many frames as debug_get_callstack gives without an argument.
constexpr int32_t kMaxCrashFrames = 100;
constexpr const char* kUndefinedName = "<undefined>";

const char* OrUndefined(const char* name) { return name ? name : kUndefinedName; }

const char* ObjectName(int32_t index)
{
    return g_RunStateHooks.objectName ? OrUndefined(g_RunStateHooks.objectName(index)) : kUndefinedName;
}

// The number formed by the trailing digits of a code name such as "ksl_Object_obj_Step_2".
int32_t TrailingNumber(const char* name)
{
    const char* end = name + std::strlen(name);
    const char* digits = end;
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9') --digits;
    // A name without trailing digits gives 0. The sum is 64-bit and the loop stops once it passes
    // INT32_MAX, so a long run of digits is clamped instead of overflowing.
    int64_t n = 0;
    for (const char* p = digits; p < end && n <= INT32_MAX; ++p) n = n * 10 + (*p - '0');
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

void FormatHead(char* head, const char* message, int32_t action)
{
    // Negative types and 100000 are not object events: -2 is room creation code, -1 shader
    // compilation, and 100000 a time line, where g_EventObject is the time line's index and
    // g_EventNumber the step.
    switch (g_EventType) {
    case -2: {
        const char* room = g_RunStateHooks.roomName ? OrUndefined(g_RunStateHooks.roomName()) : kUndefinedName;
        std::snprintf(head, kHeadSize, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "", room, message);
        break;
    }
    case -1: {
        const bool fragment = g_RunStateHooks.shaderWasFragment && g_RunStateHooks.shaderWasFragment();
        const char* shader = g_RunStateHooks.shaderName ? OrUndefined(g_RunStateHooks.shaderName()) : kUndefinedName;
        std::snprintf(head, kHeadSize, "%s%s\n\n\n%s\n",
                      fragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                               : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                      shader, message);
        break;
    }
    case 100000: {
        const char* timeLine =
            g_RunStateHooks.timeLineName ? OrUndefined(g_RunStateHooks.timeLineName(g_EventObject)) : kUndefinedName;
        std::snprintf(head, kHeadSize, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "",
                      action, g_EventNumber, timeLine, message);
        break;
    }
    default:
        std::snprintf(head, kHeadSize, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "", action,
                      Event_GetName(g_EventType, g_EventNumber), ObjectName(g_EventObject), message);
        break;
    }
}

void SetErrorLast(const char* text)
{
    // The new string is made before the old one is released, so text may point into the old one.
    RefCountedString* old = g_ErrorLast;
    g_ErrorLast = RefCountedString_Create(text);
    if (old) RefCountedString_Release(old);
}

// A form that cannot be shown is no Abort; its text goes to standard error instead, and an
// error that cannot be ignored still ends the game (the caller knows).
bool ShowErrorForm(const std::string& text, bool continueAllowed)
{
    ErrorForm& form = ErrorForm_Get();
    form.text = text;
    form.canIgnore = continueAllowed;
    const int answer = ErrorForm_Show();
    // Only 0 and 1 are real answers; anything else falls through to standard error.
    if (answer == 0 || answer == 1) return answer == 1;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    return false;
}

// Shows a finished report and acts on the abort decision.
void ShowReport(const char* text, bool abort)
{
    // Applied before the dialog, so that the form is then offered without the choice to ignore.
    if (g_AbortOnError) abort = true;
    if (!g_Headless && g_ShowErrorDialogs) {
        const bool chosen = Error_ShowDialog(text, !abort);
        // The answer can add an abort but never withdraw one already decided.
        if (!abort) abort = chosen;
    }
    if (g_RunStateHooks.ioClear) g_RunStateHooks.ioClear();
    SetErrorLast(text);
    if (!g_SuppressErrors) g_MemoryLog->Output("ERROR!!! :: %s\n", text);
    g_ErrorOccurred = true;
    // From here on g_FatalError makes the functions that show reports return early, so one fatal
    // error doesn't raise a string of dialogs.
    if (abort) {
        g_FatalError = true;
        g_PendingRoom = PENDING_ROOM_ABORT;
        Runner_PostQuit();
    }
}
}  // namespace

int32_t Error_CollectStackTexts(char*** texts)
{
    // The first pass counts and the second fills exactly that many entries, so the frame limit
    // bounds both even if the chain loops.
    int32_t count = 0;
    for (ScriptFrame* f = g_ScriptFrameHead; f && count < kMaxFrames; f = f->previous) ++count;
    *texts = nullptr;
    if (count == 0) return 0;
    char** list = static_cast<char**>(MEM_ALLOC(sizeof(char*) * static_cast<size_t>(count)));
    ScriptFrame* f = g_ScriptFrameHead;
    for (int32_t i = 0; i < count; ++i, f = f->previous) {
        const char* name = f->codeName ? f->codeName : "";
        char line[32] = "";
        if (f->line >= 0) std::snprintf(line, sizeof line, " (line %d)", f->line);
        const size_t nameLength = std::strlen(name), lineLength = std::strlen(line);
        list[i] = static_cast<char*>(MEM_ALLOC(nameLength + lineLength + 1));
        std::memcpy(list[i], name, nameLength);
        // The extra byte copies the terminator, which also ends the text when line is empty.
        std::memcpy(list[i] + nameLength, line, lineLength + 1);
    }
    *texts = list;
    return count;
}

void Error_WriteCrashStack(os::SignalSafeText& out)
{
    // A fixed array on the stack, because a signal handler must not allocate; frames beyond the
    // limit are left out.
    const ScriptFrame* frames[kMaxCrashFrames];
    const int32_t depth = ScriptFrame_Collect(frames, kMaxCrashFrames);
    for (int32_t i = 0; i < depth; ++i) {
        const ScriptFrame* f = frames[i];
        out.Add(f->codeName ? f->codeName : "");
        // Widened before adding, so the largest line number can't overflow; a stored 4 is written
        // as ":5".
        if (f->line >= 0) out.Add(":").AddDecimal(static_cast<int64_t>(f->line) + 1);
        out.Add("\n");
    }
    const char* failing = g_VMFailingFunction;
    if (failing && *failing) out.Add("Failing function is\n").Add(failing).Add("\n");
}

void Error_BuildAndRaise(const char* message, bool abort, bool showNow)
{
    if (!message) message = "";
    VMErrorLocation where = {};
    const bool inVM = g_RunStateHooks.vmLocation && g_RunStateHooks.vmLocation(&where);
    // An empty name keeps the prefix test and the formatting below from reading null.
    if (inVM && !where.codeName) where.codeName = "";

    // Actions are counted from one in the report: g_EventAction 0 becomes 1. For object code with
    // debug info, the number at the end of the code name replaces it.
    int32_t action = g_EventAction + 1;
    if (inVM && where.hasDebugInfo && std::strncmp(where.codeName, "ksl_Object", 10) == 0)
        action = TrailingNumber(where.codeName);

    // On the heap, since 32 KB is a lot for a stack that may already be deep in script calls;
    // longer heads are cut off by snprintf.
    std::vector<char> head(kHeadSize + 1);
    FormatHead(head.data(), message, action);

    TErrStreamConsole report;
    report.Output("%s\n", head.data());
    if (inVM) {
        if (where.hasDebugInfo)
            report.Output(" at %s (line %d) - %s\n", where.codeName, where.line, where.sourceLine ? where.sourceLine : "");
        else
            report.Output("at %s\n", where.codeName);
    }
    const char* longMessage = report.GetText() ? report.GetText() : "";

    if (showNow) {
        // A report while the game is already ending after an error is dropped.
        if (!g_FatalError) ShowReport(longMessage, abort);
        return;
    }

    // From here the report is thrown. The abort argument has no part in this path, and the
    // exception carries both the bare message and the full report.
    char** texts = nullptr;
    const int32_t count = Error_CollectStackTexts(&texts);
    // The innermost script frame names the script, then the interpreter's location, then
    // "unknown".
    const char* script = g_ScriptFrameHead && g_ScriptFrameHead->codeName ? g_ScriptFrameHead->codeName
                         : inVM                                           ? where.codeName
                                                                          : "unknown";
    // Outside the interpreter there is no self or other, so the global object is passed for both.
    CInstance* self = inVM ? where.self : reinterpret_cast<CInstance*>(g_GlobalObject);
    CInstance* other = inVM ? where.other : reinterpret_cast<CInstance*>(g_GlobalObject);
    QBKSLException exception(self, other, message, longMessage, script, inVM ? where.line : 0, texts, count);
    MEM_FREE(texts);
    throw exception;
}

void Error_ShowFatal(const char* text, bool abort)
{
    if (g_FatalError) return;
    ShowReport(text ? text : "", abort);
}

// Rewrites the breaks as "\r\n" and tabs as seven spaces, records the result, then offers it to
// the debugger before the form.
bool Error_ShowDialog(const char* text, bool continueAllowed)
{
    std::string dialog = "\r\n___________________________________________\r\n";
    std::string line;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            // Two break characters in a row count as one break, whether "\r\n" or "\n\n". So
            // "a\n\n\nb" comes out with two breaks: a, one blank line, b.
            if (p[1] == '\r' || p[1] == '\n') ++p;
            dialog += line;
            dialog += "\r\n";
            line.clear();
        } else if (*p == '\t') {
            line += "       ";
        } else {
            line += *p;
        }
    }
    // Text that doesn't end in a break still has its last line in line.
    if (!line.empty()) dialog += line + "\r\n";
    g_ErrorDialogRecord.text = dialog;
    g_ErrorDialogRecord.continueAllowed = continueAllowed;
    // A debugger that takes the error replaces the form, and false means no abort was chosen.
    if (g_RunStateHooks.debuggerShowError && g_RunStateHooks.debuggerShowError(dialog.c_str())) return false;
    return ShowErrorForm(dialog, continueAllowed);
}

void Runner_PostQuit()
{
    if (g_RunStateHooks.postQuit) g_RunStateHooks.postQuit();
}
