#pragma once
// The message, question, text-input, error, info and file dialog built-ins, in the two runs the
// interaction group registers around the high-score rows: messages through load_info, then the
// text and file-name inputs (the short file-name forms take (filter, name), the _ext forms
// (filter, name, directory, title)).
void Dialogs_AddMessageRows();
void Dialogs_AddInputRows();
