/*
 * Crashes child processes on purpose and checks what the crash handler leaves behind: the printed
 * text, the exit code and the record file. CrashInChild puts its options into the runner's
 * globals, installs the handler, pushes three script frames and calls CrashingBuiltin, which picks
 * its fault from s_fault. Each crash test then reads the child's output, takes the record's UUID
 * from it with UuidIn and rebuilds the expected path, so a test needs no advance knowledge of the
 * random name. The last three tests call the helpers in os directly, without a crash.
 */
#include "runner/Platform/CrashHandler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/CrashRecord.h"
#include "runner/Code/RValue.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Run/StartUp_Hooks.h"
#include "runner/Base/ErrorState.h"
#include "tests/TestSupport/ChildProcess.h"

class CInstance;

namespace {
// A file that cannot be opened reads as an empty string, so a missing record shows up as a failed
// search for its text and not as an error here.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Owns a fresh folder under /tmp for one test and removes it with all its contents at scope end,
// also when an ASSERT leaves the test early.
class TempDir {
public:
    TempDir()
    {
        char name[] = "/tmp/prismvale_crash_XXXXXX";
        path = mkdtemp(name) ? name : "";
        char resolved[PATH_MAX];
        // The tests compare whole paths as text, so symbolic links are resolved once here. If
        // mkdtemp failed, path is empty, realpath fails too and path stays empty.
        if (realpath(path.c_str(), resolved)) path = resolved;
    }
    ~TempDir()
    {
        std::error_code ignored;
        // An empty path means no folder was made, so there is nothing to remove. The error_code
        // overload keeps a failed removal from throwing out of the destructor.
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

enum class Fault { Segv, Bus, Ill, Fpe, Abort };
// A built-in's parameters have no room for the chosen fault or the page to hit, so CrashInChild
// passes both through these globals.
Fault s_fault = Fault::Segv;
void* s_guardPage = nullptr;

// A built-in whose body faults for real.
void CrashingBuiltin(RValue*, CInstance*, CInstance*, int, RValue*)
{
    switch (s_fault) {
    // The page is mapped with PROT_NONE, so the write raises SIGSEGV at an address the test knows.
    // The volatile access keeps the compiler from dropping it.
    case Fault::Segv: *static_cast<volatile int*>(s_guardPage) = 1; break;
    case Fault::Bus: {
        // The temporary file is empty, so the mapped page lies wholly past its end. The mapping
        // itself succeeds, and the read from it raises SIGBUS.
        FILE* f = std::tmpfile();
        void* mapped = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(f), 0);
        (void)*static_cast<volatile char*>(mapped);
        break;
    }
    // Control does not come back from the trap, so the missing break does not lead into the next
    // case. Which signal it raises depends on the processor; on x86-64 it is SIGILL.
    case Fault::Ill: __builtin_trap();
    case Fault::Fpe: raise(SIGFPE); break;
    case Fault::Abort: std::abort();
    }
}

// The defaults give a short record with crash handling on. An empty dir reaches the runner as a
// null folder, and the two char pointers are borrowed, so their text must outlive the CrashInChild
// call.
struct CrashOptions {
    std::string dir;
    bool crashHandling = true;
    bool full = false;
    const char* failing = nullptr;
    const char* saveDir = nullptr;
};

// In a child: installs crash handling as start-up does and runs the crashing built-in under two script frames,
// the way the interpreter calls a built-in (a frame with line -1 under its name).
ChildResult CrashInChild(Fault fault, const CrashOptions& options)
{
    return RunInChild([&] {
        if (options.saveDir) setenv("PRISMVALE_SAVE_DIR", options.saveDir, 1);
        g_MinidumpDir = options.dir.empty() ? nullptr : options.dir.c_str();
        g_CrashHandling = options.crashHandling;
        g_FullMinidump = options.full;
        g_VMFailingFunction = options.failing;
        s_fault = fault;
        // No access is allowed to this page, so its address is a known fault address. It is
        // printed first, for the SIGSEGV case to compare with the record.
        s_guardPage = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        std::printf("guard %p\n", s_guardPage);
        // Text still in stdio's buffer could be lost when the crash ends the process, so the guard
        // line is pushed out beforehand.
        std::fflush(stdout);
        StartUp_InstallCrashHandler();
        ScriptFrame outer, inner, builtin;
        ScriptFrame_Push(&outer, "ksl_Script_outer", 7);
        ScriptFrame_Push(&inner, "ksl_Script_inner", 12);
        ScriptFrame_Push(&builtin, "crash_now", -1);
        CrashingBuiltin(nullptr, nullptr, nullptr, 0, nullptr);
        // Reached only if the fault did not end the process; the signal test checks that this word
        // is absent.
        std::printf("survived\n");
    });
}

bool IsHex(const std::string& s, size_t from, size_t count)
{
    // The whole range is checked before any character is read, so a string that is too short
    // answers false. Upper-case digits are refused as well.
    if (from + count > s.size()) return false;
    for (size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])) && (s[i] < 'a' || s[i] > 'f')) return false;
    return true;
}

