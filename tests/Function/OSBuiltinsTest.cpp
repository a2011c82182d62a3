// The OS services group: stubs, URL opening, cloud saving, system information, the GUI size and
// application-surface switches, mouse devices and virtual keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Clock.h"
#include "platform/os/OsServices.h"
#include "runner/Function/Function_Data_Structures.h"
#include "runner/Function/Function_OS.h"
#include "runner/Function/Function_Platform.h"
#include "runner/Function/Function_Push.h"
#include "runner/Function/Function_Win8.h"
#include "runner/IO/GuiRequest.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/StartUp.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_SecureStore.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/LoadSave.h"
#include "tests/Function/MiscTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {

namespace fs = std::filesystem;

Value Text(const char* text) { return Value(text); }

constexpr const char* kNoOpener = "OpenURL: no program to open URLs with (xdg-open, from xdg-utils, is not installed)\n";

// Swaps process-wide state for parts the test controls: the function table, release log, clock,
// save folder, game file, URL opener, display mapping and GUI request. Tests call built-ins by
// name through Number, Str and Error, then look at log and launched for side effects. Several
// globals point into the fixture while a test runs, so whatever SetUp installs has to be undone in
// TearDown.
class OsBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table is emptied first so that it holds the OS group alone; the tests that walk all
        // rows and count stubs depend on that.
        Function_Clear();
        OS_RegisterFunctions();
        m_log = g_ReleaseLog;
        g_ReleaseLog = &log;
        Timing_SetClock(&clock);
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and
        // pattern holds the real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "osbuiltins_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // The value is copied before setenv, which may invalidate the pointer getenv returned. An
        // unset and an empty variable both leave m_saveDir empty, and TearDown unsets the variable
        // in either case.
        if (const char* v = std::getenv("PRISMVALE_SAVE_DIR")) m_saveDir = v;
        setenv("PRISMVALE_SAVE_DIR", (root + "/save").c_str(), 1);
        fs::create_directories(root + "/save");
        fs::create_directories(root + "/game");
        // The folder of this file acts as the program folder, the second place where UrlOpening
        // expects a relative name to be found.
        std::ofstream(root + "/game/data.win") << "FORM";
        Runner_SetGameFile((root + "/game/data.win").c_str());
        // No program is launched: the URL is recorded and the result is whatever answer holds at
        // that moment, so a test can change the outcome between two calls.
        os::SetUrlOpener([this](const std::string& url) {
            launched.push_back(url);
            return answer;
        });
        // A copy, not a reference, because tests write straight into the live mapping.
        m_mapping = Display_Mapping();
        Display_ResetGuiRequest();
        IO_Init();
        IO_Update();
    }
    void TearDown() override
    {
        IO_End();
        Display_Mapping() = m_mapping;
        Display_ResetGuiRequest();
        // The installed opener captures this fixture and must not outlive it; a null one brings
        // back the desktop's own opener.
        os::SetUrlOpener(nullptr);
        Runner_SetGameFile(nullptr);
        if (!m_saveDir.empty()) setenv("PRISMVALE_SAVE_DIR", m_saveDir.c_str(), 1);
        else unsetenv("PRISMVALE_SAVE_DIR");
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(root, ignored);
        // The clock and the log are members of the fixture, so the globals must stop pointing at
        // them before it is destroyed.
        Timing_SetClock(nullptr);
        g_ReleaseLog = m_log;
        Function_Clear();
    }

    // A result that is not a number reads as -999999, so expecting 0 also proves that the built-in
    // set a numeric result instead of leaving it undefined.
    static double Number(const char* name, std::vector<Value> args = {})
    {
        return NumberOfValue(CallBuiltin(name, std::move(args)));
    }
    static std::string Str(const char* name, std::vector<Value> args = {})
    {
        return TextOfValue(CallBuiltin(name, std::move(args)));
    }
    // Gives the text of the error the call raises, or an empty text when it raises none; a test
    // can therefore expect "" to show that arguments were accepted.
    static std::string Error(const char* name, std::vector<Value> args = {})
    {
        return ErrorOf([&] { CallBuiltin(name, args); });
    }

    // Text piles up over the calls of a test, so tests clear it before checking the output of a
    // later call.
    CaptureConsole log;
    // Starts at 0 and moves only when a test advances it, which makes timer results exact.
    os::ManualClock clock{0};
    std::string root;
    std::vector<std::string> launched;
    os::UrlLaunch answer = os::UrlLaunch::Started;

