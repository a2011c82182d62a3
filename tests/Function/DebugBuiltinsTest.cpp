// show_debug_message, show_debug_overlay, debug_event, the collector built-ins and the
// extension built-ins.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/Base/IniFile.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Function/Function_Extension.h"
#include "runner/Function/Function_GC.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Path/Motion.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Code/GCTestUtil.h"
#include "tests/Function/MiscTestUtil.h"
#include "tests/TestSupport/PathTable.h"

namespace {
// Keeps each Output call apart, to see how a text was cut.
struct PieceConsole final : tagIConsole {
    std::vector<std::string> pieces;
    void Output(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        // A longer text would be cut at 8191 characters; the longest piece the tests expect is
        // 1025.
        char text[8192];
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        pieces.push_back(text);
    }
    std::string All() const
    {
        std::string out;
        for (const std::string& p : pieces) out += p;
        return out;
    }
};

// The hook is a plain function pointer and can't carry state, so queued messages are gathered in a
// global that SetUp empties.
std::vector<std::string> s_queued;
void RecordQueued(int kind, const char* text) { s_queued.push_back(std::to_string(kind) + ":" + text); }

// A member of a struct value; unset when missing.
RValue Member(const Value& object, const char* name)
{
    RValue out = RValue_Unset();
    if (RValue_GetKind(&object.v) == KIND_OBJECT && object.v.pObj) JS_GetOwnProperty(object.v.pObj, &out, name);
    return out;
}

int32_t MemberCount(const Value& object)
{
    QBObjectBase* o = object.v.pObj;
    // The value has to be an object, as pObj is read without a look at the kind. An object that
    // has no member table counts as 0.
    return o && o->members ? static_cast<int32_t>(o->members->Used()) : 0;
}

// Catches the release log in memory and guards the global switches that the built-ins flip. SetUp
// saves them; TearDown restores them and also takes out the hooks and options a test has
// installed, so a test may set them freely.
class DebugBuiltinsTest : public GCFixture {
protected:
    void SetUp() override
    {
        GCFixture::SetUp();
        m_log = g_ReleaseLog;
        // The global now points to a member of this fixture, so TearDown must put the old log back
        // before the fixture is destroyed.
        g_ReleaseLog = &log;
        m_trace = g_VMTrace;
        m_badRefs = g_VMBadRefsIgnore;
        m_options = Runner_DebugOptions;
        m_breakOnError = g_BreakOnError;
        m_debugFlag = g_GameHeader.debugFlag;
        s_queued.clear();
    }
    void TearDown() override
    {
        g_ReleaseLog = m_log;
        g_VMTrace = m_trace;
        g_VMBadRefsIgnore = m_badRefs;
        Runner_DebugOptions = m_options;
        g_BreakOnError = m_breakOnError;
        g_GameHeader.debugFlag = m_debugFlag;
        Debug_SetQueueEventHook(nullptr);
        Console_SetNewFormatGame(false);
        Console_SetOutputDebugString(false);
        Extension_SetNativeCalls({});
        Extension_SetOptionsIni(nullptr);
        ArgScratch_Reset();
        GCFixture::TearDown();
    }

    Value DebugEvent(const char* text) { return CallBuiltin("debug_event", {Value(text)}); }

