/*
 * Formats log text and sends it to standard output, a log file, stderr and a forwarding function,
 * depending on switches set at start-up. The three global log pointers lead to static consoles,
 * and the debug one is swapped between a silent and a printing object in the same storage.
 * TErrStreamConsole instead gathers its text in a growing buffer. The Std_ functions bypass the
 * logs and write to standard output alone.
 */
#include "runner/Platform/Console.h"

#include "runner/Platform/MemoryManager.h"

#include <locale.h>

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr size_t kOutputBufferSize = 4096;
constexpr size_t kErrStreamBufferSize = 16384;
constexpr size_t kPathSize = 4096;

// Fixed arrays rather than std::string: threads may still log while static destructors run.
char g_outputFile[kPathSize];
char g_debugOutputFile[kPathSize];
std::atomic<bool> g_outputDebugString{false};
std::atomic<bool> g_newFormatGame{false};
std::atomic<ConsoleForwardFn> g_forward{nullptr};

char g_errStreamFormat[kErrStreamBufferSize];

// The debug log changes its class in place on "-debugoutput", so that pointers taken to it
// before the command line was parsed print too.
union DebugLogStorage {
    DummyConsole silent;
    TConsole printing;
    constexpr DebugLogStorage() : silent(true) {}
    // Both members have virtual destructors, so the union must supply its own; leaving it empty
    // means the debug log is not destroyed at exit.
    ~DebugLogStorage() {}
};

constinit TConsole g_release{true};
constinit TConsole g_memory{false};
constinit DebugLogStorage g_debug;
bool g_debugPrinting = false;

void SetPath(char (&dest)[kPathSize], const char* path)
{
    // A name that does not fit would name another file; it is not taken at all.
    if (!path || std::strlen(path) >= kPathSize) {
        dest[0] = '\0';
        return;
    }
    std::strcpy(dest, path);
}

void AppendToFile(const char* path, const char* text, size_t length)
{
    if (!path[0]) return;
    // Opening and closing for each call hands the text to the system at once, so lines already
    // logged outlast a crash of the process.
    FILE* f = std::fopen(path, "a+");
    if (!f) return;
    std::fwrite(text, 1, length, f);
    std::fclose(f);
}

// "\r\n" and "\n\r" each become one "\n". Returns the new length.
size_t NormaliseNewlines(char* text, size_t length)
{
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        // Only a mixed pair is merged: \r\n\r\n becomes two newlines, and \n\n stays two.
        if ((c == '\r' || c == '\n') && i + 1 < length && text[i + 1] == (c == '\r' ? '\n' : '\r')) {
            text[out++] = '\n';
            ++i;
        } else {
            text[out++] = c;
        }
    }
    return out;
}

constexpr size_t kLogPrintfSize = 1024;
// Past this many units a wide text is taken as unprintable rather than grown further.
constexpr size_t kMaxWideUnits = size_t(1) << 20;

// Wide text meets bytes as UTF-8 whatever the process locale is: the calling thread takes this
// locale for the call only. Null when the system has none; ASCII still converts then.
locale_t Utf8Locale()
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return utf8;
}

class ThreadLocaleScope {
public:
    // uselocale returns 0 on failure, so a zero m_previous means the thread's locale was not
    // changed and nothing is restored.
    explicit ThreadLocaleScope(locale_t locale) : m_previous(locale ? uselocale(locale) : locale_t(0)) {}
    ~ThreadLocaleScope()
    {
        if (m_previous) uselocale(m_previous);
    }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t m_previous;
};
}  // namespace

tagIConsole* g_ReleaseLog = &g_release;
tagIConsole* g_MemoryLog = &g_memory;
tagIConsole* g_DebugLog = &g_debug.silent;

void TConsole::Output(const char* format, ...)
{
    if (!format) return;
    va_list ap;
    va_start(ap, format);
    const bool newFormat = Game_IsNewFormat();
    // This branch prints straight from the format, uncut by the buffer below. Printing uses up a
    // va_list, so it works on a copy and leaves ap for vsnprintf.
    if (!newFormat) {
        va_list copy;
        va_copy(copy, ap);
        std::vfprintf(stdout, format, copy);
        va_end(copy);
    }
    char text[kOutputBufferSize];
    int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) {
        text[0] = '\0';
        n = 0;
    }
    // vsnprintf returns the length it wanted: a 5000-byte text counts here as 4095, the bytes
    // really stored.
    size_t length = static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;

    if (ConsoleForwardFn forward = g_forward.load(std::memory_order_acquire)) forward(text);
    if (g_outputDebugString.load(std::memory_order_relaxed)) std::fwrite(text, 1, length, stderr);
    AppendToFile(m_fileFlag ? g_debugOutputFile : g_outputFile, text, length);
    // Newlines are rewritten in place without a new terminator, so this has to come after the
    // forward, stderr and file outputs, which take the text as formatted.
    if (newFormat) std::fwrite(text, 1, NormaliseNewlines(text, length), stdout);
    std::fflush(stdout);
}

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(kInitialCapacity), m_length(0), m_text(static_cast<char*>(MEM_ALLOC(kInitialCapacity)))
{
    // Without a buffer, Output drops everything it is given.
    if (!m_text) m_capacity = 0;
}

