// Program entry: the compiled game linked into this program (game/program/ProgramGame.h), then
// the runner.
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/ksl/Names.h"
#include "game/ksl/Program.h"
#include "game/program/ProgramGame.h"

namespace {
ksl::CompiledGame s_game;
bool s_built = false;

CompiledCodeDescriptor* CompiledGame()
{
    if (!s_built) {
        std::string error;
        if (!ksl::BuildCompiledGame(ProgramGame_Provider(), &s_game, &error)) {
            g_ReleaseLog->Output("The compiled game does not build: %s\n", error.c_str());
            return nullptr;
        }
        s_built = true;
    }
    return &s_game.descriptor;
}
}  // namespace

int main(int argc, char** argv)
{
    // For measuring the frame rate: frames then follow each other without waiting.
    if (const char* wait = std::getenv("PRISMVALE_FRAME_WAIT"); wait && std::strcmp(wait, "0") == 0)
        g_FrameLoop.frameWait = false;
    Runner_SetCompiledCode(CompiledGame);
    Runner_SetDataFileCheck(ProgramGame_DataFileCheck());
    // The collector thread is for the real program; tests load games without it.
    LoadGame_SetCollectorThreadAllowed(true);
    return Runner_Main(argc, argv);
}
