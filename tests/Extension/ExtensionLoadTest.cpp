// The EXTN chunk from the writer: function ids and calls from bytecode, the unnumbered
// package, initialisation and finalisation names, the interface table a library receives,
// and damaged chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Extension/ExtensionRecords.h"
#include "tests/Code/VMTestUtil.h"
#include "tests/Extension/ExtensionTestSupport.h"
#include "tools/datawriter/ExtensionWriter.h"

using namespace datawriter;

namespace {

constexpr const char* kCaller = R"(
    pushi.e 3
    conv.i.v
    pushi.e 2
    conv.i.v
    call.i add, 2
    ret.v
)";
// popz drops the result of vm_log, so the script leaves nothing on the stack when it exits.
constexpr const char* kLogInit = R"(
    push.s "script init"
    conv.s.v
    call.i vm_log, 1
    popz.v
    exit.i
)";
constexpr const char* kLogFinal = R"(
    push.s "script final"
    conv.s.v
    call.i vm_log, 1
    popz.v
    exit.i
)";

// In argument and return types 1 is a text and 2 a number, so {2, 2} with the default return takes
// two numbers and answers a number.
ExtensionFunctionDesc Fn(const char* name, int32_t id, const char* exportName, std::vector<int32_t> args = {},
                         int32_t returnType = 2)
{
    ExtensionFunctionDesc f;
    f.name = name;
    f.id = id;
    f.externalName = exportName;
    f.argumentTypes = std::move(args);
    f.returnType = returnType;
    return f;
}

// Builds a game around the packages member, loads it and asks the library what reached it. The
// writer reads packages when the game is built, so a test fills it before Load or Build.
class ExtensionLoadTest : public VMFixture {
protected:
    void SetUp() override
    {
        VMFixture::SetUp();
        extraChunks = [this](DataWriter& w) { WriteExtn(w, packages); };
    }
    // The library's record of its last call.
    std::string LastCall()
    {
        // Goes straight to DLL_Define and DLL_Call, past the extension tables, so it works whether
        // or not Extension_Prepare has run. The text is copied before the result that holds it is
        // freed.
        RValue result = RValue_Undefined();
        DLL_Call(nullptr, nullptr, DLL_Define(kTestExtension, "last_call", 0, 0, nullptr, true), 0, nullptr, &result);
        std::string text = RValue_GetStringOrEmpty(&result);
        RValue_Free(&result);
        return text;
    }
    double CallNumber(const char* exportName)
    {
        // Same route as LastCall, but the export is defined with a number result, so there is no
        // text to free.
        RValue result = RValue_Undefined();
        DLL_Call(nullptr, nullptr, DLL_Define(kTestExtension, exportName, 0, 0, nullptr, false), 0, nullptr, &result);
        return RValue_ToReal(&result);
    }
    // A package with a single file that holds all the given functions. init and final are names,
    // looked up later among scripts and extension functions.
    ExtensionPackageDesc Package(const char* name, std::vector<ExtensionFunctionDesc> functions,
                                 const char* init = "", const char* final = "")
    {
        ExtensionPackageDesc p;
        p.name = name;
        ExtensionFileDesc file;
        file.fileName = "libprismvale_test_ext.dll";
        file.initFunction = init;
        file.finalFunction = final;
        file.functions = std::move(functions);
        p.files.push_back(std::move(file));
        return p;
    }

    // Members are destroyed in reverse order: hooks lets go of the libraries before folder deletes
    // the files they came from.
    ProgramFolder folder;
    ExtensionHooks hooks;
    std::vector<ExtensionPackageDesc> packages;
};