private:
    tagIConsole* m_log = nullptr;
    std::string m_saveDir;
    DisplayMapping m_mapping;
};

// Names are collected instead of counted, so a failure prints which rows still have the
// placeholder routine.
TEST_F(OsBuiltins, NoRowWaitsForItsRoutine)
{
    std::vector<std::string> placeholders;
    for (int32_t i = 0; i < Function_Count(); ++i)
        if (Function_Entries()[i].routine == &Function_NotImplemented) placeholders.push_back(Function_Entries()[i].Name());
    EXPECT_EQ(placeholders, std::vector<std::string>{});
}

// Calls a sample of stubs by name with 0, 1 and 9 arguments: a stub checks neither the number nor
// the kind of its arguments, and it logs nothing.
TEST_F(OsBuiltins, StubsAnswerTheirValueWhateverTheArguments)
{
    // Where text is true the number is not looked at; the result must then be an empty string, not
    // merely something that reads as empty.
    const struct {
        const char* name;
        double number;
        bool text;
    } cases[] = {
        {"achievement_post_score", 0, false}, {"clickable_add", 0, false},     {"winphone_tile_cycle_images", 0, false},
        {"extension_stubfunc_real", 0, false}, {"extension_stubfunc_string", 0, true},
        {"xboxone_get_user", -1, false},      {"psn_account_id_for_pad", -1, false},
        {"switch_controller_get_default joycon_assignment", -1, false}, {"switch_mask_profanity", -1, false},
        {"Quib_GetDevice", -1, false},        {"os_check_permission", 0, false}, {"device_get_tilt_z", 0, false},
    };
    for (const auto& c : cases) {
        for (int count : {0, 1, 9}) {
            std::vector<Value> args(count, Real(3));
            Value r = CallBuiltin(c.name, args);
            if (c.text) {
                EXPECT_EQ(ValueKind(r), uint32_t(KIND_STRING)) << c.name;
                EXPECT_EQ(TextOfValue(r), "") << c.name;
            } else {
                EXPECT_EQ(NumberOfValue(r), c.number) << c.name << " with " << count;
            }
        }
    }
    EXPECT_EQ(log.text, "");
}

// Finds the stubs by routine address, so a newly registered stub is covered without being listed
// here, though the totals at the end must then be raised.
TEST_F(OsBuiltins, EveryStubRowOfTheListAnswersWithAnyArgumentCount)
{
    int zero = 0, minusOne = 0, text = 0;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const BuiltinFunctionEntry& e = Function_Entries()[i];
        const bool isZero = e.routine == &Function_StubZero, isMinusOne = e.routine == &Function_StubMinusOne;
        const bool isText = e.routine == &Function_StubEmptyString;
        // Rows with a real routine are passed over, because calling them with made-up arguments
        // could raise errors or have effects.
        if (!isZero && !isMinusOne && !isText) continue;
        // Each bool adds 0 or 1, so a row raises exactly one of the three totals.
        zero += isZero, minusOne += isMinusOne, text += isText;
        for (int count : {0, 12}) {
            std::vector<Value> args(size_t(count), Text("x"));
            Value r = CallBuiltin(e.Name(), args);
            if (isText) EXPECT_EQ(ValueKind(r), uint32_t(KIND_STRING)) << e.Name();
            else EXPECT_EQ(NumberOfValue(r), isZero ? 0 : -1) << e.Name() << " with " << count;
        }
    }
    // The runs of stubs: 19, 7, 1, 17 and 1 answering 0; 204 and 155 answering -1; one text.
    EXPECT_EQ(zero, 45);
    // 204 + 155 = 359. The totals are exact, so turning a stub into a real routine, or adding one,
    // means changing them.
    EXPECT_EQ(minusOne, 359);
    EXPECT_EQ(text, 1);
}

