#pragma once
// Dialogs over the game window: the error form a runtime error is shown in and the clipboard.
// Message boxes are runner/Platform/Window_Message.h's, captioned through its hooks.
#include <string>

// Installs the message box's caption and modal-dialog hooks.
void Window_InstallMessageHooks();

// The error form's record, filled by the error report before it is shown.
struct ErrorForm {
    std::string text;
    bool canIgnore = false;
};
void ErrorForm_Init();
ErrorForm& ErrorForm_Get();
// 1 Abort, 0 Ignore; any other answer when the form cannot be shown.
int ErrorForm_Show();

bool Clipboard_HasText();
void Clipboard_SetText(const char* utf8);
std::string Clipboard_GetText();