// Function numbers are 500000 plus the id in the chunk, so ids 0 and 1 answer 500000 and 500001.
// Extension_Call takes the bare id, without that base.
TEST_F(ExtensionLoadTest, FunctionsAreCalledByIdFromBytecode)
{
    packages = {Package("Shapes", {Fn("add", 0, "shape_111", {2, 2}), Fn("echo", 1, "shape_22", {1}, 1)})};
    ASSERT_TRUE(Load({{"caller", kCaller}}));
    ASSERT_TRUE(Extension_Prepare());
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName("add", &id));
    EXPECT_EQ(id, 500000);
    EXPECT_TRUE(Function_FindByName("echo", &id));
    EXPECT_EQ(id, 500001);
    // Pushed last, the 2 is the first argument: 1 x 2 + 2 x 3.
    const Value sum = Run("caller");
    EXPECT_EQ(RValue_ToReal(&sum.v), 8);
    EXPECT_EQ(LastCall(), "shape_111(2,3)");

    // -5 is a marker that no call here produces, so finding it afterwards proves a refused call
    // wrote nothing.
    Value result(RValue_Real(-5));
    EXPECT_FALSE(Extension_Call(nullptr, nullptr, 2, 0, nullptr, &result.v)) << "above the largest id";
    EXPECT_FALSE(Extension_Call(nullptr, nullptr, -1, 0, nullptr, &result.v));
    EXPECT_EQ(RValue_ToReal(&result.v), -5) << "the result stays as the caller set it";
    Value text("xyz");
    EXPECT_TRUE(Extension_Call(nullptr, nullptr, 1, 1, &text.v, &result.v));
    EXPECT_EQ(std::string(RValue_GetStringOrEmpty(&result.v)), "shape_22('xyz')");
}

TEST_F(ExtensionLoadTest, ALibraryReceivesTheRunnerInterfaceOnce)
{
    packages = {Package("Shapes", {Fn("add", 0, "shape_111", {2, 2})})};
    ASSERT_TRUE(Load({}));
    // Defining and calling an export loads the library but hands it no interface, hence -1. Only
    // Extension_Prepare makes the difference.
    EXPECT_EQ(CallNumber("interface_size"), -1);
    Extension_Prepare();
    EXPECT_EQ(CallNumber("interface_size"), 648);
}

// Shapes names two library functions and QuibGames two scripts. A script called ext_init exists
// too, but none called ext_final, so the same package initialises through a script and finalises
// through the library.
TEST_F(ExtensionLoadTest, InitialisationAndFinalisationNames)
{
    packages = {Package("Shapes", {Fn("ext_final", 0, "shape_1"), Fn("ext_init", 1, "shape_1")}, "ext_init",
                        "ext_final"),
                Package("QuibGames", {Fn("quib", 4, "shape_11", {2})}, "quib_init", "quib_final")};
    ASSERT_TRUE(Load({{"ext_init", kLogInit}, {"quib_init", kLogInit}, {"quib_final", kLogFinal}}));
    Extension_Prepare();
    int32_t id = -1;
    // The function of QuibGames is known by name, yet its id 4 cannot be called below: that
    // package stays out of the id table.
    EXPECT_TRUE(Function_FindByName("quib", &id));
    Value result(RValue_Real(-5));
    EXPECT_FALSE(Extension_Call(nullptr, nullptr, 4, 0, nullptr, &result.v)) << "the unnumbered package";

    ASSERT_TRUE(Extension_Initialise());
    // A script of the initialisation name wins over the library function of that name.
    EXPECT_EQ(VMTestLog(), (std::vector<std::string>{"script init", "script init"}));
    // Both ext_init and ext_final lead to shape_1, so a record of "shape_1()" here would mean the
    // library function had run in place of the script.
    EXPECT_NE(LastCall(), "shape_1()");

    // Emptied so that the last check sees the entries of finalisation alone.
    VMTestLog().clear();
    ASSERT_TRUE(Extension_Finalise());
    EXPECT_EQ(LastCall(), "shape_1()");
    EXPECT_EQ(VMTestLog(), (std::vector<std::string>{"script final"}));
}