TEST_F(OsBuiltins, Win8AndPushStubsLogEveryCall)
{
    // The OS rows are dropped so that the names called next can only come from the group
    // registered here.
    Function_Clear();
    OS_RegisterWin8Functions();
    CallBuiltin("win8_share_url", {Real(1)});
    CallBuiltin("win8_share_url");
    // One line for each call, with an argument or without: the message is not limited to the first
    // use.
    EXPECT_EQ(log.text, "Windows8 functionality not supported\nWindows8 functionality not supported\n");
    log.text.clear();
    EXPECT_EQ(Number("uwp_appbar_enable", {Real(1), Real(2)}), 0);
    EXPECT_EQ(log.text, "Windows UWP functionality not supported\n");

    Function_Clear();
    // The registration message goes to g_DebugLog, which the fixture does not replace, so it is
    // captured here and the old console is put back straight afterwards.
    CaptureConsole debug;
    tagIConsole* saved = g_DebugLog;
    g_DebugLog = &debug;
    InitPushFunctions();
    g_DebugLog = saved;
    EXPECT_EQ(debug.text, "InitPushFunctions...");
    // The table was cleared just before, so this is the size of the push group alone.
    EXPECT_EQ(Function_Count(), 6);
    log.text.clear();
    // Unlike the two groups above, this stub answers -1 and writes nothing.
    EXPECT_EQ(Number("push_get_application_badge_number", {Real(1), Real(2)}), -1);
    EXPECT_EQ(log.text, "");
}

// Checks what the cloud calls answer and refuse. A successful call answers the id the next
// asynchronous request would get, without using that id up.
TEST_F(OsBuiltins, CloudSaving)
{
    EXPECT_EQ(Error("cloud_string_save", {Text("a")}), "Illegal argument count");
    // The first argument has to be a text; a number in second place is accepted, as a later call
    // in this test shows.
    EXPECT_EQ(Error("cloud_string_save", {Real(1), Real(2)}), "Illegal argument type");
    const double first = Number("cloud_string_save", {Text("a"), Text("b")});
    // Async_NextId is read after the call and still equals the answer, so the counter did not
    // move; that is why the later calls give the same number.
    EXPECT_EQ(first, Async_NextId());
    EXPECT_EQ(Number("cloud_string_save", {Text("a"), Real(2)}), first) << "no request is made";
    EXPECT_EQ(Number("cloud_synchronise"), first);

    // A file that cannot be opened is no script error: the answer is 0 and the release log gets
    // one line.
    EXPECT_EQ(Number("cloud_file_save", {Text("missing.sav"), Text("d")}), 0);
    EXPECT_EQ(log.text, "ERROR!!! :: Failed to open file: missing.sav\n");
    // The file is written to the save folder and asked for by its bare name, so the lookup has to
    // go through the save area.
    std::ofstream(root + "/save/slot.sav") << "data";
    EXPECT_EQ(Number("cloud_file_save", {Text("slot.sav"), Text("d")}), first);
    EXPECT_EQ(Error("cloud_file_save", {Real(1), Real(2)}), "Illegal argument type");
}

