#pragma once
// The shipped data file and the game's compiled code, as the benchmarks that run the whole game
// take them.
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "game/ksl/ksl.h"
#include "tests/TestSupport/ShippedProgram.h"

namespace gamebench {

// The data file beside the build, with the code of the libraries (the game's, and a benchmark's
// own scripts) built afresh into `game` (a start hands the constructors their methods once, so
// every session needs its own build); "" with the reason in `error` when either is missing.
inline std::string ShippedGameFile(ksl::CompiledGame* game, std::string* error,
                                   std::vector<std::string> libraries = {"game"})
{
    const std::string file = shipped::BuildDir() + "/data.win";
    if (access(file.c_str(), R_OK) != 0) {
        *error = "build the Prismvale target first (it writes data.win)";
        return "";
    }
    *game = ksl::CompiledGame{};
    if (!ksl::BuildCompiledGame(ksl::LibraryProvider(std::move(libraries)), game, error)) return "";
    return file;
}

}  // namespace gamebench
