// Untrusted INI text through the parser and the write-out, and untrusted values through a
// write and a re-read: whatever a value holds, it must come back as the one key of its one
// section (line breaks as spaces, cut at a double quote only when it also holds a single one).
#include "runner/Base/IniFile.h"

#include <cstdint>
#include <cstring>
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
    if (line.find('"') != std::string::npos && line.find('\'') != std::string::npos) line.resize(line.find('"'));
    return line;
}

void ValueRoundTrip(const std::string& value)
{
    IniFile ini(nullptr, 0);
    ini.SetValue("section", "key", value.c_str());
    const std::string text = ini.WriteOut();
    const IniFile back(text.data(), text.size());
    size_t sections = 0, keys = 0;
    for (const IniSection& s : back.Sections()) {
        ++sections;
        for (const IniKey& k : s.keys) {
            ++keys;
            Check(k.name == "key");
        }
    }
    Check(sections == 1 && keys == 1);
    Check(back.FindKey("section", "key")->value == Expected(value));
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
    Ini_ParseReal(value.c_str());
    return 0;
}
