#pragma once
// The interaction group's message, question, text-input, error, info and file dialog built-ins.
#include "runner/Function/Function_Registry.h"

void F_ShowMessage(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowQuestion(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowMessageAsync(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowQuestionAsync(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetInteger(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetIntegerAsync(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetStringAsync(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetLoginAsync(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowError(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowInfo(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LoadInfo(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// The short forms take (filter, name), the _ext forms (filter, name, directory, title).
void F_GetOpenFilename(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetSaveFilename(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// The dialogs' caption: the window caption once the game sets one, else the game's display name.
const char* Dialog_Caption();
