#pragma once
// Crash records: what is known about a process that received a fatal signal, written from
// inside the signal handler. Everything here is async-signal-safe: fixed buffers, write(2),
// no allocation, no locks.
#include <signal.h>

#include <cstddef>
#include <cstdint>

namespace os {

// Text gathered in a fixed buffer and written to one file descriptor with write(2). A full
// buffer is written out as it goes; the rest on Flush or destruction.
class SignalSafeText {
public:
    explicit SignalSafeText(int fd) : fd_(fd) {}
    ~SignalSafeText() { Flush(); }
    SignalSafeText(const SignalSafeText&) = delete;
    SignalSafeText& operator=(const SignalSafeText&) = delete;

    SignalSafeText& Add(const char* text);
    SignalSafeText& Add(const char* bytes, size_t length);
    SignalSafeText& AddDecimal(int64_t n);
    SignalSafeText& AddUnsigned(uint64_t n);
    // Lower-case hexadecimal, at least width digits, no prefix.
    SignalSafeText& AddHex(uint64_t n, int width);
    // As printf's "%p": "0x" and the digits, "(nil)" for null.
    SignalSafeText& AddPointer(const void* p);
    // False once any write has failed.
    bool Flush();

private:
    int fd_;
    size_t length_ = 0;
    bool ok_ = true;
    char buffer_[1024];
};

struct CrashContext {
    int signal = 0;                           // 0: written without a signal
    int code = 0;                             // si_code
    const void* faultAddress = nullptr;       // si_addr
    const void* instructionAddress = nullptr;
    const void* stackPointer = nullptr;
    const void* ucontext = nullptr;           // the handler's third argument; may be null
};
CrashContext CrashContextFrom(int signal, const siginfo_t* info, const void* ucontext);

// Loads what the record writer uses (the unwinder behind backtrace()), so that the signal
// handler does not have to.
void PrepareCrashRecord();
// A random version-4 UUID as 36 lower-case characters.
void NewUuidText(char (&text)[37]);
// Creates the folder and any missing parents; true when it exists afterwards.
bool MakeFolders(const char* path);
// "SIGSEGV" and the like; "signal" for others.
const char* SignalName(int signal);
// The record: signal, fault and instruction address, registers, backtrace() frames and the
// process's memory map; full adds the process status and the bytes above the stack pointer.
// False when a write failed (errno tells why).
bool WriteCrashRecord(int fd, const CrashContext& context, bool full);

}  // namespace os