// Follows a URL from the argument checks to the opener: refused texts first, then relative names
// resolved to files, then full URLs that are only normalised.
TEST_F(OsBuiltins, UrlOpening)
{
    const char* kProtocol =
        "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";
    // The colon after a drive letter does not count as a protocol.
    EXPECT_EQ(Error("url_open", {Text("C:/games/readme.txt")}), kProtocol);
    // Refused only because no such file exists yet; the same call succeeds further down, once the
    // file is in the game folder.
    EXPECT_EQ(Error("url_open", {Text("readme.txt")}), kProtocol);
    // The scheme is recognised in capitals too. A script may not pass a file URL itself, although
    // the built-in makes one when it resolves a relative name.
    EXPECT_EQ(Error("url_open", {Text("FILE:/x")}), "file URI protocol not support.");
    EXPECT_EQ(Error("url_open", {Real(1)}), "Illegal argument type");
    EXPECT_EQ(Error("url_open", {Text("a"), Text("b")}), "Illegal argument count");
    // A refused text must not have reached the opener.
    EXPECT_TRUE(launched.empty());

    // The save area wins over the program folder.
    std::ofstream(root + "/game/readme.txt") << "bundle";
    EXPECT_EQ(Number("url_open", {Text("readme.txt")}), 0);
    std::ofstream(root + "/save/readme.txt") << "save";
    EXPECT_EQ(Number("url_open_ext", {Text("readme.txt"), Text("_blank")}), 0);
    // The temporary folder may lie behind a symbolic link, so the expected paths are resolved
    // before they are compared.
    const std::string save = fs::canonical(root + "/save").string(), game = fs::canonical(root + "/game").string();
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], "file:" + game + "/readme.txt");
    EXPECT_EQ(launched[1], "file:" + save + "/readme.txt");

    launched.clear();
    // Holds characters a shell would act on; they must come through unchanged, since only slashes
    // are normalised.
    const std::string quoted = "https://h/a b\"c'd;$(x)";
    EXPECT_EQ(Number("url_open_full", {Text("http://h//a\\b"), Text("t"), Text("o")}), 0);
    EXPECT_EQ(Number("Quib_OpenURL", {Text(quoted.c_str())}), 0);
    EXPECT_EQ(launched, (std::vector<std::string>{"http://h/a/b", quoted}));
    EXPECT_EQ(log.text, "");
    // The answer is localhost although the argument names another host.
    EXPECT_EQ(Str("url_get_domain", {Text("http://example.com")}), "localhost");
}

// Launch failures are ordinary results: the call answers 1 and logs the cause, and the script goes
// on.
TEST_F(OsBuiltins, UrlLaunchFailuresAreLoggedAndAnswerOne)
{
    answer = os::UrlLaunch::NoLauncher;
    EXPECT_EQ(Number("url_open", {Text("https://a")}), 1);
    EXPECT_EQ(log.text, kNoOpener);
    log.text.clear();
    answer = os::UrlLaunch::Failed;
    EXPECT_EQ(Number("url_open", {Text("https://a")}), 1);
    EXPECT_EQ(log.text, "OpenURL: ShellExecute failed.\n");
    // A text the opener could take for an option never reaches it.
    launched.clear();
    // The opener would now report success, so the 1 that follows can only come from the built-in's
    // own check of the text.
    answer = os::UrlLaunch::Started;
    EXPECT_EQ(Number("url_open", {Text("-x:y")}), 1);
    EXPECT_TRUE(launched.empty());
}

// The main menu's "Community" entry over the desktop's own opener: a stand-in on the PATH
// records its arguments; without one the answer is 1 and one plain line says why.
TEST_F(OsBuiltins, TheMenusUrlReachesTheDesktopOpenerAsOneArgument)
{
    // Removes the recorder that SetUp installed, so this test runs the real lookup and launch.
    os::SetUrlOpener(nullptr);
    const std::string record = root + "/args";
    {
        // The inner scope closes the file before it is run; Linux refuses to execute a file that
        // is still open for writing.
        std::ofstream script(root + "/xdg-open");
        // Each argument is written with a null byte after it, which keeps arguments apart even if
        // they hold spaces. The output is renamed into place at the end, so the record appears
        // only when complete. mv has a full path because the PATH no longer leads to it.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << record << ".tmp'\n"
               << "/bin/mv '" << record << ".tmp' '" << record << "'\n";
    }
    fs::permissions(root + "/xdg-open", fs::perms::owner_all);
    // Copied into a string because setenv may invalidate what getenv returned.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string url = "https://example.org/a b?c=$(touch x)&d='e'";
    // Only the test folder is searched, so an opener installed on the machine cannot be picked up.
    setenv("PATH", root.c_str(), 1);
    EXPECT_EQ(Number("url_open_ext", {Text(url.c_str()), Text("_blank")}), 0);
    // The call may return before the script has finished, so the record is polled for, up to 500
    // times 10 ms, or 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record, std::ios::binary);
    const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One null byte means one argument. Splitting at the two spaces in the URL would have left
    // three.
    EXPECT_EQ(args, url + std::string(1, '\0'));
    EXPECT_EQ(log.text, "");

    // The PATH still names only the test folder, so without the script there is no opener to find.
    fs::remove(root + "/xdg-open");
    EXPECT_EQ(Number("url_open_ext", {Text(url.c_str()), Text("_blank")}), 1);
    // Put back before the last check; the checks above are EXPECTs, which do not leave the test
    // early, so this line is reached.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(log.text, kNoOpener);
}

