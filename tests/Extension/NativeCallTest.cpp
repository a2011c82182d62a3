// Native library calls through external_define and external_call: every call shape of the
// generated table against the test extension, the definition rules, where libraries may load
// from, the export styles and the callbacks of a "RegisterCallbacks" export.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/SharedLibrary.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/FullPath.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Extension/ExtensionTestSupport.h"
#include "tests/Function/MiscTestUtil.h"

namespace {

// One row of the call table: the digits of code describe the arguments, and exportName is the test
// library's function of that shape.
struct Shape {
    int32_t code;
    std::string exportName;
    bool returnsText;
};

const std::vector<Shape>& Shapes()
{
    // The table is included with both row macros defined here, so each row turns into one
    // initialiser. A result type other than double counts as a text.
    static const std::vector<Shape> shapes = {
#define DLL_SHAPE(code, type, params, args) {code, "shape_" #code, std::strcmp(#type, "double") != 0},
#define DLL_REALS(code, type, params, args) {code, "reals_" #code, std::strcmp(#type, "double") != 0},
#include "runner/Support/DllShapes.inc"
#undef DLL_SHAPE
#undef DLL_REALS
    };
    return shapes;
}

// Argument kinds of a shape, first argument first: true for a text.
std::vector<bool> TextArguments(int32_t code)
{
    std::vector<bool> texts;
    // From 100000 on, a code carries a number of reals in place of one digit per argument: 100051
    // would give 51 / 10 = 5 reals.
    if (code >= 100000) return std::vector<bool>(size_t((code - 100000) / 10), false);
    // The last digit is not an argument and is dropped first; the rest are read from the right.
    // 121 becomes 12, which gives 2, a text, and then 1, a real.
    for (int32_t rest = code / 10; rest > 0; rest /= 10) texts.push_back(rest % 10 == 2);
    return texts;
}

// Argument i: the real 1.25 x (i + 1), or a text of i + 2 letters.
double RealArgument(size_t i) { return 1.25 * double(i + 1); }
// Letter and length both change with the position ("aa", "bbb"), so swapped arguments show in the
// record as well as in the sum.
std::string TextArgument(size_t i) { return std::string(i + 2, char('a' + i)); }

// Goes through the external_* builtins with the values a script would pass, and reads the
// library's own record to see what arrived.
class NativeCallTest : public ExtensionHooksFixture {
protected:
    Value Define(const std::string& library, const std::string& function, bool returnsText,
                 const std::vector<bool>& texts)
    {
        // Order matters to the builtin: library, function, a fixed 0, the result kind (1 for a
        // text), the argument count, then one kind for each argument.
        std::vector<Value> args = {Value(library.c_str()), Value(function.c_str()), Real(0), Real(returnsText ? 1 : 0),
                                   Real(double(texts.size()))};
        for (bool text : texts) args.push_back(Real(text ? 1 : 0));
        return CallBuiltin("external_define", args);
    }
    int32_t DefineIndex(const std::string& function, bool returnsText, const std::vector<bool>& texts)
    {
        return int32_t(NumberOfValue(Define(kTestExtension, function, returnsText, texts)));
    }
    Value Call(int32_t index, std::vector<Value> args = {})
    {
        // The index goes in front of the arguments; args is a copy, so the caller's list stays as
        // it was.
        args.insert(args.begin(), Real(index));
        return CallBuiltin("external_call", args);
    }
    std::string LastCall()
    {
        // Defining last_call again on each use is harmless, because a known export answers the
        // index it already has.
        const int32_t index = DefineIndex("last_call", true, {});
        return TextOfValue(Call(index));
    }

    MiscGroupRegistered misc;
    ProgramFolder folder;
};

// For shape 121 the arguments are 'aa' and 2.5, the record is shape_121('aa',2.5) and the sum is 1
// x 2 + 2 x 2.5 = 7. Weighting by position makes a wrong order change the sum.
TEST_F(NativeCallTest, EveryShapeTakesItsArgumentsInOrderAndAnswersItsResult)
{
    // The total fits the definition rules: two result kinds times 1+2+4+8+16 mixes of up to four
    // arguments is 62, and two times the twelve counts from 5 to 16 reals is 24.
    ASSERT_EQ(Shapes().size(), 62u + 24u);
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.exportName);
        const std::vector<bool> texts = TextArguments(shape.code);
        const Value defined = Define(kTestExtension, shape.exportName, shape.returnsText, texts);
        ASSERT_EQ(ValueKind(defined), KIND_NUMBER);
        std::vector<Value> args;
        std::string record = shape.exportName + "(";
        double sum = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            char real[32];
            std::snprintf(real, sizeof real, "%g", RealArgument(i));
            // The real is wrapped in a string so that both arms of the choice have one type.
            record += (i ? "," : "") + (texts[i] ? "'" + TextArgument(i) + "'" : std::string(real));
            args.push_back(texts[i] ? Value(TextArgument(i).c_str()) : Real(RealArgument(i)));
            sum += double(i + 1) * (texts[i] ? double(TextArgument(i).size()) : RealArgument(i));
        }
        record += ")";
        const Value result = Call(int32_t(NumberOfValue(defined)), args);
        if (shape.returnsText) {
            ASSERT_EQ(ValueKind(result), KIND_STRING);
            EXPECT_EQ(TextOfValue(result), record);
        } else {
            ASSERT_EQ(ValueKind(result), KIND_NUMBER);
            EXPECT_DOUBLE_EQ(NumberOfValue(result), sum);
            // A numeric result cannot carry the record, so it is fetched with a second call.
            EXPECT_EQ(LastCall(), record);
        }
    }
}

