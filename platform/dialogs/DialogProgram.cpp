/*
 * Shows a dialog by running zenity or kdialog as a child process and reading the answer from its
 * standard output and exit status. Find picks the program, Steps turns a request into one argument
 * vector per run, and a Session runs these in turn. Start launches the first run; Poll reads its
 * output to the end, reaps the child and lets FinishStep either launch the next run or settle the
 * answer. A session holds at most one child and one pipe at a time, and its destructor ends
 * whatever is still running.
 */
#include "platform/dialogs/DialogProgram.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dialogs::program {
namespace {

// Takes the first executable match in PATH order and skips empty entries. For "/usr/bin:/bin" the
// entries are cut at 0 to 8 and 9 to 13; start then becomes 14, past the size of 13, which ends
// the loop.
std::string FindOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

struct FilterPair {
    std::string description;
    std::vector<std::string> patterns;
};

// "Description|*.a;*.b|Description|*.c": descriptions and patterns alternate.
std::vector<FilterPair> ParseFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= filter.size() && !filter.empty()) {
        size_t end = filter.find('|', start);
        if (end == std::string::npos) end = filter.size();
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<FilterPair> pairs;
    // Steps by description and pattern list, so a last description without patterns is dropped.
    // "Text|*.txt; *.md" gives one pair, "Text" with "*.txt" and "*.md", the blanks trimmed.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        FilterPair p;
        p.description = parts[i];
        size_t s = 0;
        const std::string& pats = parts[i + 1];
        while (s <= pats.size()) {
            size_t e = pats.find(';', s);
            if (e == std::string::npos) e = pats.size();
            std::string pat = pats.substr(s, e - s);
            while (!pat.empty() && pat.front() == ' ') pat.erase(pat.begin());
            while (!pat.empty() && pat.back() == ' ') pat.pop_back();
            if (!pat.empty()) p.patterns.push_back(pat);
            s = e + 1;
        }
        if (!p.patterns.empty()) pairs.push_back(p);
    }
    return pairs;
}

std::string Join(const std::vector<std::string>& items, const char* separator)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

// Folder "/home" and name "a.txt" give "/home/a.txt"; without a name the slash stays at the end,
// so the path still reads as a folder. Both empty gives an empty string, which the callers handle
// themselves.
std::string StartPath(const Request& r)
{
    if (r.directory.empty()) return r.text;
    std::string dir = r.directory;
    if (dir.back() != '/') dir += '/';
    return dir + r.text;
}

std::vector<std::vector<std::string>> ZenitySteps(const Request& r)
{
    std::vector<std::string> argv = {"zenity"};
    if (!r.caption.empty()) argv.push_back("--title=" + r.caption);
    switch (r.kind) {
    case Kind::Message:
        // With --no-markup, characters such as < and & in the prompt show as they are instead of
        // being parsed as markup.
        argv.insert(argv.end(), {"--info", "--no-markup", "--text=" + r.prompt});
        return {argv};
    case Kind::Question:
        argv.insert(argv.end(), {"--question", "--no-markup", "--text=" + r.prompt, "--ok-label=Yes",
                                 "--cancel-label=No"});
        return {argv};
    case Kind::Input:
        argv.insert(argv.end(), {"--entry", "--text=" + r.prompt, "--entry-text=" + r.text});
        return {argv};
    case Kind::Login: {
        // Copied before the entry options go in, so both runs share the program name and title but
        // nothing else.
        std::vector<std::string> pass = argv;
        argv.insert(argv.end(), {"--entry", "--text=Username", "--entry-text=" + r.text});
        pass.insert(pass.end(), {"--entry", "--hide-text", "--text=Password", "--entry-text=" + r.password});
        return {argv, pass};
    }
    case Kind::OpenFile:
    case Kind::SaveFile: {
        argv.push_back("--file-selection");
        if (r.kind == Kind::SaveFile) argv.push_back("--save");
        std::string start = StartPath(r);
        if (!start.empty()) argv.push_back("--filename=" + start);
        for (const FilterPair& p : ParseFilter(r.filter))
            argv.push_back("--file-filter=" + p.description + " | " + Join(p.patterns, " "));
        return {argv};
    }
    case Kind::ErrorForm:
        // No steps makes Session::Start return false, which tells the caller that this program
        // cannot show the form.
        return {};
    }
    return {};
}

std::vector<std::vector<std::string>> KDialogSteps(const Request& r)
{
    std::vector<std::string> argv = {"kdialog"};
    if (!r.caption.empty()) argv.insert(argv.end(), {"--title", r.caption});
    switch (r.kind) {
    case Kind::Message:
        argv.insert(argv.end(), {"--msgbox", r.prompt});
        return {argv};
    case Kind::Question:
        argv.insert(argv.end(), {"--yesno", r.prompt, "--yes-label", "Yes", "--no-label", "No"});
        return {argv};
    case Kind::Input:
        argv.insert(argv.end(), {"--inputbox", r.prompt, r.text});
        return {argv};
    case Kind::Login: {
        std::vector<std::string> pass = argv;
        argv.insert(argv.end(), {"--inputbox", "Username", r.text});
        pass.insert(pass.end(), {"--password", "Password"});
        return {argv, pass};
    }
    case Kind::OpenFile:
    case Kind::SaveFile: {
        argv.push_back(r.kind == Kind::OpenFile ? "--getopenfilename" : "--getsavefilename");
        std::string start = StartPath(r);
        // The start path and the filter are positional, so "." holds the first place when there is
        // no path; otherwise the filter would be taken for it.
        argv.push_back(start.empty() ? "." : start);
        std::vector<std::string> lines;
        // Patterns come before the description here, the reverse of the request's order: "*.txt
        // *.md|Text", one filter a line.
        for (const FilterPair& p : ParseFilter(r.filter)) lines.push_back(Join(p.patterns, " ") + "|" + p.description);
        if (!lines.empty()) argv.push_back(Join(lines, "\n"));
        return {argv};
    }
    case Kind::ErrorForm:
        return {};
    }
    return {};
}

