#pragma once
// Dialogs over the game window: the error form a runtime error is shown in (declared with the
// error report) and the clipboard.
// Message boxes are runner/Platform/Window_Message.h's, captioned through its hooks.
#include <string>

#include "runner/Code/ErrorForm.h"

// Installs the message box's caption and modal-dialog hooks.
void Window_InstallMessageHooks();
// The error form's show hook: 1 Abort, 0 Ignore, another answer when it cannot be shown.
int Window_ShowErrorForm(const ErrorForm& form);

bool Clipboard_HasText();
void Clipboard_SetText(const char* utf8);
std::string Clipboard_GetText();
