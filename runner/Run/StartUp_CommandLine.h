#pragma once
// The command line: the process's arguments rebuilt into one line (so token parsing,
// parameter_string and the in-process restart all see the same tokens), its tokens, and the
// options they set.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/Base/RunnerOptions.h"

constexpr int32_t COMMANDLINE_MAX_TOKENS = 100;
constexpr size_t COMMANDLINE_MAX_TOKEN_BYTES = 4095;
// The line a restart builds stays within this many bytes with its terminator.
constexpr size_t COMMANDLINE_RESTART_BYTES = 4096;

// The UTF-8 command line (memory manager); a restart replaces it. Null before the first set.
const char* CommandLine_Get();
void CommandLine_Set(const char* text);
// The arguments as one line: each one holding a blank, a control character or nothing is
// put in double quotes. A double quote inside an argument cannot be carried (the tokeniser
// drops quotes) and is left out.
std::string CommandLine_Build(int argc, const char* const* argv);

// The tokens in order (token 0 is how the program was named); parameter_count and
// parameter_string read them. At most COMMANDLINE_MAX_TOKENS are kept and each is cut to
// COMMANDLINE_MAX_TOKEN_BYTES: the runner supports no more.
int32_t CommandLine_ArgumentCount();
const char* CommandLine_Argument(int32_t index);
void CommandLine_ClearArguments();

// Cuts the token starting at or after pos (leading bytes up to 0x20 skipped; '"' toggles a
// quoted stretch in which blanks belong to the token and is not copied), appends it to the
// argument list and answers the position after it. At the end of the text no token is added.
size_t CommandLine_NextToken(size_t pos, const char* text, std::string* token = nullptr);

// Resets the options to their defaults and applies every token of the line in order.
// Options match exactly; an option that takes a value reads the next token (empty when last).
void Runner_ParseCommandLine(const char* text);

// The game data file; "" while none is known. "data.win" beside the program sets it before
// the parse, "-game" during it.
const std::string& Runner_GameFilePath();
void Runner_SetGameFilePath(const std::string& path);
