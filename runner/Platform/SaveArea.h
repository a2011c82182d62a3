#pragma once
// Where the game's saves and written files live.
#include <string>

// $PRISMVALE_SAVE_DIR when set, else $XDG_DATA_HOME/Prismvale/, else ~/.local/share/Prismvale/.
// Always ends with '/'. The folder is not created here.
std::string SaveArea_GetPath();