TErrStreamConsole::~TErrStreamConsole() { MEM_FREE(m_text); }

void TErrStreamConsole::Output(const char* format, ...)
{
    if (!format || !m_text) return;
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(g_errStreamFormat, sizeof g_errStreamFormat, format, ap);
    va_end(ap);
    if (n <= 0) return;
    if (static_cast<size_t>(n) >= sizeof g_errStreamFormat) n = static_cast<int>(sizeof g_errStreamFormat) - 1;

    // The sums are 64-bit so that they can't overflow. At length 102000, 500 new bytes pass the
    // 102400 limit and the buffer grows to 103924; if it can't grow, the new text is dropped and
    // the old text kept.
    if (int64_t(m_length) + n + 2 >= m_capacity) {
        int64_t capacity = int64_t(m_capacity) + n + 1024;
        if (capacity > INT32_MAX) return;
        char* grown = static_cast<char*>(MEM_REALLOC(m_text, static_cast<size_t>(capacity)));
        if (!grown) return;
        m_text = grown;
        m_capacity = static_cast<int32_t>(capacity);
    }
    std::memcpy(m_text + m_length, g_errStreamFormat, static_cast<size_t>(n));
    m_length += n;
    m_text[m_length] = '\0';
}

void Log_Printf(const char* format, ...)
{
    if (!format) return;
    char text[kLogPrintfSize];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) return;
    // Passed as an argument because a percent sign in the text would otherwise be read as a
    // format.
    g_ReleaseLog->Output("%s", text);
}

void Std_Print(const char* format, ...)
{
    if (!format) return;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
    std::fflush(stdout);
}

void Std_PrintWide(const wchar_t* format, ...)
{
    if (!format) return;
    ThreadLocaleScope utf8(Utf8Locale());
    std::vector<wchar_t> wide(256);
    int n;
    va_list ap;
    va_start(ap, format);
    for (;;) {
        va_list copy;
        va_copy(copy, ap);
        // -1 both when the text does not fit and when it cannot be converted.
        n = std::vswprintf(wide.data(), wide.size(), format, copy);
        va_end(copy);
        // Sizes go from 256 by factors of 4 to 1048576; a text that still fails there prints
        // nothing.
        if (n >= 0 || wide.size() >= kMaxWideUnits) break;
        wide.resize(wide.size() * 4);
    }
    va_end(ap);
    if (n <= 0) return;
    std::mbstate_t state{};
    const wchar_t* source = wide.data();
    // The first pass only counts bytes; a single character that can't be converted leaves the
    // whole text unprinted.
    const size_t bytes = std::wcsrtombs(nullptr, &source, 0, &state);
    if (bytes == static_cast<size_t>(-1)) return;
    std::string text(bytes, '\0');
    source = wide.data();
    state = std::mbstate_t{};
    std::wcsrtombs(text.data(), &source, bytes, &state);
    std::fwrite(text.data(), 1, bytes, stdout);
    std::fflush(stdout);
}

void Console_SetOutputFile(const char* path) { SetPath(g_outputFile, path); }

void Console_SetDebugOutputFile(const char* path)
{
    SetPath(g_debugOutputFile, path);
    // Later calls only change the file name; the first switches to printing even if the path is
    // null.
    if (g_debugPrinting) return;
    // The flag must be read before the object is destroyed, so that its successor writes to the
    // same file.
    const bool fileFlag = g_debug.silent.FileFlag();
    std::destroy_at(&g_debug.silent);
    std::construct_at(&g_debug.printing, fileFlag);
    g_DebugLog = &g_debug.printing;
    g_debugPrinting = true;
}

void Console_SetOutputDebugString(bool on) { g_outputDebugString.store(on, std::memory_order_relaxed); }

bool Console_IsDebugLogPrinting() { return g_debugPrinting; }

void Console_SetForward(ConsoleForwardFn fn) { g_forward.store(fn, std::memory_order_release); }

void Console_SetNewFormatGame(bool on) { g_newFormatGame.store(on, std::memory_order_relaxed); }

bool Game_IsNewFormat() { return g_newFormatGame.load(std::memory_order_relaxed); }

void Console_Reset()
{
    g_outputFile[0] = '\0';
    g_debugOutputFile[0] = '\0';
    g_outputDebugString.store(false);
    g_newFormatGame.store(false);
    g_forward.store(nullptr);
    // The silent console is rebuilt in the same storage, so pointers taken earlier go quiet too.
    if (g_debugPrinting) {
        const bool fileFlag = g_debug.printing.FileFlag();
        std::destroy_at(&g_debug.printing);
        std::construct_at(&g_debug.silent, fileFlag);
        g_DebugLog = &g_debug.silent;
        g_debugPrinting = false;
    }
}
