/*
 * Wraps the platform's open and save dialogs for callers that pass C strings. Both functions turn
 * null arguments into empty strings, shorten the default name and hold a KeepWorkingFolder guard
 * while the dialog runs; the save variant also derives an extension from the filter.
 */
#include "runner/IO/FileDialogs.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/dialogs/Dialogs.h"

namespace {

constexpr size_t kNameBytes = 259;

std::string Text(const char* s) { return s ? s : ""; }

// The default name as the dialog's field holds it: at most 259 bytes, never a broken character.
std::string DefaultName(const char* name)
{
    std::string text = Text(name);
    if (text.size() <= kNameBytes) return text;
    // Byte 259 is the first one cut off. If it continues a UTF-8 character, the loop backs up to
    // that character's lead byte: a two-byte character at 258 and 259 is dropped whole, leaving
    // 258 bytes.
    size_t end = kNameBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The dialog may change the working folder; the game's relative names must not move with it.
class KeepWorkingFolder {
public:
    KeepWorkingFolder() { m_ok = getcwd(m_path, sizeof m_path) != nullptr; }
    ~KeepWorkingFolder()
    {
        // When the folder could not be read at the start, there is nothing to go back to.
        if (m_ok && chdir(m_path) != 0) m_ok = false;
    }
    KeepWorkingFolder(const KeepWorkingFolder&) = delete;
    KeepWorkingFolder& operator=(const KeepWorkingFolder&) = delete;

private:
    char m_path[PATH_MAX] = {};
    bool m_ok = false;
};

}  // namespace

std::string Dialog_DefaultExtension(const char* filter)
{
    const std::string f = Text(filter);
    const size_t bar = f.find('|');
    if (bar == std::string::npos) return {};
    // Searching past the bar skips dots in the description: "Text v1.0|*.txt;*.md" gives "txt".
    const size_t dot = f.find('.', bar + 1);
    if (dot == std::string::npos) return {};
    const size_t end = f.find_first_of("|;", dot + 1);
    return f.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
}

std::string Dialog_GetOpenFileName(const char* filter, const char* name, const char* directory, const char* title)
{
    KeepWorkingFolder keep;
    std::string chosen;
    if (!dialogs::OpenFileDialog(Text(filter), DefaultName(name), Text(directory), Text(title), &chosen)) return {};
    return chosen;
}

std::string Dialog_GetSaveFileName(const char* filter, const char* name, const char* directory, const char* title)
{
    KeepWorkingFolder keep;
    std::string chosen;
    if (!dialogs::SaveFileDialog(Text(filter), DefaultName(name), Text(directory), Text(title),
                                 Dialog_DefaultExtension(filter), &chosen))
        return {};
    return chosen;
}
