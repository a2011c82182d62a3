/*
 * Answers questions about the desktop around the program: opening a URL, the user's language and
 * region, the kernel version and whether a network link is up. OpenUrl checks the scheme first,
 * then hands the URL to the opener set through SetUrlOpener, or starts xdg-open if none is set.
 * The locale and version queries fetch a string from the system and pass it to a parser that works
 * on the string alone. Failure comes back as a value: an empty locale, -1 or false.
 */
#include "platform/os/OsServices.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace os {

namespace {
UrlOpener g_opener;
}  // namespace

void SetUrlOpener(UrlOpener opener) { g_opener = std::move(opener); }

bool UrlHasScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

UrlLaunch OpenUrl(const std::string& url)
{
    if (!UrlHasScheme(url)) return UrlLaunch::Failed;
    // An installed opener replaces the launcher entirely, and its result is returned unchanged.
    if (g_opener) return g_opener(url);
    // argv takes writable char pointers, so the program name and URL are copied into strings. The
    // URL is one argument with no shell in between, and having passed the scheme check it begins
    // with a letter, not a '-'.
    std::string program = "xdg-open";
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Started means the process was spawned; its exit status is not examined.
    if (rc == ENOENT) return UrlLaunch::NoLauncher;
    if (rc != 0) return UrlLaunch::Failed;
    // Reaped in the background so the caller never waits for the browser.
    std::thread([pid] {
        int status;
        waitpid(pid, &status, 0);
    }).detach();
    return UrlLaunch::Started;
}

UserLocale ParseLocaleName(const std::string& name)
{
    UserLocale out;
    if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return out;
    size_t i = 0;
    while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i]))) ++i;
    // Language codes have two or three letters; other lengths leave both fields empty.
    if (i < 2 || i > 3) return out;
    for (size_t k = 0; k < i; ++k) out.language += char(std::tolower(static_cast<unsigned char>(name[k])));
    if (i < name.size() && name[i] == '_') {
        size_t j = i + 1;
        while (j < name.size() && std::isalpha(static_cast<unsigned char>(name[j]))) ++j;
        // A region needs exactly two letters: "pt_br.UTF-8" gives "pt" and "BR", while "es_419"
        // keeps just "es".
        if (j - i - 1 == 2)
            for (size_t k = i + 1; k < j; ++k) out.region += char(std::toupper(static_cast<unsigned char>(name[k])));
    }
    return out;
}

UserLocale GetUserLocale()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // The first non-empty variable decides, even if it parses to an empty locale, as "C" does.
        if (v && *v) return ParseLocaleName(v);
    }
    return {};
}

int ParseOsVersion(const std::string& release)
{
    size_t i = 0;
    auto number = [&](long* out) {
        size_t start = i;
        long v = 0;
        // Stopping once v reaches 65536 keeps a long digit run from overflowing.
        while (i < release.size() && std::isdigit(static_cast<unsigned char>(release[i])) && v < 65536)
            v = v * 10 + (release[i++] - '0');
        *out = v;
        return i > start && v < 65536;
    };
    long major = 0, minor = 0;
    if (!number(&major)) return -1;
    if (i < release.size() && release[i] == '.') {
        ++i;
        if (!number(&minor)) minor = 0;
    }
    // With both limits the largest result is 32767 * 65536 + 65535, the top of a 32-bit int.
    // "5.15.0" gives 5 * 65536 + 15 = 327695.
    if (major > 32767) return -1;
    return int(major * 65536 + minor);
}

int GetOsVersion()
{
    utsname u;
    if (uname(&u) != 0) return -1;
    return ParseOsVersion(u.release);
}

bool NetworkConnected()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
        const unsigned flags = a->ifa_flags;
        // Loopback is left out because it is normally up without a network.
        up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return up;
}

}  // namespace os
