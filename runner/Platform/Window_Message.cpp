#include "runner/Platform/Window_Message.h"

#include "platform/dialogs/Dialogs.h"

void Window_ShowMessage(const char* text) { dialogs::ShowMessage("", text ? text : ""); }