// A version-4 UUID in its lower-case text form.
bool IsUuid(const std::string& s)
{
    // The length test comes first, so the fixed indexes after it stay inside the string. The
    // groups are 8-4-4-4-12 digits with dashes at 8, 13, 18 and 23; index 14 holds the version
    // digit 4, and index 19 the variant, one of 8, 9, a or b.
    return s.size() == 36 && IsHex(s, 0, 8) && s[8] == '-' && IsHex(s, 9, 4) && s[13] == '-' && s[14] == '4' &&
           IsHex(s, 15, 3) && s[18] == '-' && std::string("89ab").find(s[19]) != std::string::npos &&
           IsHex(s, 20, 3) && s[23] == '-' && IsHex(s, 24, 12);
}

// The text after the marker up to the end of its line.
std::string LineAfter(const std::string& text, const std::string& marker)
{
    size_t at = text.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    // For "guard 0x7f00\n" and the marker "guard ", at becomes 6 and the length is the distance to
    // the line break. Without a line break the length is larger than the rest, and substr stops at
    // the end of the text.
    return text.substr(at, text.find('\n', at) - at);
}

// Answers an empty string unless the line holds a well-formed UUID. A path built from that ends in
// "/.dmp", so the comparisons that follow fail visibly.
std::string UuidIn(const std::string& out)
{
    std::string uuid = LineAfter(out, "minidump - ");
    return IsUuid(uuid) ? uuid : "";
}

// Frames are listed innermost first. Printed lines are one higher than the pushed ones (12 gives
// 13, 7 gives 8), and the built-in's frame with line -1 is printed without a number.
const char* const kStackReport =
    "\nException detected during headless!\nKSL stack frame is!\ncrash_now\nksl_Script_inner:13\nksl_Script_outer:8\n";

using CrashHandler = ::testing::Test;

