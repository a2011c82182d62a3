#pragma once
// Lexical full paths: what the sandbox compares against its roots. "/" and "\" are both
// separators; nothing is looked up on disk, so a link never changes where a path points here.
#include <string>

// The absolute form of the name: a relative name is joined to the current folder, separators
// become "/", repeated ones fold, "." steps go and ".." removes the step before it (never
// above "/"). A trailing separator is dropped except on "/" itself. Null or empty gives "".
std::string Path_GetFullPath(const char* name);

// The current folder without trailing separator ("/" at the top); "" when it cannot be read.
std::string Path_GetCurrentDirectory();

// True when the full path is the root or lies below it: the root must end at a separator of
// the path, so "/games/Prismvale" does not hold "/games/PrismvaleOld/x". A trailing "/" on
// the root is allowed. Both are expected in full-path form; case matters.
bool Path_HasRoot(const std::string& path, const std::string& root);

// What follows the root in a path that Path_HasRoot accepted, without leading separators.
std::string Path_AfterRoot(const std::string& path, const std::string& root);

// The root with exactly one trailing "/".
std::string Path_WithSeparator(const std::string& root);
