/*
 * Turns the process's arguments into one line, cuts that line into tokens and applies them as
 * options. A parse first resets the options and the token list, then gathers the tokens, and only
 * then walks them, so that an option can take the tokens after it as its values. Each token goes
 * through CommandLine_NextToken, which also fills the list that the argument getters read. The
 * game path is not part of the reset: a path set before the parse holds until "-game" replaces it.
 */
#include "runner/Run/StartUp_CommandLine.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/CrashHandler.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Base/ErrorState.h"
#include "runner/Support/Support_FileM.h"

namespace {
char* s_commandLine = nullptr;
std::vector<std::string> s_arguments;
// Keeps the message about dropped tokens to one for each filled list; clearing the arguments arms
// it again.
bool s_tooManyLogged = false;
std::string s_gameFile;

bool NeedsQuotes(const char* text)
{
    // An empty argument without quotes would vanish between two blanks and shift the tokens after
    // it.
    if (!*text) return true;
    // Read as unsigned, because UTF-8 bytes from 0x80 up could be negative as plain char and pass
    // for control characters.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p <= 0x20) return true;
    return false;
}

// When the list is full the token is dropped and the count stays the same, which is how the parse
// notices that it must stop.
void Append(const std::string& token)
{
    if (int32_t(s_arguments.size()) >= COMMANDLINE_MAX_TOKENS) {
        if (!s_tooManyLogged) g_ReleaseLog->Output("Command line: only the first %d tokens are kept\n", COMMANDLINE_MAX_TOKENS);
        s_tooManyLogged = true;
        return;
    }
    s_arguments.push_back(token);
}
}  // namespace

const char* CommandLine_Get() { return s_commandLine; }

// The old line is freed before the new one is copied, so the text must not point into the line
// that CommandLine_Get returned. Null just drops the stored line.
void CommandLine_Set(const char* text)
{
    if (s_commandLine) MEM_FREE(s_commandLine);
    s_commandLine = nullptr;
    if (!text) return;
    const size_t length = std::strlen(text);
    s_commandLine = static_cast<char*>(MEM_ALLOC(length * 2 + 2));
    std::memcpy(s_commandLine, text, length + 1);
}

// The arguments run, a b and an empty one become run "a b" "", which the tokeniser cuts back into
// the same three. Null entries are skipped.
std::string CommandLine_Build(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (!argv[i]) continue;
        if (i > 0) line += ' ';
        const bool quote = NeedsQuotes(argv[i]);
        if (quote) line += '"';
        for (const char* p = argv[i]; *p; ++p)
            if (*p != '"') line += *p;
        if (quote) line += '"';
    }
    return line;
}

int32_t CommandLine_ArgumentCount() { return int32_t(s_arguments.size()); }

// Answers null outside the list. The pointer belongs to the list and is good only until the list
// is next changed or cleared.
const char* CommandLine_Argument(int32_t index)
{
    if (index < 0 || index >= int32_t(s_arguments.size())) return nullptr;
    return s_arguments[size_t(index)].c_str();
}

void CommandLine_ClearArguments()
{
    s_arguments.clear();
    s_tooManyLogged = false;
}

// With the text a "b c" and pos 1, the blank is skipped, the token is b c and the answer is 7, the
// end of the text. Quotes may open in the middle of a token, and one that is never closed runs to
// the end. Bytes over the length limit are still consumed, so the rest of an overlong token does
// not turn up as a token of its own.
size_t CommandLine_NextToken(size_t pos, const char* text, std::string* out)
{
    std::string token;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    while (t[pos] && t[pos] <= 0x20) ++pos;
    if (!t[pos]) {
        if (out) out->clear();
        return pos;
    }
    bool quoted = false;
    while (t[pos] && (t[pos] > 0x20 || quoted)) {
        if (t[pos] == '"')
            quoted = !quoted;
        else if (token.size() < COMMANDLINE_MAX_TOKEN_BYTES)
            token += char(t[pos]);
        ++pos;
    }
    // Appended even when empty, so a pair of quotes with nothing between them counts as a token.
    // The list takes its copy before the string is moved out to the caller.
    Append(token);
    if (out) *out = std::move(token);
    return pos;
}

const std::string& Runner_GameFilePath() { return s_gameFile; }
void Runner_SetGameFilePath(const std::string& path) { s_gameFile = path; }

namespace {
// A restart parses again in the same process, so whatever the last run's options switched on has
// to be put back here first.
void ResetOptions()
{
    g_RunnerOptions = RunnerOptions{};
    g_DebugMode = false;
    g_DebugOutputFlags = 0;
    g_TraceCalls = false;
    g_VMTrace = false;
    g_Headless = false;
    g_ShowErrorDialogs = true;
    g_CrashHandling = false;
    g_FullMinidump = false;
    // This pointer may refer to the string inside the options that were just replaced, so it must
    // not outlive them.
    g_MinidumpDir = nullptr;
    GC_SetAutomatic(true);
    Options_SetInAWindow(false);
    GameHeader_SetInAWindow(false);
    Console_SetOutputFile(nullptr);
    // Naming a debug file turns the debug log into a printing one; only "-debugoutput" may.
    if (Console_IsDebugLogPrinting()) Console_SetDebugOutputFile(nullptr);
    Console_SetOutputDebugString(false);
}

// Reading stops at the first character that is not a digit: 12x gives 12, and empty or non-numeric
// text gives 0.
int32_t Decimal(const std::string& text) { return int32_t(std::strtol(text.c_str(), nullptr, 10)); }
}  // namespace