TEST(OsUrlText, NormalisesSlashes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://h//a\\b", "http://h/a/b"}, {"http:\\\\\\h", "http://h"}, {"file:/x//y", "file:/x/y"},
        {"mailto:a@b", "mailto:a@b"},       {"a:////b", "a://b"},          {"x\\\\", "x/"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(OS_NormaliseUrl(in), out) << in;
}

// Several codes can share one answer, such as nb and nn for no, and some change, such as km to kh.
// A language without an entry, or an empty text, gives two hyphens.
TEST(OsLanguage, IsoCodesMapThroughTheWindowsTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"da", "da"}, {"km", "kh"}, {"nb", "no"}, {"nn", "no"}, {"hsb", "dsb"}, {"dsb", "dsb"},
        {"en", "en"}, {"quc", "qut"}, {"eo", "--"}, {"", "--"}, {"fa", "--"},
    };
    for (auto [iso, code] : cases) EXPECT_STREQ(OS_LanguageCode(iso), code) << iso;
}

TEST_F(OsBuiltins, LanguageAndRegionFollowTheLocale)
{
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The flag tells a variable that was unset from one that was set but empty, so each can be
    // restored exactly.
    std::vector<std::pair<std::string, bool>> saved;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        saved.emplace_back(v ? v : "", v != nullptr);
        // All three are removed because LC_ALL and LC_MESSAGES take precedence over LANG, the only
        // one the cases set.
        unsetenv(n);
    }
    // The language is looked up in the table while the region is taken as written, without the
    // encoding: da_DK.UTF-8 gives da and DK. A null locale stands for an unset LANG.
    const struct {
        const char* locale;
        const char* language;
        const char* region;
    } cases[] = {
        {"da_DK.UTF-8", "da", "DK"}, {"km_KH", "kh", "KH"}, {"nb_NO", "no", "NO"}, {"hsb_DE", "dsb", "DE"},
        {"eo", "--", ""},            {"C", "--", ""},       {nullptr, "--", ""},
    };
    for (const auto& c : cases) {
        if (c.locale) setenv("LANG", c.locale, 1);
        else unsetenv("LANG");
        // The environment changes between rounds, so the built-ins have to read it on each call
        // and not keep the first answer.
        EXPECT_EQ(Str("os_get_language"), c.language) << (c.locale ? c.locale : "unset");
        EXPECT_EQ(Str("os_get_region"), c.region) << (c.locale ? c.locale : "unset");
    }
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i].second) setenv(names[i], saved[i].first.c_str(), 1);
        else unsetenv(names[i]);
    }
}

