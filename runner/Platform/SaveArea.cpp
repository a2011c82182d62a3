/*
 * Builds the save folder's path from the environment at each call, with no caching and no check
 * that the folder exists.
 */
#include "runner/Platform/SaveArea.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {
std::string WithSeparator(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string HomeFolder()
{
    // An empty HOME counts as unset, so the account's home folder comes next; the current folder
    // is the last resort.
    if (const char* home = std::getenv("HOME"); home && home[0]) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}
}  // namespace

std::string SaveArea_GetPath()
{
    if (const char* dir = std::getenv("PRISMVALE_SAVE_DIR"); dir && dir[0]) return WithSeparator(dir);
    // Relative values of XDG_DATA_HOME are invalid and ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return WithSeparator(data) + "Prismvale/";
    return WithSeparator(HomeFolder()) + ".local/share/Prismvale/";
}
