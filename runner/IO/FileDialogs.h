#pragma once
// The open and save file dialogs of the interaction built-ins. The filter is "Description|
// pattern|Description|pattern..."; the save dialog proposes the first pattern's extension. The
// working folder is the same afterwards. The chosen name (UTF-8), or "" when cancelled.
#include <string>

std::string Dialog_GetOpenFileName(const char* filter, const char* name, const char* directory, const char* title);
std::string Dialog_GetSaveFileName(const char* filter, const char* name, const char* directory, const char* title);
// The extension a save dialog with this filter proposes: the text after the first "." that
// follows the first "|", up to the next "|" or ";"; "" when there is none.
std::string Dialog_DefaultExtension(const char* filter);