// Removes just the one newline the program ends its output with; any others belong to the answer.
void StripNewline(std::string& s)
{
    if (!s.empty() && s.back() == '\n') s.pop_back();
}

// The dot must lie in the last path part and not begin it: in "/a.b/c" the dot (2) is before the
// last slash (4), and in "/a/.rc" it follows the slash directly, so neither has an extension.
bool HasExtension(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

}  // namespace

// When neither is found the flavour stays None, for which Steps returns nothing and Start fails.
Program Find()
{
    Program p;
    if (std::string path = FindOnPath("zenity"); !path.empty()) {
        p.flavour = Flavour::Zenity;
        p.path = path;
    } else if (std::string kpath = FindOnPath("kdialog"); !kpath.empty()) {
        p.flavour = Flavour::KDialog;
        p.path = kpath;
    }
    return p;
}

std::vector<std::vector<std::string>> Steps(Flavour flavour, const Request& request)
{
    switch (flavour) {
    case Flavour::Zenity: return ZenitySteps(request);
    case Flavour::KDialog: return KDialogSteps(request);
    default: return {};
    }
}

// pid_ is -1 once Poll has reaped the child, so a process number the system may have reused is
// never signalled. Otherwise the wait blocks until the child has exited, leaving no zombie.
Session::~Session()
{
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// A session serves one dialog, since step_, outputs_ and done_ are not reset here. Poll may follow
// only a Start that returned true: without a child pid_ is -1, which waitpid takes to mean any
// child.
bool Session::Start(const Program& program, const Request& request)
{
    request_ = request;
    path_ = program.path;
    steps_ = Steps(program.flavour, request);
    if (steps_.empty()) return false;
    return StartStep();
}

bool Session::StartStep()
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy made onto descriptor 1 below
    // does not inherit the flag and stays open as its standard output.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The pointers refer to the strings in steps_, which outlive the spawn call. Each argument
    // arrives whole, so spaces and quotes in a prompt need no escaping.
    std::vector<char*> argv;
    for (std::string& a : steps_[step_]) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never report the end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    pid_ = pid;
    fd_ = fds[0];
    // Non-blocking, so Poll can drain the pipe and return when it is empty; a waiting Poll blocks
    // in ::poll instead.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    output_.clear();
    return true;
}

// Each pass handles one run: read until end of file, then reap, then FinishStep. Without wait it
// returns false as soon as either has nothing yet, and the next call resumes there, because a
// closed pipe leaves fd_ at -1 and skips the reading.
bool Session::Poll(bool wait)
{
    while (!done_) {
        if (fd_ >= 0) {
            if (wait) {
                pollfd p{fd_, POLLIN, 0};
                while (::poll(&p, 1, -1) < 0 && errno == EINTR) {}
            }
            char buf[4096];
            for (;;) {
                ssize_t n = read(fd_, buf, sizeof buf);
                if (n > 0) {
                    output_.append(buf, size_t(n));
                    continue;
                }
                if (n == 0) {
                    close(fd_);
                    fd_ = -1;
                } else if (errno == EINTR) {
                    continue;
                }
                break;
            }
            // Still open means no end of file yet, only no more data for now.
            if (fd_ >= 0) {
                if (!wait) return false;
                continue;
            }
        }
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid_, &status, wait ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0) return false;
        // Cleared before FinishStep, which may start the next child and store its pid here.
        pid_ = -1;
        // A failed waitpid is passed on as -1, which FinishStep treats as not confirmed.
        if (!FinishStep(r > 0 ? status : -1)) done_ = true;
    }
    return true;
}

// Answers whether another step follows.
bool Session::FinishStep(int status)
{
    // Only a normal exit with status 0 confirms; a cancel, a No or death by a signal does not.
    bool confirmed = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    StripNewline(output_);
    outputs_.push_back(output_);
    // A message has nothing to refuse, so it is ok however its window was closed.
    if (request_.kind == Kind::Message) {
        answer_.ok = true;
        return false;
    }
    if (!confirmed) {
        answer_ = Answer{};
        return false;
    }
    // For a login step_ goes from 0 to 1, below 2, and the password run starts; after that it
    // reaches 2 and the answer is built from both outputs.
    if (++step_ < steps_.size()) {
        if (StartStep()) return true;
        answer_ = Answer{};
        return false;
    }
    answer_.ok = true;
    answer_.text = outputs_[0];
    if (outputs_.size() > 1) answer_.password = outputs_[1];
    if (request_.kind == Kind::OpenFile || request_.kind == Kind::SaveFile) {
        // A confirmed file dialog without a name counts as cancelled. For saving, "/a/notes" with
        // default extension "txt" becomes "/a/notes.txt", so the extension is given without its
        // dot.
        answer_.ok = !answer_.text.empty();
        if (request_.kind == Kind::SaveFile && answer_.ok && !request_.defaultExtension.empty() &&
            !HasExtension(answer_.text))
            answer_.text += "." + request_.defaultExtension;
    }
    return false;
}

}  // namespace dialogs::program
