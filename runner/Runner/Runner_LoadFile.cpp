// The game file on disk and the files beside it: "options.ini" and the debug side file.
#include <cstdio>
#include <cstring>
#include <memory>

#include "runner/Base/DataFormat.h"
#include "runner/Base/IniFile.h"
#include "runner/Debug/Debug_SideFile.h"
#include "runner/Function/Function_Extension.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Support/LoadSave.h"

using namespace DataFormat;

namespace {

// Any forward slash wins, wherever it stands; a backslash counts only in a path without one. The
// result is npos when the path has neither.
size_t LastSeparator(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash != std::string::npos ? slash : path.rfind('\\');
}

// Owns the parsed options that the extensions reach through a raw pointer, so it must outlive
// their use of it.
std::unique_ptr<IniFile> s_optionsIni;

void ApplyOptionsIni(const std::string& gamePath)
{
    g_DebugLog->Output("QBG Game launching. Game file: %s\n", gamePath.c_str());
    // The extensions let go of the old options before these are freed. An early return below then
    // leaves them with none instead of a dangling pointer.
    Extension_SetOptionsIni(nullptr);
    s_optionsIni.reset();
    const std::string ini = LoadGame_OptionsIniPath(gamePath);
    if (ini.empty()) return;
    g_DebugLog->Output("Checking if INIFile exists at %s\n", ini.c_str());
    if (!LoadSave_CanOpenForReading(ini.c_str())) return;
    g_DebugLog->Output("INIFile %s Exists, loading....\n", ini.c_str());
    size_t size = 0;
    char* text = LoadSave_ReadWholeFile(ini.c_str(), &size);
    if (!text) return;
    auto parsed = std::make_unique<IniFile>(text, size);
    MEM_FREE(text);
    Options_ApplyIni(parsed.get());
    // Extensions read their options from it for the rest of the game.
    Extension_SetOptionsIni(parsed.get());
    // The move hands over ownership but leaves the IniFile where it is, so the pointer just given
    // to the extensions stays valid.
    s_optionsIni = std::move(parsed);
}

}  // namespace

std::string LoadGame_OptionsIniPath(const std::string& gamePath)
{
    const size_t separator = LastSeparator(gamePath);
    if (separator == std::string::npos) return "";
    return gamePath.substr(0, separator) + "/options.ini";
}

std::string LoadGame_DebugFilePath(const std::string& gamePath)
{
    // Only a dot in the file's own name counts: "saves.d/game" has no extension.
    const size_t dot = gamePath.rfind('.');
    // For "dir/game.win" the dot is at 8 and the separator at 3, which gives "dir/game.qbdebug".
    const size_t separator = LastSeparator(gamePath);
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return "";
    return gamePath.substr(0, dot) + ".qbdebug";
}

// The options and the debug file are handled before the game file is read, so they take effect
// even when that read fails.
bool RunnerLoadGame(const char* gamePath)
{
    g_DebugLog->Output("RunnerLoadGame: %s\n", gamePath ? gamePath : "");
    char message[1024];
    if (!gamePath || !*gamePath) {
        std::snprintf(message, sizeof message, "Unable to find game!!: %s", "");
        LoadGame_Fatal(message);
        // Reached only when the fatal hook returns.
        return false;
    }
    const std::string path = gamePath;
    Runner_SetGameFile(path.c_str());
    g_DebugLog->Output("RunnerLoadGame() - %s\n", path.c_str());
    ApplyOptionsIni(path);
    LoadGame_ReadDebugFile(LoadGame_DebugFilePath(path));

    g_DebugLog->Output("Reading File %s\n", path.c_str());
    size_t size = 0;
    MemoryManager::PushTag("WAD file");
    char* data = LoadSave_ReadWholeFile(path.c_str(), &size);
    MemoryManager::PopTag();
    if (!data || size == 0) {
        // An empty file counts as a failure too, and its buffer may be non-null and still need
        // freeing.
        if (data) MEM_FREE(data);
        LoadGame_DropDebugFile();
        g_MemoryLog->Output("FAILED to load File %s\n", path.c_str());
        std::snprintf(message, sizeof message, "Unable to find game!!: %s", path.c_str());
        LoadGame_Fatal(message);
        return false;
    }
    g_DebugLog->Output("Loaded File %s(%d)\n", path.c_str(), int(size));
    // The image is a copy, so the read buffer is freed whether or not it was kept.
    const bool kept = LoadGame_SetData(reinterpret_cast<const uint8_t*>(data), size);
    MEM_FREE(data);
    LoadGame_UseDebugFile();
    if (!kept) return false;
    // The size test keeps the four-byte tag read inside the image. Another tag only goes unlogged
    // here; the answer is still true.
    if (size >= 4 && (Tag::At(LoadGame_Data()) == FORM || Tag::At(LoadGame_Data()) == FORM_SWAPPED))
        g_DebugLog->Output("IFF wad found\n");
    return true;
}