// Runs one child per signal and checks the output against the record. The SIGILL row is limited to
// x86-64 because __builtin_trap raises other signals elsewhere.
TEST_F(CrashHandler, EachFatalSignalPrintsTheScriptStackWritesARecordAndExitsWithOne)
{
    struct Case {
        const char* name;
        Fault fault;
        int signal;
    } cases[] = {
        {"SIGSEGV", Fault::Segv, SIGSEGV},
        {"SIGBUS", Fault::Bus, SIGBUS},
#if defined(__x86_64__)
        {"SIGILL", Fault::Ill, SIGILL},
#endif
        {"SIGFPE", Fault::Fpe, SIGFPE},
        {"SIGABRT", Fault::Abort, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ChildResult r = CrashInChild(c.fault, {dir.path});
        // A child killed by the signal itself has not exited, so this tells a handler that ended
        // the process from one that let the signal through.
        ASSERT_TRUE(r.exited) << "killed by signal " << r.signal << "\n" << r.out << r.err;
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out.find("survived"), std::string::npos);
        EXPECT_NE(r.out.find(kStackReport), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Failing function is"), std::string::npos);

        const std::string uuid = UuidIn(r.out);
        ASSERT_FALSE(uuid.empty()) << r.out;
        const std::string path = dir.path + "/" + uuid + ".dmp";
        EXPECT_NE(r.out.find("CreateMiniDump called...\nminidump - " + uuid + "\n"), std::string::npos);
        EXPECT_NE(r.out.find("Minidump created.\nMinidump filepath is " + path + ".\n"), std::string::npos) << r.out;
        char code[32];
        // The code is the signal number in eight hex digits: SIGSEGV, 11 on Linux, gives
        // "code=0000000b". The text is 24 characters long, so it fits the buffer.
        std::snprintf(code, sizeof code, "code=%08x address=0x", c.signal);
        EXPECT_NE(r.out.find(std::string("Exception happened ") + code), std::string::npos) << r.out;
        // The report comes last, after the record.
        EXPECT_LT(r.out.find("Minidump filepath"), r.out.find("Exception happened"));

        const std::string record = ReadFile(path);
        EXPECT_NE(record.find("signal: " + std::to_string(c.signal) + " (" + c.name + ")\n"), std::string::npos) << record;
        for (const char* section : {"registers:\n", "backtrace:\n", "memory map:\n"})
            EXPECT_NE(record.find(section), std::string::npos) << section;
        // Process status belongs to the full record only, and this run leaves full at false.
        EXPECT_EQ(record.find("process status:\n"), std::string::npos);
        if (c.fault == Fault::Segv) {
            const std::string guard = LineAfter(r.out, "guard ");
            ASSERT_FALSE(guard.empty());
            // The child printed the address with %p, so the record must write pointers in the same
            // form for the texts to match.
            EXPECT_NE(record.find("fault address: " + guard + "\n"), std::string::npos) << record;
            EXPECT_NE(record.find("[stack]"), std::string::npos) << "the memory map is copied";
        }
    }
}

TEST_F(CrashHandler, FolderEndingInASeparatorGetsNoSecondOne)
{
    // The folder below does not exist yet, so the handler also has to create it. With either
    // separator at the end the expected path has a single "/" before the file name; a final
    // backslash is thus replaced, not kept.
    for (const char* separator : {"/", "\\"}) {
        SCOPED_TRACE(separator);
        TempDir dir;
        ChildResult r = CrashInChild(Fault::Segv, {dir.path + "/sub" + separator});
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 1);
        const std::string uuid = UuidIn(r.out);
        const std::string path = dir.path + "/sub/" + uuid + ".dmp";
        EXPECT_NE(r.out.find("Minidump filepath is " + path + ".\n"), std::string::npos) << r.out;
        EXPECT_EQ(path.find("//"), std::string::npos);
        struct stat info;
        // Shows that the file exists under the printed name; the message alone would not prove it.
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    }
}

TEST_F(CrashHandler, WithoutAFolderTheRecordGoesToTheSaveArea)
{
    TempDir save;
    // The folder is not made beforehand. Its text ends in a separator, so the record's name
    // follows it directly.
    const std::string area = save.path + "/area/";
    CrashOptions options;
    options.saveDir = area.c_str();
    ChildResult r = CrashInChild(Fault::Segv, options);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1);
    const std::string path = area + UuidIn(r.out) + ".dmp";
    EXPECT_NE(r.out.find("Minidump filepath is " + path + ".\n"), std::string::npos) << r.out;
}

// The name comes straight after the stack report, under its own heading. With failing left null,
// as in the signal test, the heading is not printed at all.
TEST_F(CrashHandler, FailingFunctionIsNamed)
{
    TempDir dir;
    CrashOptions options{dir.path};
    options.failing = "gml_Script_explode";
    ChildResult r = CrashInChild(Fault::Segv, options);
    ASSERT_TRUE(r.exited);
    EXPECT_NE(r.out.find(std::string(kStackReport) + "Failing function is\ngml_Script_explode\n"), std::string::npos)
        << r.out;
}

TEST_F(CrashHandler, FullRecordAddsProcessStatusAndStack)
{
    TempDir dir;
    CrashOptions options{dir.path};
    options.full = true;
    ChildResult r = CrashInChild(Fault::Segv, options);
    ASSERT_TRUE(r.exited);
    const std::string record = ReadFile(dir.path + "/" + UuidIn(r.out) + ".dmp");
    EXPECT_NE(record.find("process status:\n"), std::string::npos);
    const size_t stack = record.find("stack from 0x");
    ASSERT_NE(stack, std::string::npos);
    // The first row: an address and sixteen bytes.
    const size_t row = record.find('\n', stack) + 1;
    // A row is 16 hex digits, a colon, then sixteen groups of a space and two digits. Byte b has
    // its space at row + 17 + 3 * b, so byte 15 ends at row + 64.
    EXPECT_TRUE(IsHex(record, row, 16) && record[row + 16] == ':') << record.substr(stack, 200);
    for (size_t b = 0; b < 16; ++b) EXPECT_TRUE(record[row + 17 + 3 * b] == ' ' && IsHex(record, row + 18 + 3 * b, 2));
}

