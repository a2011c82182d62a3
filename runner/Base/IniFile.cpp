#include "runner/Base/IniFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/Base/CLocale.h"
#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Script/ScriptError.h"
#include "runner/Support/LoadSave.h"

namespace {
IniFile* s_current = nullptr;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class IniParser {
public:
    IniParser(const char* text, size_t size) : m_text(text), m_size(size) {}

    void Run(std::forward_list<IniSection>* sections)
    {
        SkipBlanksAndComments();
        const void* open = m_pos < m_size ? std::memchr(m_text + m_pos, '[', m_size - m_pos) : nullptr;
        if (!open) return;
        m_pos = size_t(static_cast<const char*>(open) - m_text);
        if (!ReadSection(sections)) return;
        while (true) {
            SkipBlanksAndComments();
            if (m_pos >= m_size) return;
            if (m_text[m_pos] == '[') {
                if (!ReadSection(sections)) return;
            } else if (!ReadKey(&sections->front())) {
                return;
            }
        }
    }

private:
    // Answers how many line feeds were passed. A comment runs to its line feed.
    int SkipBlanksAndComments()
    {
        int lines = 0;
        while (m_pos < m_size) {
            const char c = m_text[m_pos];
            if (c == '\n') {
                ++lines;
                ++m_pos;
            } else if (IsBlank(c)) {
                ++m_pos;
            } else if (c == '#' || c == ';') {
                while (m_pos < m_size && m_text[m_pos] != '\n') ++m_pos;
            } else {
                break;
            }
        }
        return lines;
    }

    // At a "["; false when no "]" follows.
    bool ReadSection(std::forward_list<IniSection>* sections)
    {
        const size_t start = m_pos + 1;
        const void* close = start < m_size ? std::memchr(m_text + start, ']', m_size - start) : nullptr;
        if (!close) return false;
        const size_t end = size_t(static_cast<const char*>(close) - m_text);
        sections->push_front(IniSection{std::string(m_text + start, end - start), {}});
        m_pos = end + 1;
        return true;
    }

    // False when no "=" follows.
    bool ReadKey(IniSection* section)
    {
        const size_t start = m_pos;
        const void* equals = std::memchr(m_text + start, '=', m_size - start);
        if (!equals) return false;
        const size_t at = size_t(static_cast<const char*>(equals) - m_text);
        size_t nameEnd = at;
        while (nameEnd > start && (IsBlank(m_text[nameEnd - 1]) || m_text[nameEnd - 1] == '#' || m_text[nameEnd - 1] == ';'))
            --nameEnd;
        m_pos = at + 1;
        // A value must start on the key's own line.
        if (SkipBlanksAndComments() > 0) return true;

        std::string value;
        if (m_pos < m_size && (m_text[m_pos] == '"' || m_text[m_pos] == '\'')) {
            const char quote = m_text[m_pos++];
            const size_t valueStart = m_pos;
            while (m_pos < m_size && m_text[m_pos] != quote && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
            value.assign(m_text + valueStart, m_pos - valueStart);
            if (m_pos < m_size && m_text[m_pos] == quote) {
                ++m_pos;
                while (m_pos < m_size && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
            }
        } else {
            const size_t valueStart = m_pos;
            while (m_pos < m_size) {
                const char c = m_text[m_pos];
                if (c == '\r' || c == '\n' || c == '#' || c == ';') break;
                ++m_pos;
            }
            size_t valueEnd = m_pos;
            while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t')) --valueEnd;
            value.assign(m_text + valueStart, valueEnd - valueStart);
        }
        section->keys.push_front(IniKey{std::string(m_text + start, nameEnd - start), std::move(value)});
        return true;
    }

    const char* m_text;
    size_t m_size;
    size_t m_pos = 0;
};

// Every line break (CR LF, CR or LF) becomes one space, so nothing written starts a line.
std::string OnOneLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += ' ';
        } else {
            line += c;
        }
    }
    return line;
}

// The reader knows no escapes, so a character that would end a name early or turn its line
// into something else is written as a space. In a section name that is "]".
std::string SectionText(const std::string& name)
{
    std::string text = OnOneLine(name);
    for (char& c : text)
        if (c == ']') c = ' ';
    return text;
}

// A key name ends at "="; at its start (after blanks) "[" would open a section and "#" or ";" a
// comment.
std::string KeyText(const std::string& name)
{
    std::string text = OnOneLine(name);
    for (char& c : text)
        if (c == '=') c = ' ';
    for (char& c : text) {
        if (c == '[' || c == '#' || c == ';') c = ' ';
        else if (c != ' ' && c != '\t') break;
    }
    return text;
}

// Between double quotes; a value holding a double quote but no single one between single
// quotes; a value holding both keeps the double quotes and writes its own as single ones.
void AppendValue(std::string* out, const std::string& value)
{
    std::string line = OnOneLine(value);
    const bool hasDouble = line.find('"') != std::string::npos;
    const bool hasSingle = line.find('\'') != std::string::npos;
    const char quote = hasDouble && !hasSingle ? '\'' : '"';
    if (quote == '"')
        for (char& c : line)
            if (c == '"') c = '\'';
    *out += quote;
    *out += line;
    *out += quote;
}

