#pragma once
// Log consoles: every engine log line goes through one printf-style Output.
#include <cstdint>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual void Reserved() {}
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Prints to standard output and appends to the "-output" file (file flag clear) or the
// "-debugoutput" file (file flag set). Safe to call from any thread.
class TConsole : public tagIConsole {
public:
    constexpr explicit TConsole(bool fileFlag) : m_fileFlag(fileFlag) {}
    __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override;
    bool FileFlag() const { return m_fileFlag; }

protected:
    bool m_fileFlag;
};

// Collects text in memory for error reports. The shared format buffer makes it main-thread only.
class TErrStreamConsole : public tagIConsole {
public:
    static constexpr int kInitialCapacity = 102400;

    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override;
    const char* GetText() const { return m_text; }
    int GetLength() const { return m_length; }
    int GetCapacity() const { return m_capacity; }

private:
    int32_t m_capacity;
    int32_t m_length;
    char* m_text;
};

class DummyConsole : public tagIConsole {
public:
    constexpr explicit DummyConsole(bool fileFlag) : m_fileFlag(fileFlag) {}
    void Output(const char*, ...) override {}
    bool FileFlag() const { return m_fileFlag; }

protected:
    bool m_fileFlag;
};

// The process logs. The release log carries most runner messages, the memory log memory
// statistics and error reports, the debug log detailed start-up lines (silent by default).
extern tagIConsole* g_ReleaseLog;
extern tagIConsole* g_MemoryLog;
extern tagIConsole* g_DebugLog;

// Formats into at most 1024 bytes (longer text is cut) and writes the text to the release log;
// native extensions get it as their print routine.
void Log_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style output to standard output. The wide form writes its text as UTF-8, so that
// both forms can share the one byte-oriented stream.
void Std_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Std_PrintWide(const wchar_t* format, ...);

// Set by the command-line parser before other threads start. Null or empty clears a file.
void Console_SetOutputFile(const char* path);  // "-output"
// "-debugoutput": also turns the debug log, in place, into a printing console.
void Console_SetDebugOutputFile(const char* path);
// "-outputdebugstring". Linux has no system debugger channel, so the text goes to stderr.
void Console_SetOutputDebugString(bool on);
bool Console_IsDebugLogPrinting();

// The debugger link installs this to forward console text; null when nothing is forwarded.
using ConsoleForwardFn = void (*)(const char* text);
void Console_SetForward(ConsoleForwardFn fn);

// New-format games (header major version above 1). The data-file loader sets it.
void Console_SetNewFormatGame(bool on);
bool Game_IsNewFormat();

// Back to the start-up state: no files, silent debug log, not new-format. For tests.
void Console_Reset();
