#include "runner/Function/Function_Window.h"

#include <vector>

#include "runner/Function/ArgCounted.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Array.h"
#include "runner/IO/OS_Pause.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/Window_Dialogs.h"
#include "runner/IO/Window_Main.h"

#define WINDOW_BUILTIN(name)                                                                                  \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                            \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

namespace {
void SetNumber(RValue* result, double x) { RValue_SetReal(result, x); }
}  // namespace

WINDOW_BUILTIN(F_WindowNothing) {}
WINDOW_BUILTIN(F_WindowAnswerZero) { SetNumber(result, 0); }
// The window always counts as visible.
WINDOW_BUILTIN(F_WindowGetVisible) { SetNumber(result, 1); }
WINDOW_BUILTIN(F_WindowSetFullscreen) { Window_SetFullscreen(CountedArgs(argc, args).Bool(0)); }
WINDOW_BUILTIN(F_WindowGetFullscreen) { SetNumber(result, Window_GetFullscreen() ? 1 : 0); }
WINDOW_BUILTIN(F_WindowSetCaption) { Window_SetCaption(Arg_GetString(args, 0)); }

WINDOW_BUILTIN(F_WindowGetCaption)
{
    const char* caption = Window_GetCaption();
    RValue_SetString(result, caption ? caption : "");
}

WINDOW_BUILTIN(F_WindowSetCursor) { Window_SetCursor(CountedArgs(argc, args).Int32(0)); }
WINDOW_BUILTIN(F_WindowGetCursor) { SetNumber(result, Window_GetCursor()); }
WINDOW_BUILTIN(F_WindowSetColour) { Window_SetColour(CountedArgs(argc, args).UInt32(0)); }
WINDOW_BUILTIN(F_WindowGetColour) { SetNumber(result, Window_GetColour()); }
WINDOW_BUILTIN(F_WindowSetMinWidth) { Window_SetMinWidth(CountedArgs(argc, args).Int32(0)); }
WINDOW_BUILTIN(F_WindowSetMaxWidth) { Window_SetMaxWidth(CountedArgs(argc, args).Int32(0)); }
WINDOW_BUILTIN(F_WindowSetMinHeight) { Window_SetMinHeight(CountedArgs(argc, args).Int32(0)); }
WINDOW_BUILTIN(F_WindowSetMaxHeight) { Window_SetMaxHeight(CountedArgs(argc, args).Int32(0)); }

WINDOW_BUILTIN(F_WindowSetPosition)
{
    const CountedArgs a(argc, args);
    Window_SetPosition(a.Int32(0), a.Int32(1));
}

WINDOW_BUILTIN(F_WindowSetSize)
{
    const CountedArgs a(argc, args);
    Window_SetSize(a.Int32(0), a.Int32(1));
}

WINDOW_BUILTIN(F_WindowSetRectangle)
{
    const CountedArgs a(argc, args);
    Window_SetRectangle(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3));
}

WINDOW_BUILTIN(F_WindowCenter) { Window_Center(); }
WINDOW_BUILTIN(F_WindowGetX) { SetNumber(result, Window_GetX()); }
WINDOW_BUILTIN(F_WindowGetY) { SetNumber(result, Window_GetY()); }
WINDOW_BUILTIN(F_WindowGetWidth) { SetNumber(result, Window_GetWidth()); }
WINDOW_BUILTIN(F_WindowGetHeight) { SetNumber(result, Window_GetHeight()); }

WINDOW_BUILTIN(F_WindowGetVisibleRects)
{
    const CountedArgs a(argc, args);
    std::vector<double> rects;
    const int32_t count = Window_GetVisibleRects(a.Float(0), a.Float(1), a.Float(2), a.Float(3), &rects);
    RValue_MakeRealArrayFrom(result, count * 8, rects.data());
}

WINDOW_BUILTIN(F_WindowMouseGetX) { SetNumber(result, Window_GetDeviceRawX(0)); }
WINDOW_BUILTIN(F_WindowMouseGetY) { SetNumber(result, Window_GetDeviceRawY(0)); }

WINDOW_BUILTIN(F_WindowMouseSet)
{
    const CountedArgs a(argc, args);
    Window_SetMousePosition(a.Int32(0), a.Int32(1));
}

WINDOW_BUILTIN(F_WindowViewMouseGetX) { SetNumber(result, Window_ViewMouseX(CountedArgs(argc, args).Int32(0))); }
WINDOW_BUILTIN(F_WindowViewMouseGetY) { SetNumber(result, Window_ViewMouseY(CountedArgs(argc, args).Int32(0))); }
WINDOW_BUILTIN(F_WindowViewsMouseGetX) { SetNumber(result, Window_GetMouseX(0)); }
WINDOW_BUILTIN(F_WindowViewsMouseGetY) { SetNumber(result, Window_GetMouseY(0)); }

WINDOW_BUILTIN(F_WindowHandle)
{
    RValue_Free(result);
    *result = RValue_Ptr(Window_Handle());
}

// The graphics device hands out its pointer when it is started.
WINDOW_BUILTIN(F_WindowDevice)
{
    RValue_Free(result);
    *result = RValue_Ptr(nullptr);
}

WINDOW_BUILTIN(F_ClipboardHasText) { SetNumber(result, Clipboard_HasText() ? 1 : 0); }
WINDOW_BUILTIN(F_ClipboardSetText) { Clipboard_SetText(Arg_GetString(args, 0)); }
WINDOW_BUILTIN(F_ClipboardGetText) { RValue_SetString(result, Clipboard_GetText().c_str()); }
WINDOW_BUILTIN(F_OsIsPaused) { SetNumber(result, OS_IsPaused() ? 1 : 0); }