// Preparing does not look the names up; the error comes when each phase runs. Finalise is still
// tried after Initialise has raised, and reports its own name.
TEST_F(ExtensionLoadTest, AMissingInitialisationOrFinalisationFunctionRaises)
{
    packages = {Package("Shapes", {Fn("add", 0, "shape_111", {2, 2})}, "nowhere", "gone")};
    ASSERT_TRUE(Load({}));
    Extension_Prepare();
    EXPECT_EQ(ErrorOf([] { Extension_Initialise(); }), "Could not locate initialization function nowhere");
    EXPECT_EQ(ErrorOf([] { Extension_Finalise(); }), "Could not locate finalization function gone");
}

// The chunk says missing.dll and the log says missing.so in the program folder, which shows the
// name being changed for the platform. The function record stays, but calling it answers false and
// leaves the -5.
TEST_F(ExtensionLoadTest, ALibraryThatDoesNotLoadLeavesItsFunctionsUncallable)
{
    ExtensionPackageDesc p = Package("Shapes", {Fn("add", 0, "shape_111", {2, 2})});
    p.files[0].fileName = "missing.dll";
    packages = {p};
    ASSERT_TRUE(Load({}));
    Extension_Prepare();
    Value result(RValue_Real(-5));
    EXPECT_FALSE(Extension_Call(nullptr, nullptr, 0, 0, nullptr, &result.v));
    EXPECT_NE(log.text.find("LoadLibraryW " + folder.dir + "/missing.so failed"), std::string::npos) << log.text;
}

TEST_F(ExtensionLoadTest, DamagedChunksFailTheLoad)
{
    packages = {Package("Shapes", {Fn("add", 0, "shape_111", {2, 2})})};
    // One sound image serves all the cases; each damages a single word in a fresh copy, so a
    // failure points to that word.
    const std::vector<uint8_t> good = Build({});
    const size_t chunk = FindChunk(good, "EXTN");
    ASSERT_NE(chunk, 0u);
    const size_t body = chunk + 8;
    // The offsets in the chunk count from the start of the file, so each word read leads directly
    // to the next record. The body holds a count and then package offsets; a package has its name
    // at 0, file count at 12 and first file at 16; a file has its first function at 20; a function
    // has its id at 4 and argument count at 20.
    const uint32_t package = WordAt(good, body + 4);
    const uint32_t file = WordAt(good, package + 16);
    const uint32_t function = WordAt(good, file + 20);
    // at is a byte offset into the whole file, and value replaces the word there.
    struct Case {
        const char* label;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"package count past the chunk", body, 1000},
        {"package outside the file", body + 4, uint32_t(good.size())},
        {"file count past the file", package + 12, 0x10000000},
        {"package name outside the file", package, uint32_t(good.size() + 8)},
        {"function outside the file", file + 20, uint32_t(good.size() - 4)},
        {"seventeen argument types", function + 20, 17},
        // Prepare sizes its tables by the largest id.
        {"the largest function id", function + 4, 0x7FFFFFFF},
        {"a function id past what the chunk numbers", function + 4, 1u << 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> bytes = good;
        SetWordAt(bytes, c.at, c.value);
        // Without this, the message of an earlier case would satisfy the search below.
        log.text.clear();
        EXPECT_FALSE(LoadGame_FromMemory(bytes.data(), bytes.size()));
        EXPECT_NE(log.text.find("EXTN chunk:"), std::string::npos) << log.text;
        // Clears what the failed load left, so that the next case starts from no game.
        RunnerFreeGame();
    }

    // A second EXTN chunk.
    extraChunks = [this](DataWriter& w) {
        // Each chunk is sound by itself; it is the repetition that must be refused.
        WriteExtn(w, packages);
        WriteExtn(w, packages);
    };
    const std::vector<uint8_t> twice = Build({});
    EXPECT_FALSE(LoadGame_FromMemory(twice.data(), twice.size()));
}

}  // namespace
