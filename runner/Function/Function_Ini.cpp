/*
 * Serves the ini_* built-ins and their direct C++ entries from a single INI held in s_current.
 * Opening another one first writes out and frees the one before, so at most one is open at a time.
 * Reads and writes work on the IniFile object, whose text is written out on closing. With nothing
 * open, reads, writes and deletes raise an error, while closing just gives an empty text.
 */
#include "runner/Function/Function_Ini.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runner/Base/CLocale.h"
#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Support/LoadSave.h"
#include "runner/Code/ScriptError.h"

namespace {
// Owned here: CloseCurrent deletes it, so a pointer from Ini_Current must not be kept across an
// open or a close.
IniFile* s_current = nullptr;

std::string NumberText(const char* format, double value)
{
    // The C locale keeps the decimal separator a point whatever the user's locale is, so stored
    // numbers have one form.
    CLocaleScope cLocale;
    // The first snprintf only measures. Its length leaves out the terminator, so the buffer gets
    // one more byte and is cut back afterwards: 2.5 with "%.2f" measures 4, uses 5 and ends as
    // "2.50".
    const int length = std::snprintf(nullptr, 0, format, value);
    if (length <= 0) return "";
    std::string text(size_t(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(size_t(length));
    return text;
}

// A missing key's default as text: integral numbers without decimals, others with two.
std::string DefaultText(RValue* args, int index)
{
    switch (RValue_GetKind(&args[index])) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL: {
        const double x = Arg_GetReal(args, index);
        // 3.0 gives "3" and 2.5 gives "2.50". Infinities and NaN fail the isfinite test and take
        // the second format.
        return NumberText(std::isfinite(x) && x == std::floor(x) ? "%.0f" : "%.2f", x);
    }
    default: return Arg_GetString(args, index);
    }
}

// Callers return at once on false; the built-ins then leave result as they received it.
bool HaveIni(const char* message)
{
    if (s_current) return true;
    VM_Error("%s", message);
    return false;
}

constexpr const char* kReadError = "Trying to read from undefined INI file";
constexpr const char* kWriteError = "Trying to write to undefined INI file";
constexpr const char* kChangeError = "Trying to change undefined INI file";

// Writes the current INI out when it changed and frees it; answers the text.
std::string CloseCurrent()
{
    if (!s_current) return "";
    // The text is taken before the delete because WriteOut needs the live object, and clearing
    // s_current lets a second close find nothing.
    std::string text = s_current->WriteOut();
    delete s_current;
    s_current = nullptr;
    return text;
}

char* ReadIni(const char* name, size_t* size)
{
    // A file in the save area hides one of the same name in the bundle, so what a script has
    // written wins over what was shipped.
    return LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, size) : LoadSave_ReadBundleFile(name, size);
}
}  // namespace

IniFile* Ini_Current() { return s_current; }

void Ini_Open(const char* fileName)
{
    // An empty name is turned away before the close, so an INI that is already open stays open.
    if (!fileName || !*fileName) return;
    CloseCurrent();
    s_current = IniFile::Open(fileName);
}

void Ini_OpenFromString(const char* text)
{
    CloseCurrent();
    // A null text opens an empty INI.
    s_current = new IniFile(text ? text : "", text ? std::strlen(text) : 0);
}

double Ini_ReadReal(const char* section, const char* key, double defaultValue)
{
    if (!HaveIni(kReadError)) return defaultValue;
    const IniKey* k = s_current->FindKey(section, key);
    return k ? Ini_ParseReal(k->value.c_str()) : defaultValue;
}

void Ini_WriteReal(const char* section, const char* key, double value)
{
    if (!HaveIni(kWriteError)) return;
    // "%f" writes six decimals, so 0.5 is stored as "0.500000".
    s_current->SetValue(section, key, NumberText("%f", value).c_str());
}

void Ini_Close() { CloseCurrent(); }

BUILTIN(F_IniOpenFromString) { Ini_OpenFromString(Arg_GetString(args, 0)); }

BUILTIN(F_IniOpen) { Ini_Open(Arg_GetString(args, 0)); }

BUILTIN(F_IniClose)
{
    RValue_SetString(result, CloseCurrent().c_str());
}

BUILTIN(F_IniReadString)
{
    if (!HaveIni(kReadError)) return;
    const IniKey* k = s_current->FindKey(Arg_GetString(args, 0), Arg_GetString(args, 1));
    // The string from DefaultText lives until the end of this statement, so its c_str stays valid
    // during the call.
    RValue_SetString(result, k ? k->value.c_str() : DefaultText(args, 2).c_str());
}

BUILTIN(F_IniReadReal)
{
    if (!HaveIni(kReadError)) return;
    const IniKey* k = s_current->FindKey(Arg_GetString(args, 0), Arg_GetString(args, 1));
    RValue_SetReal(result, k ? Ini_ParseReal(k->value.c_str()) : Arg_GetReal(args, 2));
}

BUILTIN(F_IniWriteString)
{
    if (!HaveIni(kWriteError)) return;
    s_current->SetValue(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetString(args, 2));
}

BUILTIN(F_IniWriteReal)
{
    if (!HaveIni(kWriteError)) return;
    s_current->SetValue(Arg_GetString(args, 0), Arg_GetString(args, 1), NumberText("%f", Arg_GetReal(args, 2)).c_str());
}

BUILTIN(F_IniKeyExists)
{
    if (!HaveIni(kReadError)) return;
    RValue_SetBool(result, s_current->FindKey(Arg_GetString(args, 0), Arg_GetString(args, 1)) != nullptr);
}

BUILTIN(F_IniSectionExists)
{
    if (!HaveIni(kReadError)) return;
    RValue_SetBool(result, s_current->FindSection(Arg_GetString(args, 0)) != nullptr);
}

BUILTIN(F_IniKeyDelete)
{
    if (!HaveIni(kChangeError)) return;
    s_current->DeleteKey(Arg_GetString(args, 0), Arg_GetString(args, 1));
}

BUILTIN(F_IniSectionDelete)
{
    if (!HaveIni(kChangeError)) return;
    s_current->DeleteSection(Arg_GetString(args, 0));
}

static const BuiltinFunctionRow kIniRows[] = {
    {"ini_open_from_string", 1, F_IniOpenFromString},
    {"ini_open", 1, F_IniOpen},
    {"ini_close", 0, F_IniClose},
    {"ini_read_string", 3, F_IniReadString},
    {"ini_read_real", 3, F_IniReadReal},
    {"ini_write_string", 3, F_IniWriteString},
    {"ini_write_real", 3, F_IniWriteReal},
    {"ini_key_exists", 2, F_IniKeyExists},
    {"ini_section_exists", 1, F_IniSectionExists},
    {"ini_key_delete", 2, F_IniKeyDelete},
    {"ini_section_delete", 1, F_IniSectionDelete},
};

void Ini_AddRows()
{
    // Installed together with the rows, so that named files can be reached before a script can
    // call ini_open.
    IniFile_SetAccess({ReadIni, LoadSave_WriteSaveFile});
    Function_AddTable(kIniRows);
}
