#include "runner/Platform/Window_Message.h"

#include <cstdio>

#include "platform/dialogs/Dialogs.h"
#include "platform/window/Window.h"

namespace {
WindowMessageHooks s_hooks;
}  // namespace

void Window_SetMessageHooks(const WindowMessageHooks& hooks) { s_hooks = hooks; }

void Window_ShowMessage(const char* text)
{
    if (s_hooks.beforeModalDialog) s_hooks.beforeModalDialog();
    const char* caption = s_hooks.caption ? s_hooks.caption() : nullptr;
    // Only the SDL shell can put a box before a person (and logs when it cannot); otherwise
    // the text goes to standard error, and the headless responder still sees the box.
    if (window::Kind() != window::ShellKind::Sdl) {
        std::fprintf(stderr, "%s\n", text ? text : "");
        std::fflush(stderr);
    }
    dialogs::ShowMessage(caption ? caption : "", text ? text : "");
}
