#pragma once
// The game window's built-ins of the graphics group, the window handles and the clipboard of
// the miscellaneous group; each group's table names them in their registration places.
#include "runner/Object/ScriptRef.h"

#define WINDOW_BUILTIN_DECL(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

WINDOW_BUILTIN_DECL(F_WindowNothing);
WINDOW_BUILTIN_DECL(F_WindowAnswerZero);
WINDOW_BUILTIN_DECL(F_WindowGetVisible);
WINDOW_BUILTIN_DECL(F_WindowSetFullscreen);
WINDOW_BUILTIN_DECL(F_WindowGetFullscreen);
WINDOW_BUILTIN_DECL(F_WindowSetCaption);
WINDOW_BUILTIN_DECL(F_WindowGetCaption);
WINDOW_BUILTIN_DECL(F_WindowSetCursor);
WINDOW_BUILTIN_DECL(F_WindowGetCursor);
WINDOW_BUILTIN_DECL(F_WindowSetColour);
WINDOW_BUILTIN_DECL(F_WindowGetColour);
WINDOW_BUILTIN_DECL(F_WindowSetMinWidth);
WINDOW_BUILTIN_DECL(F_WindowSetMaxWidth);
WINDOW_BUILTIN_DECL(F_WindowSetMinHeight);
WINDOW_BUILTIN_DECL(F_WindowSetMaxHeight);
WINDOW_BUILTIN_DECL(F_WindowSetPosition);
WINDOW_BUILTIN_DECL(F_WindowSetSize);
WINDOW_BUILTIN_DECL(F_WindowSetRectangle);
WINDOW_BUILTIN_DECL(F_WindowCenter);
WINDOW_BUILTIN_DECL(F_WindowGetX);
WINDOW_BUILTIN_DECL(F_WindowGetY);
WINDOW_BUILTIN_DECL(F_WindowGetWidth);
WINDOW_BUILTIN_DECL(F_WindowGetHeight);
WINDOW_BUILTIN_DECL(F_WindowGetVisibleRects);
WINDOW_BUILTIN_DECL(F_WindowMouseGetX);
WINDOW_BUILTIN_DECL(F_WindowMouseGetY);
WINDOW_BUILTIN_DECL(F_WindowMouseSet);
WINDOW_BUILTIN_DECL(F_WindowViewMouseGetX);
WINDOW_BUILTIN_DECL(F_WindowViewMouseGetY);
WINDOW_BUILTIN_DECL(F_WindowViewsMouseGetX);
WINDOW_BUILTIN_DECL(F_WindowViewsMouseGetY);
WINDOW_BUILTIN_DECL(F_WindowHandle);
WINDOW_BUILTIN_DECL(F_WindowDevice);
WINDOW_BUILTIN_DECL(F_ClipboardHasText);
WINDOW_BUILTIN_DECL(F_ClipboardSetText);
WINDOW_BUILTIN_DECL(F_ClipboardGetText);
WINDOW_BUILTIN_DECL(F_OsIsPaused);
