// Untrusted INI text through the parser and the write-out, and untrusted values and names
// through a write and a re-read: whatever they hold, they must come back as the one key of its
// one section (a value with line breaks as spaces, and with its double quotes as single ones
// when it holds both kinds), but for the command section's name, which stores nothing.
#include "runner/Base/IniFile.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

std::string Expected(const std::string& value)
{
    std::string line;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' || value[i] == '\n') {
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            line += ' ';
        } else {
            line += value[i];
        }
    }
    if (line.find('"') != std::string::npos && line.find('\'') != std::string::npos)
        for (char& c : line)
            if (c == '"') c = '\'';
    return line;
}

// The one key of the one section the written text reads back as.
IniKey RoundTrip(const char* section, const char* key, const char* value)
{
    IniFile ini(nullptr, 0);
    ini.SetValue(section, key, value);
    const std::string text = ini.WriteOut();
    const IniFile back(text.data(), text.size());
    size_t sections = 0, keys = 0;
    for (const IniSection& s : back.Sections()) {
        ++sections;
        keys += size_t(std::distance(s.keys.begin(), s.keys.end()));
    }
    Check(sections == 1 && keys == 1);
    return back.Sections().front().keys.front();
}

void ValueRoundTrip(const std::string& value)
{
    const IniKey key = RoundTrip("section", "key", value.c_str());
    Check(key.name == "key" && key.value == Expected(value));
}

void NameRoundTrip(const std::string& name)
{
    // Writes to this section are commands; it never holds keys.
    if (name != "SYSTEM_COMMAND") Check(RoundTrip(name.c_str(), "key", "v").value == "v");
    Check(RoundTrip("section", name.c_str(), "v").value == "v");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    IniFile ini(text, size);
    std::string first;
    for (const IniSection& s : ini.Sections()) {
        for (const IniKey& k : s.keys) {
            ini.FindKey(s.name.c_str(), k.name.c_str());
            if (first.empty()) first = k.value;
        }
    }
    const std::string written = ini.WriteOut();
    IniFile reread(written.data(), written.size());
    reread.WriteOut();
    if (!ini.Sections().empty()) {
        const std::string section = ini.Sections().front().name;
        ini.SetValue(section.c_str(), "added", first.c_str());
        ini.DeleteKey(section.c_str(), "added");
        ini.DeleteSection(section.c_str());
    }

    const std::string value(text, strnlen(text, size));
    ValueRoundTrip(value);
    NameRoundTrip(value);
    Ini_ParseReal(value.c_str());
    return 0;
}
