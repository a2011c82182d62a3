#pragma once
// The error form a runtime error is shown in, over the game window. The error report fills and
// shows it; the window's dialogs (runner/IO) make it.
#include <string>

// The error form's record, filled by the error report before it is shown.
struct ErrorForm {
    std::string text;
    bool canIgnore = false;
};
void ErrorForm_Init();
ErrorForm& ErrorForm_Get();
// 1 Abort, 0 Ignore; any other answer when the form cannot be shown.
int ErrorForm_Show();
