/*
 * Connects script names to the window, clipboard and pause services. A call arrives with its
 * arguments in args, the routine converts them and forwards to one service function, and a getter
 * puts the answer in result, while a setter leaves result as it found it. Settings that have no
 * effect here still get a routine, so their names stay registered. The names are split over four
 * tables, each with its own function that adds it, and no state is kept here.
 */
#include "runner/Function/Function_Window.h"

#include <vector>

#include "runner/Function/ArgCounted.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Array.h"
#include "runner/Function/Function_Registry.h"
#include "runner/IO/OS_Pause.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/Window_Dialogs.h"
#include "runner/IO/Window_Main.h"

// Serves the setters that have no effect here, and window_default. It does not touch result, so
// the caller sees whatever value was there before the call.
BUILTIN(F_WindowNothing) {}
// The getter that pairs with F_WindowNothing: a script that calls window_set_sizeable with true
// and then window_get_sizeable still reads 0, because the setter stored nothing.
BUILTIN(F_WindowAnswerZero) { RValue_SetReal(result, 0); }
// The window always counts as visible.
BUILTIN(F_WindowGetVisible) { RValue_SetReal(result, 1); }
BUILTIN(F_WindowSetFullscreen) { Window_SetFullscreen(CountedArgs(argc, args).Bool(0)); }
BUILTIN(F_WindowGetFullscreen) { RValue_SetReal(result, Window_GetFullscreen() ? 1 : 0); }
BUILTIN(F_WindowSetCaption) { Window_SetCaption(Arg_GetString(args, 0)); }

BUILTIN(F_WindowGetCaption)
{
    // A null caption becomes an empty string, so a script gets a string in either case and
    // RValue_SetString is not handed null.
    const char* caption = Window_GetCaption();
    RValue_SetString(result, caption ? caption : "");
}

BUILTIN(F_WindowSetCursor) { Window_SetCursor(CountedArgs(argc, args).Int32(0)); }
BUILTIN(F_WindowGetCursor) { RValue_SetReal(result, Window_GetCursor()); }
// Read as unsigned, unlike the sizes and positions around it, because a colour is a set of packed
// bits and not a signed quantity.
BUILTIN(F_WindowSetColour) { Window_SetColour(CountedArgs(argc, args).UInt32(0)); }
BUILTIN(F_WindowGetColour) { RValue_SetReal(result, Window_GetColour()); }
BUILTIN(F_WindowSetMinWidth) { Window_SetMinWidth(CountedArgs(argc, args).Int32(0)); }
BUILTIN(F_WindowSetMaxWidth) { Window_SetMaxWidth(CountedArgs(argc, args).Int32(0)); }
BUILTIN(F_WindowSetMinHeight) { Window_SetMinHeight(CountedArgs(argc, args).Int32(0)); }
BUILTIN(F_WindowSetMaxHeight) { Window_SetMaxHeight(CountedArgs(argc, args).Int32(0)); }

BUILTIN(F_WindowSetPosition)
{
    const CountedArgs a(argc, args);
    Window_SetPosition(a.Int32(0), a.Int32(1));
}

BUILTIN(F_WindowSetSize)
{
    const CountedArgs a(argc, args);
    Window_SetSize(a.Int32(0), a.Int32(1));
}

BUILTIN(F_WindowSetRectangle)
{
    const CountedArgs a(argc, args);
    Window_SetRectangle(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3));
}

BUILTIN(F_WindowCenter) { Window_Center(); }
BUILTIN(F_WindowGetX) { RValue_SetReal(result, Window_GetX()); }
BUILTIN(F_WindowGetY) { RValue_SetReal(result, Window_GetY()); }
BUILTIN(F_WindowGetWidth) { RValue_SetReal(result, Window_GetWidth()); }
BUILTIN(F_WindowGetHeight) { RValue_SetReal(result, Window_GetHeight()); }

BUILTIN(F_WindowGetVisibleRects)
{
    const CountedArgs a(argc, args);
    // The rectangles come back as one flat array with eight reals for each one counted, so a count
    // of 3 gives 24 elements. RValue_MakeRealArrayFrom sees just a pointer and a length, so
    // Window_GetVisibleRects must have put at least count * 8 values in the vector. With a count
    // of 0 the length is 0 and the pointer may be null.
    std::vector<double> rects;
    const int32_t count = Window_GetVisibleRects(a.Float(0), a.Float(1), a.Float(2), a.Float(3), &rects);
    RValue_MakeRealArrayFrom(result, count * 8, rects.data());
}

// Asks for the raw position of device 0. The window_view_ and window_views_ getters below use
// other calls, so the three families need not give the same number for one mouse position.
BUILTIN(F_WindowMouseGetX) { RValue_SetReal(result, Window_GetDeviceRawX(0)); }
BUILTIN(F_WindowMouseGetY) { RValue_SetReal(result, Window_GetDeviceRawY(0)); }

BUILTIN(F_WindowMouseSet)
{
    const CountedArgs a(argc, args);
    Window_SetMousePosition(a.Int32(0), a.Int32(1));
}

BUILTIN(F_WindowViewMouseGetX) { RValue_SetReal(result, Window_ViewMouseX(CountedArgs(argc, args).Int32(0))); }
BUILTIN(F_WindowViewMouseGetY) { RValue_SetReal(result, Window_ViewMouseY(CountedArgs(argc, args).Int32(0))); }
BUILTIN(F_WindowViewsMouseGetX) { RValue_SetReal(result, Window_GetMouseX(0)); }
BUILTIN(F_WindowViewsMouseGetY) { RValue_SetReal(result, Window_GetMouseY(0)); }

