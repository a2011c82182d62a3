/*
 * Writes a plain-text crash record to a descriptor from inside a signal handler, and provides the
 * helpers around it. CrashContextFrom reduces the handler's arguments to a CrashContext, which
 * WriteCrashRecord prints section by section through one SignalSafeText. What is already in the
 * context is flushed before the unwinder runs, so it survives if unwinding fails.
 * PrepareCrashRecord belongs at start-up, before a handler can need backtrace(). Making folders
 * and UUID text does not depend on the record.
 */
#include "platform/os/CrashRecord.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>

namespace os {
namespace {

constexpr size_t kMaxPath = 4096;
constexpr int kMaxFrames = 64;
// At 16 bytes a row this is at most 1024 rows.
constexpr size_t kStackBytes = 16384;

// write may accept just part of the data, so the loop goes on from where it stopped. On failure
// errno is left as write set it.
bool WriteAll(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Copies a /proc file into the record; a file that cannot be opened is noted and skipped.
void CopyFile(SignalSafeText& out, const char* path)
{
    int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        out.Add("(unavailable)\n");
        return;
    }
    char chunk[1024];
    for (;;) {
        // Files in /proc are generated as they are read and report no useful size, so this reads
        // until nothing more comes. A read error ends the copy like the end of the file does.
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.Add(chunk, static_cast<size_t>(n));
    }
    close(in);
}

void AddRegister(SignalSafeText& out, const char* name, uint64_t value)
{
    out.Add(name).Add(" 0x").AddHex(value, 16).Add("\n");
}

void AddRegisters(SignalSafeText& out, const void* ucontext)
{
    out.Add("registers:\n");
    if (!ucontext) {
        out.Add("(none)\n");
        return;
    }
    const auto* uc = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
    // Must stay in the order of the REG_ indices into gregs, since position alone ties a name to
    // its value.
    static const char* const kNames[] = {"r8",  "r9",  "r10", "r11",    "r12",    "r13", "r14",    "r15",
                                         "rdi", "rsi", "rbp", "rbx",    "rdx",    "rax", "rcx",    "rsp",
                                         "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
    // Stops the build if the table and the saved register set differ in length, which would
    // otherwise read past the names.
    static_assert(sizeof kNames / sizeof kNames[0] == NGREG);
    for (int i = 0; i < NGREG; ++i) AddRegister(out, kNames[i], static_cast<uint64_t>(uc->uc_mcontext.gregs[i]));
#elif defined(__aarch64__)
    // The digits are patched in place because printf is not async-signal-safe: 7 gives "x07" and
    // 17 gives "x17".
    char name[4] = {'x', '0', '0', 0};
    for (int i = 0; i < 31; ++i) {
        name[1] = static_cast<char>('0' + i / 10);
        name[2] = static_cast<char>('0' + i % 10);
        AddRegister(out, name, uc->uc_mcontext.regs[i]);
    }
    AddRegister(out, "sp", uc->uc_mcontext.sp);
    AddRegister(out, "pc", uc->uc_mcontext.pc);
    AddRegister(out, "pstate", uc->uc_mcontext.pstate);
#else
    (void)uc;
    out.Add("(not recorded on this machine)\n");
#endif
}

// Reads through the kernel, so that an unmapped byte ends the dump instead of faulting again.
void AddStackBytes(SignalSafeText& out, const void* stackPointer)
{
    out.Add("stack from ").AddPointer(stackPointer).Add(":\n");
    if (!stackPointer) return;
    const pid_t self = getpid();
    // Rounded down to a multiple of 16, so an address ending in 38 starts the dump at 30. An
    // aligned row cannot straddle two pages, so it is readable as a whole or not at all.
    uintptr_t address = reinterpret_cast<uintptr_t>(stackPointer) & ~static_cast<uintptr_t>(15);
    unsigned char row[16];
    for (size_t done = 0; done < kStackBytes; done += sizeof row, address += sizeof row) {
        iovec local = {row, sizeof row};
        iovec remote = {reinterpret_cast<void*>(address), sizeof row};
        if (process_vm_readv(self, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(sizeof row)) break;
        out.AddHex(address, 16).Add(":");
        for (unsigned char byte : row) out.Add(" ").AddHex(byte, 2);
        out.Add("\n");
    }
}

}  // namespace

SignalSafeText& SignalSafeText::Add(const char* text)
{
    // A null text adds nothing, so callers may chain without checking.
    return text ? Add(text, std::strlen(text)) : *this;
}

SignalSafeText& SignalSafeText::Add(const char* bytes, size_t length)
{
    while (length > 0) {
        // A full buffer is written out when more text arrives, not when it fills; text longer than
        // the buffer passes through in pieces.
        if (length_ == sizeof buffer_) Flush();
        size_t n = sizeof buffer_ - length_;
        if (n > length) n = length;
        std::memcpy(buffer_ + length_, bytes, n);
        length_ += n;
        bytes += n;
        length -= n;
    }
    return *this;
}

SignalSafeText& SignalSafeText::AddUnsigned(uint64_t n)
{
    // The largest 64-bit value has 20 digits, so 24 is enough. Digits are produced from the last
    // to the first, filling the array from its end.
    char digits[24];
    int i = sizeof digits;
    // Runs at least once, so that zero prints as "0".
    do {
        digits[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    return Add(digits + i, sizeof digits - static_cast<size_t>(i));
}

SignalSafeText& SignalSafeText::AddDecimal(int64_t n)
{
    if (n >= 0) return AddUnsigned(static_cast<uint64_t>(n));
    Add("-");
    // Negates in unsigned arithmetic, because the smallest int64_t has no positive counterpart:
    // for -5 the complement is 4, plus 1 gives 5.
    return AddUnsigned(~static_cast<uint64_t>(n) + 1);
}

SignalSafeText& SignalSafeText::AddHex(uint64_t n, int width)
{
    char digits[16];
    int i = sizeof digits;
    do {
        digits[--i] = "0123456789abcdef"[n & 15];
        n >>= 4;
    } while (n);
    // Pads up to width but does not cut: 0xa with width 2 yields one digit and one zero, "0a",
    // while 0x123 with width 2 stays "123".
    for (int pad = width - (static_cast<int>(sizeof digits) - i); pad > 0; --pad) Add("0");
    return Add(digits + i, sizeof digits - static_cast<size_t>(i));
}

SignalSafeText& SignalSafeText::AddPointer(const void* p)
{
    if (!p) return Add("(nil)");
    return Add("0x").AddHex(reinterpret_cast<uintptr_t>(p), 1);
}

bool SignalSafeText::Flush()
{
    // Once false, ok_ stays false, so the last Flush reports a failure from any earlier one.
    if (length_ > 0 && !WriteAll(fd_, buffer_, length_)) ok_ = false;
    // Emptied even after a failed write; otherwise Add would find no room and loop forever.
    length_ = 0;
    return ok_;
}

// Either pointer may be null, and the fields taken from it then keep their defaults.
CrashContext CrashContextFrom(int signal, const siginfo_t* info, const void* ucontext)
{
    CrashContext context;
    context.signal = signal;
    context.ucontext = ucontext;
    if (info) {
        context.code = info->si_code;
        // An address just for faults such as SIGSEGV and SIGBUS; for a signal sent with kill, this
        // part of siginfo_t holds other fields.
        context.faultAddress = info->si_addr;
    }
    if (ucontext) {
        const auto* uc = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
        context.instructionAddress = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
        context.stackPointer = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
        context.instructionAddress = reinterpret_cast<const void*>(uc->uc_mcontext.pc);
        context.stackPointer = reinterpret_cast<const void*>(uc->uc_mcontext.sp);
#else
        (void)uc;
#endif
    }
    return context;
}

void PrepareCrashRecord()
{
    void* frames[2];
    // The frames are thrown away; the call matters because the first one may load a library and
    // allocate, which a signal handler must not do.
    backtrace(frames, 2);
}

void NewUuidText(char (&text)[37])
{
    unsigned char bytes[16] = {};
    // GRND_NONBLOCK makes this fail at once, instead of waiting, while the kernel's generator is
    // not yet seeded.
    ssize_t got = getrandom(bytes, sizeof bytes, GRND_NONBLOCK);
    if (got != static_cast<ssize_t>(sizeof bytes)) {
        // Without the kernel's generator the name only has to be new: time and process id.
        timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t a = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
        // The multiplication comes before the xor and spreads the small process id over the 64
        // bits, so two processes reading the same time still get different second halves.
        uint64_t b = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^ a;
        std::memcpy(bytes, &a, 8);
        std::memcpy(bytes + 8, &b, 8);
    }
    // The high half of byte 6 is the version: 0xab becomes 0x4b.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    // The top two bits of byte 8 are the variant, binary 10: 0xff becomes 0xbf, so this digit is
    // 8, 9, a or b.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    int t = 0;
    for (int i = 0; i < 16; ++i) {
        // Dashes before these bytes give groups of 8-4-4-4-12 digits; 32 digits, 4 dashes and the
        // terminator fill the 37 characters exactly.
        if (i == 4 || i == 6 || i == 8 || i == 10) text[t++] = '-';
        text[t++] = "0123456789abcdef"[bytes[i] >> 4];
        text[t++] = "0123456789abcdef"[bytes[i] & 15];
    }
    text[t] = '\0';
}

bool MakeFolders(const char* path)
{
    char partial[kMaxPath];
    size_t length = path ? std::strlen(path) : 0;
    // An empty path is refused, as is one that would not fit together with its terminator.
    if (length == 0 || length >= sizeof partial) return false;
    std::memcpy(partial, path, length + 1);
    // Cuts the copy at each slash and at the end: "/a/b" makes "/a", then "/a/b". Starting at 1
    // skips a leading slash, which would leave an empty name to create.
    for (size_t i = 1; i <= length; ++i) {
        if (partial[i] != '/' && partial[i] != '\0') continue;
        const char kept = partial[i];
        partial[i] = '\0';
        if (mkdir(partial, 0755) != 0 && errno != EEXIST) {
            partial[i] = kept;
            return false;
        }
        partial[i] = kept;
    }
    struct stat info;
    // EEXIST is also what mkdir gives for an ordinary file of that name, so the final check is
    // that the path really is a folder.
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

bool WriteCrashRecord(int fd, const CrashContext& context, bool full)
{
    SignalSafeText out(fd);
    out.Add("Prismvale crash record\n");
    out.Add("signal: ").AddDecimal(context.signal).Add(" (").Add(SignalName(context.signal)).Add(")\n");
    out.Add("code: ").AddDecimal(context.code).Add("\n");
    out.Add("fault address: ").AddPointer(context.faultAddress).Add("\n");
    out.Add("instruction address: ").AddPointer(context.instructionAddress).Add("\n");
    out.Add("process: ").AddDecimal(getpid()).Add("\n");
    AddRegisters(out, context.ucontext);
    out.Add("backtrace:\n");
    // backtrace_symbols_fd writes to the descriptor directly, so text still in the buffer would
    // land after the frames.
    if (!out.Flush()) return false;
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    // Unlike backtrace_symbols, this variant does not call malloc, which could deadlock if the
    // signal arrived inside the allocator.
    backtrace_symbols_fd(frames, count, fd);
    out.Add("memory map:\n");
    CopyFile(out, "/proc/self/maps");
    if (full) {
        out.Add("process status:\n");
        CopyFile(out, "/proc/self/status");
        AddStackBytes(out, context.stackPointer);
    }
    return out.Flush();
}

}  // namespace os
