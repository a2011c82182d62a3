/*
 * Turns names into absolute paths and tests those against a root folder. Path_GetFullPath builds
 * the form that Path_HasRoot and Path_AfterRoot compare character by character, so a name has to
 * pass through it first. The root helpers share RootLength, which lets a root come with or without
 * a trailing slash.
 */
#include "runner/Platform/FullPath.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t RootLength(const std::string& root)
{
    // Stops at one character, so "/" survives, while "/save//" counts as 5.
    size_t n = root.size();
    while (n > 1 && root[n - 1] == '/') --n;
    return n;
}
}  // namespace

std::string Path_GetCurrentDirectory()
{
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        // Only a buffer that is too small is retried: it doubles from 4096 bytes, and a failure at
        // 1 MiB gives up.
        if (errno != ERANGE || buffer.size() >= (1u << 20)) return "";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string Path_GetFullPath(const char* name)
{
    if (!name || !*name) return "";
    std::string joined;
    if (!IsSeparator(name[0])) {
        joined = Path_GetCurrentDirectory();
        if (joined.empty()) return "";
        joined += '/';
    }
    joined += name;

    std::vector<std::string> steps;
    size_t i = 0;
    while (i < joined.size()) {
        while (i < joined.size() && IsSeparator(joined[i])) ++i;
        size_t start = i;
        while (i < joined.size() && !IsSeparator(joined[i])) ++i;
        if (i == start) break;
        std::string step = joined.substr(start, i - start);
        if (step == ".") continue;
        if (step == "..") {
            // With no step left ".." does nothing, so "/a/../../b" ends as "/b".
            if (!steps.empty()) steps.pop_back();
            continue;
        }
        steps.push_back(std::move(step));
    }
    if (steps.empty()) return "/";
    std::string full;
    for (const std::string& step : steps) {
        full += '/';
        full += step;
    }
    return full;
}

bool Path_HasRoot(const std::string& path, const std::string& root)
{
    if (root.empty()) return false;
    const size_t n = RootLength(root);
    // The boundary test below would turn away paths under "/", since "/a" has 'a' and not a
    // separator at index 1.
    if (n == 1 && root[0] == '/') return !path.empty() && path[0] == '/';
    if (path.size() < n || path.compare(0, n, root, 0, n) != 0) return false;
    return path.size() == n || path[n] == '/';
}

std::string Path_AfterRoot(const std::string& path, const std::string& root)
{
    size_t n = RootLength(root);
    if (n == 1 && root[0] == '/') n = 0;
    while (n < path.size() && path[n] == '/') ++n;
    return n < path.size() ? path.substr(n) : std::string();
}

std::string Path_WithSeparator(const std::string& root)
{
    if (root.empty()) return root;
    return root.substr(0, RootLength(root)) + (root.size() == 1 && root[0] == '/' ? "" : "/");
}
