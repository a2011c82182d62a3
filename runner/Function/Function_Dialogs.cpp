/*
 * Puts up the built-in dialogs and hands their answers back to the script. Text arguments mostly
 * pass through DialogText, which returns a std::string copy, before they reach the window layer.
 * The blocking calls hold a ServiceWhileModal for just as long as the dialog is open, while the
 * async calls return the value of the Show...Async function straight away. The file dialogs share
 * AskFileName, which also extends the sandbox's allow lists. Two row tables at the end of each
 * group bind script names to these handlers.
 */
#include "runner/Function/Function_Dialogs.h"

#include <string>

#include "runner/Base/Utf8.h"
#include "runner/Code/RValue.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ValueText.h"
#include "runner/Debug/Debug_Link.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Function/Function_Registry.h"
#include "runner/IO/FileDialogs.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/InputQuery.h"
#include "runner/Support/Whitelist.h"
#include "runner/IO/Window_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Window_Message.h"
#include "runner/Base/GameHeader.h"
#include "runner/Code/ScriptError.h"

namespace {

// Any value as it prints; without the newer-format flag "#" becomes a new line.
std::string DialogText(RValue* value)
{
    // Both branches leave a heap buffer that this function owns, so one MEM_FREE at the end serves
    // them. RValue_AppendText gets the addresses of the pointer and the capacity, so after it only
    // made may be used, not an earlier copy of the pointer.
    char* made = nullptr;
    if (value->kind == KIND_STRING) {
        made = String_Duplicate(RValue_StringText(value) ? RValue_StringText(value) : "");
    } else {
        int capacity = 256;
        made = static_cast<char*>(MEM_ALLOC(size_t(capacity)));
        made[0] = 0;
        RValue_AppendText(&made, &capacity, value);
    }
    // Edits the buffer in place, which is why a string argument was duplicated first: the script's
    // own text must stay as it was.
    Text_HashToNewlineInPlace(made);
    std::string text(made);
    MEM_FREE(made);
    return text;
}

// The debugger link stays serviced while a modal dialog holds the main thread.
class ServiceWhileModal {
public:
    // The connection is sampled once and remembered, so the destructor stops the service thread
    // exactly when the constructor started it, even if the debugger connects or drops while the
    // dialog is open.
    ServiceWhileModal() : m_connected(Debug_IsConnected())
    {
        if (m_connected) Debug_StartServiceThread();
    }
    ~ServiceWhileModal()
    {
        if (m_connected) Debug_StopServiceThread();
    }
    // A copy would run the destructor a second time and stop the service thread twice for one
    // start.
    ServiceWhileModal(const ServiceWhileModal&) = delete;
    ServiceWhileModal& operator=(const ServiceWhileModal&) = delete;

private:
    bool m_connected;
};

// Debug_QueueMessage checks the newer-format and quiet-mode conditions.
void TellDebugger() { Debug_QueueMessage(1, "Show modal dialog"); }

// The dialogs' caption: the window caption once the game sets one, else the game's display name.
const char* Dialog_Caption()
{
    // An empty caption counts as unset, just like a null one, and falls through to the display
    // name.
    const char* caption = Window_GetCaption();
    if (caption && *caption) return caption;
    return g_GameHeader.displayName ? g_GameHeader.displayName : "Made with Craftloom: Bench";
}

}  // namespace

BUILTIN(F_ShowMessage)
{
    const std::string text = DialogText(&args[0]);
    TellDebugger();
    {
        // The inner block ends the service before IO_Clear runs, so the debugger thread covers the
        // modal wait and nothing after it.
        ServiceWhileModal service;
        Window_ShowMessage(text.c_str());
    }
    // Comes after the dialog has closed, so that it also covers input that arrived while the
    // dialog was up.
    IO_Clear();
}

BUILTIN(F_ShowQuestion)
{
    const std::string text = DialogText(&args[0]);
    TellDebugger();
    bool yes;
    {
        ServiceWhileModal service;
        yes = Question_Show(Dialog_Caption(), text.c_str());
    }
    RValue_SetReal(result, yes ? 1.0 : 0.0);
    IO_Clear();
}

BUILTIN(F_ShowMessageAsync)
{
    const std::string text = DialogText(&args[0]);
    // The call doesn't wait for the user, so it needs neither the debugger notice nor
    // ServiceWhileModal.
    RValue_SetReal(result, Message_ShowAsync(Dialog_Caption(), text.c_str()));
    IO_Clear();
}

BUILTIN(F_ShowQuestionAsync)
{
    const std::string text = DialogText(&args[0]);
    RValue_SetReal(result, Question_ShowAsync(Dialog_Caption(), text.c_str()));
    IO_Clear();
}

namespace {

const char* PromptOf(RValue* args)
{
    const char* prompt = Arg_GetString(args, 0);
    return prompt ? prompt : "";
}

// True with the entered text on OK.
bool AskModal(RValue* args, std::string* answer)
{
    // The default goes through DialogText, so it may be a number or any other value; the prompt is
    // read by PromptOf as a string and gets no "#" conversion here.
    const std::string defaultText = DialogText(&args[1]);
    ServiceWhileModal service;
    return InputQuery_Show(Dialog_Caption(), PromptOf(args), defaultText.c_str(), answer);
}

}  // namespace

