// The runner interface as a library sees it: the test extension calls the entries of the
// table it received and the test checks what they did.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/os/SharedLibrary.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Extension/Extension_Interface.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Platform/Mutex.h"
#include "runner/Run/Run_Main.h"
#include "runner/Base/Crc32.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Whitelist.h"
#include "tests/Extension/ExtensionTestSupport.h"
#include "tests/Function/BuiltinTestUtil.h"

namespace {

// RecordEvent fills these two statics because the delivery hook is a plain function with no
// fixture to write to. They keep the latest delivery only, and SetUp does not reset them, so a
// test must trigger its own delivery before reading them.
int32_t s_event = -1;
std::vector<std::string> s_keys;
// Reads the map that async_load names during the delivery and notes four fixed keys in order. A
// missing key becomes "-", a string stays as it is, and any other kind goes through a 64-bit
// integer, so true reads "1" and 1 << 40 keeps all its digits. Without a map, s_keys stays empty.
void RecordEvent(int32_t event)
{
    s_event = event;
    s_keys.clear();
    CDS_Map* map = DsMap_Get(async_load);
    if (!map) return;
    for (const char* key : {"kind", "count", "big", "flag"}) {
        Value k(key);
        CDS_MapEntry* e = map->Find(&k.v);
        s_keys.push_back(!e ? "-" : RValue_GetKind(&e->value) == KIND_STRING ? RValue_GetStringOrEmpty(&e->value)
                                                                            : std::to_string(RValue_ToInt64(&e->value)));
    }
}

int32_t Count(const FileAllowList& list)
{
    int32_t n = 0;
    for (const AllowListEntry* e = list.head; e; e = e->next) ++n;
    return n;
}

class RunnerInterfaceTest : public BuiltinFixture {
protected:
    // The order matters: the base fixture comes first, the console pointers are saved before they
    // are replaced, and the CRC table and buffer mutexes are ready before any export can hash a
    // string or touch a buffer.
    void SetUp() override
    {
        BuiltinFixture::SetUp();
        m_release = g_ReleaseLog;
        m_debug = g_DebugLog;
        g_ReleaseLog = &log;
        g_DebugLog = &debug;
        Crc32_InitTable();
        Buffer_InitMutexes();
        // The library receives the table as its initialise export would.
        void* module = os::OpenSharedLibrary((folder.dir + "/" + kTestExtension).c_str(), nullptr);
        ASSERT_NE(module, nullptr);
        // The export has C++ linkage, so it is looked up by its mangled name: 21 characters of
        // function name, PK for a pointer to const, 17 characters of type name, and j for unsigned
        // int. Changing the signature changes this string.
        auto init = reinterpret_cast<QBExtensionInitialiseRoutine>(
            os::FindSharedLibrarySymbol(module, "_Z21QBExtensionInitialisePK17QBRunnerInterfacej"));
        ASSERT_NE(init, nullptr);
        // The library stores the table's address, not a copy, in a static of its own. The exports
        // Ext calls work only because they run in this same loaded image.
        init(&Extension_RunnerInterface(), sizeof(QBRunnerInterface));
        m_module = module;
    }
    // The hook goes first so that nothing in the shutdown can reach RecordEvent. The consoles are
    // put back because log and debug are members that die with the fixture.
    void TearDown() override
    {
        Async_SetDeliveryHook(nullptr);
        Async_Shutdown();
        Buffer_FreeAll();
        DS_FreeAll();
        // Both lists are globals, and the allow-list test counts their entries from zero.
        Whitelist_Clear(&g_ReadAllowList);
        Whitelist_Clear(&g_WriteAllowList);
        os::CloseSharedLibrary(m_module);
        g_ReleaseLog = m_release;
        g_DebugLog = m_debug;
        BuiltinFixture::TearDown();
    }

    // Calls an export; texts marks the text arguments.
    Value Ext(const char* exportName, std::vector<Value> args = {}, std::vector<bool> texts = {},
              bool returnsText = false)
    {
        // Arguments without a mark count as not being text, so callers name marks only up to the
        // last one they need.
        texts.resize(args.size(), false);
        // A std::vector<bool> packs its bits and has no bool array to hand out, hence the copy.
        // The array bounds a call to 16 arguments.
        bool flags[16] = {};
        for (size_t i = 0; i < texts.size(); ++i) flags[i] = texts[i];
        // EXPECT_GE rather than ASSERT_GE, because gtest's fatal assertions return without a value
        // and this helper returns one.
        const int32_t index = DLL_Define(kTestExtension, exportName, 0, int32_t(args.size()), flags, returnsText);
        EXPECT_GE(index, 0) << exportName;
        Value result;
        // Taking args[0] of an empty vector is undefined, so a call without arguments passes null.
        DLL_Call(nullptr, nullptr, index, int32_t(args.size()), args.empty() ? nullptr : &args[0].v, &result.v);
        return result;
    }
    static Value R(double x) { return Value(RValue_Real(x)); }
    static double Num(const Value& v) { return RValue_ToReal(&v.v); }
    static std::string Text(const Value& v) { return RValue_GetStringOrEmpty(&v.v); }