TEST_F(OsBuiltins, SystemInformation)
{
    // A fixed identity in a file of the test's own keeps the result independent of the machine.
    std::ofstream(root + "/id") << "0123456789abcdef0123456789abcdef\n";
    DsSecure_SetMachineIdPath((root + "/id").c_str());
    // The built-in answers the handle of a new map, which has to be looked up to reach the
    // entries.
    const int32_t map = int32_t(Number("os_get_info"));
    CDS_Map* info = DsMap_Get(map);
    ASSERT_NE(info, nullptr);
    const char* keys[] = {"video_adapter_description", "video_adapter_vendorid", "video_adapter_deviceid",
                          "video_adapter_subsysid", "video_adapter_revision", "video_adapter_dedicatedvideomemory",
                          "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory",
                          "video_d3d11_device", "video_d3d11_context", "video_d3d11_swapchain", "udid", "is64bit"};
    for (const char* key : keys) {
        Value k(key);
        EXPECT_NE(info->Find(&k.v), nullptr) << key;
    }
    Value udidKey("udid"), deviceKey("video_d3d11_device"), bitsKey("is64bit");
    const std::string udid = RValue_GetStringOrEmpty(&info->Find(&udidKey.v)->value);
    // The usual UUID layout: 32 digits and 4 hyphens make 36 characters, and the first group is 8
    // long.
    EXPECT_EQ(udid.size(), 36u);
    EXPECT_EQ(udid[8], '-');
    EXPECT_EQ(udid.find("0123456789"), std::string::npos) << "never the raw identity";
    // Only the kind is checked; what the pointer holds is left open.
    EXPECT_EQ(RValue_GetKind(&info->Find(&deviceKey.v)->value), uint32_t(KIND_PTR));
    EXPECT_EQ(info->Find(&bitsKey.v)->value.val, 1);
    DS_FreeAll();

    // No file exists at this path, so there is no identity to derive an id from.
    DsSecure_SetMachineIdPath((root + "/none").c_str());
    EXPECT_EQ(OS_DeviceId(), "NOT SUPPORTED");
    // The path would otherwise go on pointing into a folder that TearDown deletes.
    DsSecure_SetMachineIdPath(nullptr);

    EXPECT_EQ(Number("display_get_dpi_x"), 96);
    EXPECT_EQ(Number("display_get_dpi_y"), 96);
    // The clock started at 0, so both timer names must answer exactly the amount added.
    clock.Advance(1234);
    EXPECT_EQ(Number("get_timer"), 1234);
    EXPECT_EQ(Number("Quib_GetTimer"), 1234);
    EXPECT_EQ(Number("code_is_compiled"), 1);
    EXPECT_EQ(Str("os_get_config"), "Default");
    // Depends on the machine running the test, so either answer passes.
    const double network = Number("os_is_network_connected");
    EXPECT_TRUE(network == 0 || network == 1);
}

TEST_F(OsBuiltins, Base64RoundTripsAndAnalyticsChecksItsPairs)
{
    // Lengths 0 to 3 cover each amount of padding, and the last text has bytes above 0x7F, which
    // must not be changed by sign or encoding.
    for (const char* text : {"", "a", "ab", "abc", "hello, world", "\xC3\xA6\xC3\xB8"}) {
        const std::string encoded = Str("base64_encode", {Text(text)});
        EXPECT_EQ(Str("base64_decode", {Text(encoded.c_str())}), text);
    }
    // A round trip would also pass if both directions shared a mistake, so one encoded text is
    // fixed. Four bytes leave one over after a group of three, hence two padding signs.
    EXPECT_EQ(Str("base64_encode", {Text("abcd")}), "YWJjZA==");

    const char* kMalformed = "malformed analytics parameter must be string, number pair";
    // Pairs start after the event name and need the text first, then the number; here the order is
    // reversed.
    EXPECT_EQ(Error("analytics_event_ext", {Text("e"), Real(1), Text("k")}), kMalformed);
    EXPECT_EQ(Error("analytics_event_ext", {Text("e"), Text("k"), Text("v")}), kMalformed);
    // Only complete pairs are checked: the single text left at the end raises no error.
    EXPECT_EQ(Error("analytics_event_ext", {Text("e"), Text("k"), Real(1), Text("odd")}), "");
    EXPECT_EQ(Error("analytics_event", {Text("e")}), "");
}