    MiscGroupRegistered misc;
    PieceConsole log;

private:
    tagIConsole* m_log = nullptr;
    bool m_trace = false, m_badRefs = false, m_breakOnError = false;
    uint32_t m_options = 0;
    uint8_t m_debugFlag = 0;
};

TEST_F(DebugBuiltinsTest, LongMessagesGoOutInPiecesOf1023)
{
    struct Case {
        size_t length;
        std::vector<size_t> pieces;  // the last one ends the line
    };
    // A text of up to 1024 characters goes out whole. A longer one is cut after each 1023 until at
    // most 1023 are left, and the last piece also carries the newline. 2046 gives 1023 and 1023 +
    // 1 = 1024; 2047 still has 1024 left after the first cut, so it is cut once more and ends with
    // 1 + 1 = 2.
    const Case cases[] = {
        {0, {1}}, {1024, {1025}}, {1025, {1023, 3}}, {2046, {1023, 1024}}, {2047, {1023, 1023, 2}}, {2500, {1023, 1023, 455}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        log.pieces.clear();
        std::string text(c.length, 'a');
        // The repeating alphabet shows up lost, doubled or swapped pieces: 1023 is no multiple of
        // 26, so each piece starts at another letter.
        for (size_t i = 0; i < c.length; ++i) text[i] = static_cast<char>('a' + i % 26);
        CallBuiltin("show_debug_message", {Value(text.c_str())});
        ASSERT_EQ(log.pieces.size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(log.pieces[i].size(), c.pieces[i]) << i;
        EXPECT_EQ(log.All(), text + "\n");
    }
}

TEST_F(DebugBuiltinsTest, NonStringValuesPrintTheirText)
{
    struct Case {
        Value value;
        const char* text;
    };
    // A fraction prints with two decimals, a whole number with none, and true as 1.
    const Case cases[] = {{Real(1.5), "1.50\n"}, {Real(3), "3\n"}, {Value(RValue_Bool(true)), "1\n"},
                          {Value(RValue_Undefined()), "undefined\n"}, {Value(RValue_Int64(-7)), "-7\n"}};
    for (const Case& c : cases) {
        log.pieces.clear();
        Value copy = c.value;
        Direct_ShowDebugMessage(&copy.v);
        EXPECT_EQ(log.All(), c.text);
    }
}

TEST_F(DebugBuiltinsTest, MessagesReachTheDebuggerOnlyForNewFormatGamesWithFlagClear)
{
    Debug_SetQueueEventHook(RecordQueued);
    struct Case {
        bool newFormat;
        uint8_t flag;
        bool queued;
    };
    for (const Case c : {Case{true, 0, true}, Case{true, 1, false}, Case{false, 0, false}}) {
        s_queued.clear();
        Console_SetNewFormatGame(c.newFormat);
        g_GameHeader.debugFlag = c.flag;
        // The %s must arrive unchanged: the message is text, not a format to be filled in.
        CallBuiltin("show_debug_message", {Value("hello %s")});
        DebugEvent("Anything");
        // Both built-ins queue with kind 1, in the order of the calls; when either condition
        // fails, nothing is queued.
        const std::vector<std::string> expected =
            c.queued ? std::vector<std::string>{"1:hello %s", "1:Anything"} : std::vector<std::string>{};
        EXPECT_EQ(s_queued, expected);
    }
}

TEST_F(DebugBuiltinsTest, OverlayFlagIsBitOne)
{
    // 0x11 has bits 0 and 4 set. Switching on adds bit 1, 0x02, for 0x13, and switching off must
    // leave the other two alone.
    Runner_DebugOptions = 0x11;
    CallBuiltin("show_debug_overlay", {Value(RValue_Bool(true))});
    EXPECT_EQ(Runner_DebugOptions, 0x13u);
    CallBuiltin("show_debug_overlay", {Real(0)});
    EXPECT_EQ(Runner_DebugOptions, 0x11u);
}

TEST_F(DebugBuiltinsTest, DebugEventSwitchesByPrefix)
{
    struct Case {
        const char* text;
        bool* flag;
        bool before, after;
    };
    // Text after a known word is ignored, but a shorter text such as VMTrace matches nothing, and
    // upper and lower case differ. Where no switch matches, before and after are equal.
    const Case cases[] = {
        {"VMTraceOn", &g_VMTrace, false, true},
        {"VMTraceOn and more", &g_VMTrace, false, true},
        {"VMTraceOff", &g_VMTrace, true, false},
        {"VMTrace", &g_VMTrace, false, false},
        {"VMBadRefsIgnore", &g_VMBadRefsIgnore, false, true},
        {"VMBadRefsCrash", &g_VMBadRefsIgnore, true, false},
        {"BreakOnError", &g_BreakOnError, false, true},
        {"vmtraceon", &g_VMTrace, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        *c.flag = c.before;
        const Value result = DebugEvent(c.text);
        EXPECT_EQ(*c.flag, c.after);
        ASSERT_EQ(RValue_GetKind(&result.v), static_cast<uint32_t>(KIND_OBJECT));
        // The switches, and a text that matches none, answer with an empty struct rather than
        // undefined.
        EXPECT_EQ(MemberCount(result), 0);
        EXPECT_STREQ(result.v.pObj->className, "Object");
    }
}

TEST_F(DebugBuiltinsTest, DumpMemoryFillsTheResult)
{
    // The first six characters decide: DumpMe is enough and more may follow, while DumpM below
    // falls short and gets an empty struct.
    for (const char* text : {"DumpMemory", "DumpMe", "DumpMeNow"}) {
        SCOPED_TRACE(text);
        const Value result = DebugEvent(text);
        const RValue used = Member(result, "totalUsed");
        ASSERT_EQ(RValue_GetKind(&used), static_cast<uint32_t>(KIND_INT64));
        EXPECT_GT(used.v64, 0);
    }
    EXPECT_EQ(MemberCount(DebugEvent("DumpM")), 0);
}

TEST_F(DebugBuiltinsTest, MultithreadSwitchTakesEffectAfterTheNextSweep)
{
    // The switch works in two stages: requested changes at once, and wanted follows only when a
    // collection has run. The test needs both to be on at the start.
    ASSERT_TRUE(GCTest_ThreadUse().requested);
    ASSERT_TRUE(GCTest_ThreadUse().wanted);
    DebugEvent("MultithreadGCOff");
    EXPECT_FALSE(GCTest_ThreadUse().requested);
    EXPECT_TRUE(GCTest_ThreadUse().wanted);
    GC_Collect(0);
    EXPECT_FALSE(GCTest_ThreadUse().wanted);

    DebugEvent("MultithreadGCOf");  // its first 15 characters are enough
    EXPECT_FALSE(GCTest_ThreadUse().requested);
    DebugEvent("MultithreadGCOn");
    EXPECT_TRUE(GCTest_ThreadUse().requested);
    // No collection has run since the switch came back on, so wanted still has the old value.
    EXPECT_FALSE(GCTest_ThreadUse().wanted);
}

TEST_F(DebugBuiltinsTest, OutputDebugSwitchesTheStderrCopy)
{
    TConsole console(true);
    DebugEvent("OutputDebugOn");
    testing::internal::CaptureStderr();
    console.Output("%s", "to stderr\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
    DebugEvent("OutputDebugOff");
    // Reading the captured text ends the capture, so the second check has to start its own.
    testing::internal::CaptureStderr();
    console.Output("%s", "not any more\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(DebugBuiltinsTest, ResourceCountsReportsTablesIntoLogAndResult)
{
    Buffer_InitMutexes();
    const int32_t a = Buffer_Create(16, 1, 1), b = Buffer_Create(16, 1, 1);
    Buffer_Free(a);
    int32_t listSlots = 0;
    // No lists are made here, so the expected numbers are taken from the table itself instead of
    // being fixed.
    const int32_t lists = DsList_CountLive(&listSlots);
    // Grid slot 0 freed, slot 1 live; two paths, one deleted.
    PathTableScope paths;
    Grid_Destroy(Grid_Create(0, 0, 1, 1, 8, 8));
    Grid_Create(0, 0, 1, 1, 8, 8);
    // The first grid is gone when the second is made, so the second takes slot 0 again and this
    // one gets slot 1. Once slot 0 is freed, one grid lives while two slots remain, which gives
    // count 1 and max index 2.
    Grid_Create(0, 0, 1, 1, 8, 8);
    Grid_Destroy(0);
    Path_Delete(Path_Add());
    Path_Add();
    const Value result = DebugEvent("ResourceCounts");
    // The counts are already in the result and the log, so the grids can go before the checks.
    Grid_FreeAll();
    const std::string text = log.All();
    // rfind with position 0 can match only at the very start of the text.
    EXPECT_EQ(text.rfind("Resource Counts\nDS Lists: ", 0), 0u) << text;
    EXPECT_NE(text.find("Buffers: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MP Grids: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Paths: 1\n"), std::string::npos) << text;
    EXPECT_EQ(Member(result, "mpGridCount").v32, 1);
    EXPECT_EQ(Member(result, "mpGridMaxIndex").v32, 2);
    EXPECT_NE(text.find("Particle Emitters: 0\n"), std::string::npos) << text;
    EXPECT_EQ(Member(result, "bufferCount").v32, 1);
    int32_t bufferSlots = 0;
    Buffer_CountLive(&bufferSlots);
    EXPECT_EQ(Member(result, "bufferMaxIndex").v32, bufferSlots);
    EXPECT_EQ(Member(result, "listCount").v32, lists);
    EXPECT_EQ(Member(result, "listMaxIndex").v32, listSlots);
    const RValue grids = Member(result, "mpGridCount");
    EXPECT_EQ(RValue_GetKind(&grids), static_cast<uint32_t>(KIND_INT32));
    Buffer_Free(b);
}

TEST_F(DebugBuiltinsTest, CollectorSettings)
{
    // A negative time is stored as 0, and the answer is an int64 rather than a plain number.
    CallBuiltin("gc_target_frame_time", {Real(-5)});
    Value got = CallBuiltin("gc_get_target_frame_time");
    ASSERT_EQ(RValue_GetKind(&got.v), static_cast<uint32_t>(KIND_INT64));
    EXPECT_EQ(got.v.v64, 0);
    CallBuiltin("gc_target_frame_time", {Real(2500)});
    EXPECT_EQ(CallBuiltin("gc_get_target_frame_time").v.v64, 2500);

    CallBuiltin("gc_enable", {Value(RValue_Bool(false))});
    EXPECT_EQ(NumberOfValue(CallBuiltin("gc_is_enabled")), 0);
    CallBuiltin("gc_enable", {Real(1)});
    EXPECT_EQ(NumberOfValue(CallBuiltin("gc_is_enabled")), 1);

    // Makes sure that the request seen afterwards comes from gc_collect.
    ASSERT_FALSE(GCTest_CollectionRequested());
    CallBuiltin("gc_collect");
    EXPECT_TRUE(GCTest_CollectionRequested());
}

TEST_F(DebugBuiltinsTest, CollectorStatistics)
{
    // The counts are taken before the two structs are made, since objects may already exist by
    // now.
    GCStats before;
    GC_GetStats(&before);
    NewStruct();
    NewStruct();
    const Value stats = CallBuiltin("gc_get_stats");
    for (const char* name : {"objects_touched", "objects_collected", "traversal_time", "collection_time", "gc_frame",
                             "generation_collected", "num_generations"}) {
        const RValue m = Member(stats, name);
        EXPECT_EQ(RValue_GetKind(&m), static_cast<uint32_t>(KIND_NUMBER)) << name;
    }
    EXPECT_EQ(Member(stats, "num_generations").val, 5);
    EXPECT_EQ(Member(stats, "objects_touched").val, 0);  // nothing collected yet
    const RValue counts = Member(stats, "num_objects_in_generation");
    ASSERT_EQ(RValue_GetKind(&counts), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_EQ(counts.pArray->length, 5);
    // New structs start in generation 0. Exactly 2 more are expected, so the struct and the array
    // of the answer itself must not be counted.
    EXPECT_EQ(counts.pArray->items[0].val, static_cast<double>(before.objectsInGeneration[0] + 2));
    EXPECT_EQ(counts.pArray->items[4].val, static_cast<double>(before.objectsInGeneration[4]));
    EXPECT_EQ(GC_VerifyFailures(), 0);
}

struct Defined {
    std::string library, function;
    int32_t callType = 0, count = 0;
    std::vector<bool> isString;
    bool resultIsString = false;
};
Defined s_defined;
// What the recording hook returns to external_define: -1 stands for failure, while 3 comes back to
// the caller as the function's id.
int32_t s_defineAnswer = 0;
int32_t RecordDefine(const char* library, const char* function, int32_t callType, int32_t count, const bool* isString,
                     bool resultIsString)
{
    s_defined = {library, function, callType, count, std::vector<bool>(isString, isString + count), resultIsString};
    return s_defineAnswer;
}
std::vector<double> s_called;
void RecordCall(CInstance*, CInstance*, int32_t id, int32_t argc, RValue* args, RValue* result)
{
    // The id goes first and the arguments after it, so a call of id 2 with 10 and 20 leaves {2,
    // 10, 20}.
    s_called = {static_cast<double>(id)};
    for (int32_t i = 0; i < argc; ++i) s_called.push_back(RValue_ToReal(&args[i]));
    *result = RValue_Real(42);
}
std::string s_freed;
void RecordFree(const char* library) { s_freed = library; }

// The declared count n is independent of the number of types given, which lets a case make the two
// disagree.
std::vector<Value> DefineArgs(int32_t n, std::vector<int> types, int extra = 0)
{
    std::vector<Value> args = {Value("lib.so"), Value("fn"), Real(0), Real(1), Real(n)};
    for (int t : types) args.push_back(Real(t));
    for (int i = 0; i < extra; ++i) args.push_back(Real(0));
    return args;
}

TEST_F(DebugBuiltinsTest, ExternalDefineChecksItsArguments)
{
    NativeCallHooks hooks;
    hooks.define = RecordDefine;
    Extension_SetNativeCalls(hooks);
    s_defineAnswer = 3;
    struct Case {
        const char* label;
        std::vector<Value> args;
        const char* error;
    };
    const std::string wrong = "Wrong number of arguments to external_define()";
    // The declared count must agree with the types passed. 16 numbers are accepted and 17 are not;
    // a string is refused among five arguments but allowed among four. An empty error text means
    // the call went through.
    const Case cases[] = {
        {"four arguments", {Value("lib.so"), Value("fn"), Real(0), Real(0)}, "Wrong number of arguments to external_define()"},
        {"count short", DefineArgs(2, {0}), "Wrong number of arguments to external_define()"},
        {"count long", DefineArgs(1, {0, 0}), "Wrong number of arguments to external_define()"},
        {"string among five", DefineArgs(5, {0, 0, 1, 0, 0}), "DLL functions with more than 4 arguments cannot have string arguments"},
        {"seventeen", DefineArgs(17, std::vector<int>(17, 0)), "DLL functions can have at most 16 arguments"},
        {"sixteen numbers", DefineArgs(16, std::vector<int>(16, 0)), ""},
        {"strings among four", DefineArgs(4, {1, 0, 1, 2}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ErrorOf([&] { CallBuiltin("external_define", c.args); }), c.error);
    }
    // The record is from the last accepted case, with types 1, 0, 1 and 2: only type 1 counts as a
    // string.
    EXPECT_EQ(s_defined.library, "lib.so");
    EXPECT_EQ(s_defined.function, "fn");
    EXPECT_EQ(s_defined.isString, (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(s_defined.resultIsString);
    EXPECT_EQ(NumberOfValue(CallBuiltin("external_define", DefineArgs(0, {}))), 3);

    s_defineAnswer = -1;
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("external_define", DefineArgs(0, {})); }),
              "Error defining an external function.");
    // Without a define hook the call fails just as it does for a negative answer.
    Extension_SetNativeCalls({});
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("external_define", DefineArgs(0, {})); }),
              "Error defining an external function.");
}

TEST_F(DebugBuiltinsTest, ExternalCallAndFreeReachTheModule)
{
    NativeCallHooks hooks;
    hooks.call = RecordCall;
    hooks.free = RecordFree;
    Extension_SetNativeCalls(hooks);
    EXPECT_EQ(NumberOfValue(CallBuiltin("external_call", {Real(2), Real(10), Real(20)})), 42);
    EXPECT_EQ(s_called, (std::vector<double>{2, 10, 20}));
    // Emptied so that the check below proves a negative id is answered with -1 without reaching
    // the hook.
    s_called.clear();
    EXPECT_EQ(NumberOfValue(CallBuiltin("external_call", {Real(-1), Real(10)})), -1);
    EXPECT_TRUE(s_called.empty());
    CallBuiltin("external_free", {Value("lib.so")});
    EXPECT_EQ(s_freed, "lib.so");
}

TEST_F(DebugBuiltinsTest, ExtensionOptionsComeFromTheOptionsIni)
{
    const std::string text = "[MyExt]\nkey=value one\nempty=\n";
    IniFile ini(text.c_str(), text.size());
    // The section name is the extension, and the keys in it are its options.
    Extension_SetOptionsIni(&ini);
    Value got = CallBuiltin("extension_get_string", {Value("MyExt"), Value("key")});
    EXPECT_EQ(std::string(RValue_GetStringOrEmpty(&got.v)), "value one");
    struct Case {
        std::vector<Value> args;
        const char* error;
    };
    const Case cases[] = {
        {{Value("MyExt")}, "extension_get_string() - should be passed two parameters"},
        {{Value("Other"), Value("key")}, "extension_get_string() - Extension not found, extension name not listed with options"},
        {{Value("MyExt"), Value("missing")}, "extension_get_string() - Option name not found, option name not listed with options"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { CallBuiltin("extension_get_string", c.args); }), c.error);
    // With no ini at all, the error is the one for an unknown extension.
    Extension_SetOptionsIni(nullptr);
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("extension_get_string", {Value("MyExt"), Value("key")}); }),
              "extension_get_string() - Extension not found, extension name not listed with options");
}
}  // namespace
