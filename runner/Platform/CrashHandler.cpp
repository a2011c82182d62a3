#include "runner/Platform/CrashHandler.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/os/CrashRecord.h"

bool g_CrashHandling = false;
bool g_FullMinidump = false;
const char* g_MinidumpDir = nullptr;

namespace {
constexpr size_t kPathSize = 4096;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Room for the record writer's backtrace and formatting, and for sanitizer runtimes.
alignas(16) char s_alternateStack[256 * 1024];
// The save area, found before any crash: finding it then would allocate.
char s_saveArea[kPathSize];
std::atomic<CrashStackWriter> s_writeStack{nullptr};
std::atomic<int> s_inFilter{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

void SignalHandler(int signal, siginfo_t* info, void* context) { Crash_ExceptionFilter(signal, info, context); }

// "<folder>/<uuid>.dmp", no separator added when the folder ends with one. A '\\' counts as a
// separator and becomes '/'. False when the path does not fit.
bool BuildPath(char (&path)[kPathSize], char (&folder)[kPathSize], const char* given, const char* uuid)
{
    if (!given || !*given) given = ".";
    const size_t folderLength = std::strlen(given);
    const size_t uuidLength = std::strlen(uuid);
    if (folderLength + 1 + uuidLength + 4 + 1 > kPathSize) return false;
    for (size_t i = 0; i <= folderLength; ++i) folder[i] = given[i] == '\\' ? '/' : given[i];
    char* p = path;
    std::memcpy(p, folder, folderLength);
    p += folderLength;
    if (folder[folderLength - 1] != '/') *p++ = '/';
    std::memcpy(p, uuid, uuidLength);
    std::memcpy(p + uuidLength, ".dmp", 5);
    return true;
}

// The file's final path, as the kernel names the open file.
void FinalPath(int fd, const char* fallback, char (&out)[kPathSize])
{
    char link[64] = "/proc/self/fd/";
    char digits[16];
    int i = sizeof digits;
    unsigned n = static_cast<unsigned>(fd);
    do {
        digits[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    std::memcpy(link + 14, digits + i, sizeof digits - static_cast<size_t>(i));
    link[14 + sizeof digits - static_cast<size_t>(i)] = '\0';
    ssize_t length = readlink(link, out, sizeof out - 1);
    if (length <= 0) {
        std::strncpy(out, fallback, sizeof out - 1);
        out[sizeof out - 1] = '\0';
        return;
    }
    out[length] = '\0';
}
}  // namespace

void Crash_Install(const std::string& saveArea, CrashStackWriter writeStack)
{
    s_writeStack = writeStack;
    if (saveArea.size() < sizeof s_saveArea) std::memcpy(s_saveArea, saveArea.c_str(), saveArea.size() + 1);
    os::PrepareCrashRecord();

    // The alternate stack serves the installing (main) thread; a fault on another thread runs
    // the handler on that thread's own stack.
    stack_t stack = {};
    stack.ss_sp = s_alternateStack;
    stack.ss_size = sizeof s_alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = SignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (int s : kSignals) sigaction(s, &action, nullptr);
}

void Crash_ExceptionFilter(int signal, siginfo_t* info, void* context)
{
    // A second thread that faults meanwhile waits for the first to end the process. (The same
    // thread faulting again inside the handler is killed by the kernel: the signals are masked.)
    if (s_inFilter.exchange(1) != 0)
        for (;;) pause();
    const os::CrashContext where = os::CrashContextFrom(signal, info, context);
    {
        os::SignalSafeText out(STDOUT_FILENO);
        out.Add("\n").Add("Exception detected during headless!\n").Add("KSL stack frame is!\n");
        if (const CrashStackWriter writeStack = s_writeStack) writeStack(out);
    }
    if (g_CrashHandling) CreateMiniDump(signal, info, context);
    {
        os::SignalSafeText out(STDOUT_FILENO);
        out.Add("Exception happened code=").AddHex(static_cast<uint32_t>(signal), 8);
        out.Add(" address=").AddPointer(where.instructionAddress).Add("\n");
    }
    _exit(1);
}

bool CreateMiniDump(int signal, const siginfo_t* info, const void* context)
{
    char uuid[37];
    os::NewUuidText(uuid);
    os::SignalSafeText log(STDOUT_FILENO);
    log.Add("CreateMiniDump called...\n").Add("minidump - ").Add(uuid).Add("\n");
    const char* given = g_MinidumpDir && *g_MinidumpDir ? g_MinidumpDir : s_saveArea;
    char path[kPathSize], folder[kPathSize];
    if (!BuildPath(path, folder, given, uuid)) {
        log.Add("CreateFile ").Add(given).Add(" failed. Error: ").AddUnsigned(ENAMETOOLONG).Add(" \n");
        return false;
    }
    os::MakeFolders(folder);
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        log.Add("CreateFile ").Add(path).Add(" failed. Error: ").AddUnsigned(static_cast<unsigned>(error)).Add(" \n");
        return false;
    }
    const bool written = os::WriteCrashRecord(fd, os::CrashContextFrom(signal, info, context), g_FullMinidump);
    const int error = errno;
    if (written)
        log.Add("Minidump created.\n");
    else
        log.Add("MiniDumpWriteDump failed. Error: ").AddUnsigned(static_cast<unsigned>(error)).Add(" \n");
    char finalPath[kPathSize];
    FinalPath(fd, path, finalPath);
    log.Add("Minidump filepath is ").Add(finalPath).Add(".\n");
    close(fd);
    return written;
}
