#pragma once
// The ini_* built-ins over one current INI file.
#include "runner/Base/IniFile.h"

// The current INI of the built-ins, null while none is open.
IniFile* Ini_Current();

// Direct entries of compiled code; they behave as ini_open, ini_open_from_string,
// ini_read_real and ini_write_real.
void Ini_Open(const char* fileName);
void Ini_OpenFromString(const char* text);
double Ini_ReadReal(const char* section, const char* key, double defaultValue);
void Ini_WriteReal(const char* section, const char* key, double value);
// Closes the current INI as ini_close does (written out when it changed).
void Ini_Close();

// The ini_* rows of the file library's group, which registers them in its order; installs the
// save-area access of named INI files.
void Ini_AddRows();