std::string NumberText(const char* format, double value)
{
    CLocaleScope cLocale;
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
        return NumberText(std::isfinite(x) && x == std::floor(x) ? "%.0f" : "%.2f", x);
    }
    default: return Arg_GetString(args, index);
    }
}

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
    std::string text = s_current->WriteOut();
    delete s_current;
    s_current = nullptr;
    return text;
}
}  // namespace

IniFile::IniFile(const char* text, size_t size)
{
    if (text) Parse(text, size);
}

IniFile* IniFile::Open(const char* fileName)
{
    auto* ini = new IniFile();
    ini->m_fileName = fileName ? fileName : "";
    ini->m_hasFileName = true;
    size_t size = 0;
    char* text = LoadSave_SaveFileExists(fileName) ? LoadSave_ReadSaveFile(fileName, &size)
                                                   : LoadSave_ReadBundleFile(fileName, &size);
    if (text) {
        size_t start = 0;
        if (size > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
            static_cast<unsigned char>(text[2]) == 0xBF)
            start = 3;
        ini->Parse(text + start, size - start);
        MEM_FREE(text);
    }
    return ini;
}

void IniFile::Parse(const char* text, size_t size) { IniParser(text, size).Run(&m_sections); }

IniSection* IniFile::FindSectionMutable(const char* section)
{
    if (!section) return nullptr;
    for (IniSection& s : m_sections) {
        if (s.name == section) return &s;
    }
    return nullptr;
}

const IniSection* IniFile::FindSection(const char* section) const
{
    return const_cast<IniFile*>(this)->FindSectionMutable(section);
}

const IniKey* IniFile::FindKey(const char* section, const char* key) const
{
    const IniSection* s = FindSection(section);
    if (!s || !key) return nullptr;
    for (const IniKey& k : s->keys) {
        if (k.name == key) return &k;
    }
    return nullptr;
}

bool IniFile::SetValue(const char* section, const char* key, const char* value)
{
    if (!section || !key) return false;
    m_modified = true;
    if (std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (std::strcmp(key, "INI_FILE_FLUSH") == 0 && value && std::strcmp(value, "NOW") == 0) WriteOut();
        return true;
    }
    if (IniKey* k = const_cast<IniKey*>(FindKey(section, key))) {
        k->value = value ? value : "";
        return true;
    }
    IniSection* s = FindSectionMutable(section);
    if (!s) {
        m_sections.push_front(IniSection{section, {}});
        s = &m_sections.front();
    }
    s->keys.push_front(IniKey{key, value ? value : ""});
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key)
{
    m_modified = true;
    IniSection* s = FindSectionMutable(section);
    if (!s || !key) return false;
    for (auto before = s->keys.before_begin(), it = s->keys.begin(); it != s->keys.end(); before = it++) {
        if (it->name == key) {
            s->keys.erase_after(before);
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(const char* section)
{
    m_modified = true;
    if (!section) return false;
    for (auto before = m_sections.before_begin(), it = m_sections.begin(); it != m_sections.end(); before = it++) {
        if (it->name == section) {
            m_sections.erase_after(before);
            return true;
        }
    }
    return false;
}

std::string IniFile::WriteOut()
{
    std::string text;
    for (const IniSection& s : m_sections) {
        text += '[';
        text += SectionText(s.name);
        text += "]\r\n";
        for (const IniKey& k : s.keys) {
            text += KeyText(k.name);
            text += '=';
            AppendValue(&text, k.value);
            text += "\r\n";
        }
    }
    if (m_modified && m_hasFileName) {
        LoadSave_WriteSaveFile(m_fileName.c_str(), text.data(), text.size());
        m_modified = false;
    }
    return text;
}

double Ini_ParseReal(const char* text)
{
    if (!text) return 0.0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    std::string number;
    if (*p == '+' || *p == '-') number += *p++;
    size_t digits = 0;
    while (IsDigit(*p)) number += *p++, ++digits;
    if (*p == '.') {
        number += *p++;
        while (IsDigit(*p)) number += *p++, ++digits;
    }
    if (digits == 0) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (IsDigit(*e)) {
            number.append(p, size_t(e - p));
            while (IsDigit(*e)) number += *e++;
        }
    }
    CLocaleScope cLocale;
    return std::strtod(number.c_str(), nullptr);
}

IniFile* Ini_Current() { return s_current; }

void Ini_Open(const char* fileName)
{
    if (!fileName || !*fileName) return;
    CloseCurrent();
    s_current = IniFile::Open(fileName);
}

void Ini_OpenFromString(const char* text)
{
    CloseCurrent();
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
    s_current->SetValue(section, key, NumberText("%f", value).c_str());
}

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

void Ini_AddRows() { Function_AddTable(kIniRows); }