TEST_F(NativeCallTest, ANullTextResultIsAStringWithoutText)
{
    const Value result = Call(DefineIndex("null_text", true, {}));
    EXPECT_EQ(ValueKind(result), KIND_STRING);
    // The kind alone is not enough: code that reads pString after such a call must expect null.
    EXPECT_EQ(result.v.pString, nullptr);
}

// For a real parameter, integers and booleans are converted and a pointer becomes 0. For a text
// parameter, a pointer is passed as the text it points to and undefined arrives as null, which the
// library records as <null>.
TEST_F(NativeCallTest, ArgumentKindsBecomeRealsOrTexts)
{
    static const char kPointed[] = "zz";
    struct Case {
        const char* exportName;
        std::vector<bool> texts;
        std::vector<RValue> args;
        const char* record;
    };
    const Case cases[] = {
        {"shape_1111", {false, false, false}, {RValue_Int32(3), RValue_Int64(4), RValue_Bool(true)}, "shape_1111(3,4,1)"},
        {"shape_21", {true}, {RValue_Ptr(const_cast<char*>(kPointed))}, "shape_21('zz')"},
        {"shape_121", {true, false}, {RValue_Undefined(), RValue_Ptr(const_cast<char*>(kPointed))},
         "shape_121('<null>',0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exportName);
        std::vector<Value> args;
        for (const RValue& a : c.args) args.push_back(Value(a));
        Call(DefineIndex(c.exportName, false, c.texts), args);
        EXPECT_EQ(LastCall(), c.record);
    }
}

// A repeated definition keeps its index but replaces the argument kinds, so callers that hold the
// old index get the new kinds too.
TEST_F(NativeCallTest, DefinitionRules)
{
    const int32_t first = DefineIndex("shape_11", false, {false});
    EXPECT_EQ(DefineIndex("shape_11", false, {true}), first) << "the same export answers the same index";
    ASSERT_NE(DLL_GetDefinition(first), nullptr);
    EXPECT_TRUE(DLL_GetDefinition(first)->argumentIsString[0]) << "with the second definition's types";

    struct Case {
        const char* label;
        int32_t count;
        bool withText;
        const char* log;
    };
    const Case cases[] = {
        {"seventeen", 17, false, "ERROR :: DLL_Define :: function shape_1 has too many parameters (limit 16) - has 17\n"},
        {"five with a text", 5, true,
         "ERROR :: DLL_Define :: function shape_1 has more than 4 parameters and they are not all numbers\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        log.text.clear();
        // Seventeen entries, one above the limit, so that even the refused count stays inside the
        // array.
        bool texts[17] = {};
        texts[2] = c.withText;
        EXPECT_EQ(DLL_Define(kTestExtension, "shape_1", 0, c.count, texts, false), -1);
        EXPECT_EQ(log.text, c.log);
    }

    // Indexes are handed out in order, so one past the newest is where a failed definition would
    // show up if it took a place.
    const int32_t next = DefineIndex("shape_1", false, {}) + 1;
    EXPECT_EQ(DLL_Define(kTestExtension, "no_such_export", 0, 0, nullptr, false), -1);
    EXPECT_EQ(DLL_GetDefinition(next), nullptr) << "a missing export is not counted";
    // DLL_Define answers -1 for the same failure; the builtin turns that into an error.
    EXPECT_EQ(ErrorOf([&] { Define(kTestExtension, "no_such_export", false, {}); }),
              "Error defining an external function.");
}

TEST_F(NativeCallTest, CallsThatDoNotReachTheLibraryAnswerTheRealZero)
{
    const int32_t index = DefineIndex("shape_11", false, {false});
    // The comma makes the call happen first and then reads its record, which serves as the
    // reference for every refused call below.
    const std::string before = (Call(index, {Real(2)}), LastCall());
    ASSERT_EQ(before, "shape_11(2)");
    struct Case {
        const char* label;
        std::vector<Value> (*args)();
    };
    const Case cases[] = {
        {"too few arguments", [] { return std::vector<Value>{}; }},
        {"too many arguments", [] {
             std::vector<Value> a;
             a.push_back(Real(1));
             a.push_back(Real(2));
             return a;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Value result = Call(index, c.args());
        EXPECT_EQ(ValueKind(result), KIND_NUMBER);
        EXPECT_EQ(NumberOfValue(result), 0);
        // The zero could have come from the library; the unchanged record shows that the call
        // never got there.
        EXPECT_EQ(LastCall(), before);
    }
    EXPECT_EQ(NumberOfValue(Call(9999, {Real(1)})), 0) << "an unknown index";

    // "-ext": plain and decorated exports are not called; routine exports still are.
    DLL_SetCallsDisabled(true);
    EXPECT_EQ(NumberOfValue(Call(index, {Real(7)})), 0);
    EXPECT_EQ(NumberOfValue(Call(DefineIndex("f", false, {true, false}), {Value("abc"), Real(2)})), 0);
    // 1004 fits 1000 for the one argument plus its value 4, so this export did run while the
    // others were held back.
    EXPECT_EQ(NumberOfValue(Call(DefineIndex("fill", false, {}), {Real(4)})), 1004);
    DLL_SetCallsDisabled(false);
    // Read only once calls are on again, because last_call is itself a call into the library.
    EXPECT_EQ(LastCall(), before);

    CallBuiltin("external_free", {Value(kTestExtension)});
    // The definition outlives the library: its index stays valid and only its module is cleared,
    // which is what later calls have to check.
    EXPECT_EQ(DLL_GetDefinition(index)->module, nullptr);
    EXPECT_EQ(NumberOfValue(Call(index, {Real(7)})), 0) << "a freed library";
}

TEST_F(NativeCallTest, DecoratedAndRoutineExportsAreFoundAndCalled)
{
    const int32_t decorated = DefineIndex("f", false, {true, false});
    ASSERT_NE(DLL_GetDefinition(decorated), nullptr);
    EXPECT_EQ(DLL_GetDefinition(decorated)->style, DLL_STYLE_DECORATED);
    // 302 fits 100 for each of the three letters plus the 2, so both arguments arrived in order.
    EXPECT_EQ(NumberOfValue(Call(decorated, {Value("abc"), Real(2)})), 302);

    const int32_t routine = DefineIndex("fill", false, {});
    EXPECT_EQ(DLL_GetDefinition(routine)->style, DLL_STYLE_ROUTINE);
    // The routine fills the result itself, whatever the defined count.
    EXPECT_EQ(NumberOfValue(Call(routine, {Real(6), Value("x")})), 2006);
}

// At file scope because the loader is set as a plain function, which cannot capture a test's
// variables.
std::vector<std::string> s_tried;
// Stands in for the system loader: it notes the path and fails with code 2, so that the search
// goes on to its next name.
void* RecordLoad(const char* path, os::SharedLibraryError* error)
{
    s_tried.push_back(path);
    if (error) *error = {2, "recorded"};
    return nullptr;
}

// Four endings are tried in turn (none, _x64, _arm, _arm64), each first as given and then with lib
// in front: eight paths, all in the program folder. The .dll ending has already become .so.
TEST_F(NativeCallTest, ALibraryThatDoesNotLoadIsTriedUnderItsFallbackNames)
{
    s_tried.clear();
    DLL_SetLoader(RecordLoad);
    const std::string cwd = Path_GetCurrentDirectory();
    EXPECT_EQ(DLL_Define("M.dll", "f", 0, 0, nullptr, false), -1);
    // The current directory must be the same after a failed search as before it.
    EXPECT_EQ(Path_GetCurrentDirectory(), cwd);
    const std::string d = folder.dir + "/";
    EXPECT_EQ(s_tried, (std::vector<std::string>{d + "M.so", d + "libM.so", d + "M_x64.so", d + "libM_x64.so",
                                                 d + "M_arm.so", d + "libM_arm.so", d + "M_arm64.so",
                                                 d + "libM_arm64.so"}));
    EXPECT_NE(log.text.find("LoadLibraryW " + d + "M.so failed with error code 2\nrecorded\n"), std::string::npos)
        << log.text;
}

// The save area lies inside the program folder, yet nothing may load from it. Good.so is accepted
// by a relative and by an absolute name.
TEST_F(NativeCallTest, LibrariesLoadOnlyFromTheProgramFolder)
{
    folder.Copy(kTestExtension, "save/planted.so");
    folder.Copy(kTestExtension, "plugins/Good.so");
    // The dependency is looked for beside the library that needs it, so the plugins folder needs
    // its own copy.
    folder.Copy(kTestExtensionDependency, std::string("plugins/") + kTestExtensionDependency);
    const std::string cwd = Path_GetCurrentDirectory();
    struct Case {
        std::string name;
        bool loads;
    };
    // The names with ".." reach the save folder by a detour, one of them by leaving the program
    // folder and coming back in. The answer depends on where a name ends up, not on how it is
    // spelled.
    const Case cases[] = {
        {"plugins/Good.dll", true},
        {folder.dir + "/plugins/Good.so", true},
        {"save/planted.so", false},
        {folder.dir + "/save/planted.so", false},
        {"plugins/../save/planted.so", false},
        {"../" + folder.dir.substr(folder.dir.rfind('/') + 1) + "/save/planted.so", false},
        {"/usr/lib/x86_64-linux-gnu/libm.so.6", false},
        {"libm.so.6", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.text.clear();
        EXPECT_EQ(DLL_Define(c.name.c_str(), "shape_1", 0, 0, nullptr, false) >= 0, c.loads) << log.text;
        EXPECT_EQ(Path_GetCurrentDirectory(), cwd);
    }
}

// "options.ini" beside the game: every section naming a library under "PreGraphicsInitFile" gets
// its "PreGraphicsInitialisation" called, and extension options read from the same file.
TEST_F(NativeCallTest, TheOptionsFileCallsPreGraphicsInitialisationAndHoldsExtensionOptions)
{
    // A second file gives a second module with its own state, so the two sections can be told
    // apart by the argument each copy kept.
    folder.Copy(kTestExtension, "second/libsecond.so");
    folder.Copy(kTestExtensionDependency, std::string("second/") + kTestExtensionDependency);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // load reads it.
    std::ofstream(folder.dir + "/options.ini") << "[Shapes]\nPreGraphicsInitFile=libprismvale_test_ext.dll\n"
                                                  "PreGraphicsInitArg=hello there\nflavour=mint\n"
                                                  "[Second]\nPreGraphicsInitFile=second/libsecond.so\n";
    // Loading a game that is not there is fatal by default; the empty hook lets it return false.
    // The options file has its effect even so.
    LoadGame_SetFatalHook([](const char*) {});
    EXPECT_FALSE(RunnerLoadGame((folder.dir + "/missing.win").c_str()));
    LoadGame_SetFatalHook(nullptr);
    EXPECT_EQ(TextOfValue(Call(DefineIndex("pre_graphics_argument", true, {}))), "hello there");
    const int32_t second = int32_t(NumberOfValue(Define("second/libsecond.so", "pre_graphics_argument", true, {})));
    EXPECT_EQ(TextOfValue(Call(second)), "") << "no argument key gives the empty text";
    EXPECT_EQ(TextOfValue(CallBuiltin("extension_get_string", {Value("Shapes"), Value("flavour")})), "mint");
    // The hooks' destructor does not reset the options file, so the test does it here.
    Extension_SetOptionsIni(nullptr);
}

// What the last delivered event carried, kept at file scope because the delivery hook is a plain
// function.
int32_t s_event = -1;
std::string s_source, s_note;
double s_value = 0;
void RecordEvent(int32_t event)
{
    s_event = event;
    // The values are copied out during the delivery, while async_load names the event's map. With
    // no map only s_event changes; a missing text reads as empty and a missing value as -1.
    CDS_Map* map = DsMap_Get(async_load);
    if (!map) return;
    auto text = [map](const char* key) {
        Value k(key);
        CDS_MapEntry* e = map->Find(&k.v);
        return e ? std::string(RValue_GetStringOrEmpty(&e->value)) : std::string();
    };
    s_source = text("source");
    s_note = text("note");
    Value k("value");
    CDS_MapEntry* e = map->Find(&k.v);
    s_value = e ? RValue_ToReal(&e->value) : -1;
}

TEST_F(NativeCallTest, RegisteredCallbacksPostAnEventFromALibraryThread)
{
    Async_SetDeliveryHook(RecordEvent);
    s_event = -1;
    // Defined but not called: the definition is all the test does before the library can post
    // events.
    DefineIndex("RegisterCallbacks", false, {});
    EXPECT_EQ(NumberOfValue(Call(DefineIndex("post_from_thread", false, {false}), {Real(7)})), 1);
    EXPECT_EQ(s_event, -1) << "nothing arrives before the asynchronous phase";
    // The event posted by the other thread waits in the queue, and this call delivers it to
    // RecordEvent.
    Async_ProcessQueue();
    EXPECT_EQ(s_event, 70);
    EXPECT_EQ(s_source, "thread");
    EXPECT_EQ(s_note, "from a library thread");
    EXPECT_EQ(s_value, 7);
    // The hook comes out first, so nothing done during the shutdown can reach RecordEvent; the
    // maps are freed last.
    Async_SetDeliveryHook(nullptr);
    Async_Shutdown();
    DS_FreeAll();
}

}  // namespace
