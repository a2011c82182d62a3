#pragma once
// Runs test code in a forked child and collects how it ended and what it printed, for
// code that ends the process or dies by a signal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/TestSupport/BuiltPrograms.h"

struct ChildResult {
    bool exited = false;
    int exitCode = -1;
    int signal = 0;  // the signal that killed it, when it did not exit
    std::string out;
    std::string err;
};

namespace child_process_detail {
inline std::string ReadAll(FILE* f)
{
    std::string text;
    std::rewind(f);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    return text;
}
}  // namespace child_process_detail

// A child forked and not yet waited for: the parent may start threads of its own meanwhile.
// Threads must not run in the parent at the fork: a lock one of them holds then (the sanitizers'
// allocator takes no fork handlers) stays held in the child for good.
class StartedChild {
public:
    StartedChild(pid_t pid, FILE* out, FILE* err) : m_pid(pid), m_out(out), m_err(err) {}
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;
    ~StartedChild()
    {
        if (m_out || m_err) Wait();
    }
    pid_t Pid() const { return m_pid; }
    // Waits up to the seconds for the child to end, without reaping it; one still running then
    // is killed, so that a stuck child fails a test instead of hanging it.
    bool EndsWithin(int seconds)
    {
        for (int i = 0; m_pid > 0 && i < seconds * 100; ++i) {
            siginfo_t info{};
            if (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid) return true;
            usleep(10000);
        }
        if (m_pid > 0) kill(m_pid, SIGKILL);
        return false;
    }
    ChildResult Wait()
    {
        ChildResult result;
        if (!m_out || !m_err) return result;
        int status = 0;
        if (m_pid > 0) waitpid(m_pid, &status, 0);
        result.exited = m_pid > 0 && WIFEXITED(status);
        result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
        result.signal = m_pid > 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        result.out = child_process_detail::ReadAll(m_out);
        result.err = child_process_detail::ReadAll(m_err);
        m_out = m_err = nullptr;
        return result;
    }

private:
    pid_t m_pid;
    FILE* m_out;
    FILE* m_err;
};

// The body runs with standard output and error sent to files; returning from it exits with 0,
// an escaping exception with 99.
inline StartedChild StartInChild(const std::function<void()>& body)
{
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    if (!out || !err) {
        if (out) std::fclose(out);
        if (err) std::fclose(err);
        return StartedChild(-1, nullptr, nullptr);
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        try {
            body();
        } catch (...) {
            std::fflush(nullptr);
            _exit(99);
        }
        std::fflush(nullptr);
        _exit(0);
    }
    return StartedChild(pid, out, err);
}

inline ChildResult RunInChild(const std::function<void()>& body) { return StartInChild(body).Wait(); }

// In a child: becomes the program with the arguments (127 when it cannot be run).
[[noreturn]] inline void ExecProgram(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> copies = args;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Runs a program with the arguments in a child; setup runs in the child first (its environment).
inline ChildResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::function<void()>& setup = {})
{
    return RunInChild([&] {
        if (setup) setup();
        ExecProgram(program, args);
    });
}
