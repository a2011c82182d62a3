/*
 * Runs a Lua script as a child process and turns its printed name and number pairs into a map. The
 * child's output comes back through a pipe that is read to its end before the child is waited for,
 * so a long output cannot fill the pipe and block both sides.
 */
#include "bench/LuaPeer.h"
#include "bench/BuiltPaths.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

extern char** environ;

LuaFigures RunLuaPeer(const std::string& script, const std::vector<std::string>& args)
{
    LuaFigures figures;
    const std::string path = std::string(PRISMVALE_BENCH_DIR) + "/" + script;
    int out[2];
    if (pipe(out) != 0) return figures.error = "pipe failed", figures;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv = {const_cast<char*>("lua5.4"), const_cast<char*>(path.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "lua5.4", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the read loop: while it stays open, read never reports
    // end of file.
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(out[0]);
    // Checked after both pipe ends are closed; with no child started there is nothing to wait for.
    if (spawned != 0) return figures.error = "lua5.4 could not be started (Debian package lua5.4)", figures;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return figures.error = "lua5.4 failed on " + path, figures;
    std::istringstream lines(text);
    std::string name;
    double value;
    while (lines >> name >> value) figures.values[name] = value;
    return figures;
}
