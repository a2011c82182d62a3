#pragma once
// The game window's built-ins, registered in their places: the window run of the graphics group,
// the window handles and the clipboard of the miscellaneous group, and os_is_paused of the OS
// services group.
void Window_AddRows();
void Window_AddHandleRows();
void Window_AddClipboardRows();
void Window_AddPausedRows();
