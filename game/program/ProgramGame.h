#pragma once
// What the game linked into a program gives the shared entry point (game/program/Main.cpp): the
// provider of its compiled code and its check of the loaded data file (null for none).
#include "game/ksl/Names.h"
#include "game/ksl/Program.h"

const ksl::DescriptorProvider& ProgramGame_Provider();
DataFileCheck ProgramGame_DataFileCheck();