BUILTIN(F_WindowHandle)
{
    // The assignment below replaces the whole value, so what result held is released first; the
    // other getters leave the replacing to the RValue_Set functions.
    RValue_Free(result);
    *result = RValue_Ptr(Window_Handle());
}

// The graphics device hands out its pointer when it is started.
BUILTIN(F_WindowDevice)
{
    // The answer is a pointer value that holds null, not the real 0, so scripts get the same kind
    // of value as from window_handle.
    RValue_Free(result);
    *result = RValue_Ptr(nullptr);
}

BUILTIN(F_ClipboardHasText) { RValue_SetReal(result, Clipboard_HasText() ? 1 : 0); }
BUILTIN(F_ClipboardSetText) { Clipboard_SetText(Arg_GetString(args, 0)); }
// A temporary string lives until the end of the full expression, so the c_str() pointer stays
// valid throughout RValue_SetString. Do not split this into a stored pointer and a later call.
BUILTIN(F_ClipboardGetText) { RValue_SetString(result, Clipboard_GetText().c_str()); }
BUILTIN(F_OsIsPaused) { RValue_SetReal(result, OS_IsPaused() ? 1 : 0); }

// The number agrees with the arguments a routine reads: window_set_rectangle has 4 and reads
// indexes 0 to 3. Both spellings of colour share one routine, so a change there reaches both
// names. Of the three functions that set the mouse, just window_mouse_set moves it; the view and
// views forms go to F_WindowNothing.
static const BuiltinFunctionRow kWindowRows[] = {
    {"window_set_visible", 1, F_WindowNothing},
    {"window_get_visible", 0, F_WindowGetVisible},
    {"window_set_fullscreen", 1, F_WindowSetFullscreen},
    {"window_get_fullscreen", 0, F_WindowGetFullscreen},
    {"window_set_showborder", 1, F_WindowNothing},
    {"window_get_showborder", 0, F_WindowAnswerZero},
    {"window_set_showicons", 1, F_WindowNothing},
    {"window_get_showicons", 0, F_WindowAnswerZero},
    {"window_set_stayontop", 1, F_WindowNothing},
    {"window_get_stayontop", 0, F_WindowAnswerZero},
    {"window_set_sizeable", 1, F_WindowNothing},
    {"window_get_sizeable", 0, F_WindowAnswerZero},
    {"window_set_caption", 1, F_WindowSetCaption},
    {"window_get_caption", 0, F_WindowGetCaption},
    {"window_set_cursor", 1, F_WindowSetCursor},
    {"window_get_cursor", 0, F_WindowGetCursor},
    {"window_set_color", 1, F_WindowSetColour},
    {"window_set_colour", 1, F_WindowSetColour},
    {"window_get_color", 0, F_WindowGetColour},
    {"window_get_colour", 0, F_WindowGetColour},
    {"window_set_min_width", 1, F_WindowSetMinWidth},
    {"window_set_max_width", 1, F_WindowSetMaxWidth},
    {"window_set_min_height", 1, F_WindowSetMinHeight},
    {"window_set_max_height", 1, F_WindowSetMaxHeight},
    {"window_set_position", 2, F_WindowSetPosition},
    {"window_set_size", 2, F_WindowSetSize},
    {"window_set_rectangle", 4, F_WindowSetRectangle},
    {"window_center", 0, F_WindowCenter},
    {"window_default", 0, F_WindowNothing},
    {"window_get_x", 0, F_WindowGetX},
    {"window_get_y", 0, F_WindowGetY},
    {"window_get_width", 0, F_WindowGetWidth},
    {"window_get_height", 0, F_WindowGetHeight},
    {"window_get_visible_rects", 4, F_WindowGetVisibleRects},
    {"window_mouse_get_x", 0, F_WindowMouseGetX},
    {"window_mouse_get_y", 0, F_WindowMouseGetY},
    {"window_mouse_set", 2, F_WindowMouseSet},
    {"window_view_mouse_get_x", 1, F_WindowViewMouseGetX},
    {"window_view_mouse_get_y", 1, F_WindowViewMouseGetY},
    {"window_view_mouse_set", 3, F_WindowNothing},
    {"window_views_mouse_get_x", 0, F_WindowViewsMouseGetX},
    {"window_views_mouse_get_y", 0, F_WindowViewsMouseGetY},
    {"window_views_mouse_set", 2, F_WindowNothing},
};

// The four Add functions do not call one another, so the caller picks the place of each run, and
// one that is not called leaves its own names unregistered.
void Window_AddRows() { Function_AddTable(kWindowRows); }

static const BuiltinFunctionRow kWindowHandleRows[] = {
    {"window_handle", 0, F_WindowHandle},
    {"window_device", 0, F_WindowDevice},
};

void Window_AddHandleRows() { Function_AddTable(kWindowHandleRows); }

static const BuiltinFunctionRow kClipboardRows[] = {
    {"clipboard_has_text", 0, F_ClipboardHasText},
    {"clipboard_set_text", 1, F_ClipboardSetText},
    {"clipboard_get_text", 0, F_ClipboardGetText},
};

void Window_AddClipboardRows() { Function_AddTable(kClipboardRows); }

static const BuiltinFunctionRow kPausedRows[] = {
    {"os_is_paused", 0, F_OsIsPaused},
};

void Window_AddPausedRows() { Function_AddTable(kPausedRows); }