// Null text leaves the defaults in force and both argument lists empty.
void Runner_ParseCommandLine(const char* text)
{
    ResetOptions();
    CommandLine_ClearArguments();
    ArgumentList_Set(0, nullptr);
    if (!text) return;
    RunnerOptions& o = g_RunnerOptions;
    std::vector<std::string> tokens;
    for (size_t pos = 0;;) {
        std::string token;
        // An empty token can be a real one, so the end of the text is recognised by the count not
        // growing rather than by the token being empty.
        const int32_t before = CommandLine_ArgumentCount();
        pos = CommandLine_NextToken(pos, text, &token);
        // Tokens past the kept ones are not applied either: the line ends where the list does.
        if (CommandLine_ArgumentCount() == before) break;
        tokens.push_back(std::move(token));
    }
    // Filled only once tokens is complete, because growing that vector would move its strings and
    // leave earlier pointers dangling.
    std::vector<const char*> arguments;
    for (const std::string& t : tokens) arguments.push_back(t.c_str());
    ArgumentList_Set(int(arguments.size()), arguments.data());
    size_t i = 0;
    // Steps i onto the value, so the loop does not read it as an option as well. The next token is
    // taken whatever it looks like: in "-game -debug" the game file becomes "-debug". Past the end
    // i still advances, which simply ends the loop.
    auto value = [&]() -> std::string { return i + 1 < tokens.size() ? tokens[++i] : (++i, std::string()); };
    for (; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (t == "-debug") {
            // Depends on what is known at this point: "-debug -game x" can turn debug mode on,
            // while "-game x -debug" cannot, nor can any line when a path was set before the
            // parse.
            if (s_gameFile.empty()) Runner_SetDebugMode();
        } else if (t == "-trace") {
            g_TraceCalls = true;
            g_VMTrace = true;
        } else if (t == "-vmtrace") {
            o.vmTrace = true;
        } else if (t == "-ext") {
            o.extensions = true;
        } else if (t == "-noerrors") {
            g_ShowErrorDialogs = false;
        } else if (t == "-oldexec") {
            o.codeRunGate = false;
        } else if (t == "-noaudio") {
            o.audio = false;
        } else if (t == "-inawindow") {
            o.forcedWindow = true;
            Options_SetInAWindow(true);
            GameHeader_SetInAWindow(true);
        } else if (t == "-minidump") {
            g_CrashHandling = true;
        } else if (t == "-fullminidump") {
            g_CrashHandling = true;
            g_FullMinidump = true;
        } else if (t == "-outputdebugstring") {
            Console_SetOutputDebugString(true);
        } else if (t == "-minidumpdir") {
            o.minidumpDir = value();
            // Borrows the characters of the option string, so that string must not change while
            // the pointer is in use.
            g_MinidumpDir = o.minidumpDir.c_str();
        } else if (t == "-game") {
            // The last "-game" wins, and one without a value leaves the path empty.
            s_gameFile = value();
        } else if (t == "-exit") {
            o.exitGame = value();
        } else if (t == "-dir") {
            o.dir = value();
        } else if (t == "-qbdebugpath") {
            o.qbDebugPath = value();
        } else if (t == "-record") {
            o.recordFile = value();
            o.recordInput = true;
        } else if (t == "-playback") {
            o.playbackFile = value();
            o.playbackInput = true;
        } else if (t == "-audiodebug") {
            g_DebugOutputFlags |= 0x10;
            Runner_DebugOptions |= DEBUG_OPTION_AUDIO_OVERLAY;
        } else if (t == "-networkdebug") {
            o.networkDebug = true;
        } else if (t == "-output") {
            o.outputFile = value();
            Console_SetOutputFile(o.outputFile.c_str());
        } else if (t == "-debugoutput") {
            o.debugOutputFile = value();
            Console_SetDebugOutputFile(o.debugOutputFile.c_str());
        } else if (t == "-headless") {
            // Also silences error dialogs, turns crash handling on and stops automatic collection;
            // no other option in this chain undoes these.
            g_Headless = true;
            g_ShowErrorDialogs = false;
            g_CrashHandling = true;
            GC_SetAutomatic(false);
        } else if (t == "-profiledump") {
            // Takes two tokens, the file first: "-profiledump p.txt 60" stores p.txt and 60.
            o.profileDumpFile = value();
            o.profileDumpCount = Decimal(value());
        } else if (t == "-debugserver") {
            o.debugServerPort = Decimal(value());
        } else if (t == "-debugwait") {
            o.debugWait = true;
        } else if (t == "-debugping") {
            o.debugPingPort = Decimal(value());
        } else if (t == "-sleepmargin") {
            o.sleepMargin = Decimal(value());
            // Tells a margin given as 0 apart from no margin given.
            o.sleepMarginGiven = true;
            Timing_SetSleepMargin(o.sleepMargin);
        } else if (t == "-multivb" || t == "-novb") {
            o.readVertexBufferKey = false;
        } else if (t == "-manualvsync") {
            o.readVsyncMethodKey = false;
        } else if (t == "-nodirectinput") {
            o.noDirectInput = true;
        }
        // "-software", "-intel", "-vanillaGFX", "-runTest", "-compresstextures" and unknown
        // tokens change nothing.
    }
}