TEST_F(CrashHandler, RecordThatCannotBeCreatedIsReported)
{
    TempDir dir;
    const std::string blocker = dir.path + "/file";
    // An ordinary file stands where a folder would be needed, so the dumps folder cannot be made
    // below it. The expected error 20 is Linux's ENOTDIR.
    std::ofstream(blocker) << "x";
    const std::string folder = blocker + "/dumps";
    ChildResult r = CrashInChild(Fault::Segv, {folder});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1);
    const std::string path = folder + "/" + UuidIn(r.out) + ".dmp";
    EXPECT_NE(r.out.find("CreateFile " + path + " failed. Error: 20 \n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Minidump created."), std::string::npos);
    // A record that fails does not cut the handling short: the final report still appears and the
    // exit code is still 1.
    EXPECT_NE(r.out.find("Exception happened"), std::string::npos);
}

// The switch governs the record alone; the script stack is still printed and the process still
// exits with 1.
TEST_F(CrashHandler, WithCrashHandlingOffNoRecordIsWritten)
{
    TempDir dir;
    CrashOptions options{dir.path};
    options.crashHandling = false;
    ChildResult r = CrashInChild(Fault::Segv, options);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(kStackReport), std::string::npos);
    EXPECT_EQ(r.out.find("CreateMiniDump"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "the folder stays empty";
}

TEST(SignalSafeText, FormatsWithoutPrintf)
{
    char name[] = "/tmp/prismvale_text_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    {
        os::SignalSafeText t(fd);
        // INT64_MIN has no positive counterpart in 64 bits, so simply negating it would overflow.
        // The second argument of AddHex is a least width: 0xb at 8 gives 0000000b, while 0x1234 at
        // 2 keeps its four digits.
        t.AddDecimal(0).Add(" ").AddDecimal(-42).Add(" ").AddDecimal(INT64_MIN).Add(" ");
        t.AddUnsigned(UINT64_MAX).Add(" ").AddHex(0xb, 8).Add(" ").AddHex(0x1234, 2).Add(" ");
        t.AddPointer(nullptr).Add(" ").AddPointer(reinterpret_cast<void*>(0xdead0)).Add("\n");
        // More than the buffer holds goes out in several writes.
        for (int i = 0; i < 300; ++i) t.Add("0123456789");
        EXPECT_TRUE(t.Flush());
    }
    close(fd);
    const std::string text = ReadFile(name);
    unlink(name);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "0 -42 -9223372036854775808 18446744073709551615 0000000b 1234 (nil) 0xdead0\n");
    // After the first line come 300 pieces of ten characters, so a lost or repeated write would
    // change the count of 3000.
    EXPECT_EQ(text.size() - text.find('\n') - 1, 3000u);
}

TEST(CrashRecordNames, UuidsAreVersionFourAndNew)
{
    // 36 characters of UUID text and the closing zero.
    char a[37], b[37];
    os::NewUuidText(a);
    os::NewUuidText(b);
    EXPECT_TRUE(IsUuid(a)) << a;
    EXPECT_STRNE(a, b);
}

TEST(CrashRecordNames, MakeFoldersCreatesMissingParents)
{
    TempDir dir;
    const std::string nested = dir.path + "/a/b/c/";
    EXPECT_TRUE(os::MakeFolders(nested.c_str()));
    struct stat info;
    EXPECT_EQ(stat(nested.c_str(), &info), 0);
    EXPECT_TRUE(os::MakeFolders(nested.c_str())) << "an existing folder is fine";
    const std::string file = dir.path + "/plain";
    std::ofstream(file) << "x";
    // A parent that is an ordinary file makes the call fail, as does an empty path.
    EXPECT_FALSE(os::MakeFolders((file + "/below").c_str()));
    EXPECT_FALSE(os::MakeFolders(""));
}
}  // namespace
