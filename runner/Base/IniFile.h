#pragma once
// The engine's INI text: "[section]" lines holding key=value pairs. New sections and keys go
// to the front of their lists, and lookups take the first match, so after reading a file the
// last of a repeated section or key wins and a read-change-write cycle reverses the order.
//
// Nothing written can break out of its line or its quotes, so no section, key or value can make
// the reader see another section or key: each line break is written as one space, and so are
// "]" in a section name, "=" in a key name and a "[", "#" or ";" that would start a key name's
// line. A value holding a double quote but no single one is written between single quotes;
// one holding both keeps its double quotes and has its own written as single ones. Names and
// values without these characters read back unchanged.
#include <cstddef>
#include <forward_list>
#include <string>

struct IniKey {
    std::string name;
    std::string value;
};

struct IniSection {
    std::string name;
    std::forward_list<IniKey> keys;
};

// Where named INI files are read and written; the file built-ins install the save-area side
// with their rows. Without it a named file reads as missing and is never written.
struct IniFileAccess {
    // The file's text as a memory-manager block (MEM_FREE it) with its size; null when missing.
    char* (*read)(const char* name, size_t* size) = nullptr;
    bool (*write)(const char* name, const void* bytes, size_t length) = nullptr;
};
void IniFile_SetAccess(const IniFileAccess& access);

class IniFile {
public:
    // The sections of the text (which may hold zero bytes); no file name.
    IniFile(const char* text, size_t size);
    // The file through the installed access: from the save area when it is there, else from the
    // program folder. A missing file gives no sections but keeps the name, so the first
    // write-out creates it.
    static IniFile* Open(const char* fileName);

    const IniKey* FindKey(const char* section, const char* key) const;
    const IniSection* FindSection(const char* section) const;
    // False for a null section or key. Section "SYSTEM_COMMAND" stores nothing: its key
    // "INI_FILE_FLUSH" with the value "NOW" writes the file out at once.
    bool SetValue(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);
    // The whole text, CR LF line ends and every value quoted. When modified and named, the
    // text is also written into the save area and the modified flag clears.
    std::string WriteOut();

    bool IsModified() const { return m_modified; }
    bool HasFileName() const { return m_hasFileName; }
    const std::string& FileName() const { return m_fileName; }
    const std::forward_list<IniSection>& Sections() const { return m_sections; }

private:
    IniFile() = default;
    void Parse(const char* text, size_t size);
    IniSection* FindSectionMutable(const char* section);

    std::string m_fileName;
    bool m_hasFileName = false;
    bool m_modified = false;
    std::forward_list<IniSection> m_sections;
};

// The standard decimal conversion of the text's leading characters (blanks, sign, digits,
// point, exponent); 0 when none convert. Infinity, NaN and hexadecimal spellings give 0.
double Ini_ParseReal(const char* text);
