#pragma once
// A modal message box with the game's text.
void Window_ShowMessage(const char* text);