// Without a size of its own the GUI takes that of the surface; setting a size overrides it, and
// maximising drops the set size again.
TEST_F(OsBuiltins, GuiSizeFollowsTheSurfaceUntilSet)
{
    Display_Mapping().surfaceInUse = true;
    Display_Mapping().surfaceWidth = 640;
    Display_Mapping().surfaceHeight = 360;
    EXPECT_EQ(Number("display_get_gui_width"), 640);
    EXPECT_EQ(Number("display_get_gui_height"), 360);
    EXPECT_EQ(Number("display_set_gui_size", {Real(320), Real(180)}), 0);
    EXPECT_EQ(Number("display_get_gui_width"), 320);
    EXPECT_EQ(Number("display_get_gui_height"), 180);
    EXPECT_FALSE(Display_GuiRequest().maximise);

    CallBuiltin("display_set_gui_maximise", {Real(2), Real(3)});
    // A reference to the live request, so the later calls show through it without fetching it
    // again.
    const GuiRequest& r = Display_GuiRequest();
    EXPECT_TRUE(r.maximise);
    // A width of -1 means that no size is set, which is why the width reads 640 again below.
    EXPECT_EQ(r.width, -1);
    EXPECT_EQ(r.xScale, 2.0f);
    EXPECT_EQ(r.yScale, 3.0f);
    // This value marks an offset that was not passed: the call with four arguments replaces it,
    // and setting a size brings it back.
    EXPECT_EQ(r.xOffset, 2147483648.0f);
    EXPECT_EQ(r.yOffset, 2147483648.0f);
    EXPECT_EQ(Number("display_get_gui_width"), 640);
    CallBuiltin("display_set_gui_maximize", {Real(1), Real(1), Real(5), Real(6)});
    EXPECT_EQ(r.xOffset, 5.0f);
    EXPECT_EQ(r.yOffset, 6.0f);
    // Setting a size also resets what maximising left behind, so old scales and offsets do not
    // carry over.
    CallBuiltin("display_set_gui_size", {Real(10), Real(10)});
    EXPECT_EQ(r.xOffset, 2147483648.0f);
    EXPECT_EQ(r.xScale, 1.0f);
}

TEST_F(OsBuiltins, ApplicationSurfaceSwitches)
{
    EXPECT_EQ(Number("application_surface_is_enabled"), 1);
    Display_Mapping().surfaceWidth = 800;
    Display_Mapping().surfaceHeight = 600;
    // 0.4 counts as off, so not every value other than zero switches the surface on.
    CallBuiltin("application_surface_enable", {Real(0.4)});
    EXPECT_EQ(Number("application_surface_is_enabled"), 0);
    EXPECT_EQ(Display_AppSurfaceSwitches().savedWidth, 800);
    // The surface is now off, so this width must not replace the saved 800 when it is switched on
    // again.
    Display_Mapping().surfaceWidth = 100;
    CallBuiltin("application_surface_enable", {Real(1)});
    EXPECT_EQ(Display_AppSurfaceSwitches().savedWidth, 800) << "saved only while enabled";
    EXPECT_EQ(Number("application_surface_is_enabled"), 1);
    CallBuiltin("application_surface_draw_enable", {Real(0)});
    EXPECT_FALSE(Display_AppSurfaceSwitches().drawEnabled);
    CallBuiltin("application_surface_draw_enable", {Real(1)});
    EXPECT_TRUE(Display_AppSurfaceSwitches().drawEnabled);
    Value position = CallBuiltin("application_get_position");
    // An ASSERT, because reading the array's length needs the result to be an array.
    ASSERT_EQ(ValueKind(position), uint32_t(KIND_ARRAY));
    EXPECT_EQ(position.v.pArray->length, 4);
}

