// Prismvale's program: the game library's compiled code, and a data file that numbers the
// objects, pinned sprites, fonts and shader slots as game/data/Resources.h does.
#include <string>

#include "game/data/Resources.h"
#include "game/ksl/Program.h"
#include "game/program/ProgramGame.h"

namespace {

// The first index whose data-file name differs from the program's; "" for an empty slot, and a
// slot past the end of the data file's table counts as empty.
template <class Entry>
bool Compare(const char* kind, const Entry& entry, bool exists, const char* dataName, std::string* message)
{
    const std::string have = exists ? dataName : "";
    if (have == entry.name) return true;
    const auto describe = [](const std::string& name) { return name.empty() ? std::string("an empty slot") : '"' + name + '"'; };
    *message = std::string("The data file does not fit the program: ") + kind + " " + std::to_string(entry.index) + " is " +
               describe(have) + " in the data file but " + describe(entry.name) + " in the program";
    return false;
}

bool CheckDataFile(std::string* message)
{
    for (const game::Resource& o : game::kObjects)
        if (!Compare("object", o, Object_Exists(o.index), Object_GetName(o.index), message)) return false;
    for (const game::Resource& s : game::kSprites)
        if (!Compare("sprite", s, Sprite_Exists(s.index), Sprite_GetName(s.index), message)) return false;
    for (const game::Resource& f : game::kFonts)
        if (!Compare("font", f, Font_Exists(f.index), Font_GetName(f.index), message)) return false;
    for (const game::Resource& s : game::kShaders) {
        if (s.index >= Shader_Count()) {
            *message = "The data file does not fit the program: it has no shader slot " + std::to_string(s.index);
            return false;
        }
        if (!Compare("shader", s, Shader_Exists(s.index), Shader_GetName(s.index), message)) return false;
    }
    return true;
}

}  // namespace

const ksl::DescriptorProvider& ProgramGame_Provider()
{
    static const ksl::LibraryProvider game({"game"});
    return game;
}

DataFileCheck ProgramGame_DataFileCheck() { return CheckDataFile; }
