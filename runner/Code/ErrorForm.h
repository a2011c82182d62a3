#pragma once
// The error form a runtime error is shown in, over the game window. The error report fills and
// shows it; the window's dialogs (runner/IO), above it, install at start-up how it is shown.
#include <string>

// The error form's record, filled by the error report before it is shown.
struct ErrorForm {
    std::string text;
    bool canIgnore = false;
};
void ErrorForm_Init();
ErrorForm& ErrorForm_Get();
// 1 Abort, 0 Ignore; any other answer when the form cannot be shown (as before the show hook is
// installed).
int ErrorForm_Show();
using ErrorFormShowFn = int (*)(const ErrorForm& form);
void ErrorForm_SetShow(ErrorFormShowFn show);