TEST_F(OsBuiltins, MouseDevices)
{
    IO_SetDevicePosition(3, 40, 50);
    IO_MouseDown(1, 0, 0);
    IO_Update();
    // The last row holds the shift. Device 3 at (40, 50) maps to x = 40 + 0.5, answered as 40, and
    // y = 50 - 10 = 40.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -10, 0, 1};
    Window_SetGUITransform(shift);
    EXPECT_EQ(Number("device_mouse_raw_x", {Real(3)}), 40);
    EXPECT_EQ(Number("Quib_MouseYRaw", {Real(3)}), 50);
    EXPECT_EQ(Number("device_mouse_x_to_gui", {Real(3)}), 40);
    EXPECT_EQ(Number("device_mouse_y_to_gui", {Real(3)}), 40);
    // For a device number out of range the GUI variant leaves the result undefined, while the
    // plain and raw ones answer 0.
    EXPECT_EQ(ValueKind(CallBuiltin("device_mouse_x_to_gui", {Real(10)})), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(Number("device_mouse_x", {Real(10)}), 0);
    EXPECT_EQ(Number("device_mouse_raw_x", {Real(-1)}), 0);
    EXPECT_EQ(Number("device_mouse_check_button", {Real(0), Real(1)}), 1);
    // Button -1 asks whether any button is down, and button 0 whether none is; device 3 has
    // nothing pressed, so it answers 0 to the first and 1 to the second.
    EXPECT_EQ(Number("device_mouse_check_button", {Real(0), Real(-1)}), 1);
    EXPECT_EQ(Number("device_mouse_check_button", {Real(3), Real(-1)}), 0);
    EXPECT_EQ(Number("device_mouse_check_button", {Real(3), Real(0)}), 1);
    EXPECT_EQ(Number("Quib_MouseCheckButtonPressed", {Real(0), Real(1)}), 1);
    EXPECT_EQ(Number("device_mouse_check_button_released", {Real(0), Real(1)}), 0);
    // The fixture does not save the GUI transform, so the test puts the identity back itself.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Window_SetGUITransform(identity);
}

TEST_F(OsBuiltins, VirtualKeys)
{
    // Takes left, top, width, height and key code. The stored edges are sums: right = 10 + 30 = 40
    // and bottom = 20 + 40 = 60.
    EXPECT_EQ(Number("virtual_key_add", {Real(10), Real(20), Real(30), Real(40), Real('A')}), 1);
    // Handles given to scripts start at 1 and slots at 0, so handle 1 is slot 0. The pointer stays
    // on that slot and shows the later changes.
    const VirtualKey* key = IO_GetVirtualKey(0);
    EXPECT_EQ(key->flags, 1);
    EXPECT_EQ(key->right, 40);
    EXPECT_EQ(key->bottom, 60);
    EXPECT_EQ(key->key, 'A');
    CallBuiltin("virtual_key_show", {Real(1)});
    // Showing adds the bit worth 2 to the 1 set on creation, and hiding takes only that bit away.
    EXPECT_EQ(key->flags, 3);
    CallBuiltin("Quib_HideVirtualKey", {Real(1)});
    EXPECT_EQ(key->flags, 1);
    for (int id : {0, 129, -1})
        for (const char* name : {"virtual_key_show", "virtual_key_hide", "virtual_key_delete"})
            EXPECT_EQ(Error(name, {Real(id)}), "Illegal virtual key handle") << name << " " << id;
    // Handle 1 is taken already, so this fills the remaining slots, and handles come in rising
    // order.
    for (int i = 2; i <= IO_VIRTUAL_KEYS; ++i)
        EXPECT_EQ(Number("Quib_AddVirtualKey", {Real(0), Real(0), Real(1), Real(1), Real(0)}), i);
    // A full table answers -1 and raises no error.
    EXPECT_EQ(Number("virtual_key_add", {Real(0), Real(0), Real(1), Real(1), Real(0)}), -1);
    // The only free slot is now that of handle 5, so the next key has to reuse it.
    CallBuiltin("virtual_key_delete", {Real(5)});
    EXPECT_EQ(Number("virtual_key_add", {Real(0), Real(0), Real(1), Real(1), Real(0)}), 5);
}

// Makes the same out-of-range read twice with only the release flag changed, so the flag alone
// accounts for the message.
TEST_F(OsBuiltins, ReleaseModeSilencesTheGridAccessors)
{
    // Adds the data structure rows to the OS rows already in the table; the grid calls need them.
    Ds_RegisterBuiltins();
    const double grid = Number("ds_grid_create", {Real(2), Real(2)});
    CallBuiltin("ksl_release_mode", {Value(RValue_Bool(true))});
    EXPECT_TRUE(Runner_GetReleaseMode());
    CallBuiltin("ds_grid_get", {Real(grid), Real(5), Real(0)});
    EXPECT_EQ(log.text, "");
    // Needed for the second half, and it also leaves the process-wide flag off for later tests.
    CallBuiltin("ksl_release_mode", {Value(RValue_Bool(false))});
    EXPECT_FALSE(Runner_GetReleaseMode());
    CallBuiltin("ds_grid_get", {Real(grid), Real(5), Real(0)});
    EXPECT_NE(log.text.find("index out of bounds"), std::string::npos) << log.text;
    DS_FreeAll();
}

}  // namespace
