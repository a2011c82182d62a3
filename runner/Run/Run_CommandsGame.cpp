// The "Game.." group: one table, kept with its routines in the game built-in library.
#include "runner/Function/Function_Game.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Run/Run_Commands.h"

void InitGameFunctions()
{
    size_t count = 0;
    const BuiltinFunctionRow* rows = Game_FunctionRows(&count);
    Function_AddTable(rows, count);
}