BUILTIN(F_GetInteger)
{
    std::string answer;
    // On cancel the result the call started with stands.
    if (AskModal(args, &answer)) RValue_SetReal(result, Dialog_ReadNumber(answer.c_str()));
    IO_Clear();
}

BUILTIN(F_GetString)
{
    std::string answer;
    // OK with nothing typed gives an empty string from answer, while cancel passes a null text, so
    // the two cases take different paths.
    if (AskModal(args, &answer))
        RValue_SetString(result, answer.c_str());
    else
        RValue_SetString(result, nullptr);
    IO_Clear();
}

BUILTIN(F_GetIntegerAsync)
{
    const std::string defaultText = DialogText(&args[1]);
    RValue_SetReal(result, InputQuery_ShowAsync(Dialog_Caption(), PromptOf(args), defaultText.c_str()));
}

BUILTIN(F_GetStringAsync)
{
    // Both async forms open the same query and return the same kind of value; no number is parsed
    // from the answer at this point.
    F_GetIntegerAsync(result, self, other, argc, args);
}

BUILTIN(F_GetLoginAsync)
{
    const char* user = Arg_GetString(args, 0);
    const char* password = Arg_GetString(args, 1);
    RValue_SetReal(result, Login_ShowAsync(user ? user : "", password ? password : ""));
}

BUILTIN(F_ShowError)
{
    const char* text = argc > 0 ? Arg_GetString(args, 0) : nullptr;
    // The abort flag is read and has no effect.
    if (argc > 1) (void)Arg_GetBool(args, 1);
    // The script's text is passed as an argument to "%s", so a percent sign in it is printed and
    // not read as a format.
    VM_Error("%s", text ? text : "");
    // Only reached while errors are suppressed.
    Debug_QueueMessage(1, "Show error");
}

BUILTIN(F_ShowInfo)
{
    g_ReleaseLog->Output("show_info(str) not supported\n");
    IO_Clear();
}

BUILTIN(F_LoadInfo)
{
    g_ReleaseLog->Output("load_info(str) not supported\n");
    RValue_SetReal(result, 0);
}

namespace {

const char* ArgText(int argc, RValue* args, int index)
{
    // The index is checked against argc before the argument is touched. With the two-argument
    // forms, argc is 2, so indices 2 and 3 give "" for directory and title.
    const char* text = index < argc ? Arg_GetString(args, index) : nullptr;
    return text ? text : "";
}

using FileDialog = std::string (*)(const char* filter, const char* name, const char* directory, const char* title);

// The chosen name goes on the allow list, so the sandbox lets the game use exactly that file.
void AskFileName(RValue* result, int argc, RValue* args, FileDialog dialog, FileAllowList* list)
{
    std::string chosen;
    {
        ServiceWhileModal service;
        chosen = dialog(ArgText(argc, args, 0), ArgText(argc, args, 1), ArgText(argc, args, 2), ArgText(argc, args, 3));
    }
    // A cancelled dialog gives an empty name: nothing joins the allow list and the script receives
    // an empty string.
    if (!chosen.empty()) Whitelist_Add(list, chosen.c_str(), false);
    RValue_SetString(result, chosen.c_str());
    IO_Clear();
}

}  // namespace

BUILTIN(F_GetOpenFilename)
{
    AskFileName(result, argc, args, Dialog_GetOpenFileName, &g_ReadAllowList);
}

BUILTIN(F_GetSaveFilename)
{
    AskFileName(result, argc, args, Dialog_GetSaveFileName, &g_WriteAllowList);
}

static const BuiltinFunctionRow kDialogMessageRows[] = {
    {"show_message", 1, F_ShowMessage},
    {"show_question", 1, F_ShowQuestion},
    {"show_message_async", 1, F_ShowMessageAsync},
    {"show_question_async", 1, F_ShowQuestionAsync},
    {"show_error", 2, F_ShowError},
    {"show_info", 0, F_ShowInfo},
    {"load_info", 1, F_LoadInfo},
};

void Dialogs_AddMessageRows() { Function_AddTable(kDialogMessageRows); }

// The short and _ext names share one handler, since ArgText fills in whatever arguments are
// absent.
static const BuiltinFunctionRow kDialogInputRows[] = {
    {"get_integer", 2, F_GetInteger},
    {"get_integer_async", 2, F_GetIntegerAsync},
    {"get_string", 2, F_GetString},
    {"get_string_async", 2, F_GetStringAsync},
    {"get_login_async", 2, F_GetLoginAsync},
    {"get_open_filename", 2, F_GetOpenFilename},
    {"get_save_filename", 2, F_GetSaveFilename},
    {"get_open_filename_ext", 4, F_GetOpenFilename},
    {"get_save_filename_ext", 4, F_GetSaveFilename},
};

void Dialogs_AddInputRows() { Function_AddTable(kDialogInputRows); }
