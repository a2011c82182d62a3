// The sample program's game: every compiled entry linked into it, and no check of its data file.
#include "game/program/ProgramGame.h"

const ksl::DescriptorProvider& ProgramGame_Provider() { return ksl::DefaultProvider(); }
DataFileCheck ProgramGame_DataFileCheck() { return nullptr; }