    ProgramFolder folder;
    ExtensionHooks hooks;
    CaptureConsole log;
    CaptureConsole debug;

private:
    void* m_module = nullptr;
    tagIConsole* m_release = nullptr;
    tagIConsole* m_debug = nullptr;
};

TEST_F(RunnerInterfaceTest, TheTableHas81EntriesOfOnePointer)
{
    // 81 entries of 8 bytes make 648, so this holds for 64-bit pointers. The export answers the
    // size given to the initialise routine, or -1 if no table ever arrived.
    EXPECT_EQ(sizeof(QBRunnerInterface), 648u);
    EXPECT_EQ(Num(Ext("interface_size")), 648);
}

TEST_F(RunnerInterfaceTest, LogsErrorsHashesAndFunctionIds)
{
    // Ten characters repeated 200 times give 2000. The release console keeps 1023 of them, which
    // with a terminating zero fills 1024 bytes.
    EXPECT_EQ(Num(Ext("iface_log", {Value("0123456789"), R(200)}, {true, false})), 2000);
    EXPECT_EQ(log.text.size(), 1023u) << "the release console takes at most 1024 bytes";
    EXPECT_GE(debug.text.size(), 2000u) << "the debug console takes any length";

    EXPECT_EQ(ErrorOf([&] { Ext("iface_error", {Value("boom")}, {true}); }), "ext: boom");

    struct Case {
        const char* label;
        RValue value;
        double hash;
        const char* error;
    };
    const Case cases[] = {
        {"a number", RValue_Real(42), 42, ""},
        {"undefined", RValue_Undefined(), 1, ""},
        {"unset", RValue_Unset(), 0, "HASH argument is unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Value result;
        EXPECT_EQ(ErrorOf([&] { result = Ext("hash_of", {Value(c.value)}); }), c.error);
        // The unset row expects an error, so its hash of 0 is a filler that is never compared.
        if (!*c.error) {
            EXPECT_EQ(RValue_ToReal(&result.v), c.hash);
        }
    }
    // The hash comes back as a signed 32-bit number, so a CRC with its top bit set would be
    // negative; the cast gives the expected value the same form.
    EXPECT_EQ(Num(Ext("hash_of", {Value("abc")})), double(int32_t(Crc32_String("abc"))));

    Function_Add("ext_probe", [](RValue*, CInstance*, CInstance*, int, RValue*) {}, 0, 0);
    int32_t id = -1;
    ASSERT_TRUE(Function_FindByName("ext_probe", &id));
    EXPECT_EQ(Num(Ext("iface_function_id", {Value("ext_probe")}, {true})), id);
    // The export answers -2 when the lookup returns false, which keeps a failed lookup apart from
    // the -1 its id starts with.
    EXPECT_EQ(Num(Ext("iface_function_id", {Value("no_such_thing")}, {true})), -2);
}

TEST_F(RunnerInterfaceTest, PostedMapsArriveAsEventsAndTheRequestCounterIsShared)
{
    Async_SetDeliveryHook(RecordEvent);
    Ext("iface_post", {R(70)});
    // The hook must be set before this call, since the posted map is delivered from the queue
    // here.
    Async_ProcessQueue();
    EXPECT_EQ(s_event, 70);
    EXPECT_EQ(s_keys, (std::vector<std::string>{"posted", "3", std::to_string(int64_t(1) << 40), "1"}));

    EXPECT_EQ(Num(Ext("iface_request_id")), Async_NextId());
    // Taking an id on the runner's side between the two comparisons shows that the library reads
    // the live counter: a copied number would now be stale.
    Async_TakeId();
    EXPECT_EQ(Num(Ext("iface_request_id")), Async_NextId());
}

TEST_F(RunnerInterfaceTest, FileEntriesFollowTheSandbox)
{
    std::ofstream(folder.dir + "/present.txt") << "x";
    std::filesystem::create_directories(folder.dir + "/save");
    std::ofstream(folder.dir + "/save/slot.sav") << "x";
    struct Exists {
        double entry;
        const char* name;
        double answer;
    };
    // Entry 61 asks about the program folder and 63 about the save folder, so present.txt exists
    // for the first and not for the second.
    const Exists exists[] = {
        {61, "present.txt", 1}, {61, "absent.txt", 0}, {63, "slot.sav", 1}, {63, "present.txt", 0},
    };
    for (const Exists& c : exists) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Num(Ext("iface_exists", {R(c.entry), Value(c.name)}, {false, true})), c.answer);
    }
    struct Resolve {
        double entry;
        const char* name;
        std::string answer;
    };
    // Entry 62 resolves program files and 64 save files. data/level.txt is never created, so
    // resolving a path does not require the file; "refused" is the export's text for a false
    // answer.
    const Resolve resolves[] = {
        {62, "data/level.txt", folder.dir + "/data/level.txt"},
        {62, "/etc/passwd", "refused"},
        {64, "slot.sav", folder.dir + "/save/slot.sav"},
        {64, "../../escape.sav", "refused"},
    };
    for (const Resolve& c : resolves) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(Ext("iface_resolve", {R(c.entry), Value(c.name)}, {false, true}, true)), c.answer);
    }
}

