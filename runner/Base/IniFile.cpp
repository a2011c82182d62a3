/*
 * Reads INI text into nested lists of sections and keys, lets callers look up, change and delete
 * them, and turns them back into text. IniParser fills the lists in one forward pass, and the
 * write side replaces characters that the parser would take as structure. Edits set m_modified,
 * and WriteOut passes a changed, named file to the functions in s_access, so these must be
 * installed before files can be opened or written. Ini_ParseReal stands apart and turns a value's
 * text into a number.
 */
#include "runner/Base/IniFile.h"

#include <cstdlib>
#include <cstring>

#include "runner/Base/CLocale.h"
#include "runner/Platform/MemoryManager.h"

namespace {
IniFileAccess s_access;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The methods share the cursor m_pos, which moves only forward. Malformed text ends the run
// without an error, and the sections and keys read up to that point stay.
class IniParser {
public:
    IniParser(const char* text, size_t size) : m_text(text), m_size(size) {}

    void Run(std::forward_list<IniSection>* sections)
    {
        SkipBlanksAndComments();
        // Text before the first "[" is dropped, so a section exists before any key is read and
        // sections->front() below is valid. New sections go to the front, so that is the section
        // just opened.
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
        // A comment stops at its line feed without taking it, so the next pass counts it. A lone
        // CR is skipped as a blank and does not count as a line.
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
        // Trailing comment signs are trimmed along with blanks: "key ; = 5" gives the name "key".
        while (nameEnd > start && (IsBlank(m_text[nameEnd - 1]) || m_text[nameEnd - 1] == '#' || m_text[nameEnd - 1] == ';'))
            --nameEnd;
        // With "a=", a line feed and "b=2", the skip below passes one line feed and stops at "b":
        // nothing is stored for "a" and Run goes on with "b". An "a=" that ends the text passes no
        // line feed and is stored with an empty value.
        m_pos = at + 1;
        // A value must start on the key's own line.
        if (SkipBlanksAndComments() > 0) return true;

        std::string value;
        if (m_pos < m_size && (m_text[m_pos] == '"' || m_text[m_pos] == '\'')) {
            // The value ends at the same kind of quote or at the line end, so a missing closing
            // quote still gives a value. The other kind of quote is ordinary text inside it.
            const char quote = m_text[m_pos++];
            const size_t valueStart = m_pos;
            while (m_pos < m_size && m_text[m_pos] != quote && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
            value.assign(m_text + valueStart, m_pos - valueStart);
            if (m_pos < m_size && m_text[m_pos] == quote) {
                // Whatever follows the closing quote is dropped; left in place, it would be read
                // as the start of the next key.
                ++m_pos;
                while (m_pos < m_size && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
            }
        } else {
            const size_t valueStart = m_pos;
            while (m_pos < m_size) {
                const char c = m_text[m_pos];
                // An unquoted value ends at a comment sign, so "a= 5 ; note" gives "5" once the
                // trailing blank is trimmed.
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
            // A CR LF pair is taken as one break, so it yields one space and not two.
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
        // The loop ends at the first ordinary character, so later signs survive: "#[a;b" becomes
        // two spaces and "a;b".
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
    // For example, say "hi" is written as 'say "hi"', while it's "ok" is written as "it's 'ok'".
    const char quote = hasDouble && !hasSingle ? '\'' : '"';
    if (quote == '"')
        for (char& c : line)
            if (c == '"') c = '\'';
    *out += quote;
    *out += line;
    *out += quote;
}
}  // namespace

// The functions are shared by all IniFile objects, including those already open.
void IniFile_SetAccess(const IniFileAccess& access) { s_access = access; }

IniFile::IniFile(const char* text, size_t size)
{
    if (text) Parse(text, size);
}

// The result is never null, even when nothing could be read, and the caller owns it.
IniFile* IniFile::Open(const char* fileName)
{
    auto* ini = new IniFile();
    ini->m_fileName = fileName ? fileName : "";
    ini->m_hasFileName = true;
    size_t size = 0;
    char* text = s_access.read ? s_access.read(fileName, &size) : nullptr;
    if (text) {
        size_t start = 0;
        // Skips a UTF-8 byte order mark. With the mark in place, a comment on the first line would
        // not be recognised and a "[" inside it would open a section.
        if (size > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
            static_cast<unsigned char>(text[2]) == 0xBF)
            start = 3;
        ini->Parse(text + start, size - start);
        MEM_FREE(text);
    }
    return ini;
}

void IniFile::Parse(const char* text, size_t size) { IniParser(text, size).Run(&m_sections); }

// Names are compared exactly, including case.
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

// Only the first matching section is searched. When a file repeats a section, keys that stand only
// in its earlier copy are not found.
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
    // This must come before the flush command, because WriteOut skips the file unless the flag is
    // set. A flush therefore writes a named file even when no value has changed.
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
    // The flag is set even when nothing is found to delete, so the next WriteOut still writes a
    // named file.
    m_modified = true;
    IniSection* s = FindSectionMutable(section);
    if (!s || !key) return false;
    // A singly linked list can only erase the element after a given one, so "before" trails "it"
    // by one step. Only the first match goes; an older duplicate of the key then becomes the one
    // that lookups find.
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
    // As in DeleteKey, an older section of the same name becomes visible once the first is erased.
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
    // With no write function installed the flag stays set, so a later call can still write the
    // changes.
    if (m_modified && m_hasFileName && s_access.write) {
        s_access.write(m_fileName.c_str(), text.data(), text.size());
        m_modified = false;
    }
    return text;
}

// Copies only the characters of a plain decimal number before converting, so strtod never sees
// other spellings: "0x1F" stops at the "x" and gives 0.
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
    // A lone sign or point has no digits and ends here.
    if (digits == 0) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        // The exponent is taken only when a digit follows: "2e+" reads as 2, and "1.5e3x" as 1500.
        if (IsDigit(*e)) {
            number.append(p, size_t(e - p));
            while (IsDigit(*e)) number += *e++;
        }
    }
    // strtod takes its decimal point from the current locale, so this object must live until the
    // conversion is done.
    CLocaleScope cLocale;
    return std::strtod(number.c_str(), nullptr);
}

