#pragma once
// A modal message box with the game's text, captioned with the window's caption; where no box
// can be shown the text is logged.
void Window_ShowMessage(const char* text);

// The window layer installs where the caption comes from (null or empty: none yet) and what
// the display does before a modal dialog.
struct WindowMessageHooks {
    const char* (*caption)() = nullptr;
    void (*beforeModalDialog)() = nullptr;
};
void Window_SetMessageHooks(const WindowMessageHooks& hooks);