TEST_F(RunnerInterfaceTest, Base64RefusesAnOutputTooSmall)
{
    struct Case {
        const char* text;
        double size;
        const char* answer;
    };
    // The sizes sit on both sides of the limit, which lies four above the encoded length: "abc"
    // encodes to 4 characters and needs 8, "abcd" encodes to 8 and needs 12.
    const Case cases[] = {
        {"abc", 8, "YWJj"}, {"abc", 7, "refused"}, {"abcd", 12, "YWJjZA=="}, {"abcd", 11, "refused"}, {"", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " into " + std::to_string(c.size));
        EXPECT_EQ(Text(Ext("iface_base64", {Value(c.text), R(c.size)}, {true, false}, true)), c.answer);
    }
}

TEST_F(RunnerInterfaceTest, AllowListEntriesAddEachPathOnce)
{
    const std::string folderPath = folder.dir + "/extra";
    const std::string filePath = folder.dir + "/one.txt";
    for (int round = 0; round < 2; ++round) {
        // The export subtracts 67 to pick the routine: 67 and 68 allow reading a folder and a
        // file, 69 and 70 writing them. Eight calls over two rounds must therefore leave two
        // entries in each list.
        Ext("iface_allow", {R(67), Value(folderPath.c_str())}, {false, true});
        Ext("iface_allow", {R(68), Value(filePath.c_str())}, {false, true});
        Ext("iface_allow", {R(69), Value(folderPath.c_str())}, {false, true});
        Ext("iface_allow", {R(70), Value(filePath.c_str())}, {false, true});
    }
    EXPECT_EQ(Count(g_ReadAllowList), 2);
    EXPECT_EQ(Count(g_WriteAllowList), 2);
    EXPECT_TRUE(Whitelist_HasDirectory(&g_ReadAllowList, (folderPath + "/x").c_str()));
    EXPECT_TRUE(Whitelist_Contains(&g_WriteAllowList, filePath.c_str()));
    // A file below a folder already on the list is not added again.
    Ext("iface_allow", {R(68), Value((folderPath + "/inside.txt").c_str())}, {false, true});
    EXPECT_EQ(Count(g_ReadAllowList), 2);
}

TEST_F(RunnerInterfaceTest, StructsAreBuiltMemberByMember)
{
    const Value made = Ext("make_struct", {Value("kept")});
    ASSERT_EQ(RValue_GetKind(&made.v), KIND_OBJECT);
    struct Member {
        const char* name;
        uint32_t kind;
        double number;
        const char* text;
    };
    // A null text means the number column is compared instead. The integer 7 is expected back as
    // KIND_NUMBER, while the bool keeps a kind of its own.
    const Member members[] = {
        {"b", KIND_BOOL, 1, nullptr},       {"r", KIND_NUMBER, 2.5, nullptr},   {"i", KIND_NUMBER, 7, nullptr},
        {"v", KIND_STRING, 0, "kept"},      {"s", KIND_STRING, 0, "text"},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        // Starting each lookup from unset keeps a value of the previous member from passing for
        // this one.
        RValue out = RValue_Unset();
        JS_GetOwnProperty(made.v.pObj, &out, m.name);
        EXPECT_EQ(RValue_GetKind(&out), m.kind);
        if (m.text)
            EXPECT_EQ(std::string(RValue_GetStringOrEmpty(&out)), m.text);
        else
            EXPECT_EQ(RValue_ToReal(&out), m.number);
    }
}

TEST_F(RunnerInterfaceTest, BufferEntriesWorkFromALibraryThreadBesideTheFrames)
{
    const int32_t buffer = Buffer_Create(16, 1, 1);
    ASSERT_GE(buffer, 0);
    // The export adds 10 if the read succeeds to what the write returns, so -1 means that both
    // failed; a read that worked beside a failed write would give 9.
    EXPECT_EQ(Num(Ext("iface_missing_buffer", {R(buffer + 100)})), -1) << "false and -1";
    Ext("buffer_thread_start", {R(buffer), R(200)});
    // The main thread's frames hold the game lock while they touch the buffer.
    for (int frame = 0; frame < 200; ++frame) {
        // The lock is released at the end of each frame, which lets the library thread in between
        // frames.
        ScopedLock hold(Runner_GameLock());
        RValue byte = RValue_Real(frame & 0x7F);
        Buffer_Get(buffer)->Poke(8, 1, &byte);
    }
    // The thread returns early on a failed write, a failed copy or differing bytes, so 200 means
    // every round passed. The join also has to come before TearDown frees the buffers and closes
    // the library the thread runs in.
    EXPECT_EQ(Num(Ext("buffer_thread_join")), 200);
}

}  // namespace
